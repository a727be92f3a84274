#include "files/staged_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <ostream>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/fatal_error.h"
#include "files/commit_record.h"
#include "files/descriptor_write.h"
#include "files/file_identity.h"
#include "files/own_names.h"
#include "files/system_calls.h"
#include "files/target_lock.h"

namespace qvchart::files {

namespace {

// Runs `fill` into fd; 0, or the errno of the write that failed.
int filled(int fd, const Filler& fill) {
  DescriptorBuffer buffer(fd);
  std::ostream out(&buffer);
  fill(out);
  out.flush();
  return buffer.error();
}

mode_t newFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

// The XXXXXX of a staged file's name.
std::string uniquePart(const std::filesystem::path& replaced, const std::string& temporary) {
  const std::string name = std::filesystem::path(temporary).filename().string();
  return std::string(uniquePartOf(replaced, name, OwnName::staged).value_or(""));
}

// The folder `file` is in synced, so that a rename in it outlives a power
// cut. 0 or the errno.
int syncFolderOf(const std::filesystem::path& file) {
  const int fd = systemCalls().open(folderOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) {
    return errno;
  }
  const int error = systemCalls().fsync(fd) == 0 ? 0 : errno;
  systemCalls().close(fd);
  return error;
}

// Whether a failed link means the file system has no links to give, where
// the old file is moved aside instead.
bool noLinksHere(int error) {
  return error == EPERM || error == EMLINK || error == ENOTSUP;
}

}  // namespace

std::filesystem::path stagedPath(const std::filesystem::path& target, std::string_view unique) {
  return ownName(namedFile(target), unique, OwnName::staged);
}

base::FatalError cannotBeWritten(const std::filesystem::path& target, int error) {
  return base::FatalError(target.string(),
                          std::string("cannot be written: ") + std::strerror(error));
}

StagedFile::StagedFile(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                       Replacing how)
    : StagedFile(
          target,
          [bytes](std::ostream& out) {
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
          },
          how) {}

StagedFile::StagedFile(const std::filesystem::path& target, const Filler& fill, Replacing how)
    : target_(target), replaced_(namedFile(target)) {
  struct stat status {};
  const bool exists = ::stat(replaced_.c_str(), &status) == 0;
  if (exists && S_ISDIR(status.st_mode)) {
    throw cannotBeWritten(target_, EISDIR);
  }
  if (exists && writtenInPlace(status.st_mode)) {
    inPlace_ = true;
    const int fd = systemCalls().open(replaced_.c_str(), O_WRONLY | O_CLOEXEC, 0);
    if (fd < 0) {
      throw cannotBeWritten(target_, errno);
    }
    int error = 0;
    try {
      error = filled(fd, fill);
    } catch (...) {
      systemCalls().close(fd);
      throw;
    }
    systemCalls().close(fd);
    if (error != 0) {
      throw cannotBeWritten(target_, error);
    }
    return;
  }
  if (how == Replacing::keepingAll) {
    if (const std::optional<Refusal> refused = replacingRefused(replaced_)) {
      throw base::FatalError(target_.string(), refused->text());
    }
  }
  std::string name = stagedPath(replaced_, "XXXXXX");
  const int fd = systemCalls().makeTemporary(
      name.data(), static_cast<int>(markLength(OwnName::staged)), O_CLOEXEC);
  if (fd < 0) {
    throw cannotBeWritten(target_, errno);
  }
  // From here on the destructor runs on every failure and removes the file.
  fd_ = fd;
  temporary_ = std::move(name);
  try {
    if (systemCalls().flock(fd_, LOCK_EX) != 0) {
      throw cannotBeWritten(target_, errno);
    }
    int error = filled(fd_, fill);
    std::optional<Refusal> refused;
    if (error == 0) {
      error = exists ? keepWhatItWas(fd_, replaced_, status, how, refused)
                     : (systemCalls().fchmod(fd_, newFileMode()) == 0 ? 0 : errno);
    }
    if (refused) {
      throw base::FatalError(target_.string(), refused->text());
    }
    if (error == 0 && systemCalls().fsync(fd_) != 0) {
      error = errno;
    }
    if (error != 0) {
      throw cannotBeWritten(target_, error);
    }
    staged_ = identityOf(fd_).value_or(FileIdentity{});
  } catch (...) {
    forget();
    throw;
  }
  if (holdsLock(target_)) {
    systemCalls().close(std::exchange(fd_, -1));
  }
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : target_(std::move(other.target_)),
      replaced_(std::move(other.replaced_)),
      temporary_(std::exchange(other.temporary_, {})),
      fd_(std::exchange(other.fd_, -1)),
      staged_(other.staged_),
      inPlace_(other.inPlace_) {}

StagedFile::~StagedFile() {
  forget();
}

// The temporary file removed, then closed: the lock goes last, so that no
// other writer takes it for one left behind while it is still here.
void StagedFile::forget() {
  if (!temporary_.empty()) {
    systemCalls().unlink(temporary_.c_str());
    temporary_.clear();
  }
  if (fd_ >= 0) {
    systemCalls().close(fd_);
    fd_ = -1;
  }
}

void StagedFile::commit() {
  commitTogether(std::span<StagedFile>(this, 1));
}

// A name that must be new is taken by a link, which fails where anything
// has it already; there is no old file to keep.
void StagedFile::commitAsNew() {
  if (temporary_.empty()) {
    return;
  }
  const CommitStep step{{}, staged_};
  if (!recordInLock(target_, {step.line()})) {
    throw cannotBeWritten(target_, errno);
  }
  if (systemCalls().link(temporary_.c_str(), target_.c_str()) != 0) {
    const int error = errno;
    clearLockRecord(target_);
    if (error == EEXIST) {
      throw base::FatalError(target_.string(), "already exists");
    }
    throw cannotBeWritten(target_, error);
  }
  if (const int error = syncFolderOf(target_)) {
    bool changed = false;
    undo(target_, step, changed);
    clearLockRecord(target_);
    throw cannotBeWritten(target_, error);
  }
  clearLockRecord(target_);
  forget();
}

// One commitTogether: each file's step as it is taken, so that a failure
// undoes exactly those taken.
class Commit {
 public:
  explicit Commit(std::span<StagedFile> staged) {
    for (StagedFile& file : staged) {
      if (!file.temporary_.empty()) {
        entries_.push_back({&file, {}, false, false});
      }
    }
  }
  Commit(const Commit&) = delete;
  Commit& operator=(const Commit&) = delete;

  // Undoes what was done where it did not finish. A target that could not
  // be put back keeps its record, so that the next holder tries again
  // rather than take the old file beside it for a leftover.
  ~Commit() {
    if (finished_) {
      return;
    }
    std::vector<const Entry*> notPutBack;
    for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
      if (entry->moved) {
        bool changed = false;
        if (undo(entry->file->replaced_, entry->step, changed) != 0) {
          notPutBack.push_back(&*entry);
        }
      } else if (!entry->step.backup.empty()) {
        systemCalls().unlink(backupOf(*entry).c_str());
      }
    }
    syncFolders(true);
    for (const Entry& entry : entries_) {
      if (std::find(notPutBack.begin(), notPutBack.end(), &entry) == notPutBack.end()) {
        clearLockRecord(entry.file->target_);
      }
    }
  }

  void run() {
    recordCompanions();
    for (Entry& entry : entries_) {
      keepTheOld(entry);
    }
    for (Entry& entry : entries_) {
      putInPlace(entry);
    }
    if (const std::optional<std::pair<const Entry*, int>> failed = syncFolders(false)) {
      throw cannotBeWritten(failed->first->file->target_, failed->second);
    }
    finished_ = true;
    for (Entry& entry : entries_) {
      clearLockRecord(entry.file->target_);
      if (!entry.step.backup.empty()) {
        systemCalls().unlink(backupOf(entry).c_str());
      }
      entry.file->temporary_.clear();
      entry.file->forget();
    }
  }

 private:
  struct Entry {
    StagedFile* file;
    CommitStep step;
    bool aside;  // the old file is to be moved aside, as it cannot be linked
    bool moved;  // something at the target's name was renamed
  };

  static std::filesystem::path backupOf(const Entry& entry) {
    return files::backupOf(entry.file->replaced_, entry.step);
  }

  // The old file kept by a second name; recorded first, so that whoever
  // finds the record finds what it names or nothing.
  void keepTheOld(Entry& entry) {
    const StagedFile& file = *entry.file;
    struct stat status {};
    if (::lstat(file.replaced_.c_str(), &status) != 0) {
      entry.step = CommitStep{{}, file.staged_};
      record(entry);
      return;
    }
    entry.step = CommitStep{
        ownName(file.replaced_, uniquePart(file.replaced_, file.temporary_), OwnName::old)
            .filename()
            .string(),
        {}};
    record(entry);
    if (systemCalls().link(file.replaced_.c_str(), backupOf(entry).c_str()) != 0) {
      if (!noLinksHere(errno)) {
        const int error = errno;
        entry.step.backup.clear();
        throw cannotBeWritten(file.target_, error);
      }
      entry.aside = true;
    }
  }

  void putInPlace(Entry& entry) {
    const StagedFile& file = *entry.file;
    if (entry.aside) {
      entry.moved = true;
      if (systemCalls().rename(file.replaced_.c_str(), backupOf(entry).c_str()) != 0) {
        throw cannotBeWritten(file.target_, errno);
      }
    }
    if (systemCalls().rename(file.temporary_.c_str(), file.replaced_.c_str()) != 0) {
      throw cannotBeWritten(file.target_, errno);
    }
    entry.moved = true;
  }

  // Each folder something was renamed in synced once; the first that
  // failed, and its error, unless `goOn`.
  std::optional<std::pair<const Entry*, int>> syncFolders(bool goOn) const {
    std::set<std::filesystem::path> synced;
    for (const Entry& entry : entries_) {
      const std::filesystem::path folder = folderOf(entry.file->replaced_);
      if (!entry.moved || !synced.insert(folder).second) {
        continue;
      }
      if (const int error = syncFolderOf(entry.file->replaced_); error != 0 && !goOn) {
        return std::pair{&entry, error};
      }
    }
    return std::nullopt;
  }

  void record(const Entry& entry) {
    if (!recordInLock(entry.file->target_, {entry.step.line()})) {
      throw cannotBeWritten(entry.file->target_, errno);
    }
  }

  // The first target names the others, and each of them the first, so that
  // a holder who finds any one half done puts back them all.
  void recordCompanions() {
    if (entries_.size() < 2) {
      return;
    }
    const std::filesystem::path& first = entries_.front().file->target_;
    std::vector<std::string> others;
    const std::vector<std::string> toFirst = {companionLine(std::filesystem::absolute(first))};
    for (std::size_t i = 1; i < entries_.size(); ++i) {
      const std::filesystem::path& target = entries_[i].file->target_;
      others.push_back(companionLine(std::filesystem::absolute(target)));
      if (!recordInLock(target, toFirst)) {
        throw cannotBeWritten(target, errno);
      }
    }
    if (!recordInLock(first, others)) {
      throw cannotBeWritten(first, errno);
    }
  }

  std::vector<Entry> entries_;
  bool finished_ = false;
};

void commitTogether(std::span<StagedFile> staged) {
  Commit(staged).run();
}

std::vector<std::filesystem::path> removeLeftovers(const std::filesystem::path& target) {
  const std::filesystem::path replaced = namedFile(target);
  const std::filesystem::path folder = folderOf(replaced);
  std::vector<std::filesystem::path> removed;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    const bool staged = uniquePartOf(replaced, name, OwnName::staged).has_value();
    if (!staged && !uniquePartOf(replaced, name, OwnName::old)) {
      continue;
    }
    const int fd =
        systemCalls().open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0) {
      continue;
    }
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
        systemCalls().flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        systemCalls().unlink(entry.path().c_str()) == 0) {
      removed.push_back(entry.path());
    }
    systemCalls().close(fd);
  }
  std::sort(removed.begin(), removed.end());
  return removed;
}

}  // namespace qvchart::files
