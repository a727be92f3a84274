#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace qvchart::files {

// The right to write a file, from before its old contents are read to after
// its new ones are in place: an exclusive flock on the lock file .NAME.lock
// beside the file the target names (links followed). The lock is not on the
// target itself, whose inode the rename of a staged file replaces. The holder
// removes the lock file as it lets go, so that none is left behind; a writer
// that waited on the file removed takes the lock anew on the one at the name.
// A device, FIFO or socket, written into and never replaced, takes no lock
// file.
//
// The lock file says who holds it: "pid 1234", a line, and after it what a
// commit under way records (CommitStep). A holder that was killed, or whose
// commit failed and could not be undone, leaves its lock file; the next one
// to take the lock finds those steps there and puts the target back as it
// was before the commit began, and with it every other target of that
// commit whose lock nobody holds (restored()).
class TargetLock {
 public:
  enum class Wait { untilFree, no };

  // What a writer waiting for the lock is told once it has waited `after`:
  // the text of waitingNote, on another thread while the wait goes on.
  struct Notice {
    std::chrono::milliseconds after = std::chrono::seconds(2);
    std::function<void(const std::string& note)> tell;
  };

  // The lock on `target`, waiting for another holder to let go unless `wait`
  // is Wait::no; then nothing while another holds it. Throws
  // base::FatalError naming the target where the lock file cannot be opened.
  static std::optional<TargetLock> take(const std::filesystem::path& target, Wait wait,
                                        const Notice* notice = nullptr);

  ~TargetLock();
  TargetLock(TargetLock&& other) noexcept;
  TargetLock& operator=(TargetLock&&) = delete;
  TargetLock(const TargetLock&) = delete;
  TargetLock& operator=(const TargetLock&) = delete;

  // The lock file of `target`.
  static std::filesystem::path lockFile(const std::filesystem::path& target);
  // The process its lock file names as holding `target`'s lock; nothing
  // where none is named.
  static std::optional<pid_t> holderOf(const std::filesystem::path& target);

  // The target as named when the lock was taken.
  const std::filesystem::path& target() const { return target_; }
  // The targets put back as they were, where the holder found a commit of a
  // killed holder's half done: this one, and others of the same commit.
  const std::vector<std::filesystem::path>& restored() const { return restored_; }

 private:
  TargetLock(int fd, std::filesystem::path path, std::filesystem::path target);
  int fd_ = -1;
  std::filesystem::path path_;
  std::filesystem::path target_;
  std::vector<std::filesystem::path> restored_;
  // What killed writers left beside those others, removed (HeldTarget).
  std::vector<std::filesystem::path> companionLeftovers_;
  friend std::optional<struct HeldTarget> holdTarget(const std::filesystem::path& target, Wait wait,
                                                     const Notice* notice);
};

// Where this process holds the lock of `target` (by whatever name), `lines`
// added to what its lock file records after the holder's process id; false
// with errno where the lock file could not be written. Nothing is recorded,
// and true returned, where the lock is not held, or its lock file could be
// opened for reading only.
bool recordInLock(const std::filesystem::path& target, const std::vector<std::string>& lines);
// What recordInLock added taken out again.
void clearLockRecord(const std::filesystem::path& target);
// Whether this process holds the lock of `target`.
bool holdsLock(const std::filesystem::path& target);

// A target's lock, the targets put back as they were where a killed holder
// had half replaced them (TargetLock::restored), and the staged files beside the target that
// writers killed while they wrote it had left, removed once the lock was taken (removeLeftovers).
struct HeldTarget {
  TargetLock lock;
  std::vector<std::filesystem::path> removed;
};

// The lock on `target` (TargetLock::take), with its leftovers removed once
// it is held; nothing when `wait` is Wait::no and another holds it.
std::optional<HeldTarget> holdTarget(const std::filesystem::path& target, TargetLock::Wait wait,
                                     const TargetLock::Notice* notice = nullptr);

// A target another process held, where the writer would not wait.
struct Busy {
  std::filesystem::path target;
  std::optional<pid_t> holder;
  // "is being written by process 1234 (qvpreview)", after the target.
  std::string text() const;
};

// Every one of `targets` held (holdTarget). A file named twice, by whatever
// names or links, is held once: a second flock from one process on another
// open lock file would wait for itself. The locks are taken in one order
// that every process shares, by the lock file's folder and name, so that two
// writers that name the same targets in other orders never each hold a lock
// the other waits for. With Wait::no, the first target another holds, and
// none held. This process's limit of open files is raised as far as the
// system lets it for the locks, which each keep one open. Throws
// base::FatalError naming the target whose folder cannot be found or whose
// lock file cannot be opened, or the first that is more than the limit
// allows.
std::variant<std::vector<HeldTarget>, Busy> holdTargets(
    std::span<const std::filesystem::path> targets, TargetLock::Wait wait,
    const TargetLock::Notice* notice = nullptr);

// What a writer says of each staged file it removed: "removed PATH, left by
// a writer that was stopped".
std::string leftoverNote(const std::filesystem::path& removed);
// What it says of a target it put back: "put PATH back as it was, half
// replaced by a writer that was stopped".
std::string restoredNote(const std::filesystem::path& target);
// What a writer is told once it has waited a while for `target`, whose
// holder is `holder` where known: "waiting for PATH, which process 1234
// (qvpreview) is writing; Ctrl-C stops waiting, and --no-wait does not
// wait".
std::string waitingNote(const std::filesystem::path& target, std::optional<pid_t> holder);

}  // namespace qvchart::files
