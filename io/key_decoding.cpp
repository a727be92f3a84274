#include "io/key_decoding.h"

#include <curses.h>

#include <cstdint>

namespace qvchart::io {

namespace {

constexpr int interruptByte = 3;
constexpr int lineFeed = 10;
constexpr int deleteByte = 127;
constexpr int highestByte = 255;

DecodedKey withCharacter(int character) {
  return DecodedKey{DecodedKey::Kind::key, KeyPress{static_cast<std::uint8_t>(character), 0}};
}

DecodedKey withScanCode(std::uint8_t scanCode) {
  return DecodedKey{DecodedKey::Kind::key, scanKey(scanCode)};
}

// Scan codes of the PC keyboard for the keys ncurses names; 0 where the PC
// has no key of that kind.
std::uint8_t scanCodeOf(int code) {
  constexpr std::uint8_t f1ScanCode = 59;
  constexpr std::uint8_t f11ScanCode = 133;
  if (code >= KEY_F(1) && code <= KEY_F(10)) {
    return static_cast<std::uint8_t>(f1ScanCode + (code - KEY_F(1)));
  }
  if (code == KEY_F(11) || code == KEY_F(12)) {
    return static_cast<std::uint8_t>(f11ScanCode + (code - KEY_F(11)));
  }
  switch (code) {
    case KEY_UP:
      return 72;
    case KEY_DOWN:
      return 80;
    case KEY_LEFT:
      return 75;
    case KEY_RIGHT:
      return 77;
    case KEY_HOME:
    case KEY_A1:
      return 71;
    case KEY_END:
    case KEY_C1:
      return 79;
    case KEY_PPAGE:
    case KEY_A3:
      return 73;
    case KEY_NPAGE:
    case KEY_C3:
      return 81;
    case KEY_B2:
      return 76;
    case KEY_IC:
      return 82;
    case KEY_DC:
      return 83;
    case KEY_BTAB:
      return 15;
    default:
      return 0;
  }
}

}  // namespace

DecodedKey decodeKey(int code) {
  if (code == interruptByte) {
    return DecodedKey{DecodedKey::Kind::interrupt, {}};
  }
  if (code == KEY_RESIZE) {
    return DecodedKey{DecodedKey::Kind::resize, {}};
  }
  if (code == KEY_ENTER || code == lineFeed) {
    return withCharacter(enterCharacter);
  }
  if (code == KEY_BACKSPACE || code == deleteByte) {
    return withCharacter(backspaceCharacter);
  }
  if (code >= 0 && code <= highestByte) {
    return withCharacter(code);
  }
  const std::uint8_t scanCode = scanCodeOf(code);
  if (scanCode == 0) {
    return DecodedKey{};
  }
  return withScanCode(scanCode);
}

}  // namespace qvchart::io
