#include "base/quoted.h"

#include <gtest/gtest.h>

#include <string>

namespace qvchart::base {
namespace {

struct QuoteCase {
  std::string name;
  std::string text;
  std::string quoted;
};

// clang-format off
const QuoteCase quoteCases[] = {
    {"Empty",            "",                                 "\"\""},
    {"Short",            "27.5N",                            "\"27.5N\""},
    {"FortyCharacters",  std::string(40, 'x'),               "\"" + std::string(40, 'x') + "\""},
    {"FortyOne",         std::string(41, 'x'),               "\"" + std::string(40, 'x') + "...\""},
    // A cut never splits a character: 39 letters, then a two-byte e acute,
    // then more.
    {"UtfEightAtTheCut", std::string(39, 'a') + "\xC3\xA9" "bc", "\"" + std::string(39, 'a') + "\xC3\xA9...\""},
    {"FortyUtfEight",    [] { std::string s; for (int i = 0; i < 40; ++i) s += "\xE2\x80\xB3"; return s; }(),
                         [] { std::string s = "\""; for (int i = 0; i < 40; ++i) s += "\xE2\x80\xB3"; return s + "\""; }()},
    // Bytes of no UTF-8 sequence count one each, a stray continuation too.
    {"Windows1252",      std::string(45, '\xE9'),            "\"" + std::string(40, '\xE9') + "...\""},
    {"StrayContinuation", "\x80" + std::string(45, 'y'),     "\"\x80" + std::string(39, 'y') + "...\""},
};
// clang-format on

TEST(Quoted, CutsAfterFortyCharacters) {
  for (const QuoteCase& c : quoteCases) {
    EXPECT_EQ(quotedInput(c.text), c.quoted) << c.name;
  }
}

TEST(Quoted, AHugeTextGivesAShortQuote) {
  const std::string huge(200u * 1024u * 1024u, '7');
  EXPECT_EQ(quotedInput(huge), "\"" + std::string(40, '7') + "...\"");
}

}  // namespace
}  // namespace qvchart::base
