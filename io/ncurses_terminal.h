#pragma once

#include <chrono>
#include <cstdio>
#include <deque>
#include <optional>

#include "io/key_decoding.h"
#include "io/terminal.h"

struct screen;  // the ncurses SCREEN

namespace qvchart::io {

// The real terminal: ncurses on the controlling tty (/dev/tty), so standard
// output and standard error stay free for the program's reports.
//
// The terminal's main screen is used, not its alternate screen, so that the
// last screen stays up when the program hands over to a sibling or ends.
// The 25 x 80 screen is drawn at the top-left corner; the rest of a larger
// terminal is painted in the border colour. A terminal smaller than 80 x 25
// shows a one-line notice instead until it is resized: key waits keep
// waiting meanwhile, key polls still return keys. Colours: on a terminal of
// 16 colours or more the palette is used as it is; on one of 8, bright
// foregrounds are the base colour in bold and bright borders the base colour.
//
// Ctrl-C (byte 3 in raw mode, or SIGINT from outside) makes every operation
// that may block throw Interrupted; main restores the terminal and exits 130.
class NcursesTerminal : public Terminal {
 public:
  // How the palette reaches the terminal.
  enum class Palette { monochrome, eightColours, sixteenColours };

  // Throws FatalError when there is no terminal to draw on.
  NcursesTerminal();
  ~NcursesTerminal() override;
  NcursesTerminal(const NcursesTerminal&) = delete;
  NcursesTerminal& operator=(const NcursesTerminal&) = delete;

  void present(const Screen& screen) override;
  void presentIfDue(const Screen& screen) override;
  std::optional<KeyPress> pollKey() override;
  KeyPress waitKey(const Screen& screen) override;
  void beep() override;
  void pause(std::chrono::milliseconds duration, const Screen& screen) override;

  // Gives the terminal back as it was (modes, SIGINT handling),
  // leaving the last screen shown with the cursor on the bottom row.
  // Safe to call more than once; the destructor calls it. Afterwards
  // nothing is drawn, polls return only keys read before, and a key wait or
  // a pause throws FatalError.
  void restore();

 private:
  void draw();
  void repaintAfterResize();
  void drawScreen();
  void fillBorder();
  // Reads what the terminal sends within `timeout` (0: only what is there)
  // into the queue.
  void takeInput(std::chrono::milliseconds timeout);
  void throwIfInterrupted() const;
  void throwIfRestored() const;
  bool fitsScreen() const;

  std::FILE* tty_ = nullptr;
  ::screen* session_ = nullptr;
  bool active_ = false;
  Palette palette_ = Palette::monochrome;
  Screen shown_;
  std::deque<KeyPress> keys_;
  std::chrono::steady_clock::time_point lastPresented_{};
};

}  // namespace qvchart::io
