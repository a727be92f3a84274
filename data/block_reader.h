#pragma once

#include <sys/types.h>

#include <cstdint>
#include <span>

namespace qvchart::data {

// What a read asks of the bytes past the end of the file.
enum class PastTheEnd {
  // They read as zero: a last record held in part, or a file shortened
  // since it was measured, is read as the charts read it.
  zeros,
  // The read fails: the file must still hold every byte it was measured to.
  failure,
};

// How one block read went.
struct BlockRead {
  int error = 0;          // the errno of a read that failed
  bool cutShort = false;  // the file ended inside the block (PastTheEnd::failure)

  bool succeeded() const { return error == 0 && !cutShort; }
};

// A file read a block at a time at any offset and never written, on a
// descriptor of its own that it closes. Opening the file is its owner's.
class BlockReader {
 public:
  BlockReader() = default;
  // Takes `fd` (-1: no file) and reads it by `rule`.
  BlockReader(int fd, PastTheEnd rule) : fd_(fd), rule_(rule) {}
  BlockReader(BlockReader&& other) noexcept;
  BlockReader& operator=(BlockReader&& other) noexcept;
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;
  ~BlockReader();

  bool isOpen() const { return fd_ >= 0; }
  // The file's length now; -1 with errno where it cannot be told.
  off_t length() const;
  // Fills `bytes` from `offset` on, through short and interrupted reads.
  BlockRead read(off_t offset, std::span<std::uint8_t> bytes) const;
  void close();

 private:
  int fd_ = -1;
  PastTheEnd rule_ = PastTheEnd::failure;
};

}  // namespace qvchart::data
