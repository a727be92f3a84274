#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvchart::waypoints {

// The record's texts are single-byte characters. Outside, texts are UTF-8.

// Where the first byte lies that does not belong to well-formed UTF-8 (an
// overlong form, a surrogate, a code point above U+10FFFF, a cut sequence).
std::optional<std::size_t> firstInvalidUtf8(std::string_view text);

// The 1-based line on which byte `offset` of `text` stands.
int lineOfOffset(std::string_view text, std::size_t offset);

// Line numbers of many offsets in one text, each found by a binary search.
class LineIndex {
 public:
  explicit LineIndex(std::string_view text);
  int lineOf(std::size_t offset) const;

 private:
  std::vector<std::size_t> lineEnds_;  // offsets of the '\n' bytes
};

struct SingleByteText {
  std::string bytes;
  int replaced = 0;  // characters outside ASCII, each now '?'
};

// Well-formed UTF-8 to single-byte characters: ASCII stays, tabs and line
// ends become blanks, other control characters and every non-ASCII character
// become '?'. With `decodeEscapes`, %XX (two hex digits) stands for that byte,
// as escapeText writes it; a '%' not followed by two hex digits is itself.
SingleByteText toSingleByte(std::string_view utf8, bool decodeEscapes);

// Record bytes in a form that survives XML and CSV exactly: printable ASCII
// other than '%' as itself, every other byte as %XX (upper-case hex).
std::string escapeText(std::string_view bytes);

// The text as another program should show it: leading and trailing blanks
// dropped and bytes outside printable ASCII shown as '?'.
std::string visibleText(std::string_view bytes);

std::string_view trimBlanks(std::string_view text);
std::string_view trimTrailingBlanks(std::string_view text);
// Leading and trailing blanks, tabs and line ends.
std::string_view trimWhitespace(std::string_view text);

}  // namespace qvchart::waypoints
