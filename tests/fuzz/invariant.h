#pragma once

#include <cstdio>
#include <cstdlib>

namespace qvchart::fuzz {

// Ends the run with a message when a reader breaks one of its promises;
// libFuzzer then keeps the input that did it.
[[noreturn]] inline void broken(const char* what) {
  std::fprintf(stderr, "broken invariant: %s\n", what);
  std::abort();
}

inline void require(bool holds, const char* what) {
  if (!holds) {
    broken(what);
  }
}

}  // namespace qvchart::fuzz
