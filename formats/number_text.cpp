#include "formats/number_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

namespace qvchart::formats {

std::string joined(const std::vector<std::string>& words, std::string_view last,
                   std::string_view comma) {
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) {
      text += i + 1 == words.size() ? last : comma;
    }
    text += words[i];
  }
  return text;
}

std::string exactNumber(double value) {
  std::array<char, 64> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), result.ptr);
}

std::string degreesText(double degrees) {
  // Room for the largest double's 309 integer digits, sign, point and decimals.
  std::array<char, 330> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), degrees,
                                    std::chars_format::fixed, 9);
  return std::string(buffer.data(), result.ptr);
}

void appendPadded(std::string& text, long long value, int width) {
  std::array<char, 24> digits{};
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  const std::string_view written(digits.data(),
                                 static_cast<std::size_t>(result.ptr - digits.data()));
  const bool negative = value < 0;
  if (negative) {
    text += '-';
  }
  const std::size_t shown = written.size();
  for (std::size_t i = shown; i < static_cast<std::size_t>(std::max(width, 0)); ++i) {
    text += '0';
  }
  text += written.substr(negative ? 1 : 0);
}

std::string counted(std::size_t count, std::string_view singular, std::string_view plural) {
  const std::string many = plural.empty() ? std::string(singular) + "s" : std::string(plural);
  return std::to_string(count) + " " + (count == 1 ? std::string(singular) : many);
}

std::string pagesText(const std::vector<std::size_t>& pages) {
  constexpr std::size_t shown = 20;
  std::string text = pages.size() == 1 ? "page " : "pages ";
  for (std::size_t i = 0; i < std::min(pages.size(), shown); ++i) {
    text += (i == 0 ? "" : ", ") + std::to_string(pages[i]);
  }
  if (pages.size() > shown) {
    text += " and " + std::to_string(pages.size() - shown) + " more";
  }
  return text;
}

}  // namespace qvchart::formats
