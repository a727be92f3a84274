#pragma once

#include "io/key_press.h"

namespace qvchart::io {

// What one code from the ncurses key reader (wgetch with keypad on) means to
// the program. Ctrl-C arrives as byte 3 because the terminal runs in raw mode.
struct DecodedKey {
  enum class Kind {
    key,        // `press` holds the key as the PC keyboard would report it
    interrupt,  // Ctrl-C: the program ends
    resize,     // the terminal changed size: redraw, no key
    none,       // nothing the program knows (no input, mouse events, keys without a PC form)
  };
  Kind kind = Kind::none;
  KeyPress press{};

  friend bool operator==(const DecodedKey&, const DecodedKey&) = default;
};

// Decodes one wgetch result: bytes 0..255 are characters (Enter, Backspace
// and Delete normalised to 13 and 8); function, cursor and editing keys
// become character 0 with their PC scan code (F1..F10 59..68, F11 133,
// F12 134, up 72, down 80, left 75, right 77, home 71, end 79, page up 73,
// page down 81, insert 82, delete 83).
DecodedKey decodeKey(int code);

}  // namespace qvchart::io
