#include "process/scratch_folder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "files/own_names.h"

namespace qvchart::process {
namespace {

// What only this program puts at the end of its scratch folders' names.
constexpr std::string_view scratchMark = ".qvchart-scratch";

// Whether `file` is NAME.XXXXXX and the mark.
bool isScratchName(std::string_view file, std::string_view name) {
  if (!file.starts_with(name) || !file.ends_with(scratchMark)) {
    return false;
  }
  file.remove_prefix(name.size());
  file.remove_suffix(scratchMark.size());
  return file.starts_with('.') && files::isUniquePart(file.substr(1));
}

// A folder of this user's that nobody holds, open and locked; -1 for any
// other entry.
int lockedIfLeftOver(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    return -1;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || status.st_uid != ::geteuid() ||
      ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::vector<std::filesystem::path> removeLeftovers(std::string_view name,
                                                   const std::filesystem::path& under) {
  std::vector<std::filesystem::path> removed;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(under, error)) {
    if (!isScratchName(entry.path().filename().string(), name)) {
      continue;
    }
    const int fd = lockedIfLeftOver(entry.path());
    if (fd < 0) {
      continue;
    }
    std::error_code notRemoved;
    if (std::filesystem::remove_all(entry.path(), notRemoved) > 0 && !notRemoved) {
      removed.push_back(entry.path());
    }
    ::close(fd);
  }
  std::sort(removed.begin(), removed.end());
  return removed;
}

[[noreturn]] void fail(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

// Made under a name without the mark, locked, and only then given the mark,
// so that no other run takes it for a leftover before it is locked.
ScratchFolder::ScratchFolder(std::string_view name, const std::filesystem::path& under)
    : removed_(removeLeftovers(name, under)) {
  std::string made = (under / (std::string(name) + ".XXXXXX")).string();
  if (::mkdtemp(made.data()) == nullptr) {
    fail(made);
  }
  fd_ = ::open(made.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  const std::string marked = made + std::string(scratchMark);
  if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0 || ::rename(made.c_str(), marked.c_str()) != 0) {
    const int error = errno;
    if (fd_ >= 0) {
      ::close(fd_);
    }
    ::rmdir(made.c_str());
    errno = error;
    fail(made);
  }
  path_ = marked;
}

// Removed, then let go: the lock goes last, so that no other run takes it
// for a leftover while it is still here.
ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
  ::close(fd_);
}

}  // namespace qvchart::process
