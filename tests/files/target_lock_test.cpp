#include "files/target_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/fatal_error.h"
#include "files/staged_file.h"
#include "tests/support/expect_throw.h"
#include "tests/support/lock_holder.h"
#include "tests/support/process_state.h"
#include "tests/support/temporary_folder.h"

namespace qvchart::files {
namespace {

using testing_support::exitOrKillWaiting;
using testing_support::exitUnlessItWaitsForAFlock;
using testing_support::LockHolder;
using testing_support::programOf;
using testing_support::readFileText;
using testing_support::statusOf;
using testing_support::TemporaryFolder;
using testing_support::waitingForAFlock;
using testing_support::writeFile;

// Whether a child process could take the lock on `target` without waiting:
// flock's locks are between open files, so the child opens its own.
bool freeForAnotherProcess(const std::filesystem::path& target) {
  const pid_t child = ::fork();
  if (child == 0) {
    const bool free = TargetLock::take(target, TargetLock::Wait::no).has_value();
    ::_exit(free ? 0 : 1);
  }
  int status = 0;
  return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(TargetLock, OneHolderAtATimeAndNoLockFileLeft) {
  TemporaryFolder folder;
  writeFile(folder / "named", "old");
  std::filesystem::create_symlink("named", folder / "out");
  {
    std::optional<TargetLock> lock = TargetLock::take(folder / "out", TargetLock::Wait::no);
    ASSERT_TRUE(lock);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{".named.lock", "named", "out"}));
    EXPECT_FALSE(freeForAnotherProcess(folder / "out"));
    EXPECT_FALSE(freeForAnotherProcess(folder / "named")) << "the link's file is the one held";
    EXPECT_TRUE(freeForAnotherProcess(folder / "other"));
  }
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"named", "out"}));
  EXPECT_TRUE(freeForAnotherProcess(folder / "out"));
}

// How the holder lets go: as a writer killed while it held the lock, which
// leaves its lock file, or as one that ends as it should, which removes it.
struct LetGoCase {
  std::string name;
  bool removesItsLockFile;
};

void PrintTo(const LetGoCase& c, std::ostream* out) {
  *out << c.name;
}

class AWaiter : public testing::TestWithParam<LetGoCase> {};

// A writer that waited on the lock file its holder removed takes the new
// one, once the holder has let go: a lock on the file removed would be held
// beside the next writer's on the file at the name.
TEST_P(AWaiter, TakesTheLockAfterTheHolderLetsGo) {
  TemporaryFolder folder;
  int taken[2];
  int letGo[2];
  ASSERT_EQ(::pipe(taken), 0);
  ASSERT_EQ(::pipe(letGo), 0);
  const pid_t waiter = ::getpid();
  const pid_t holder = ::fork();
  if (holder == 0) {
    std::optional<TargetLock> lock = TargetLock::take(folder / "out", TargetLock::Wait::no);
    const char byte = lock ? 'y' : 'n';
    [[maybe_unused]] const ssize_t wrote = ::write(taken[1], &byte, 1);
    // Held until the test has seen it held, however slowly the test runs;
    // then until the test waits for it.
    char go = 0;
    [[maybe_unused]] const ssize_t toldToGo = ::read(letGo[0], &go, 1);
    while (!waitingForAFlock(waiter)) {
      ::usleep(1000);
    }
    const char lettingGo = 'g';
    [[maybe_unused]] const ssize_t wroteToo = ::write(taken[1], &lettingGo, 1);
    if (GetParam().removesItsLockFile) {
      lock.reset();
    }
    ::_exit(0);
  }
  ::close(taken[1]);
  ::close(letGo[0]);
  char byte = 0;
  ASSERT_EQ(::read(taken[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');
  EXPECT_FALSE(TargetLock::take(folder / "out", TargetLock::Wait::no));
  const char go = 'g';
  ASSERT_EQ(::write(letGo[1], &go, 1), 1);
  ::close(letGo[1]);
  std::optional<TargetLock> lock = TargetLock::take(folder / "out", TargetLock::Wait::untilFree);
  ASSERT_TRUE(lock);
  // The holder wrote its last byte before it let go.
  ASSERT_EQ(::fcntl(taken[0], F_SETFL, O_NONBLOCK), 0);
  EXPECT_EQ(::read(taken[0], &byte, 1), 1) << "taken while the holder still held it";
  EXPECT_EQ(byte, 'g');
  ::close(taken[0]);
  ::waitpid(holder, nullptr, 0);
  EXPECT_FALSE(freeForAnotherProcess(folder / "out")) << "two writers at once";
  lock.reset();
  EXPECT_EQ(folder.names(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Holders, AWaiter,
                         testing::Values(LetGoCase{"KilledHolder", false},
                                         LetGoCase{"HolderThatRemovesItsLockFile", true}),
                         [](const testing::TestParamInfo<LetGoCase>& param) {
                           return param.param.name;
                         });

TEST(TargetLock, AFifoTakesNoLockFile) {
  TemporaryFolder folder;
  ASSERT_EQ(::mkfifo((folder / "out").c_str(), 0600), 0);
  std::optional<TargetLock> lock = TargetLock::take(folder / "out", TargetLock::Wait::no);
  EXPECT_TRUE(lock);
  EXPECT_EQ(folder.names(), std::vector<std::string>{"out"});
}

// Its lock file names the holder, for whoever waits.
TEST(TargetLock, ItsFileSaysWhoHoldsIt) {
  TemporaryFolder folder;
  EXPECT_EQ(TargetLock::holderOf(folder / "out"), std::nullopt);
  LockHolder holder(folder / "out");
  ASSERT_TRUE(holder.holds());
  EXPECT_EQ(TargetLock::holderOf(folder / "out"), holder.pid());
  EXPECT_EQ(readFileText(TargetLock::lockFile(folder / "out")),
            "pid " + std::to_string(holder.pid()) + "\n");
}

// A wait that goes on is told who holds the lock and how to stop waiting,
// while it waits; the holder is let go once the notice came, so that the
// wait is no longer than it takes.
TEST(TargetLock, AWaitThatGoesOnSaysWhoHoldsTheLock) {
  TemporaryFolder folder;
  LockHolder holder(folder / "out");
  ASSERT_TRUE(holder.holds());
  const std::string expected = "waiting for " + (folder / "out").string() + ", which process " +
                               std::to_string(holder.pid()) + " (" + programOf(holder.pid()) +
                               ") is writing; Ctrl-C stops waiting, and --no-wait does not wait";
  std::vector<std::string> told;
  const TargetLock::Notice notice{std::chrono::milliseconds(10), [&](const std::string& note) {
                                    told.push_back(note);
                                    holder.letGo();
                                  }};
  std::optional<TargetLock> lock =
      TargetLock::take(folder / "out", TargetLock::Wait::untilFree, &notice);
  ASSERT_TRUE(lock);
  EXPECT_EQ(told, std::vector<std::string>{expected});
}

TEST(HeldTargets, WithoutAWaitTheFirstHeldIsToldAndNoneIsHeld) {
  TemporaryFolder folder;
  LockHolder holder(folder / "b");
  ASSERT_TRUE(holder.holds());
  const std::vector<std::filesystem::path> targets = {folder / "c", folder / "b", folder / "a"};
  const auto held = holdTargets(targets, TargetLock::Wait::no);
  ASSERT_TRUE(std::holds_alternative<Busy>(held));
  const Busy& busy = std::get<Busy>(held);
  EXPECT_EQ(busy.target, folder / "b");
  EXPECT_EQ(busy.text(), "is being written by process " + std::to_string(holder.pid()) + " (" +
                             programOf(holder.pid()) + ")");
  EXPECT_TRUE(freeForAnotherProcess(folder / "a"));
  EXPECT_EQ(folder.names(), std::vector<std::string>{".b.lock"});
}

// A child process that holds `targets` (holdTargets), lets them go and ends.
pid_t holdInAChild(const std::vector<std::filesystem::path>& targets) {
  const pid_t child = ::fork();
  if (child == 0) {
    try {
      holdTargets(targets, TargetLock::Wait::untilFree);
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  return child;
}

// Nobody else holds the file, so any wait would be for a lock the writer
// holds itself; what a killed writer left goes, and no lock file stays.
TEST(HeldTargets, AFileByManyNamesIsHeldOnce) {
  TemporaryFolder folder;
  writeFile(folder / "out", "old");
  writeFile(stagedPath(folder / "out", "AbC123"), "left by a killed writer");
  std::filesystem::create_symlink("out", folder / "link");
  std::filesystem::create_directory(folder / "sub");
  std::filesystem::create_directory_symlink(folder.path(), folder / "alias");
  const pid_t child = holdInAChild({folder / "out", folder / "out", folder / "link",
                                    folder / "sub" / ".." / "out", folder / "alias" / "out"});
  EXPECT_EQ(exitOrKillWaiting(child), 0) << "it waited for a lock it held itself";
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"alias", "link", "out", "sub"}));
}

// Within one folder the order is that of the lock files' names: .a.lock
// before .b.lock, however the targets are named. A writer waiting for a
// holds b not yet, so that it never holds b while another that holds a
// waits for b.
class HoldOrder : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(HoldOrder, AWriterWaitingForTheFirstLockHoldsNoneOfTheOthers) {
  TemporaryFolder folder;
  LockHolder holder(folder / "a");
  ASSERT_TRUE(holder.holds());
  std::vector<std::filesystem::path> targets;
  for (const std::string& name : GetParam()) {
    targets.push_back(folder / name);
  }
  const pid_t child = holdInAChild(targets);
  ASSERT_EQ(exitUnlessItWaitsForAFlock(child), std::nullopt) << "it did not wait for a";
  EXPECT_TRUE(freeForAnotherProcess(folder / "b"));
  holder.letGo();
  EXPECT_EQ(statusOf(child), 0);
  EXPECT_EQ(folder.names(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Names, HoldOrder,
                         testing::Values(std::vector<std::string>{"a", "b"},
                                         std::vector<std::string>{"b", "a"}),
                         [](const testing::TestParamInfo<std::vector<std::string>>& param) {
                           return param.param.front() == "a" ? "InItsOrder" : "TheOtherWayRound";
                         });

// Before any lock is taken, the first target in the order given whose folder
// is missing.
TEST(HeldTargets, AMissingFolderIsNamedBeforeAnyLockIsTaken) {
  TemporaryFolder folder;
  const std::vector<std::filesystem::path> targets = {folder / "out", folder / "none" / "b",
                                                      folder / "gone" / "a"};
  EXPECT_THROW_MSG(
      holdTargets(targets, TargetLock::Wait::untilFree), base::FatalError,
      (folder / "none" / "b").string() + ": cannot be written: No such file or directory");
  EXPECT_EQ(folder.names(), std::vector<std::string>{});
}

}  // namespace
}  // namespace qvchart::files
