#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

// The commands' help texts are constants; where two commands take the same
// option, its paragraph is written once here and joined into both when
// compiled.
namespace qvchart::waypoints {

// String literals joined into one, with one terminating NUL.
template <std::size_t... sizes>
constexpr std::array<char, (sizes + ...) - sizeof...(sizes) + 1> joinedText(
    const char (&... parts)[sizes]) {
  std::array<char, (sizes + ...) - sizeof...(sizes) + 1> text{};
  std::size_t at = 0;
  ((std::copy_n(parts, sizes - 1, text.begin() + static_cast<std::ptrdiff_t>(at)), at += sizes - 1),
   ...);
  return text;
}

// A joined text without its terminating NUL.
template <std::size_t size>
constexpr std::string_view textOf(const std::array<char, size>& joined) {
  return {joined.data(), size - 1};
}

// Every command that takes a station pair takes --stations too.
constexpr char stationsOptionHelp[] =
    "  --stations FILE  add the chains of FILE, or replace the built-in chain of the\n"
    "                   same GRI (else the file QVCHART_STATIONS names)\n";

}  // namespace qvchart::waypoints
