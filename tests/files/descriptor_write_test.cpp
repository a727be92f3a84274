#include "files/descriptor_write.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <vector>

namespace qvchart::files {
namespace {

bool pipeSignalPending() {
  sigset_t pending;
  sigpending(&pending);
  return sigismember(&pending, SIGPIPE) == 1;
}

// A SIGPIPE that was waiting before the write is no part of its failure and
// is left for its owner, while the one the write raises is taken back.
TEST(DescriptorWrite, ASignalPendingBeforeTheWriteIsLeftPending) {
  const std::vector<std::uint8_t> bytes{'x'};
  for (const HeldSignals held : {HeldSignals::brokenPipe, HeldSignals::brokenPipeAndSizeLimit}) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);

    EXPECT_EQ(writeAll(ends[1], bytes, held), EPIPE);
    EXPECT_FALSE(pipeSignalPending()) << "the write's own signal taken back";
    ::raise(SIGPIPE);
    EXPECT_EQ(writeAll(ends[1], bytes, held), EPIPE);
    EXPECT_TRUE(pipeSignalPending()) << "the signal pending before is left";

    const timespec noWait{};
    sigtimedwait(&pipeSignal, nullptr, &noWait);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ::close(ends[1]);
  }
}

}  // namespace
}  // namespace qvchart::files
