#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <span>
#include <streambuf>

namespace qvchart::files {

// The signals a failed write raises that the writer holds back for the
// write's length: SIGPIPE (EPIPE, a pipe or FIFO whose reader has gone) and,
// where the writer says so, SIGXFSZ (EFBIG, a file past the size limit).
enum class HeldSignals { brokenPipe, brokenPipeAndSizeLimit };

// One write(2) of `bytes` to fd with `held` blocked, so that a failure it
// raises shows as the write's errno and not as the end of the program; the
// signal raised is taken back before it is let through, unless one was
// pending already, and the signals' dispositions, which child processes
// inherit, stay as they were. Returns what write returns, with its errno.
ssize_t writeHoldingBack(int fd, std::span<const std::uint8_t> bytes, HeldSignals held);

// Every byte of `bytes` written so, interrupted writes tried again: 0, or
// the errno of the write that failed.
int writeAll(int fd, std::span<const std::uint8_t> bytes, HeldSignals held);

// An output stream buffer over a descriptor, drained by writeAll holding
// back SIGPIPE and SIGXFSZ: a file past the size limit, or a pipe or FIFO
// whose reader has gone, shows as EFBIG or EPIPE, not as the end of the
// program. The first failed write is kept and every later one skipped; the
// stream is bad from then on. A descriptor of -1 (an output that was closed)
// fails as EBADF once anything is written to it.
class DescriptorBuffer : public std::streambuf {
 public:
  explicit DescriptorBuffer(int fd);
  DescriptorBuffer(const DescriptorBuffer&) = delete;
  DescriptorBuffer& operator=(const DescriptorBuffer&) = delete;

  // The errno of the first write that failed; 0 while none has.
  int error() const { return error_; }

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  bool drain();

  int fd_;
  int error_ = 0;
  std::array<char, 1 << 16> buffer_{};
};

}  // namespace qvchart::files
