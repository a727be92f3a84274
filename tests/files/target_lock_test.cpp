#include "files/target_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temporary_folder.h"

namespace qvchart::files {
namespace {

using testing_support::TemporaryFolder;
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

// A writer that waited on the lock file its holder removed takes the new
// one, once the holder has let go.
TEST(TargetLock, AWaiterTakesTheLockAfterTheHolderLetsGo) {
  TemporaryFolder folder;
  int taken[2];
  int letGo[2];
  ASSERT_EQ(::pipe(taken), 0);
  ASSERT_EQ(::pipe(letGo), 0);
  const pid_t holder = ::fork();
  if (holder == 0) {
    std::optional<TargetLock> lock = TargetLock::take(folder / "out", TargetLock::Wait::no);
    const char byte = lock ? 'y' : 'n';
    [[maybe_unused]] const ssize_t wrote = ::write(taken[1], &byte, 1);
    // Held until the test has seen it held, however slowly the test runs;
    // then a little longer, so that the waiter most likely waits.
    char go = 0;
    [[maybe_unused]] const ssize_t toldToGo = ::read(letGo[0], &go, 1);
    ::usleep(100000);
    const char lettingGo = 'g';
    [[maybe_unused]] const ssize_t wroteToo = ::write(taken[1], &lettingGo, 1);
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
  EXPECT_FALSE(freeForAnotherProcess(folder / "out"));
  lock.reset();
  EXPECT_EQ(folder.names(), std::vector<std::string>{});
}

TEST(TargetLock, AFifoTakesNoLockFile) {
  TemporaryFolder folder;
  ASSERT_EQ(::mkfifo((folder / "out").c_str(), 0600), 0);
  std::optional<TargetLock> lock = TargetLock::take(folder / "out", TargetLock::Wait::no);
  EXPECT_TRUE(lock);
  EXPECT_EQ(folder.names(), std::vector<std::string>{"out"});
}

}  // namespace
}  // namespace qvchart::files
