#include "base/number_form.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace qvchart::base {
namespace {

constexpr int significantDigits = 16;
// Whole magnitudes below this print as plain digits; every one of them is a
// 64-bit integer.
constexpr double plainWholeLimit = 1e16;

// The 16 significant digits of |value| and its decimal exponent, rounded as
// printf's %.15e rounds them: "1234567890123456", exponent 3 means
// 1.234567890123456E+3.
struct Decimal {
  std::string digits;
  int exponent = 0;
};

Decimal toDecimal(double magnitude) {
  // d.ddddddddddddddde-ddd at the longest.
  char text[32];
  char* const end = std::to_chars(std::begin(text), std::end(text), magnitude,
                                  std::chars_format::scientific, significantDigits - 1)
                        .ptr;
  const char* const e = std::find(text, end, 'e');
  Decimal decimal;
  for (const char* c = text; c != e; ++c) {
    if (*c != '.') {
      decimal.digits.push_back(*c);
    }
  }
  // from_chars takes a minus sign but no plus sign.
  const char* const exponent = e[1] == '+' ? e + 2 : e + 1;
  std::from_chars(exponent, end, decimal.exponent);
  while (decimal.digits.size() > 1 && decimal.digits.back() == '0') {
    decimal.digits.pop_back();
  }
  return decimal;
}

std::string positional(const Decimal& d) {
  const int digitCount = static_cast<int>(d.digits.size());
  if (d.exponent < 0) {
    return "." + std::string(static_cast<std::size_t>(-d.exponent - 1), '0') + d.digits;
  }
  if (d.exponent + 1 >= digitCount) {
    return d.digits + std::string(static_cast<std::size_t>(d.exponent + 1 - digitCount), '0');
  }
  const auto split = static_cast<std::size_t>(d.exponent + 1);
  return d.digits.substr(0, split) + "." + d.digits.substr(split);
}

std::string exponential(const Decimal& d) {
  std::string mantissa = d.digits.substr(0, 1);
  if (d.digits.size() > 1) {
    mantissa += "." + d.digits.substr(1);
  }
  // E, the exponent's sign and at least two digits.
  char digits[8];
  char* const end = std::to_chars(std::begin(digits), std::end(digits), std::abs(d.exponent)).ptr;
  mantissa += d.exponent < 0 ? "E-" : "E+";
  if (end - digits < 2) {
    mantissa += '0';
  }
  return mantissa.append(digits, end);
}

// The sign or blank, the digits of a whole magnitude, a blank, into `text`
// (24 characters are enough); the end of what was written.
char* wholeForm(char* text, char sign, std::uint64_t magnitude) {
  text[0] = sign;
  char* const end = std::to_chars(text + 1, text + 23, magnitude).ptr;
  *end = ' ';
  return end + 1;
}

}  // namespace

std::string numberForm(double value) {
  if (std::isnan(value)) {
    return " NAN ";
  }
  const char sign = std::signbit(value) && value != 0 ? '-' : ' ';
  if (std::isinf(value)) {
    return sign + std::string("INF ");
  }
  if (value == 0) {
    return " 0 ";
  }
  const double magnitude = std::fabs(value);
  if (magnitude < plainWholeLimit && magnitude == std::floor(magnitude)) {
    char text[24];
    return std::string(text, wholeForm(text, sign, static_cast<std::uint64_t>(magnitude)));
  }
  const Decimal decimal = toDecimal(magnitude);
  const bool plain = decimal.exponent >= -significantDigits && decimal.exponent < significantDigits;
  return sign + (plain ? positional(decimal) : exponential(decimal)) + " ";
}

void appendNumberForm(std::string& text, std::int16_t value) {
  // The sign or blank, at most five digits, the blank: written back to
  // front, the digits of a 16-bit magnitude needing no general conversion.
  char form[8];
  char* start = std::end(form);
  *--start = ' ';
  int magnitude = std::abs(static_cast<int>(value));
  do {
    *--start = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  *--start = value < 0 ? '-' : ' ';
  text.append(start, static_cast<std::size_t>(std::end(form) - start));
}

}  // namespace qvchart::base
