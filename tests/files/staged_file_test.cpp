#include "files/staged_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/fatal_error.h"
#include "files/target_lock.h"
#include "tests/support/expect_throw.h"
#include "tests/support/failing_system_calls.h"
#include "tests/support/process_state.h"
#include "tests/support/temporary_folder.h"

namespace qvchart::files {
namespace {

using testing_support::FailingSystemCalls;
using testing_support::readFileText;
using testing_support::TemporaryFolder;
using testing_support::writeFile;

std::vector<std::uint8_t> bytesOf(const std::string& text) {
  return {text.begin(), text.end()};
}

// What stands at the target's name before the new contents are staged.
enum class Before { nothing, file, linkToFile, linkToNothing };

struct StageCase {
  std::string name;
  Before before;
  std::optional<std::string> oldText;  // what "out" reads as before; nothing when absent
  std::string replaced;                // the name that gets the new contents
};

void PrintTo(const StageCase& c, std::ostream* out) {
  *out << c.name;
}

class StagedFileTest : public testing::TestWithParam<StageCase> {
 protected:
  void SetUp() override {
    switch (GetParam().before) {
      case Before::nothing:
        break;
      case Before::file:
        writeFile(folder / "out", "old");
        std::filesystem::permissions(folder / "out", std::filesystem::perms(0640));
        break;
      case Before::linkToFile:
        writeFile(folder / "named", "old");
        std::filesystem::permissions(folder / "named", std::filesystem::perms(0640));
        std::filesystem::create_symlink("named", folder / "out");
        break;
      case Before::linkToNothing:
        std::filesystem::create_symlink("nowhere", folder / "out");
        break;
    }
    namesBefore = folder.names();
  }

  std::optional<std::string> outText() const {
    if (!std::filesystem::exists(folder / "out")) {
      return std::nullopt;
    }
    return readFileText(folder / "out");
  }

  TemporaryFolder folder;
  std::vector<std::string> namesBefore;
};

TEST_P(StagedFileTest, TheTargetStaysAsItWasUntilCommitted) {
  {
    StagedFile staged(folder / "out", bytesOf("new contents"));
    EXPECT_EQ(outText(), GetParam().oldText);
    EXPECT_EQ(folder.names().size(), namesBefore.size() + 1) << "a temporary file beside it";
  }
  EXPECT_EQ(outText(), GetParam().oldText);
  EXPECT_EQ(folder.names(), namesBefore) << "the temporary file is gone";
}

TEST_P(StagedFileTest, ACommitPutsTheNewContentsInPlaceAndKeepsALink) {
  StagedFile staged(folder / "out", bytesOf("new contents"));
  staged.commit();
  EXPECT_EQ(readFileText(folder / GetParam().replaced), "new contents");
  std::vector<std::string> namesAfter = namesBefore;
  if (GetParam().before == Before::nothing) {
    namesAfter = {"out"};
  }
  EXPECT_EQ(folder.names(), namesAfter);
  EXPECT_EQ(std::filesystem::is_symlink(folder / "out"), GetParam().before == Before::linkToFile);
  if (GetParam().oldText) {
    EXPECT_EQ(std::filesystem::status(folder / "out").permissions(), std::filesystem::perms(0640));
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Targets, StagedFileTest,
    testing::Values(
        StageCase{"NewName",       Before::nothing,       std::nullopt, "out"},
        StageCase{"File",          Before::file,          "old",        "out"},
        StageCase{"LinkToAFile",   Before::linkToFile,    "old",        "named"},
        StageCase{"LinkToNothing", Before::linkToNothing, std::nullopt, "out"}),
    [](const testing::TestParamInfo<StageCase>& param) { return param.param.name; });
// clang-format on

std::string failureOf(const std::filesystem::path& target, const std::string& text) {
  return testing_support::messageThrown<base::FatalError>([&] {
    StagedFile staged(target, bytesOf(text));
    staged.commit();
  });
}

// What goes wrong while the new contents are written: a file past the size
// limit, a filler that throws, or a system call that fails.
enum class Fault { sizeLimit, fillerThrows, failedCall };

using Call = FailingSystemCalls::Call;
using Times = FailingSystemCalls::Times;

struct FaultCase {
  std::string name;
  Fault fault;
  bool oldFile;         // whether "out" stands before
  std::string failure;  // after the folder's path
  FailingSystemCalls::Failure failedCall{Call::open, 0, 0};
};

void PrintTo(const FaultCase& c, std::ostream* out) {
  *out << c.name;
}

class StagedFileFault : public testing::TestWithParam<FaultCase> {};

// A write that fails part way leaves the old file whole, or no file, and
// nothing beside it, whichever way it fails; SIGXFSZ, at its default, would
// have ended the test.
TEST_P(StagedFileFault, LeavesTheOldFileAndNoTemporaryFile) {
  const FaultCase& c = GetParam();
  TemporaryFolder folder;
  if (c.oldFile) {
    writeFile(folder / "out", "old");
  }
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
  const rlimit small{1000, limit.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string failure = testing_support::messageThrown<base::FatalError>([&] {
    std::optional<FailingSystemCalls> calls;
    if (c.fault == Fault::failedCall) {
      calls.emplace(c.failedCall);
    }
    StagedFile staged(folder / "out", [&c](std::ostream& out) {
      out << std::string(c.fault == Fault::sizeLimit ? 200000 : 500, 'x');
      if (c.fault == Fault::fillerThrows) {
        throw base::FatalError("in", "became shorter while it was read");
      }
    });
    staged.commit();
  });
  ::setrlimit(RLIMIT_FSIZE, &limit);
  EXPECT_EQ(failure, c.failure == "in" ? "in: became shorter while it was read"
                                       : (folder / "out").string() + c.failure);
  if (c.oldFile) {
    EXPECT_EQ(readFileText(folder / "out"), "old");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"out"});
  } else {
    EXPECT_EQ(folder.names(), std::vector<std::string>{});
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Faults, StagedFileFault,
    testing::Values(
        FaultCase{"SizeLimitOverAFile",    Fault::sizeLimit,    true,  ": cannot be written: File too large"},
        FaultCase{"SizeLimitNewName",      Fault::sizeLimit,    false, ": cannot be written: File too large"},
        FaultCase{"FillerThrowsOverAFile", Fault::fillerThrows, true,  "in"},
        FaultCase{"FillerThrowsNewName",   Fault::fillerThrows, false, "in"},
        FaultCase{"FullDiskOverAFile",     Fault::failedCall,   true,  ": cannot be written: No space left on device",
                  {Call::write, 1, ENOSPC, Times::fromThenOn}},
        FaultCase{"FullDiskNewName",       Fault::failedCall,   false, ": cannot be written: No space left on device",
                  {Call::write, 1, ENOSPC, Times::fromThenOn}},
        FaultCase{"NoRoomForTheStagedFile", Fault::failedCall,  true,  ": cannot be written: No space left on device",
                  {Call::makeTemporary, 1, ENOSPC}},
        FaultCase{"FailedSync",            Fault::failedCall,   true,  ": cannot be written: Input/output error",
                  {Call::sync, 1, EIO}},
        FaultCase{"FailedRename",          Fault::failedCall,   true,  ": cannot be written: Input/output error",
                  {Call::rename, 1, EIO}},
        FaultCase{"FailedSyncOfTheFolder", Fault::failedCall,   true,  ": cannot be written: Input/output error",
                  {Call::sync, 2, EIO}},
        FaultCase{"FailedSyncOfTheFolderNewName", Fault::failedCall, false, ": cannot be written: Input/output error",
                  {Call::sync, 2, EIO}}),
    [](const testing::TestParamInfo<FaultCase>& param) { return param.param.name; });
// clang-format on

// A new name taken while the contents were staged is left as it is.
TEST(StagedFile, ANewNameTakenMeanwhileIsLeftAlone) {
  TemporaryFolder folder;
  StagedFile staged(folder / "out", bytesOf("new"));
  writeFile(folder / "out", "theirs");
  EXPECT_EQ(failureOf(folder / "out", "x"), testing_support::nothingThrown) << "commit() replaces";
  writeFile(folder / "out", "theirs");
  EXPECT_THROW_MSG(staged.commitAsNew(), base::FatalError,
                   (folder / "out").string() + ": already exists");
  EXPECT_EQ(readFileText(folder / "out"), "theirs");
}

// Only the staged files of the target that nobody holds are removed: one a
// live staged file writes stays, and so do the other files beside it, those
// whose names only look like a staged file's too.
TEST(StagedFile, LeftoversOfTheTargetThatNobodyHoldsAreRemoved) {
  TemporaryFolder folder;
  const std::filesystem::path target = folder / "out";
  const std::vector<std::filesystem::path> left = {stagedPath(target, "AbC123"),
                                                   stagedPath(target, "zz9ZZ9")};
  for (const std::filesystem::path& path : left) {
    writeFile(path, "x");
  }
  for (const char* name : {".out.AbC123", ".out.backup", ".out.lock", ".out.AbC1234.qvchart-staged",
                           ".out.AbC12.qvchart-staged", "out"}) {
    writeFile(folder / name, "x");
  }
  writeFile(stagedPath(folder / "other", "AbC123"), "x");
  StagedFile live(target, bytesOf("being written"));
  std::vector<std::string> namesBefore = folder.names();
  EXPECT_EQ(removeLeftovers(target), left);
  std::erase(namesBefore, ".out.AbC123.qvchart-staged");
  std::erase(namesBefore, ".out.zz9ZZ9.qvchart-staged");
  EXPECT_EQ(folder.names(), namesBefore);
  live.commit();
  EXPECT_EQ(readFileText(target), "being written");
}

// Three targets written together: "a" and "b" there before, "c" new; each
// held as its writer holds it, so that the commit records its steps.
class CommitTogether : public testing::Test {
 protected:
  void SetUp() override {
    writeFile(folder_ / "a", "old a");
    writeFile(folder_ / "b", "old b");
  }

  std::vector<std::filesystem::path> targets() const {
    return {folder_ / "a", folder_ / "b", folder_ / "c"};
  }

  std::vector<HeldTarget> hold() const {
    const std::vector<std::filesystem::path> all = targets();
    return std::get<std::vector<HeldTarget>>(holdTargets(all, TargetLock::Wait::untilFree));
  }

  std::vector<StagedFile> staged() const {
    std::vector<StagedFile> files;
    for (const std::filesystem::path& target : targets()) {
      files.emplace_back(target, bytesOf("new " + target.filename().string()));
    }
    return files;
  }

  // Each target's contents, "-" for none.
  std::vector<std::string> contents() const {
    std::vector<std::string> all;
    for (const std::filesystem::path& target : targets()) {
      all.push_back(std::filesystem::exists(target) ? readFileText(target) : "-");
    }
    return all;
  }

  // A writer killed between two renames leaves "a" new and "b" old.
  void killBetweenTwoRenames() const {
    const pid_t writer = ::fork();
    if (writer == 0) {
      const std::vector<HeldTarget> held = hold();
      std::vector<StagedFile> files = staged();
      FailingSystemCalls calls({Call::rename, 2, FailingSystemCalls::killed});
      commitTogether(files);
      ::_exit(0);
    }
    ASSERT_EQ(testing_support::statusOf(writer), 128 + SIGKILL);
    ASSERT_EQ(contents(), (std::vector<std::string>{"new a", "old b", "-"}));
  }

  TemporaryFolder folder_;
  const std::vector<std::string> before_ = {"old a", "old b", "-"};
};

TEST_F(CommitTogether, PutsEveryFileInPlaceAndKeepsNoOldOne) {
  {
    const std::vector<HeldTarget> held = hold();
    std::vector<StagedFile> files = staged();
    commitTogether(files);
    EXPECT_EQ(contents(), (std::vector<std::string>{"new a", "new b", "new c"}));
    EXPECT_EQ(readFileText(TargetLock::lockFile(folder_ / "b")),
              "pid " + std::to_string(::getpid()) + "\n")
        << "nothing left to undo";
  }
  EXPECT_EQ(folder_.names(), (std::vector<std::string>{"a", "b", "c"}));
}

struct CommitFaultCase {
  std::string name;
  FailingSystemCalls::Failure failure;  // counted from the commit on
  std::string failed;                   // the target named
  std::string reason;
};

void PrintTo(const CommitFaultCase& c, std::ostream* out) {
  *out << c.name;
}

class CommitFault : public CommitTogether, public testing::WithParamInterface<CommitFaultCase> {};

// Whatever step fails, every target is as it was before the commit, and
// nothing of it is left beside them.
TEST_P(CommitFault, LeavesEveryTargetAsItWas) {
  const CommitFaultCase& c = GetParam();
  {
    const std::vector<HeldTarget> held = hold();
    std::vector<StagedFile> files = staged();
    FailingSystemCalls calls(c.failure);
    EXPECT_THROW_MSG(commitTogether(files), base::FatalError,
                     (folder_ / c.failed).string() + ": cannot be written: " + c.reason);
  }
  EXPECT_EQ(contents(), before_);
  EXPECT_EQ(folder_.names(), (std::vector<std::string>{"a", "b"}));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Faults, CommitFault,
    testing::Values(
        CommitFaultCase{"SecondRenameFails",   {Call::rename, 2, EIO},    "b", "Input/output error"},
        CommitFaultCase{"LastRenameFails",     {Call::rename, 3, ENOSPC}, "c", "No space left on device"},
        CommitFaultCase{"SecondOldOneNotKept", {Call::link, 2, ENOSPC},   "b", "No space left on device"},
        CommitFaultCase{"FolderNotSynced",     {Call::sync, 1, EIO},      "a", "Input/output error"},
        CommitFaultCase{"RecordNotWritten",    {Call::pwrite, 2, ENOSPC}, "c", "No space left on device"}),
    [](const testing::TestParamInfo<CommitFaultCase>& param) { return param.param.name; });
// clang-format on

// Where the file system gives no second name (a FAT stick), the old file
// is moved aside for the rename, and put back the same way.
TEST_F(CommitTogether, MovesTheOldFileAsideWhereItCannotBeLinked) {
  {
    const std::vector<HeldTarget> held = hold();
    std::vector<StagedFile> files = staged();
    FailingSystemCalls calls({Call::link, 1, EPERM, Times::fromThenOn});
    commitTogether(files);
    EXPECT_EQ(contents(), (std::vector<std::string>{"new a", "new b", "new c"}));
  }
  EXPECT_EQ(folder_.names(), (std::vector<std::string>{"a", "b", "c"}));
}

// The next holder of the targets puts "a" back and says so, and removes
// what was left beside the others.
TEST_F(CommitTogether, TheNextHolderUndoesACommitAKilledWriterLeftHalfDone) {
  ASSERT_NO_FATAL_FAILURE(killBetweenTwoRenames());
  {
    const std::vector<HeldTarget> held = hold();
    EXPECT_EQ(contents(), before_);
    std::vector<std::filesystem::path> restored;
    std::size_t removed = 0;
    for (const HeldTarget& target : held) {
      restored.insert(restored.end(), target.lock.restored().begin(), target.lock.restored().end());
      removed += target.removed.size();
    }
    EXPECT_EQ(restored, std::vector<std::filesystem::path>{folder_ / "a"});
    EXPECT_EQ(removed, 2u) << "the staged files of b and c";
  }
  EXPECT_EQ(folder_.names(), (std::vector<std::string>{"a", "b"}));
}

// Where a commit fails and putting "a" back fails too, the old "a" is kept
// beside it and its record stays, so that the next holder puts it back
// rather than remove it as a leftover.
TEST_F(CommitTogether, AnOldFileThatCouldNotBePutBackIsPutBackByTheNextHolder) {
  {
    const std::vector<HeldTarget> held = hold();
    std::vector<StagedFile> files = staged();
    FailingSystemCalls calls({Call::rename, 2, EIO, Times::fromThenOn});
    EXPECT_THROW_MSG(commitTogether(files), base::FatalError,
                     (folder_ / "b").string() + ": cannot be written: Input/output error");
  }
  ASSERT_EQ(contents(), (std::vector<std::string>{"new a", "old b", "-"}));
  {
    const std::vector<HeldTarget> held = hold();
    EXPECT_EQ(contents(), before_);
    EXPECT_EQ(held.front().lock.restored(), std::vector<std::filesystem::path>{folder_ / "a"});
  }
  EXPECT_EQ(folder_.names(), (std::vector<std::string>{"a", "b"}));
}

// Whichever target of the commit the next holder takes, alone, it puts back
// every one of them that nobody holds.
TEST_F(CommitTogether, AHolderOfOneTargetUndoesTheWholeCommit) {
  ASSERT_NO_FATAL_FAILURE(killBetweenTwoRenames());
  {
    const std::optional<HeldTarget> held = holdTarget(folder_ / "c", TargetLock::Wait::no);
    ASSERT_TRUE(held);
    EXPECT_EQ(contents(), before_);
    EXPECT_EQ(held->lock.restored(), std::vector<std::filesystem::path>{folder_ / "a"});
  }
  EXPECT_EQ(folder_.names(), (std::vector<std::string>{"a", "b"}));
}

TEST(StagedFile, AFolderIsNoTarget) {
  TemporaryFolder folder;
  std::filesystem::create_directory(folder / "out");
  EXPECT_EQ(failureOf(folder / "out", "new"),
            (folder / "out").string() + ": cannot be written: Is a directory");
  EXPECT_EQ(folder.names(), std::vector<std::string>{"out"});
}

// A device or FIFO is written into, never replaced by a file.
TEST(StagedFile, ADeviceOrFifoIsWrittenInPlace) {
  EXPECT_EQ(failureOf("/dev/full", "new"), "/dev/full: cannot be written: No space left on device");
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));

  TemporaryFolder folder;
  const std::filesystem::path fifo = folder / "out";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  StagedFile staged(fifo, bytesOf("new contents"));
  EXPECT_TRUE(staged.inPlace());
  staged.commit();
  std::string got(64, '\0');
  const ssize_t read = ::read(reader, got.data(), got.size());
  ::close(reader);
  EXPECT_EQ(got.substr(0, static_cast<std::size_t>(std::max<ssize_t>(read, 0))), "new contents");
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  EXPECT_EQ(folder.names(), std::vector<std::string>{"out"});
}

}  // namespace
}  // namespace qvchart::files
