#include "files/target_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <compare>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "base/fatal_error.h"
#include "files/commit_record.h"
#include "files/file_identity.h"
#include "files/own_names.h"
#include "files/staged_file.h"
#include "files/system_calls.h"

namespace qvchart::files {

namespace {

constexpr std::string_view pidWord = "pid ";

// Which lock file is a target's, the same for every name of its folder; and
// the order in which the locks of several targets are taken.
struct LockKey {
  FileIdentity folder;
  std::string name;
  auto operator<=>(const LockKey&) const = default;
};

std::optional<LockKey> lockKeyOf(const std::filesystem::path& target) {
  const std::filesystem::path lock = TargetLock::lockFile(target);
  const std::optional<FileIdentity> folder = identityOf(lock.parent_path());
  if (!folder) {
    return std::nullopt;
  }
  return LockKey{*folder, lock.filename().string()};
}

// The locks this process holds, by lock file, and what each one's file
// records after the holder's process id.
struct HeldLock {
  int fd = -1;
  bool writable = false;
  std::vector<std::string> lines;
};

std::mutex heldLocksMutex;
std::map<LockKey, HeldLock>& heldLocks() {
  static std::map<LockKey, HeldLock> locks;
  return locks;
}

// The lock file's text: the holder, then its record. 0 or the errno.
int writeRecord(const HeldLock& held) {
  std::string text = std::string(pidWord) + std::to_string(::getpid()) + "\n";
  for (const std::string& line : held.lines) {
    text += line + "\n";
  }
  const ssize_t wrote = systemCalls().pwrite(held.fd, text.data(), text.size(), 0);
  if (wrote != static_cast<ssize_t>(text.size())) {
    return wrote < 0 ? errno : ENOSPC;
  }
  return systemCalls().ftruncate(held.fd, static_cast<off_t>(text.size())) == 0 ? 0 : errno;
}

// What a lock file says, up to a size no record of this program's reaches
// (a commit of the most pages a PNG set has names each of them).
std::string recordIn(int fd) {
  constexpr off_t longest = 16 << 20;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || status.st_size <= 0) {
    return {};
  }
  std::string text(static_cast<std::size_t>(std::min(status.st_size, longest)), '\0');
  const ssize_t got = systemCalls().pread(fd, text.data(), text.size(), 0);
  text.resize(static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
  return text;
}

std::optional<pid_t> pidIn(std::string_view record) {
  if (!record.starts_with(pidWord)) {
    return std::nullopt;
  }
  record.remove_prefix(pidWord.size());
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(record.data(), record.data() + record.size(), pid);
  if (error != std::errc{} || pid <= 0) {
    return std::nullopt;
  }
  return pid;
}

// The name a process goes by, where it can be read.
std::string programOf(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// The notice of a wait that goes on, told on a thread of its own once the
// wait has lasted long enough, unless it ended first.
class WaitWatch {
 public:
  WaitWatch(const std::filesystem::path& target, const TargetLock::Notice* notice)
      : target_(target), notice_(notice) {}
  ~WaitWatch() {
    if (thread_.joinable()) {
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        over_ = true;
      }
      woken_.notify_one();
      thread_.join();
    }
  }
  WaitWatch(const WaitWatch&) = delete;
  WaitWatch& operator=(const WaitWatch&) = delete;

  // The wait began; a second call changes nothing.
  void begin() {
    if (notice_ == nullptr || !notice_->tell || thread_.joinable()) {
      return;
    }
    thread_ = std::thread([this] { watch(); });
  }

 private:
  void watch() {
    // Every signal is this program's main thread's to take.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    std::unique_lock<std::mutex> lock(mutex_);
    if (!woken_.wait_for(lock, notice_->after, [this] { return over_; })) {
      notice_->tell(waitingNote(target_, TargetLock::holderOf(target_)));
    }
  }

  std::filesystem::path target_;
  const TargetLock::Notice* notice_;
  std::mutex mutex_;
  std::condition_variable woken_;
  bool over_ = false;
  std::thread thread_;
};

// flock, tried again where a signal broke in.
int flockOf(int fd, int operation) {
  int result = 0;
  do {
    result = systemCalls().flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  return result;
}

// The lock file open for writing its record where the holder may, else for
// reading only; -1 with errno where it cannot be opened at all.
int openLockFile(const std::filesystem::path& path, bool& writable) {
  writable = true;
  const int fd = systemCalls().open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd >= 0 || errno != EACCES) {
    return fd;
  }
  writable = false;
  return systemCalls().open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
}

// A commit its killed holder left half done undone, the last step first. 0
// or the errno of the step that could not be undone.
int undoLeftCommit(const std::filesystem::path& target, std::string_view record, bool& restored) {
  const std::vector<CommitStep> steps = stepsOf(record);
  const std::filesystem::path replaced = namedFile(target);
  for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
    if (const int error = undo(replaced, *step, restored)) {
      return error;
    }
  }
  return 0;
}

// The other targets of that commit that nobody holds, each held a moment,
// which undoes its part of the commit and removes its leftovers; those put
// back, and the leftovers removed.
void undoCompanions(std::string_view record, std::vector<std::filesystem::path>& restored,
                    std::vector<std::filesystem::path>& removed) {
  for (const std::filesystem::path& companion : companionsOf(record)) {
    try {
      const std::optional<HeldTarget> visited = holdTarget(companion, TargetLock::Wait::no);
      if (visited) {
        const std::vector<std::filesystem::path>& also = visited->lock.restored();
        restored.insert(restored.end(), also.begin(), also.end());
        removed.insert(removed.end(), visited->removed.begin(), visited->removed.end());
      }
    } catch (const base::FatalError&) {
      // Its folder is gone, or its lock file cannot be opened: nothing to
      // put back there.
    }
  }
}

}  // namespace

std::filesystem::path TargetLock::lockFile(const std::filesystem::path& target) {
  return besideFile(namedFile(target), ".lock");
}

std::optional<pid_t> TargetLock::holderOf(const std::filesystem::path& target) {
  std::ifstream file(lockFile(target));
  std::string line;
  std::getline(file, line);
  return pidIn(line);
}

TargetLock::TargetLock(int fd, std::filesystem::path path, std::filesystem::path target)
    : fd_(fd), path_(std::move(path)), target_(std::move(target)) {}

std::optional<TargetLock> TargetLock::take(const std::filesystem::path& target, Wait wait,
                                           const Notice* notice) {
  if (writtenInPlace(target)) {
    return TargetLock(-1, {}, {});
  }
  const std::filesystem::path path = lockFile(target);
  WaitWatch watch(target, notice);
  for (;;) {
    bool writable = false;
    const int fd = openLockFile(path, writable);
    if (fd < 0) {
      throw cannotBeWritten(target, errno);
    }
    int result = flockOf(fd, LOCK_EX | LOCK_NB);
    if (result != 0 && errno == EWOULDBLOCK && wait == Wait::untilFree) {
      watch.begin();
      result = flockOf(fd, LOCK_EX);
    }
    if (result != 0) {
      const int error = errno;
      systemCalls().close(fd);
      if (error == EWOULDBLOCK) {
        return std::nullopt;
      }
      throw cannotBeWritten(target, error);
    }
    // The holder before removed the lock file as it let go; a lock on the
    // file that was removed holds nothing, so take the one at the name now.
    if (identityOf(fd) != identityOf(path)) {
      systemCalls().close(fd);
      continue;
    }
    const std::string record = recordIn(fd);
    bool restored = false;
    if (const int error = undoLeftCommit(target, record, restored)) {
      // The record stays for the next holder to try again.
      systemCalls().close(fd);
      throw cannotBeWritten(target, error);
    }
    TargetLock lock(fd, path, target);
    if (restored) {
      lock.restored_.push_back(target);
    }
    undoCompanions(record, lock.restored_, lock.companionLeftovers_);
    if (const std::optional<LockKey> key = lockKeyOf(target)) {
      const std::lock_guard<std::mutex> guard(heldLocksMutex);
      HeldLock& held = heldLocks()[*key];
      held = HeldLock{fd, writable, {}};
      if (writable) {
        writeRecord(held);  // who holds it, for those who wait; a full disk only hides it
      }
    }
    return lock;
  }
}

TargetLock::TargetLock(TargetLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      target_(std::move(other.target_)),
      restored_(std::move(other.restored_)),
      companionLeftovers_(std::move(other.companionLeftovers_)) {}

// The lock file is removed while it is still held, so that nobody takes the
// lock on it afterwards: whoever waits on it sees it gone and tries again.
// One whose record still holds a commit that could not be undone stays, for
// the next holder to undo it.
TargetLock::~TargetLock() {
  if (fd_ < 0) {
    return;
  }
  bool recorded = false;
  {
    const std::lock_guard<std::mutex> guard(heldLocksMutex);
    std::erase_if(heldLocks(), [this, &recorded](const auto& held) {
      if (held.second.fd != fd_) {
        return false;
      }
      recorded = held.second.writable && !held.second.lines.empty();
      return true;
    });
  }
  if (!recorded) {
    systemCalls().unlink(path_.c_str());
  }
  systemCalls().close(fd_);
}

bool recordInLock(const std::filesystem::path& target, const std::vector<std::string>& lines) {
  const std::optional<LockKey> key = lockKeyOf(target);
  const std::lock_guard<std::mutex> guard(heldLocksMutex);
  const auto held = key ? heldLocks().find(*key) : heldLocks().end();
  if (held == heldLocks().end()) {
    return true;
  }
  held->second.lines.insert(held->second.lines.end(), lines.begin(), lines.end());
  if (!held->second.writable) {
    return true;
  }
  const int error = writeRecord(held->second);
  errno = error;
  return error == 0;
}

void clearLockRecord(const std::filesystem::path& target) {
  const std::optional<LockKey> key = lockKeyOf(target);
  const std::lock_guard<std::mutex> guard(heldLocksMutex);
  const auto held = key ? heldLocks().find(*key) : heldLocks().end();
  if (held == heldLocks().end() || held->second.lines.empty()) {
    return;
  }
  held->second.lines.clear();
  if (held->second.writable) {
    writeRecord(held->second);
  }
}

bool holdsLock(const std::filesystem::path& target) {
  const std::optional<LockKey> key = lockKeyOf(target);
  const std::lock_guard<std::mutex> guard(heldLocksMutex);
  return key && heldLocks().contains(*key);
}

std::optional<HeldTarget> holdTarget(const std::filesystem::path& target, TargetLock::Wait wait,
                                     const TargetLock::Notice* notice) {
  std::optional<TargetLock> lock = TargetLock::take(target, wait, notice);
  if (!lock) {
    return std::nullopt;
  }
  std::vector<std::filesystem::path> removed = removeLeftovers(target);
  removed.insert(removed.end(), lock->companionLeftovers_.begin(), lock->companionLeftovers_.end());
  return HeldTarget{std::move(*lock), std::move(removed)};
}

namespace {

// "process 1234 (qvpreview)", or "another process" where none is known.
std::string holderText(std::optional<pid_t> holder) {
  if (!holder) {
    return "another process";
  }
  const std::string program = programOf(*holder);
  return "process " + std::to_string(*holder) + (program.empty() ? "" : " (" + program + ")");
}

}  // namespace

std::string Busy::text() const {
  return "is being written by " + holderText(holder);
}

namespace {

std::size_t openFiles() {
  std::size_t count = 0;
  std::error_code error;
  for (auto entry = std::filesystem::directory_iterator("/proc/self/fd", error);
       !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    ++count;
  }
  return count;
}

// Room for `locks` more open files and a few besides, for the files written
// meanwhile: where the limit is less, it is raised to the most this system
// lets a process open, at once rather than a little at a time. The open
// files are counted only once the locks held come near the limit.
void makeRoomForLocks(std::size_t locks, const std::filesystem::path& first) {
  constexpr std::size_t besides = 16;
  constexpr std::size_t near = 64;
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
    return;
  }
  std::size_t held = 0;
  {
    const std::lock_guard<std::mutex> guard(heldLocksMutex);
    held = heldLocks().size();
  }
  if (held + locks + besides + near < limit.rlim_cur) {
    return;
  }
  const std::size_t needed = openFiles() + locks + besides;
  if (needed <= limit.rlim_cur) {
    return;
  }
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < needed) {
    throw base::FatalError(first.string(),
                           "cannot be held with the other files written together: that takes " +
                               std::to_string(needed) +
                               " open files at once, and this system allows " +
                               std::to_string(limit.rlim_max) + " (ulimit -n)");
  }
  limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? 2 * needed : limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

std::variant<std::vector<HeldTarget>, Busy> holdTargets(
    std::span<const std::filesystem::path> targets, TargetLock::Wait wait,
    const TargetLock::Notice* notice) {
  std::map<LockKey, std::filesystem::path> byLock;
  for (const std::filesystem::path& target : targets) {
    const std::optional<LockKey> key = lockKeyOf(target);
    if (!key) {
      throw cannotBeWritten(target, errno);
    }
    byLock.try_emplace(*key, target);
  }
  if (!targets.empty()) {
    makeRoomForLocks(byLock.size(), targets.front());
  }
  std::vector<HeldTarget> held;
  held.reserve(byLock.size());
  for (const auto& [key, target] : byLock) {
    std::optional<HeldTarget> one = holdTarget(target, wait, notice);
    if (!one) {
      return Busy{target, TargetLock::holderOf(target)};
    }
    held.push_back(std::move(*one));
  }
  return held;
}

std::string leftoverNote(const std::filesystem::path& removed) {
  return "removed " + removed.string() + ", left by a writer that was stopped";
}

std::string restoredNote(const std::filesystem::path& target) {
  return "put " + target.string() + " back as it was, half replaced by a writer that was stopped";
}

std::string waitingNote(const std::filesystem::path& target, std::optional<pid_t> holder) {
  return "waiting for " + target.string() + ", which " + holderText(holder) +
         " is writing; Ctrl-C stops waiting, and --no-wait does not wait";
}

}  // namespace qvchart::files
