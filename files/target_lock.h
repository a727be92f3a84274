#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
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
class TargetLock {
 public:
  enum class Wait { untilFree, no };

  // The lock on `target`, waiting for another holder to let go unless `wait`
  // is Wait::no; then nothing while another holds it. Throws
  // base::FatalError naming the target where the lock file cannot be opened.
  static std::optional<TargetLock> take(const std::filesystem::path& target, Wait wait);

  ~TargetLock();
  TargetLock(TargetLock&& other) noexcept;
  TargetLock& operator=(TargetLock&&) = delete;
  TargetLock(const TargetLock&) = delete;
  TargetLock& operator=(const TargetLock&) = delete;

  // The lock file of `target`.
  static std::filesystem::path lockFile(const std::filesystem::path& target);

 private:
  TargetLock(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  int fd_ = -1;
  std::filesystem::path path_;
};

// A target's lock, and the staged files beside the target that writers
// killed while they wrote it had left, removed once the lock was taken
// (removeLeftovers).
struct HeldTarget {
  TargetLock lock;
  std::vector<std::filesystem::path> removed;
};

// The lock on `target` (TargetLock::take), with its leftovers removed once
// it is held; nothing when `wait` is Wait::no and another holds it.
std::optional<HeldTarget> holdTarget(const std::filesystem::path& target, TargetLock::Wait wait);

// Every one of `targets` held (holdTarget), waiting for each. A file named
// twice, by whatever names or links, is held once: a second flock from one
// process on another open lock file would wait for itself. The locks are
// taken in one order that every process shares, by the lock file's folder
// and name, so that two writers that name the same targets in other orders
// never each hold a lock the other waits for. Throws base::FatalError naming the target whose
// folder cannot be found or whose lock file cannot be opened.
std::vector<HeldTarget> holdTargets(std::span<const std::filesystem::path> targets);

// What a writer says of each staged file it removed: "removed PATH, left by
// a writer that was stopped".
std::string leftoverNote(const std::filesystem::path& removed);

}  // namespace qvchart::files
