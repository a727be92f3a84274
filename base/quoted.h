#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qvchart::base {

// The most characters of a text from a program's input that a message quotes.
inline constexpr std::size_t quotedCharacters = 40;

// `text` in double quotes for a message, cut after quotedCharacters
// characters (UTF-8 sequences kept whole; any other byte counts as one) with
// "..." after them: a 200 MB field gives a short message.
std::string quotedInput(std::string_view text);

}  // namespace qvchart::base
