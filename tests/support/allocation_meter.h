#pragma once

#include <cstddef>

namespace qvchart::testing_support {

// The bytes a program holds through the global operator new (which the
// library linking this header replaces): how many at most since the meter
// was started, over what it held then. One meter at a time.
class AllocationMeter {
 public:
  AllocationMeter();
  std::size_t peakBytes() const;

 private:
  std::size_t start_;
};

}  // namespace qvchart::testing_support
