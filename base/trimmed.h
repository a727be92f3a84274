#pragma once

#include <string_view>

namespace qvchart::base {

// `text` without the characters of `blanks` (" \t") before and after it.
// Inline: readers trim every field of a file.
inline std::string_view trimmed(std::string_view text, std::string_view blanks) {
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace qvchart::base
