// The processors a measurement is limited to: the lowest-numbered of those
// the process may run on, as many as asked for where there are so many.
#include "tests/support/processors.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>

namespace qvchart::testing_support {
namespace {

TEST(Processors, TheFirstAreTheLowestNumberedOfTheUsable) {
  cpu_set_t usable;
  CPU_ZERO(&usable);
  ASSERT_EQ(::sched_getaffinity(0, sizeof usable, &usable), 0);
  for (const int count : {0, 1, 2, 4, CPU_SETSIZE}) {
    const cpu_set_t first = firstProcessors(count);
    EXPECT_EQ(CPU_COUNT(&first), std::min(count, CPU_COUNT(&usable))) << count;
    // Every processor below the highest one taken is taken where usable.
    int highest = -1;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &first)) {
        EXPECT_TRUE(CPU_ISSET(cpu, &usable)) << count << ": processor " << cpu;
        highest = cpu;
      }
    }
    for (int cpu = 0; cpu < highest; ++cpu) {
      EXPECT_EQ(CPU_ISSET(cpu, &first), CPU_ISSET(cpu, &usable)) << count << ": processor " << cpu;
    }
  }
}

}  // namespace
}  // namespace qvchart::testing_support
