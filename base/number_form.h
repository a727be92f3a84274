#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace qvchart::base {

// The number form shared by screen and printer: a minus sign or a blank, the
// digits, one trailing blank ("0 " is " 0 ", -3 is "-3 ", 0.5 is " .5 ").
// Whole values below 1e16 in magnitude print as plain digits; values with a
// fraction are rounded to 16 significant digits, trailing zeros dropped, with
// no 0 before the point below 1. Magnitudes of 1e16 and above, or below 1e-16,
// print in exponent form (" 1.5E+20 "). Not-a-number and infinities, which no
// caller should pass, print as " NAN " and " INF ".
std::string numberForm(double value);
// The number form of a 16-bit integer appended to `text`, for a caller that
// lists many.
void appendNumberForm(std::string& text, std::int16_t value);
// How many characters appendNumberForm appends for `value`, without forming
// it: for a caller that needs only a long listing's length. Inline: such a
// caller counts many.
inline std::size_t numberFormLength(std::int16_t value) {
  const int magnitude = value < 0 ? -static_cast<int>(value) : value;
  const std::size_t digits = magnitude < 10      ? 1
                             : magnitude < 100   ? 2
                             : magnitude < 1000  ? 3
                             : magnitude < 10000 ? 4
                                                 : 5;
  return digits + 2;  // the sign or blank before, the blank after
}

// A 16-bit signed integer from a double: the nearest integer, exact halves to
// the even neighbour. Nothing for a value that is not finite or lies outside
// -32768..32767 once rounded. Inline: the chart run rounds two offsets of
// every waypoint it places.
inline std::optional<std::int16_t> roundToInt16(double value) {
  if (!std::isfinite(value)) {
    return std::nullopt;
  }
  // The default mode: halves to even. rint, unlike nearbyint, may raise the
  // inexact flag, which nothing reads; it is then a few instructions, no call.
  const double rounded = std::rint(value);
  if (rounded < -32768.0 || rounded > 32767.0) {
    return std::nullopt;
  }
  return static_cast<std::int16_t>(rounded);
}

}  // namespace qvchart::base
