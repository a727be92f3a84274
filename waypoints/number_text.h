#pragma once

#include <string>

namespace qvchart::waypoints {

// Numbers written as text. exactNumber writes the shortest form that reads
// back as the same double ("27.4904", "nan", "-inf"); degreesText writes 9
// decimals.
std::string exactNumber(double value);
std::string degreesText(double degrees);
// `value` added to `text` in at least `width` characters, sign included,
// zeros after the sign filling it out ("-05" for -5 in 3).
void appendPadded(std::string& text, long long value, int width);

}  // namespace qvchart::waypoints
