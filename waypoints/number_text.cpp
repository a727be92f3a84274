#include "waypoints/number_text.h"

#include <array>
#include <charconv>
#include <cstdio>

namespace qvchart::waypoints {

std::string exactNumber(double value) {
  std::array<char, 64> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), result.ptr);
}

std::string degreesText(double degrees) {
  std::array<char, 64> buffer{};
  std::snprintf(buffer.data(), buffer.size(), "%.9f", degrees);
  return buffer.data();
}

}  // namespace qvchart::waypoints
