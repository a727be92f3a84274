#include "process/child_run.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <span>

#include "files/descriptor_write.h"
#include "files/owned_descriptor.h"
#include "process/ending_signals.h"

namespace qvchart::process {
namespace {

std::error_code systemError(int error) {
  return {error, std::generic_category()};
}

// Milliseconds left until `deadline`, for poll: -1 with none, never below 0.
int millisecondsLeft(const std::optional<std::chrono::steady_clock::time_point>& deadline) {
  if (!deadline) {
    return -1;
  }
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// The run as it goes: what is left to write, what was read, what came.
class Runner {
 public:
  Runner(ChildProcess& child, const TimedRun& run, int signals, int exited)
      : child_(child), run_(run), signals_(signals), exited_(exited), toWrite_(run.input) {
    if (run.timeLimit) {
      deadline_ = std::chrono::steady_clock::now() + *run.timeLimit;
    }
    if (toWrite_.empty()) {
      child_.closeInput();
    } else {
      ::fcntl(child_.input(), F_SETFL, ::fcntl(child_.input(), F_GETFL) | O_NONBLOCK);
    }
  }

  // 0, or the errno of what failed.
  int run() {
    while (!ended_ || child_.output() >= 0) {
      std::array<pollfd, 4> watched{{{signals_, POLLIN, 0},
                                     {ended_ ? -1 : exited_, POLLIN, 0},
                                     {child_.input(), POLLOUT, 0},
                                     {child_.output(), POLLIN, 0}}};
      const int ready = ::poll(watched.data(), watched.size(), millisecondsLeft(deadline_));
      if (ready < 0 && errno == EINTR) {
        continue;
      }
      if (ready < 0) {
        return errno;
      }
      if (ready == 0) {
        outcome_.timedOut = true;
        return stop();
      }
      if (watched[0].revents != 0) {
        signalfd_siginfo info{};
        if (::read(signals_, &info, sizeof info) == sizeof info) {
          outcome_.endingSignal = static_cast<int>(info.ssi_signo);
          return stop();
        }
      }
      if (watched[1].revents != 0) {
        ended_ = true;
        child_.closeInput();
      }
      if (watched[2].revents != 0) {
        writeSome();
      }
      if (watched[3].revents != 0 && !readSome()) {
        return errno;
      }
    }
    return 0;
  }

  RunOutcome finish() {
    outcome_.ending = child_.wait();
    outcome_.lastErrorLine = child_.lastErrorLine();
    if (outcome_.endingSignal != 0) {
      // Taken from the set of held signals by the signalfd read: held again,
      // for the last hold to let through.
      ::raise(outcome_.endingSignal);
    }
    return std::move(outcome_);
  }

 private:
  // The group ended; the rest of its output is of no use.
  int stop() {
    child_.closeInput();
    child_.closeOutput();
    child_.end(SIGTERM, run_.grace);
    ended_ = true;
    return 0;
  }

  // What the input takes now; all of it written, or a command that reads no
  // more, ends it.
  void writeSome() {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(toWrite_.data());
    const ssize_t wrote = files::writeHoldingBack(
        child_.input(), std::span<const std::uint8_t>(bytes, toWrite_.size()),
        files::HeldSignals::brokenPipe);
    if (wrote < 0 && (errno == EAGAIN || errno == EINTR)) {
      return;
    }
    toWrite_.remove_prefix(wrote < 0 ? toWrite_.size() : static_cast<std::size_t>(wrote));
    if (toWrite_.empty()) {
      child_.closeInput();
    }
  }

  // false, with errno, where the read failed.
  bool readSome() {
    std::array<char, 1 << 16> chunk{};
    const ssize_t got = ::read(child_.output(), chunk.data(), chunk.size());
    if (got < 0) {
      return errno == EINTR || errno == EAGAIN;
    }
    if (got == 0) {
      child_.closeOutput();
    } else if (run_.keepOutput) {
      outcome_.output.append(chunk.data(), static_cast<std::size_t>(got));
    }
    return true;
  }

  ChildProcess& child_;
  const TimedRun& run_;
  int signals_;
  int exited_;
  std::string_view toWrite_;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  bool ended_ = false;
  RunOutcome outcome_;
};

}  // namespace

std::variant<RunOutcome, std::error_code> runToEnd(const TimedRun& run) {
  const EndingSignalsHeld held;
  const sigset_t ending = endingSignalSet();
  const files::OwnedDescriptor signals(::signalfd(-1, &ending, SFD_CLOEXEC | SFD_NONBLOCK));
  if (signals.get() < 0) {
    return systemError(errno);
  }
  Streams streams;
  streams.input = Streams::Input::piped;
  streams.output = Streams::Output::piped;
  streams.errors = Streams::Errors::kept;
  streams.ownProcessGroup = true;
  auto started = ChildProcess::start(run.command, streams);
  if (const auto* error = std::get_if<std::error_code>(&started)) {
    return *error;
  }
  ChildProcess& child = std::get<ChildProcess>(started);
  // The system call itself: this C library's header declares it without C
  // linkage.
  const files::OwnedDescriptor exited(static_cast<int>(::syscall(SYS_pidfd_open, child.pid(), 0)));
  if (exited.get() < 0) {
    return systemError(errno);
  }
  Runner runner(child, run, signals.get(), exited.get());
  if (const int error = runner.run()) {
    return systemError(error);
  }
  return runner.finish();
}

}  // namespace qvchart::process
