#pragma once

#include <sched.h>

namespace qvchart::testing_support {

// The `count` lowest-numbered processors this process may run on, or all of
// them where there are fewer: a set for sched_setaffinity that runs a
// measurement on as many processors on any machine that has them. Allocates
// nothing, so a forked child may ask for it.
inline cpu_set_t firstProcessors(int count) {
  cpu_set_t usable;
  CPU_ZERO(&usable);
  ::sched_getaffinity(0, sizeof usable, &usable);
  cpu_set_t first;
  CPU_ZERO(&first);
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
    if (CPU_ISSET(cpu, &usable)) {
      CPU_SET(cpu, &first);
      ++taken;
    }
  }
  return first;
}

}  // namespace qvchart::testing_support
