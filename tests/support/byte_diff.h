#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace qvchart::testing_support {

inline std::string hexBytes(const std::string& bytes) {
  std::string text;
  for (unsigned char c : bytes) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X ", c);
    text += hex;
  }
  return text;
}

// Compares two printer streams and, where they differ, says at which byte
// and shows the bytes around it instead of a page of output.
inline testing::AssertionResult sameBytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) {
    return testing::AssertionSuccess();
  }
  const auto [a, e] = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  const auto at = static_cast<std::size_t>(a - actual.begin());
  const std::size_t from = at < 16 ? 0 : at - 16;
  return testing::AssertionFailure()
         << "streams differ at byte " << at << " (actual " << actual.size() << " bytes, expected "
         << expected.size() << ")\n  before:   " << hexBytes(actual.substr(from, at - from))
         << "\n  actual:   " << hexBytes(actual.substr(at, 16))
         << "\n  expected: " << hexBytes(expected.substr(at, 16));
}

}  // namespace qvchart::testing_support
