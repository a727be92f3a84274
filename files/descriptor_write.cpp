#include "files/descriptor_write.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>

#include "files/system_calls.h"

namespace qvchart::files {

namespace {

// The signal a write that failed with `error` raised, where `held` holds it
// back; 0 for none.
int heldSignalOf(int error, HeldSignals held) {
  if (error == EPIPE) {
    return SIGPIPE;
  }
  if (error == EFBIG && held == HeldSignals::brokenPipeAndSizeLimit) {
    return SIGXFSZ;
  }
  return 0;
}

}  // namespace

ssize_t writeHoldingBack(int fd, std::span<const std::uint8_t> bytes, HeldSignals held) {
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGPIPE);
  if (held == HeldSignals::brokenPipeAndSizeLimit) {
    sigaddset(&blocked, SIGXFSZ);
  }
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &blocked, &before);
  sigset_t pendingBefore;
  sigpending(&pendingBefore);
  const ssize_t n = systemCalls().write(fd, bytes.data(), bytes.size());
  const int error = errno;
  const int raised = n >= 0 ? 0 : heldSignalOf(error, held);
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

int writeAll(int fd, std::span<const std::uint8_t> bytes, HeldSignals held) {
  while (!bytes.empty()) {
    const ssize_t wrote = writeHoldingBack(fd, bytes, held);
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

DescriptorBuffer::DescriptorBuffer(int fd) : fd_(fd) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c) {
  if (!drain()) {
    return traits_type::eof();
  }
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int DescriptorBuffer::sync() {
  return drain() ? 0 : -1;
}

bool DescriptorBuffer::drain() {
  if (error_ == 0) {
    const auto* start = reinterpret_cast<const std::uint8_t*>(pbase());
    error_ = writeAll(fd_, {start, static_cast<std::size_t>(pptr() - pbase())},
                      HeldSignals::brokenPipeAndSizeLimit);
  }
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return error_ == 0;
}

}  // namespace qvchart::files
