#pragma once

#include <string>

namespace qvchart::waypoints {

// Numbers written as text. exactNumber writes the shortest form that reads
// back as the same double ("27.4904", "nan", "-inf"); degreesText writes 9
// decimals.
std::string exactNumber(double value);
std::string degreesText(double degrees);

}  // namespace qvchart::waypoints
