#include "data/block_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace qvchart::data {

BlockReader::BlockReader(BlockReader&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), rule_(other.rule_) {}

BlockReader& BlockReader::operator=(BlockReader&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    rule_ = other.rule_;
  }
  return *this;
}

BlockReader::~BlockReader() {
  close();
}

off_t BlockReader::length() const {
  struct stat status {};
  if (::fstat(fd_, &status) != 0) {
    return -1;
  }
  return status.st_size;
}

BlockRead BlockReader::read(off_t offset, std::span<std::uint8_t> bytes) const {
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n =
        ::pread(fd_, bytes.data() + got, bytes.size() - got, offset + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      return {errno, false};
    }
    if (n == 0) {
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  if (got == bytes.size()) {
    return {};
  }
  if (rule_ == PastTheEnd::failure) {
    return {0, true};
  }
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(got), bytes.end(), std::uint8_t{0});
  return {};
}

void BlockReader::close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

}  // namespace qvchart::data
