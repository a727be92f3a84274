// The console in a user's hands, on the real qvchart in tmux: keys as
// terminals send them (raw bytes), what reaches the terminal, leaving
// without the rest of the suite, and the command line.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/in_process_run.h"
#include "tests/e2e/qvchart_fixture.h"

namespace qvchart::e2e {
namespace {

constexpr const char* version = QVCHART_VERSION;

struct RawKeyCase {
  std::string name;
  std::string bytes;  // as the terminal sends the key
};

void PrintTo(const RawKeyCase& key, std::ostream* out) {
  *out << key.name;
}

std::string rawKeyName(const testing::TestParamInfo<RawKeyCase>& param) {
  return param.param.name;
}

class RawMenuKeyTest : public QvchartTest, public testing::WithParamInterface<RawKeyCase> {};

// Each is one key that the menu does not take: one notice with its beep,
// then the menu again; never Escape's hand-over, never nothing.
TEST_P(RawMenuKeyTest, GivesOneNoticeThenTheMenuAgain) {
  start("TERM=xterm-256color exec QVCHART");
  ASSERT_TRUE(session_->waitForTextAt(22, 25, menuPrompt)) << describe();
  session_->sendBytes(GetParam().bytes);
  expectOneInvalidSelectionThenQv();
}

INSTANTIATE_TEST_SUITE_P(
    Keys, RawMenuKeyTest,
    testing::Values(RawKeyCase{"Alt1",
                               "\x1b"
                               "1"},
                    RawKeyCase{"AltE",
                               "\x1b"
                               "E"},
                    RawKeyCase{"HomeAsVt220Sends", "\x1b[1~"}, RawKeyCase{"ShiftF10", "\x1b[21;2~"},
                    RawKeyCase{"CtrlF10", "\x1b[21;5~"}, RawKeyCase{"AltF10", "\x1b[21;3~"},
                    RawKeyCase{"CtrlLeft", "\x1b[1;5D"}, RawKeyCase{"F13", "\x1b[25~"}),
    rawKeyName);

TEST_F(SampleDataTest, KeypadKeysInApplicationModeChooseAndTypePageNumbers) {
  start("TERM=xterm-256color exec QVCHART");
  ASSERT_TRUE(session_->waitForTextAt(22, 25, menuPrompt)) << describe();
  session_->sendBytes("\x1bOq");  // keypad 1
  ASSERT_TRUE(session_->waitForText("ENTER FIRST WAYPOINT DESIRED:")) << describe();
  session_->sendBytes("\x1bOr\x1bOs\x1bOM");  // keypad 2, 3, Enter
  ASSERT_TRUE(session_->waitForTextAt(18, 6, " 23 ")) << describe();
  ASSERT_TRUE(session_->waitForTextAt(14, 35, "COUNT:  1 ")) << describe();
  session_->sendBytes("\x1bOp\x1bOM");  // keypad 0, Enter: the chart
  ASSERT_TRUE(session_->waitForTextAt(22, 25, menuPrompt, std::chrono::seconds(30))) << describe();
  session_->sendKeys({"5"});
  EXPECT_EQ(session_->waitForExit(), 0) << describe();
  EXPECT_NE(printed().find("CHART OF SELECTED WAYPOINTS"), std::string::npos);
}

TEST_F(SampleDataTest, NumberEntryIgnoresOtherKeysWithoutEchoingTheirBytes) {
  start("TERM=xterm-256color exec QVCHART");
  ASSERT_TRUE(session_->waitForTextAt(22, 25, menuPrompt)) << describe();
  session_->sendKeys({"1"});
  const std::string prompt = "ENTER FIRST WAYPOINT DESIRED:? ";
  ASSERT_TRUE(session_->waitForTextAt(12, 23, prompt)) << describe();
  for (const std::string bytes : {"\x1b[1~",
                                  "\x1b"
                                  "1",
                                  "\x1b[21;2~", "\x1b[25~"}) {
    session_->sendBytes(bytes);
  }
  session_->sendKeys({"7"});
  const auto shown = session_->waitForTextAt(12, 23, prompt + "7");
  ASSERT_TRUE(shown) << describe();
  EXPECT_EQ((*shown)[11], row({{23, prompt + "7"}}));
}

// What the program writes to its terminal, kept by script(1) around it.
TEST_F(QvchartTest, TheStartUpNoticeReachesTheTerminalBeforeTheMenu) {
  start("script -q -e -c \"exec QVCHART\" typescript");
  ASSERT_TRUE(session_->waitForTextAt(22, 25, menuPrompt)) << describe();
  session_->sendKeys({"5"});
  EXPECT_EQ(session_->waitForExit(), 0) << describe();
  const std::string written = readFile(folder_ / "typescript").value_or("");
  const std::size_t notice = written.find("INITIALIZING.....");
  ASSERT_NE(notice, std::string::npos) << written;
  EXPECT_LT(notice, written.find("CHARTING MENU"));
}

class ScrollingTest : public QvchartTest,
                      public testing::WithParamInterface<std::pair<int, int>> {};

// Lines refused by the page-number entry scroll the screen up row by row,
// each shown at a key wait; the terminal, scrolled in its own way, must
// show what the screen model holds.
TEST_P(ScrollingTest, AScrolledScreenIsShownCellForCell) {
  std::string refused;
  for (int line = 0; line < 20; ++line) {
    refused += "x\r";
  }
  const InProcessRun expected = runInProcess(folder_.path(), "1" + refused + "0\r5", today());
  start("exec QVCHART", GetParam().first, GetParam().second);
  ASSERT_TRUE(session_->waitForTextAt(22, 25, menuPrompt)) << describe();
  std::vector<std::string> keys = {"1"};
  for (int line = 0; line < 20; ++line) {
    keys.insert(keys.end(), {"x", "Enter"});
  }
  session_->sendKeys(keys);
  // The wait for the key after the last Enter.
  expectScreen(expected.screensAtKeyWaits.at(keys.size()));
}

INSTANTIATE_TEST_SUITE_P(Terminals, ScrollingTest,
                         testing::Values(std::pair{80, 25}, std::pair{100, 30}),
                         [](const testing::TestParamInfo<std::pair<int, int>>& param) {
                           return std::to_string(param.param.first) + "x" +
                                  std::to_string(param.param.second);
                         });

struct LeavingCase {
  std::string key;  // by tmux name
  std::string sibling;
};

void PrintTo(const LeavingCase& leaving, std::ostream* out) {
  *out << leaving.key << " -> " << leaving.sibling;
}

class LeavingWithoutTheSuiteTest : public QvchartTest,
                                   public testing::WithParamInterface<LeavingCase> {};

TEST_P(LeavingWithoutTheSuiteTest, EndsWithStatus0AndOneLineSayingSo) {
  start(
      "PATH=/usr/bin:/bin; stty -g > modes-before; QVCHART 2> errors; status=$?; "
      "stty -g > modes-after; exit $status");
  ASSERT_TRUE(session_->waitForTextAt(22, 25, menuPrompt)) << describe();
  session_->sendKeys({GetParam().key});
  EXPECT_EQ(session_->waitForExit(), 0) << describe();
  EXPECT_EQ(errors(), "qvchart: " + GetParam().sibling +
                          " is not installed beside qvchart or on PATH; ending here\n");
  EXPECT_TRUE(terminalRestored());
}

INSTANTIATE_TEST_SUITE_P(MenuKeys, LeavingWithoutTheSuiteTest,
                         testing::Values(LeavingCase{"Escape", "QV"}, LeavingCase{"3", "QVW"},
                                         LeavingCase{"4", "QVA"}),
                         [](const testing::TestParamInfo<LeavingCase>& param) {
                           return param.param.sibling;
                         });

struct UnstartableCase {
  std::string name;
  std::string text;
  std::filesystem::perms permissions;
  std::string reason;
};

void PrintTo(const UnstartableCase& c, std::ostream* out) {
  *out << c.name;
}

class UnstartableSiblingTest : public QvchartTest,
                               public testing::WithParamInterface<UnstartableCase> {};

// Only a sibling found nowhere is the normal end; one there that cannot be
// started is a failure, with the reason its start gave.
TEST_P(UnstartableSiblingTest, IsAnErrorReportWithTheReason) {
  const std::filesystem::path stub = writeSiblingStub("QV", GetParam().text);
  std::filesystem::permissions(stub, GetParam().permissions);
  startRecordingModes();
  ASSERT_TRUE(session_->waitForTextAt(22, 25, menuPrompt)) << describe();
  session_->sendKeys({"5"});
  EXPECT_EQ(session_->waitForExit(), 1) << describe();
  EXPECT_EQ(errors(),
            "qvchart: cannot start QV: " + stub.string() + ": " + GetParam().reason + "\n");
  EXPECT_TRUE(terminalRestored());
}

INSTANTIATE_TEST_SUITE_P(
    Siblings, UnstartableSiblingTest,
    testing::Values(UnstartableCase{"NoInterpreter", "#!/no/such/interpreter\n",
                                    std::filesystem::perms::owner_all, "No such file or directory"},
                    UnstartableCase{
                        "NotExecutable", "#!/bin/sh\nprintf QV >> handed-over\n",
                        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                        "Permission denied"}),
    [](const testing::TestParamInfo<UnstartableCase>& param) { return param.param.name; });

// The printer's broken-pipe handling is this program's own: the sibling
// gets SIGPIPE at its default, as a program started from a shell has it.
TEST_F(QvchartTest, ASiblingStartsWithSigpipeAtItsDefault) {
  writeSiblingStub("QV", "#!/bin/sh\nsed -n 's/^SigIgn:\\t//p' /proc/$$/status > handed-over\n");
  start();
  ASSERT_TRUE(session_->waitForTextAt(22, 25, menuPrompt)) << describe();
  session_->sendKeys({"5"});
  EXPECT_EQ(session_->waitForExit(), 0) << describe();
  const std::string ignored = handedOverTo();
  ASSERT_FALSE(ignored.empty()) << describe();
  EXPECT_EQ(std::stoul(ignored, nullptr, 16) & (1UL << (SIGPIPE - 1)), 0UL)
      << "ignored signals: " << ignored;
}

struct CommandLineCase {
  std::string name;
  std::string arguments;
  int status;
  std::string out;  // standard output, or its first line for --help
  std::string err;
};

void PrintTo(const CommandLineCase& line, std::ostream* out) {
  *out << line.name;
}

class CommandLineTest : public QvchartTest, public testing::WithParamInterface<CommandLineCase> {};

TEST_P(CommandLineTest, AnswersOnTheStandardStreamsTouchingNeitherTheTerminalNorAFile) {
  start("stty -g > modes-before; QVCHART " + GetParam().arguments +
        " > out 2> errors; status=$?; stty -g > modes-after; exit $status");
  EXPECT_EQ(session_->waitForExit(), GetParam().status) << describe();
  const std::string out = readFile(folder_ / "out").value_or("");
  if (GetParam().name == "Help") {
    EXPECT_EQ(out.substr(0, out.find('\n') + 1), GetParam().out);
    for (const char* topic :
         {"--printer", "QVCHART_PRINTER", "DEFAULTS", "Escape", "F10", "README.md"}) {
      EXPECT_NE(out.find(topic), std::string::npos) << topic;
    }
  } else {
    EXPECT_EQ(out, GetParam().out);
  }
  EXPECT_EQ(errors(), GetParam().err);
  EXPECT_TRUE(terminalRestored());
  EXPECT_EQ(TmuxSession::joined(session_->capturePane()), TmuxSession::joined(blankScreen()));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "DETAIL.DAT"));
  EXPECT_FALSE(std::filesystem::exists(printerFile()));
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTest,
    testing::Values(
        CommandLineCase{"Version", "--version", 0, std::string("qvchart ") + version + "\n", ""},
        CommandLineCase{"Help", "--help", 0, "Usage: qvchart [--printer DEST]\n", ""},
        CommandLineCase{"UnknownOption", "--bogus", 2, "",
                        "qvchart: unknown option --bogus\n(qvchart --help tells more)\n"},
        CommandLineCase{"FileName", "LOCATION.DAT", 2, "",
                        "qvchart: unexpected LOCATION.DAT\n(qvchart --help tells more)\n"},
        CommandLineCase{"PrinterWithoutValue", "--printer", 2, "",
                        "qvchart: --printer needs a value\n(qvchart --help tells more)\n"},
        CommandLineCase{"PrinterEmpty", "--printer=", 2, "",
                        "qvchart: --printer needs a value\n(qvchart --help tells more)\n"}),
    [](const testing::TestParamInfo<CommandLineCase>& param) { return param.param.name; });

struct PrinterOptionCase {
  std::string name;
  std::string arguments;  // after qvchart
};

void PrintTo(const PrinterOptionCase& option, std::ostream* out) {
  *out << option.name;
}

// --printer in both spellings, a file or a spool command: the bytes go there
// and not to QVCHART_PRINTER, which is set as well.
class PrinterOptionTest : public QvchartTest,
                          public testing::WithParamInterface<PrinterOptionCase> {};

TEST_P(PrinterOptionTest, WinsOverQvchartPrinter) {
  start("exec QVCHART " + GetParam().arguments);
  ASSERT_TRUE(session_->waitForTextAt(22, 25, menuPrompt)) << describe();
  session_->sendKeys({"Up"});
  ASSERT_TRUE(session_->waitForTextAt(12, 17, invalidNotice)) << describe();
  ASSERT_TRUE(session_->waitForTextAt(22, 25, menuPrompt)) << describe();
  session_->sendKeys({"5"});
  EXPECT_EQ(session_->waitForExit(), 0) << describe();
  EXPECT_EQ(readFile(folder_ / "chosen.prn"), "\r\n\r\n");
  EXPECT_FALSE(std::filesystem::exists(printerFile()));
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, PrinterOptionTest,
    testing::Values(PrinterOptionCase{"ValueApart", "--printer chosen.prn"},
                    PrinterOptionCase{"ValueJoined", "--printer=chosen.prn"},
                    PrinterOptionCase{"SpoolCommand", "--printer '|cat >> chosen.prn'"},
                    PrinterOptionCase{"LastOneCounts", "--printer=other.prn --printer chosen.prn"}),
    [](const testing::TestParamInfo<PrinterOptionCase>& param) { return param.param.name; });

std::string outputOf(const std::string& command) {
  std::string output;
  const std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  char buffer[256];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) {
    output += buffer;
  }
  return output;
}

TEST(ToolVersions, TheToolsGiveTheSameVersionAsQvchart) {
  EXPECT_EQ(outputOf(shellQuoted(QVPREVIEW_BINARY) + " --version"),
            std::string("qvpreview ") + version + "\n");
  EXPECT_EQ(outputOf(shellQuoted(QVWAYPOINTS_BINARY) + " --version"),
            std::string("qvwaypoints ") + version + "\n");
}

}  // namespace
}  // namespace qvchart::e2e
