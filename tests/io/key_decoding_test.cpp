#include "io/key_decoding.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace qvchart::io {
namespace {

using Kind = DecodedKey::Kind;

struct KeyCase {
  std::string name;
  int code;
  KeyPress expected;
};

void PrintTo(const KeyCase& keyCase, std::ostream* out) {
  *out << keyCase.name;
}

std::string caseName(const testing::TestParamInfo<KeyCase>& param) {
  std::string name;
  for (char c : param.param.name) {
    if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
      name.push_back(c);
    }
  }
  return name;
}

class DecodedAsKey : public testing::TestWithParam<KeyCase> {};

TEST_P(DecodedAsKey, GivesThePcKeyboardCharacterAndScanCode) {
  const KeyCase& keyCase = GetParam();
  const DecodedKey decoded = decodeKey(keyCase.code);
  ASSERT_EQ(decoded.kind, Kind::key) << keyCase.name;
  EXPECT_EQ(+decoded.press.character, +keyCase.expected.character) << keyCase.name;
  EXPECT_EQ(+decoded.press.scanCode, +keyCase.expected.scanCode) << keyCase.name;
}

INSTANTIATE_TEST_SUITE_P(
    CharacterKeys, DecodedAsKey,
    testing::Values(KeyCase{"Escape", 27, {27, 0}}, KeyCase{"Enter", 13, {13, 0}},
                    KeyCase{"Enter as line feed", 10, {13, 0}},
                    KeyCase{"keypad Enter", KEY_ENTER, {13, 0}},
                    KeyCase{"Backspace key", KEY_BACKSPACE, {8, 0}},
                    KeyCase{"Backspace as DEL", 127, {8, 0}},
                    KeyCase{"Backspace as Ctrl-H", 8, {8, 0}}, KeyCase{"digit 1", '1', {49, 0}},
                    KeyCase{"capital E", 'E', {69, 0}}, KeyCase{"small e", 'e', {101, 0}},
                    KeyCase{"blank", ' ', {32, 0}}, KeyCase{"tilde", '~', {126, 0}},
                    KeyCase{"Tab", 9, {9, 0}}, KeyCase{"byte 255", 255, {255, 0}}),
    caseName);

INSTANTIATE_TEST_SUITE_P(
    ScanCodeKeys, DecodedAsKey,
    testing::Values(
        KeyCase{"F1", KEY_F(1), {0, 59}}, KeyCase{"F2", KEY_F(2), {0, 60}},
        KeyCase{"F9", KEY_F(9), {0, 67}}, KeyCase{"F10", KEY_F(10), {0, f10ScanCode}},
        KeyCase{"F11", KEY_F(11), {0, 133}}, KeyCase{"F12", KEY_F(12), {0, 134}},
        KeyCase{"up", KEY_UP, {0, 72}}, KeyCase{"down", KEY_DOWN, {0, 80}},
        KeyCase{"left", KEY_LEFT, {0, 75}}, KeyCase{"right", KEY_RIGHT, {0, 77}},
        KeyCase{"Home", KEY_HOME, {0, 71}}, KeyCase{"End", KEY_END, {0, 79}},
        KeyCase{"PgUp", KEY_PPAGE, {0, 73}}, KeyCase{"PgDn", KEY_NPAGE, {0, 81}},
        KeyCase{"Ins", KEY_IC, {0, 82}}, KeyCase{"Del", KEY_DC, {0, 83}},
        KeyCase{"keypad home", KEY_A1, {0, 71}}, KeyCase{"keypad page up", KEY_A3, {0, 73}},
        KeyCase{"keypad centre", KEY_B2, {0, 76}}, KeyCase{"keypad end", KEY_C1, {0, 79}},
        KeyCase{"keypad page down", KEY_C3, {0, 81}}, KeyCase{"Shift-Tab", KEY_BTAB, {0, 15}}),
    caseName);

TEST(DecodeKey, TellsF10FromEscapeAndFromTheOtherFunctionKeys) {
  EXPECT_NE(decodeKey(KEY_F(10)), decodeKey(27));
  EXPECT_NE(decodeKey(KEY_F(10)), decodeKey(KEY_F(11)));
  EXPECT_NE(decodeKey(KEY_F(10)), decodeKey(KEY_F(9)));
}

TEST(DecodeKey, CtrlCIsAnInterruptNotAKey) {
  EXPECT_EQ(decodeKey(3).kind, Kind::interrupt);
}

TEST(DecodeKey, ResizeIsNoKey) {
  EXPECT_EQ(decodeKey(KEY_RESIZE).kind, Kind::resize);
}

TEST(DecodeKey, CodesWithoutAPcKeyAreIgnored) {
  for (int code : {ERR, KEY_MOUSE, KEY_F(13), KEY_F(63), KEY_SLEFT, KEY_MAX, KEY_MAX + 1, -2}) {
    EXPECT_EQ(decodeKey(code), DecodedKey{}) << "code " << code;
  }
}

}  // namespace
}  // namespace qvchart::io
