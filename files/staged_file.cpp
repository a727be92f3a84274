#include "files/staged_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <system_error>
#include <utility>

#include "base/fatal_error.h"

namespace qvchart::files {

namespace {

[[noreturn]] void cannotWrite(const std::filesystem::path& target, int error) {
  throw base::FatalError(target.string(),
                         std::string("cannot be written: ") + std::strerror(error));
}

// One write with SIGXFSZ and SIGPIPE held back for its length: a file past
// the size limit, or a FIFO whose reader has gone, shows as EFBIG or EPIPE,
// not the end of the program with a temporary file left behind; and the
// signals' dispositions, which child processes inherit, stay as they were.
ssize_t writeHoldingBackSignals(int fd, std::span<const std::uint8_t> bytes) {
  sigset_t held;
  sigemptyset(&held);
  sigaddset(&held, SIGXFSZ);
  sigaddset(&held, SIGPIPE);
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &held, &before);
  sigset_t pendingBefore;
  sigpending(&pendingBefore);
  const ssize_t n = ::write(fd, bytes.data(), bytes.size());
  const int error = errno;
  const int raised = n >= 0 ? 0 : error == EFBIG ? SIGXFSZ : error == EPIPE ? SIGPIPE : 0;
  if (raised != 0 && sigismember(&pendingBefore, raised) != 1) {
    // Taken back while held, so that it is never delivered.
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, raised);
    const timespec noWait{};
    sigtimedwait(&one, nullptr, &noWait);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  errno = error;
  return n;
}

// Writes every byte; 0, or the errno of the write that failed.
int writeAll(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = writeHoldingBackSignals(fd, bytes);
    if (wrote < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(wrote));
  }
  return 0;
}

mode_t newFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

// The file a link names, or the path itself when it is no link or one that
// names nothing (then the link itself is replaced).
std::filesystem::path followed(const std::filesystem::path& target) {
  std::error_code error;
  if (!std::filesystem::is_symlink(target, error)) {
    return target;
  }
  std::filesystem::path named = std::filesystem::canonical(target, error);
  return error ? target : named;
}

}  // namespace

std::optional<FileIdentity> identityOf(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    return std::nullopt;
  }
  return FileIdentity{status.st_dev, status.st_ino};
}

std::optional<FileIdentity> identityOf(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    return std::nullopt;
  }
  return FileIdentity{status.st_dev, status.st_ino};
}

StagedFile::StagedFile(const std::filesystem::path& target, std::span<const std::uint8_t> bytes)
    : target_(target), replaced_(followed(target)) {
  mode_t mode = newFileMode();
  struct stat status {};
  if (::stat(replaced_.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) {
      cannotWrite(target_, EISDIR);
    }
    if (!S_ISREG(status.st_mode)) {
      const int fd = ::open(replaced_.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd < 0) {
        cannotWrite(target_, errno);
      }
      const int error = writeAll(fd, bytes);
      ::close(fd);
      if (error != 0) {
        cannotWrite(target_, error);
      }
      return;
    }
    mode = status.st_mode & 07777;
  }
  const std::filesystem::path folder =
      replaced_.has_parent_path() ? replaced_.parent_path() : std::filesystem::path(".");
  std::string name = (folder / ("." + replaced_.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    cannotWrite(target_, errno);
  }
  temporary_ = std::move(name);
  int error = writeAll(fd, bytes);
  if (error == 0 && (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0)) {
    error = errno;
  }
  if (::close(fd) != 0 && error == 0) {
    error = errno;
  }
  if (error != 0) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
    cannotWrite(target_, error);
  }
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : target_(std::move(other.target_)),
      replaced_(std::move(other.replaced_)),
      temporary_(std::exchange(other.temporary_, {})) {}

StagedFile::~StagedFile() {
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
  }
}

void StagedFile::commit() {
  if (temporary_.empty()) {
    return;
  }
  if (::rename(temporary_.c_str(), replaced_.c_str()) != 0) {
    cannotWrite(target_, errno);
  }
  temporary_.clear();
}

}  // namespace qvchart::files
