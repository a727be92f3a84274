#include "data/waypoint_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "base/fatal_error.h"

namespace qvchart::data {
namespace {

constexpr char detailFileName[] = "DETAIL.DAT";

std::string systemReason(int error) {
  return std::strerror(error);
}

// Opens a file this program only reads, creating it empty where missing;
// which file it is goes into `opened`.
int openOrCreate(const std::filesystem::path& path, std::vector<files::IdentifiedFile>& opened) {
  // O_NONBLOCK keeps a FIFO of that name from hanging the open; it is refused below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
  if (fd < 0) {
    throw base::FatalError(path.filename().string(),
                           "cannot be opened or created: " + systemReason(errno));
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    throw base::FatalError(path.filename().string(), "is not a regular file");
  }
  opened.push_back({path.filename().string(), {status.st_dev, status.st_ino}});
  return fd;
}

}  // namespace

DataFiles::~DataFiles() {
  closeDataFiles();
}

std::string waypointFileName(const std::string& fileExtension) {
  return "LOCATION." + fileExtension;
}

void DataFiles::openDataFiles(const std::filesystem::path& folder,
                              const std::string& fileExtension) {
  waypointName_ = data::waypointFileName(fileExtension);
  waypoints_ = BlockReader(openOrCreate(folder / waypointName_, openFiles_), PastTheEnd::zeros);
  detailFd_ = openOrCreate(folder / detailFileName, openFiles_);
}

double DataFiles::recordCount() const {
  const off_t length = waypoints_.length();
  if (length < 0) {
    throw base::FatalError(waypointName_, "cannot be read: " + systemReason(errno));
  }
  return static_cast<double>(length) / static_cast<double>(waypointRecordSize);
}

WaypointRecord DataFiles::readWaypoint(std::int32_t page) const {
  std::array<RecordBytes, 1> record;
  readWaypoints(page, record);
  return decodeWaypoint(record[0]);
}

void DataFiles::readWaypoints(std::int32_t firstPage, std::span<RecordBytes> records) const {
  if (records.empty()) {
    return;
  }
  const std::span<std::uint8_t> bytes(records.front().data(), records.size_bytes());
  if (firstPage < 1) {
    std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
    return;
  }
  const off_t offset = static_cast<off_t>(firstPage - 1) * static_cast<off_t>(waypointRecordSize);
  if (const BlockRead read = waypoints_.read(offset, bytes); !read.succeeded()) {
    throw base::FatalError(waypointName_, "cannot be read: " + systemReason(read.error));
  }
}

void DataFiles::closeDataFiles() {
  openFiles_.clear();
  waypoints_.close();
  if (detailFd_ >= 0) {
    ::close(detailFd_);
    detailFd_ = -1;
  }
}

}  // namespace qvchart::data
