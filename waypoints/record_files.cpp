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
#include <system_error>

#include "base/fatal_error.h"
#include "files/file_identity.h"
#include "formats/number_text.h"
#include "waypoints/messages.h"

namespace qvchart::waypoints {
namespace {

[[noreturn]] void failWithErrno(const std::filesystem::path& path, int error) {
  throw base::FatalError(path.string(), std::strerror(error));
}

base::FatalError tooLarge(const std::filesystem::path& path, std::uintmax_t limit) {
  return base::FatalError(shownName(path, true), "larger than " + std::to_string(limit) + " bytes");
}

std::string readBytes(const std::filesystem::path& path, std::uintmax_t limit) {
  const std::string name = shownName(path, true);
  const bool standardInput = isStandardStream(path);
  const int fd = standardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    throw base::FatalError(name, std::strerror(errno));
  }
  struct Closer {
    int fd;
    bool keep;
    ~Closer() {
      if (!keep) {
        ::close(fd);
      }
    }
  } closer{fd, standardInput};
  // Read to the end, never seeking or asking the size first, so that pipes,
  // FIFOs and devices read as files do; a regular file's size only refuses
  // early what would be refused anyway.
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
      static_cast<std::uintmax_t>(status.st_size) > limit) {
    throw tooLarge(path, limit);
  }
  std::string bytes;
  std::uintmax_t total = 0;
  std::array<char, 1 << 16> chunk{};
  for (;;) {
    const ssize_t got = ::read(fd, chunk.data(), chunk.size());
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw base::FatalError(name, std::strerror(errno));
    }
    if (got == 0) {
      return bytes;
    }
    total += static_cast<std::uintmax_t>(got);
    if (total > limit) {
      throw tooLarge(path, limit);
    }
    bytes.append(chunk.data(), static_cast<std::size_t>(got));
  }
}

}  // namespace

bool isStandardStream(const std::filesystem::path& path) {
  return path == "-";
}

bool writesStandardOutput(const std::filesystem::path& target) {
  if (isStandardStream(target)) {
    return true;
  }
  const auto output = files::identityOf(STDOUT_FILENO);
  return output && output == files::identityOf(target);
}

std::string shownName(const std::filesystem::path& path, bool source) {
  if (isStandardStream(path)) {
    return source ? "standard input" : "standard output";
  }
  return path.string();
}

std::string readTextFile(const std::filesystem::path& path) {
  return readBytes(path, largestTextFileBytes);
}

bool textFileFits(const std::filesystem::path& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  return !error && size <= largestTextFileBytes;
}

base::FatalError tooManyRecords(const std::filesystem::path& path, std::size_t records,
                                std::size_t largestRecords) {
  return base::FatalError(path.string(), "would hold " + std::to_string(records) +
                                             " records; a waypoint file holds at most " +
                                             std::to_string(largestRecords));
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
  return "a partial record of " + formats::counted(trailingBytes, "byte");
}

WaypointFileReader::WaypointFileReader(const std::filesystem::path& path) : path_(path) {
  if (!isRegularFile(path)) {
    held_ = readWaypointFileBytes(path);
  } else {
    file_ =
        data::BlockReader(::open(path.c_str(), O_RDONLY | O_CLOEXEC), data::PastTheEnd::failure);
  }
  const off_t length = held_            ? static_cast<off_t>(held_->size())
                       : file_.isOpen() ? file_.length()
                                        : -1;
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

namespace {

// The same read from bytes held, which never change.
data::BlockRead heldRead(const std::string& held, std::size_t offset,
                         std::span<std::uint8_t> bytes) {
  std::memcpy(bytes.data(), held.data() + offset, bytes.size());
  return data::BlockRead{};
}

}  // namespace

formats::RecordSource WaypointFileReader::records() const {
  return [this](const formats::RecordVisitor& visit) {
    constexpr std::size_t recordsPerRead = 512;
    std::vector<std::uint8_t> block(recordsPerRead * data::waypointRecordSize);
    for (std::size_t first = 0; first < recordCount_; first += recordsPerRead) {
      const std::size_t count = std::min(recordsPerRead, recordCount_ - first);
      const std::span<std::uint8_t> bytes(block.data(), count * data::waypointRecordSize);
      const data::BlockRead read =
          held_ ? heldRead(*held_, first * data::waypointRecordSize, bytes)
                : file_.read(static_cast<off_t>(first * data::waypointRecordSize), bytes);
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

bool isRegularFile(const std::filesystem::path& path) {
  std::error_code error;
  return !isStandardStream(path) && std::filesystem::is_regular_file(path, error);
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

namespace {

constexpr Messages::Kind leftoverRemoved{Messages::Level::note, "file left by a stopped writer",
                                         "files left by stopped writers"};

constexpr Messages::Kind targetRestored{Messages::Level::note, "file put back", "files put back"};

files::HeldTarget heldOrRefused(const std::filesystem::path& target, bool wait, std::ostream& err) {
  const files::TargetLock::Notice notice{
      .tell = [&err](const std::string& note) { err << "qvwaypoints: " << note << '\n'; }};
  std::optional<files::HeldTarget> held = files::holdTarget(
      target, wait ? files::TargetLock::Wait::untilFree : files::TargetLock::Wait::no, &notice);
  if (!held) {
    throw base::FatalError(target.string(), "is being written by another qvwaypoints");
  }
  return std::move(*held);
}

files::Filler bytesFiller(std::string_view bytes) {
  return [bytes](std::ostream& out) {
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  };
}

}  // namespace

TargetHold::TargetHold(const std::filesystem::path& target, bool wait, std::ostream& err)
    : held_(heldOrRefused(target, wait, err)) {}

void TargetHold::addNotes(Messages& messages) const {
  for (const std::filesystem::path& path : held_.lock.restored()) {
    messages.add(targetRestored, files::restoredNote(path));
  }
  for (const std::filesystem::path& path : held_.removed) {
    messages.add(leftoverRemoved, files::leftoverNote(path));
  }
}

std::optional<TargetHold> holdReplacedTarget(const std::filesystem::path& source,
                                             const std::filesystem::path& target, bool force,
                                             bool wait, std::string_view elsewhere,
                                             std::ostream& err) {
  const bool toStandardOutput = writesStandardOutput(target);
  std::optional<TargetHold> hold;
  if (!toStandardOutput) {
    hold.emplace(target, wait, err);
  }
  if (!toStandardOutput && pathTaken(target) && !force) {
    throw base::FatalError(target.string(), "already exists; give --force to replace it");
  }
  const auto written =
      toStandardOutput ? files::identityOf(STDOUT_FILENO) : files::identityOf(target);
  if (written && written == files::identityOf(source)) {
    throw base::FatalError(shownName(target, false),
                           "is the waypoint file itself; " + std::string(elsewhere));
  }
  return hold;
}

bool pathTaken(const std::filesystem::path& path) {
  return std::filesystem::symlink_status(path).type() != std::filesystem::file_type::not_found &&
         !files::writtenInPlace(path);
}

void writeNewFile(const std::filesystem::path& path, std::string_view bytes) {
  writeNewFile(path, bytesFiller(bytes));
}

void writeNewFile(const std::filesystem::path& path, const StreamFiller& fill) {
  if (pathTaken(path)) {
    throw base::FatalError(path.string(), "already exists");
  }
  files::StagedFile(path, fill).commitAsNew();
}

void replaceFile(const std::filesystem::path& path, std::string_view bytes) {
  replaceFile(path, bytesFiller(bytes));
}

void replaceFile(const std::filesystem::path& path, const StreamFiller& fill,
                 files::Replacing how) {
  files::StagedFile(path, fill, how).commit();
}

}  // namespace qvchart::waypoints

namespace qvchart::waypoints {

std::size_t appendRecords(const std::filesystem::path& path, std::string existing,
                          std::string_view bytes, std::size_t largestRecords,
                          files::Replacing how) {
  if (const std::uintmax_t limit = largestRecords * data::waypointRecordSize;
      existing.size() > limit) {
    throw tooLarge(path, limit);
  }
  if (const std::size_t partial = existing.size() % data::waypointRecordSize; partial != 0) {
    throw base::FatalError(path.string(),
                           "ends in " + partialRecordText(partial) + "; nothing was added");
  }
  const std::size_t before = existing.size() / data::waypointRecordSize;
  const std::size_t after = before + bytes.size() / data::waypointRecordSize;
  if (after > largestRecords) {
    throw tooManyRecords(path, after, largestRecords);
  }
  existing.append(bytes);
  replaceFile(path, bytesFiller(existing), how);
  return before;
}

}  // namespace qvchart::waypoints
