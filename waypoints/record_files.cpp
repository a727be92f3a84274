#include "waypoints/record_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <streambuf>

#include "base/fatal_error.h"
#include "waypoints/messages.h"

namespace qvchart::waypoints {
namespace {

[[noreturn]] void failWithErrno(const std::filesystem::path& path, int error) {
  throw base::FatalError(path.string(), std::strerror(error));
}

// An output stream buffer over a file descriptor; the first failed write is
// kept and every later one skipped.
class FdBuffer : public std::streambuf {
 public:
  explicit FdBuffer(int fd) : fd_(fd) { setp(buffer_.data(), buffer_.data() + buffer_.size()); }
  int error() const { return error_; }

 protected:
  int_type overflow(int_type c) override {
    if (!drain()) {
      return traits_type::eof();
    }
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return drain() ? 0 : -1; }

 private:
  bool drain() {
    std::string_view pending(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    while (!pending.empty() && error_ == 0) {
      const ssize_t written = ::write(fd_, pending.data(), pending.size());
      if (written < 0 && errno != EINTR) {
        error_ = errno;
      } else if (written > 0) {
        pending.remove_prefix(static_cast<std::size_t>(written));
      }
    }
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return error_ == 0;
  }

  int fd_;
  int error_ = 0;
  std::array<char, 1 << 16> buffer_{};
};

// A temporary file beside the target, removed again unless committed.
class TemporaryFile {
 public:
  TemporaryFile(const std::filesystem::path& target, const StreamFiller& fill, mode_t mode)
      : target_(target) {
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    std::string name = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
      failWithErrno(target, errno);
    }
    path_ = name;
    int error = 0;
    try {
      error = filled(fd, fill, mode);
    } catch (...) {
      ::close(fd);
      ::unlink(path_.c_str());
      throw;
    }
    if (::close(fd) != 0 && error == 0) {
      failWithErrno(target, errno);
    }
    if (error != 0) {
      failWithErrno(target, error);
    }
  }

  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  ~TemporaryFile() {
    if (!path_.empty()) {
      ::unlink(path_.c_str());
    }
  }

  // Renames over the target.
  void replaceTarget() {
    if (::rename(path_.c_str(), target_.c_str()) != 0) {
      failWithErrno(target_, errno);
    }
    path_.clear();
  }

  // Links in as the target, failing where the target exists.
  void createTarget() {
    if (::link(path_.c_str(), target_.c_str()) != 0) {
      if (errno == EEXIST) {
        throw base::FatalError(target_.string(), "already exists");
      }
      failWithErrno(target_, errno);
    }
    ::unlink(path_.c_str());
    path_.clear();
  }

 private:
  static int filled(int fd, const StreamFiller& fill, mode_t mode) {
    FdBuffer buffer(fd);
    std::ostream out(&buffer);
    fill(out);
    out.flush();
    if (buffer.error() != 0) {
      return buffer.error();
    }
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) {
      return errno;
    }
    return 0;
  }

  std::filesystem::path target_;
  std::string path_;
};

StreamFiller bytesFiller(std::string_view bytes) {
  return [bytes](std::ostream& out) {
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  };
}

// Twice the records a page number reaches: the tool lists and exports what
// QVCHART would never reach, but not without bound.
constexpr std::size_t largestWaypointFileBytes = 65536u * data::waypointRecordSize;

mode_t newFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

std::string readBytes(const std::filesystem::path& path, std::uintmax_t limit) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) {
    throw base::FatalError(path.string(), error.message());
  }
  if (size > limit) {
    throw base::FatalError(path.string(), "larger than " + std::to_string(limit) + " bytes");
  }
  std::ifstream in(path, std::ios::binary);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  if (!in || static_cast<std::uintmax_t>(in.gcount()) != size) {
    throw base::FatalError(path.string(), "cannot be read");
  }
  return bytes;
}

}  // namespace

std::string readTextFile(const std::filesystem::path& path) {
  return readBytes(path, largestTextFileBytes);
}

std::string readWaypointFileBytes(const std::filesystem::path& path) {
  return readBytes(path, largestWaypointFileBytes);
}

WaypointFileContents readWaypointFile(const std::filesystem::path& path) {
  return decodeWaypointFile(readWaypointFileBytes(path));
}

WaypointFileContents decodeWaypointFile(std::string_view bytes) {
  WaypointFileContents contents;
  const std::size_t whole = bytes.size() / data::waypointRecordSize;
  contents.trailingBytes = bytes.size() % data::waypointRecordSize;
  contents.records.reserve(whole);
  for (std::size_t i = 0; i < whole; ++i) {
    data::RecordBytes record{};
    std::memcpy(record.data(), bytes.data() + i * data::waypointRecordSize, record.size());
    contents.records.push_back(data::decodeWaypoint(record));
  }
  if (contents.trailingBytes > 0) {
    data::RecordBytes record{};
    std::memcpy(record.data(), bytes.data() + whole * data::waypointRecordSize,
                contents.trailingBytes);
    contents.partialRecord = data::decodeWaypoint(record);
  }
  return contents;
}

std::string partialRecordText(std::size_t trailingBytes) {
  return "a partial record of " + counted(trailingBytes, "byte");
}

WaypointFileReader::WaypointFileReader(const std::filesystem::path& path)
    : path_(path), file_(::open(path.c_str(), O_RDONLY | O_CLOEXEC), data::PastTheEnd::failure) {
  const off_t length = file_.isOpen() ? file_.length() : -1;
  if (length < 0) {
    failWithErrno(path, errno);
  }
  const auto size = static_cast<std::size_t>(length);
  if (size > largestWaypointFileBytes) {
    throw base::FatalError(path.string(),
                           "larger than " + std::to_string(largestWaypointFileBytes) + " bytes");
  }
  recordCount_ = size / data::waypointRecordSize;
  trailingBytes_ = size % data::waypointRecordSize;
}

RecordSource WaypointFileReader::records() const {
  return [this](const RecordVisitor& visit) {
    constexpr std::size_t recordsPerRead = 512;
    std::vector<std::uint8_t> block(recordsPerRead * data::waypointRecordSize);
    for (std::size_t first = 0; first < recordCount_; first += recordsPerRead) {
      const std::size_t count = std::min(recordsPerRead, recordCount_ - first);
      const std::span<std::uint8_t> bytes(block.data(), count * data::waypointRecordSize);
      const data::BlockRead read =
          file_.read(static_cast<off_t>(first * data::waypointRecordSize), bytes);
      if (read.error != 0) {
        failWithErrno(path_, read.error);
      }
      if (read.cutShort) {
        throw base::FatalError(path_.string(), "became shorter while it was read");
      }
      for (std::size_t i = 0; i < count; ++i) {
        data::RecordBytes record{};
        std::memcpy(record.data(), block.data() + i * data::waypointRecordSize, record.size());
        visit(first + i + 1, data::decodeWaypoint(record));
      }
    }
  };
}

std::string readStart(const std::filesystem::path& path, std::size_t count) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw base::FatalError(path.string(), std::strerror(errno));
  }
  std::string start(count, '\0');
  in.read(start.data(), static_cast<std::streamsize>(count));
  start.resize(static_cast<std::size_t>(in.gcount()));
  return start;
}

std::string encodeRecords(const std::vector<data::WaypointRecord>& records) {
  std::string bytes;
  bytes.reserve(records.size() * data::waypointRecordSize);
  for (const data::WaypointRecord& record : records) {
    const data::RecordBytes encoded = data::encodeWaypoint(record);
    bytes.append(reinterpret_cast<const char*>(encoded.data()), encoded.size());
  }
  return bytes;
}

void writeNewFile(const std::filesystem::path& path, std::string_view bytes) {
  writeNewFile(path, bytesFiller(bytes));
}

bool pathTaken(const std::filesystem::path& path) {
  return std::filesystem::symlink_status(path).type() != std::filesystem::file_type::not_found;
}

void writeNewFile(const std::filesystem::path& path, const StreamFiller& fill) {
  if (pathTaken(path)) {
    throw base::FatalError(path.string(), "already exists");
  }
  TemporaryFile(path, fill, newFileMode()).createTarget();
}

void replaceFile(const std::filesystem::path& path, std::string_view bytes) {
  replaceFile(path, bytesFiller(bytes));
}

void replaceFile(const std::filesystem::path& path, const StreamFiller& fill) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    failWithErrno(path, errno);
  }
  // A link stays a link: the file it points to is the one replaced.
  std::error_code error;
  const std::filesystem::path target =
      std::filesystem::is_symlink(path, error) ? std::filesystem::canonical(path, error) : path;
  if (error) {
    throw base::FatalError(path.string(), error.message());
  }
  TemporaryFile(target, fill, status.st_mode & 07777).replaceTarget();
}

}  // namespace qvchart::waypoints

namespace qvchart::waypoints {

std::size_t appendRecords(const std::filesystem::path& path, std::string_view bytes,
                          std::size_t largestRecords) {
  std::string all = readBytes(path, largestRecords * data::waypointRecordSize);
  if (const std::size_t partial = all.size() % data::waypointRecordSize; partial != 0) {
    throw base::FatalError(path.string(),
                           "ends in " + partialRecordText(partial) + "; nothing was added");
  }
  const std::size_t before = all.size() / data::waypointRecordSize;
  const std::size_t after = before + bytes.size() / data::waypointRecordSize;
  if (after > largestRecords) {
    throw base::FatalError(path.string(), "would hold " + std::to_string(after) +
                                              " records; a waypoint file holds at most " +
                                              std::to_string(largestRecords));
  }
  all.append(bytes);
  replaceFile(path, all);
  return before;
}

}  // namespace qvchart::waypoints
