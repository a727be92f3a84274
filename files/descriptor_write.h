#pragma once

#include <sys/types.h>

#include <cstdint>
#include <span>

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

}  // namespace qvchart::files
