#include "base/quoted.h"

namespace qvchart::base {

namespace {

// Whether the byte continues a UTF-8 sequence.
bool continues(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

}  // namespace

std::string quotedInput(std::string_view text) {
  std::size_t characters = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (continues(static_cast<unsigned char>(text[at])) && at > 0) {
      continue;
    }
    if (characters == quotedCharacters) {
      return "\"" + std::string(text.substr(0, at)) + "...\"";
    }
    ++characters;
  }
  return "\"" + std::string(text) + "\"";
}

}  // namespace qvchart::base
