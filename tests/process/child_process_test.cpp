#include "process/child_process.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/process_state.h"
#include "tests/support/temporary_folder.h"

namespace qvchart::process {
namespace {

using testing_support::running;
using testing_support::TemporaryFolder;

ChildProcess started(const Command& command, const Streams& streams = {}) {
  auto result = ChildProcess::start(command, streams);
  if (const auto* error = std::get_if<std::error_code>(&result)) {
    throw std::runtime_error(command.program + ": " + error->message());
  }
  return std::move(std::get<ChildProcess>(result));
}

Streams pipedOutput() {
  Streams streams;
  streams.output = Streams::Output::piped;
  return streams;
}

Streams keptErrors() {
  Streams streams;
  streams.errors = Streams::Errors::kept;
  return streams;
}

// Whether `fd` reaches its end within `seconds`.
bool endsWithin(int fd, int seconds) {
  pollfd readable{fd, POLLIN, 0};
  char byte = 0;
  while (::poll(&readable, 1, seconds * 1000) > 0) {
    if (::read(fd, &byte, 1) <= 0) {
      return true;
    }
  }
  return false;
}

// What `fd` gives up to its end, or up to the first line end with `oneLine`.
std::string readFrom(int fd, bool oneLine = false) {
  std::string text;
  char byte = 0;
  while (::read(fd, &byte, 1) == 1) {
    text += byte;
    if (oneLine && byte == '\n') {
      break;
    }
  }
  return text;
}

TEST(ChildProcess, SaysHowTheCommandEnded) {
  struct Case {
    const char* line;
    bool succeeded;
    const char* text;
  };
  // clang-format off
  const Case cases[] = {
      {"exit 0",        true,  "exited with status 0"},
      {"exit 3",        false, "exited with status 3"},
      {"kill -KILL $$", false, "ended by signal 9"},
  };
  // clang-format on
  for (const Case& c : cases) {
    const Ending ending = started(shellCommand(c.line)).wait();
    EXPECT_EQ(ending.succeeded(), c.succeeded) << c.line;
    EXPECT_EQ(ending.text(), c.text) << c.line;
  }
}

TEST(ChildProcess, ACommandThatCannotBeWaitedForHasNotSucceeded) {
  struct sigaction before {};
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGCHLD, &ignore, &before);
  const Ending ending = started(shellCommand("exit 0")).wait();
  ::sigaction(SIGCHLD, &before, nullptr);
  EXPECT_FALSE(ending.succeeded());
  EXPECT_EQ(ending.text(), "could not be waited for: No child processes");
}

TEST(ChildProcess, StartsAProgramWithItsArgumentsAsTheyAreWithoutAShell) {
  ChildProcess child = started({"printf", {"[%s]", "a b;c", "$HOME", "*"}, {}}, pipedOutput());
  EXPECT_EQ(readFrom(child.output()), "[a b;c][$HOME][*]");
  EXPECT_TRUE(child.wait().succeeded());

  // The name it is given is the last part of its path, as a shell gives it.
  ChildProcess shell = started(shellCommand("printf %s \"$0\""), pipedOutput());
  EXPECT_EQ(readFrom(shell.output()), "sh");
  EXPECT_TRUE(shell.wait().succeeded());
}

TEST(ChildProcess, AProgramThatCannotBeStartedIsTheStartsError) {
  TemporaryFolder folder;
  const std::string notExecutable = folder.file("plain");
  std::ofstream(notExecutable) << "#!/bin/sh\n";
  ::chmod(notExecutable.c_str(), 0644);
  const std::pair<std::string, std::string> cases[] = {
      {"qvchart-test-no-such-program", "No such file or directory"},
      {folder.file("missing"), "No such file or directory"},
      {notExecutable, "Permission denied"},
  };
  for (const auto& [program, why] : cases) {
    auto result = ChildProcess::start({program, {}, {}}, {});
    ASSERT_TRUE(std::holds_alternative<std::error_code>(result)) << program;
    EXPECT_EQ(std::get<std::error_code>(result).message(), why) << program;
  }
}

// Bytes written to the command's input and read from its output, as a
// converter between two formats is used.
TEST(ChildProcess, BytesGoInThroughItsInputAndComeBackFromItsOutput) {
  Streams streams = pipedOutput();
  streams.input = Streams::Input::piped;
  ChildProcess child = started({"tr", {"a-z", "A-Z"}, {}}, streams);
  const std::string text = "<gpx>\n<wpt/>\n";
  ASSERT_EQ(::write(child.input(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
  child.closeInput();
  EXPECT_EQ(child.input(), -1);
  EXPECT_EQ(readFrom(child.output()), "<GPX>\n<WPT/>\n");
  EXPECT_TRUE(child.wait().succeeded());
}

TEST(ChildProcess, PollingTellsTheEndOnlyOnceItCame) {
  Streams streams;
  streams.input = Streams::Input::piped;
  ChildProcess child = started(shellCommand("read line; exit 5"), streams);
  EXPECT_FALSE(child.poll().has_value());
  ASSERT_EQ(::write(child.input(), "x\n", 2), 2);
  EXPECT_EQ(child.wait().text(), "exited with status 5");
  ASSERT_TRUE(child.poll().has_value());
  EXPECT_EQ(child.poll()->text(), "exited with status 5");
}

TEST(ChildProcess, KeepsTheLastLineItSaidOnStandardError) {
  const std::string longLine(300, 'x');
  const std::pair<std::string, std::string> cases[] = {
      {"echo first >&2; echo 'queue lp is disabled' >&2; echo >&2; echo >&2",
       "queue lp is disabled"},
      {"printf 'no line end' >&2", "no line end"},
      {"printf 'from DOS\\r\\n' >&2", "from DOS"},
      {"echo " + longLine + " >&2", std::string(300 - 255, 'x')},
      {"echo on standard output only > /dev/null", ""},
  };
  for (const auto& [line, said] : cases) {
    ChildProcess child = started(shellCommand(line), keptErrors());
    child.wait();
    EXPECT_EQ(child.lastErrorLine(), said) << line;
  }
}

TEST(ChildProcess, DiscardedOutputGoesToTheNullDevice) {
  Streams streams = keptErrors();
  streams.output = Streams::Output::discarded;
  ChildProcess child =
      started(shellCommand("out=$(readlink /proc/$$/fd/1); echo \"$out\" >&2"), streams);
  EXPECT_TRUE(child.wait().succeeded());
  EXPECT_EQ(child.lastErrorLine(), "/dev/null");
}

TEST(ChildProcess, SetsItsVariablesOnTopOfThisProgramsEnvironment) {
  Command command = shellCommand("printf '%s|%s|%s' \"$QVCHART_TEST_ADDED\" \"$HOME\" \"$PATH\"");
  command.variables = {{"QVCHART_TEST_ADDED", "page 2"}, {"HOME", "/elsewhere"}};
  ChildProcess child = started(command, pipedOutput());
  EXPECT_EQ(readFrom(child.output()), std::string("page 2|/elsewhere|") + std::getenv("PATH"));
  child.wait();
}

// SIGPIPE ignored here must not stay ignored in the command, whose pipes
// would then never end on a reader gone.
TEST(ChildProcess, StartsWithSigpipeAtItsDefaultWhenThisProgramIgnoresIt) {
  struct sigaction before {};
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &before);
  ChildProcess child =
      started(shellCommand("sed -n 's/^SigIgn:\\t//p' /proc/self/status"), pipedOutput());
  ::sigaction(SIGPIPE, &before, nullptr);
  const std::string ignored = readFrom(child.output());
  child.wait();
  EXPECT_EQ(std::stoul(ignored, nullptr, 16) & (1UL << (SIGPIPE - 1)), 0UL) << ignored;
}

// In this program's group, only the command itself is ended: what it
// started in the background goes on.
TEST(ChildProcess, EndingACommandInAGroupOfItsOwnEndsWhatItStarted) {
  for (const bool ownProcessGroup : {true, false}) {
    Streams streams = pipedOutput();
    streams.ownProcessGroup = ownProcessGroup;
    ChildProcess child = started(shellCommand("sleep 60 & echo $!; wait"), streams);
    const pid_t startedOne = std::stoi(readFrom(child.output(), true));
    EXPECT_EQ(child.end().text(), "ended by signal 15");
    for (int wait = 0; ownProcessGroup && wait < 100 && running(startedOne); ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(running(startedOne), !ownProcessGroup) << "own group: " << ownProcessGroup;
    ::kill(startedOne, SIGKILL);
  }
}

// A spooler run by the shell as a process of its own, which would go on to
// submit its job when the shell is gone and its input ends.
TEST(ChildProcess, WhatOutlivesTheSignalInAGroupOfItsOwnIsKilledWithTheCommand) {
  TemporaryFolder folder;
  const std::string acted = folder.file("acted");
  Streams streams = pipedOutput();
  streams.input = Streams::Input::piped;
  streams.ownProcessGroup = true;
  ChildProcess child = started(
      shellCommand("sh -c 'trap \"\" TERM; echo $$; cat > /dev/null; touch " + acted + "'; true"),
      streams);
  const pid_t spooler = std::stoi(readFrom(child.output(), true));
  EXPECT_EQ(child.end().text(), "ended by signal 15");
  child.closeInput();
  EXPECT_TRUE(testing_support::goneSoon(spooler));
  EXPECT_FALSE(std::filesystem::exists(acted));
}

// The shell becomes the sleep that ignores the signal, so that the command
// killed is the whole of it, in this program's group too, and nothing of it
// outlives the test holding its output open.
TEST(ChildProcess, ACommandThatIgnoresTheSignalIsKilledAfterTheGrace) {
  for (const bool ownProcessGroup : {true, false}) {
    Streams streams = pipedOutput();
    streams.ownProcessGroup = ownProcessGroup;
    ChildProcess child = started(shellCommand("trap '' TERM; echo ready; exec sleep 60"), streams);
    EXPECT_EQ(readFrom(child.output(), true), "ready\n");
    EXPECT_EQ(child.end(SIGTERM, std::chrono::milliseconds(100)).text(), "ended by signal 9")
        << "own group: " << ownProcessGroup;
    EXPECT_TRUE(endsWithin(child.output(), 10)) << "own group: " << ownProcessGroup;
  }
}

TEST(ChildProcess, ACommandStillRunningIsEndedWithItsObject) {
  int output = -1;
  {
    ChildProcess child = started({"sleep", {"60"}, {}}, pipedOutput());
    output = ::dup(child.output());
  }
  EXPECT_TRUE(endsWithin(output, 10)) << "the command outlived its object";
  ::close(output);
}

}  // namespace
}  // namespace qvchart::process
