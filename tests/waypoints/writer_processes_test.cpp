// Writers as real processes of the real qvwaypoints: two at once at one
// target, and one killed while it writes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "files/staged_file.h"
#include "program_peak.h"
#include "tests/support/environment_setting.h"
#include "tests/support/lock_holder.h"
#include "tests/support/process_state.h"
#include "tests/support/temporary_folder.h"
#include "tests/support/tool_needs.h"
#include "waypoint_fixtures.h"
#include "waypoints/record_files.h"

namespace qvchart::waypoints {
namespace {

using testing_support::programOf;
using testing_support::statusOf;
using testing_support::TemporaryFolder;
using testing_support::writeFile;

// Starts qvwaypoints with `args`, its output and errors into `log`.
pid_t start(const std::vector<std::string>& args, const std::filesystem::path& log) {
  return fixtures::startQvwaypoints(args, log.string(), fixtures::Logged::outputAndErrors);
}

std::string csvOf(const std::string& prefix, int rows) {
  std::string text = "lat,lon,name\n";
  for (int row = 1; row <= rows; ++row) {
    text += "27." + std::to_string(row) + ",-82.5," + prefix + std::to_string(row) + "\n";
  }
  return text;
}

// Two appends at once, round after round, the first into no file at all:
// every record of both is there, and nothing else is left in the folder.
TEST(WriterProcesses, TwoAppendsAtOnceKeepEveryRecord) {
  constexpr int rows = 300;
  constexpr int rounds = 15;
  TemporaryFolder folder;
  writeFile(folder / "a.csv", csvOf("A", rows));
  writeFile(folder / "b.csv", csvOf("B", rows));
  const std::string target = folder.file("LOCATION.DAT");
  for (int round = 1; round <= rounds; ++round) {
    const pid_t a =
        start({"import", "--append", "--quiet", folder.file("a.csv"), target}, folder / "a.log");
    const pid_t b =
        start({"import", "--append", "--quiet", folder.file("b.csv"), target}, folder / "b.log");
    ASSERT_EQ(statusOf(a), 0) << testing_support::readFileText(folder / "a.log");
    ASSERT_EQ(statusOf(b), 0) << testing_support::readFileText(folder / "b.log");
  }
  const WaypointFileContents contents = readWaypointFile(target);
  ASSERT_EQ(contents.records.size(), std::size_t{2 * rows * rounds});
  std::multiset<std::string> names;
  for (const data::WaypointRecord& record : contents.records) {
    names.insert(record.textA.substr(0, record.textA.find(' ')));
  }
  for (const char* prefix : {"A", "B"}) {
    for (int row = 1; row <= rows; ++row) {
      EXPECT_EQ(names.count(prefix + std::to_string(row)), std::size_t{rounds}) << prefix << row;
    }
  }
  EXPECT_EQ(folder.names(),
            (std::vector<std::string>{"LOCATION.DAT", "a.csv", "a.log", "b.csv", "b.log"}));
}

// The temporary file beside `target`, once one is there.
std::optional<std::filesystem::path> temporaryOf(const std::filesystem::path& target,
                                                 pid_t writer) {
  const std::string pattern = files::stagedPath(target, "XXXXXX").filename().string();
  const std::string prefix = pattern.substr(0, pattern.find("XXXXXX"));
  const std::string mark = pattern.substr(prefix.size() + 6);
  for (;;) {
    for (const auto& entry : std::filesystem::directory_iterator(target.parent_path())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(prefix) && name.ends_with(mark) && name.size() == pattern.size()) {
        return entry.path();
      }
    }
    int status = 0;
    if (::waitpid(writer, &status, WNOHANG) == writer) {
      return std::nullopt;
    }
  }
}

// An export killed while it writes leaves its target as it was; the next
// writer of the target removes what it left, and says so.
TEST(WriterProcesses, TheNextWriterRemovesWhatAKilledOneLeft) {
  TemporaryFolder folder;
  std::vector<data::WaypointRecord> records;
  for (std::size_t i = 0; i < data::largestRecordCount; ++i) {
    records.push_back(fixtures::record(27.0 + static_cast<double>(i % 60) / 10000.0, 82.5,
                                       "SPOT " + std::to_string(i), "A", 1));
  }
  writeFile(folder / "LOCATION.DAT", encodeRecords(records));
  const std::filesystem::path target = folder / "OUT.gpx";
  std::optional<std::filesystem::path> left;
  for (int attempt = 0; attempt < 20 && !left; ++attempt) {
    std::filesystem::remove(target);
    const pid_t writer =
        start({"export", "--quiet", folder.file("LOCATION.DAT"), target.string()}, folder / "log");
    left = temporaryOf(target, writer);
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
  }
  ASSERT_TRUE(left) << "every export finished before its temporary file was seen";
  EXPECT_FALSE(std::filesystem::exists(target));
  ASSERT_TRUE(std::filesystem::exists(*left));
  const pid_t next =
      start({"export", folder.file("LOCATION.DAT"), target.string()}, folder / "log");
  ASSERT_EQ(statusOf(next), 0);
  const std::string log = testing_support::readFileText(folder / "log");
  EXPECT_NE(log.find("note: removed " + left->string() + ", left by a writer that was stopped\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"LOCATION.DAT", "OUT.gpx", "log"}));
}

// A writer kept waiting for more than 2 seconds says who holds the target
// and how to stop waiting, then writes it once the holder lets go.
TEST(WriterProcesses, AWaitOfMoreThanTwoSecondsSaysWhoHoldsTheTarget) {
  TemporaryFolder folder;
  writeFile(folder / "a.csv", csvOf("A", 3));
  const std::filesystem::path target = folder / "LOCATION.DAT";
  testing_support::LockHolder holder(target);
  ASSERT_TRUE(holder.holds());
  const std::string note = "qvwaypoints: waiting for " + target.string() + ", which process " +
                           std::to_string(holder.pid()) + " (" + programOf(holder.pid()) +
                           ") is writing; Ctrl-C stops waiting, and --no-wait does not wait\n";
  const pid_t writer =
      start({"import", "--quiet", folder.file("a.csv"), target.string()}, folder / "log");
  while (testing_support::readFileText(folder / "log").empty() &&
         testing_support::running(writer)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(testing_support::readFileText(folder / "log"), note);
  holder.letGo();
  EXPECT_EQ(statusOf(writer), 0);
  EXPECT_EQ(testing_support::readFileText(folder / "log"), note);
  EXPECT_EQ(readWaypointFile(target).records.size(), 3u);
}

// The processes whose command line names `path`: a gpsbabel run on a file
// under it.
std::vector<pid_t> processesNaming(const std::filesystem::path& path) {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    std::ifstream cmdline(entry.path() / "cmdline");
    const std::string line((std::istreambuf_iterator<char>(cmdline)),
                           std::istreambuf_iterator<char>());
    if (line.find(path.string()) != std::string::npos &&
        testing_support::running(std::stoi(name))) {
      found.push_back(std::stoi(name));
    }
  }
  return found;
}

// Whether gpsbabel is writing the target in a private folder under `tmp`,
// once it is; false where the writer ended first.
bool gpsbabelWrites(const std::filesystem::path& tmp, pid_t writer) {
  for (;;) {
    for (const auto& entry : std::filesystem::directory_iterator(tmp)) {
      if (std::filesystem::exists(entry.path() / "written" / "target")) {
        return true;
      }
    }
    if (!testing_support::running(writer)) {
      return false;
    }
  }
}

// Ctrl-C, SIGTERM or SIGHUP while gpsbabel writes a plotter's file: gpsbabel
// and its process group are ended, its private folder is removed, the
// target is not made, and qvwaypoints ends by the signal (leaving its staged
// file, as any writer ended so does, for the next writer to remove).
TEST(WriterProcesses, AnEndingSignalEndsGpsbabelAndRemovesItsFolder) {
  QVCHART_NEEDS(testing_support::missingProgram("gpsbabel", "gpsbabel"));
  std::vector<data::WaypointRecord> records;
  for (std::size_t i = 0; i < data::largestRecordCount; ++i) {
    records.push_back(fixtures::record(
        27.0 + static_cast<double>(i % 60) / 10000.0 + static_cast<double>(i / 60) / 100.0, 82.5,
        "SPOT " + std::to_string(i), "", 1));
  }
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    TemporaryFolder folder;
    writeFile(folder / "LOCATION.DAT", encodeRecords(records));
    std::filesystem::create_directory(folder / "tmp");
    const pid_t writer = [&] {
      const testing_support::EnvironmentSetting tmp("TMPDIR", (folder / "tmp").string());
      return start({"export", folder.file("LOCATION.DAT"), folder.file("OUT.gdb")}, folder / "log");
    }();
    ASSERT_TRUE(gpsbabelWrites(folder / "tmp", writer))
        << testing_support::readFileText(folder / "log");
    ::kill(writer, signal);
    EXPECT_EQ(statusOf(writer), 128 + signal) << testing_support::readFileText(folder / "log");
    EXPECT_EQ(processesNaming(folder / "tmp"), std::vector<pid_t>{}) << "signal " << signal;
    EXPECT_EQ(testing_support::sortedNames(folder / "tmp"), std::vector<std::string>{})
        << "signal " << signal;
    EXPECT_FALSE(std::filesystem::exists(folder / "OUT.gdb")) << "signal " << signal;
  }
}

}  // namespace
}  // namespace qvchart::waypoints
