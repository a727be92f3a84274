// The notice of a printer that takes no bytes, on the console's screen
// whole: when it shows, what it covers and that it gives the cells back,
// with the printer's waits played on a clock of the test's own.
#include "app/printer_notice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/menu.h"
#include "base/fatal_error.h"
#include "console/console.h"
#include "printer/byte_sink.h"
#include "printer/printer_port.h"
#include "tests/app/session_fixture.h"
#include "tests/support/memory_sink.h"
#include "tests/support/scripted_terminal.h"

namespace qvchart::app {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The time as the test sets it.
struct TestClock {
  Clock::time_point now{};
  PrinterNotReadyNotice::Clock reader() {
    return [this] { return now; };
  }
};

// A printer whose writes each wait for a given number of 100 ms slices
// before they take the bytes, running `whileBlocked` after each slice as the
// real destinations do; the screen is kept after every slice.
class StallingSink : public printer::ByteSink {
 public:
  StallingSink(TestClock& clock, const console::Console& console)
      : clock_(clock), console_(console) {}

  // The slices the write numbered `write` (0 the first) waits.
  void stall(std::size_t write, int slices) {
    if (stalls_.size() <= write) {
      stalls_.resize(write + 1, 0);
    }
    stalls_[write] = slices;
  }

  void write(std::span<const std::uint8_t> bytes) override {
    const int slices = writes_ < stalls_.size() ? stalls_[writes_] : 0;
    ++writes_;
    waited_ = waited_ || slices > 0;
    for (int slice = 0; slice < slices; ++slice) {
      clock_.now += 100ms;
      whileBlocked();
      screensWhileWaiting.push_back(console_.screen());
    }
    taken.write(bytes);
  }
  bool hasWaited() const override { return waited_; }

  std::function<void()> whileBlocked = [] {};
  testing_support::MemorySink taken;
  std::vector<console::Screen> screensWhileWaiting;

 private:
  TestClock& clock_;
  const console::Console& console_;
  std::vector<int> stalls_;
  std::size_t writes_ = 0;
  bool waited_ = false;
};

// A whole run wired as qvchart wires its printer: the notice around every
// write of the printer port and in the sink's waits.
struct NoticedRun {
  explicit NoticedRun(const std::string& destination = "/dev/usb/lp0")
      : notice(fixture.console, destination, clock.reader()),
        sink(clock, fixture.console),
        printer(
            sink, [this] { notice.writeBegins(); }, [this] { notice.writeEnds(); }),
        session(fixture.console, printer) {
    sink.whileBlocked = [this] { notice.whileWaiting(); };
  }

  Sibling run(const std::string& keys) {
    fixture.terminal.typeWhenWaiting(keys);
    app::startUp(session, fixture.folder.path(), {2024, 3, 15});
    return chartingMenu(session);
  }

  std::string printed() const {
    return std::string(sink.taken.bytes().begin(), sink.taken.bytes().end());
  }

  SessionFixture fixture;
  TestClock clock;
  PrinterNotReadyNotice notice;
  StallingSink sink;
  printer::PrinterPort printer;
  Session session;
};

// The menu as drawn before its empty line goes to the printer: no prompt yet.
const std::vector<std::string> menuRowsUnprompted = menuRows(" 0 ", false);

std::vector<std::string> withRow(std::vector<std::string> rows, std::size_t row,
                                 const std::string& text) {
  rows.resize(console::screenRows);
  rows[row - 1] = text;
  return rows;
}

const std::string notice =
    "PRINTER NOT READY: /dev/usb/lp0 - CTRL-C ENDS                                   ";

bool rowIsWhiteOnRed(const console::Screen& screen, int row) {
  for (int column = 1; column <= console::screenColumns; ++column) {
    if (screen.at(row, column).foreground != 15 || screen.at(row, column).background != 4) {
      return false;
    }
  }
  return true;
}

// The menu's empty line waits 6 seconds: from 5 seconds on row 25 says so;
// once the line has gone, the menu's prompt comes and row 25 is as before.
TEST(PrinterNotReadyNotice, ShowsOnRow25AfterFiveSecondsAndGoesWhenTheBytesGo) {
  NoticedRun run;
  run.sink.stall(0, 60);
  EXPECT_EQ(run.run("5"), Sibling::qv);
  const std::vector<console::Screen>& waits = run.sink.screensWhileWaiting;
  ASSERT_EQ(waits.size(), 60u);
  EXPECT_EQ(waits[48].text(), screenOf(menuRowsUnprompted));  // 4.9 s
  for (std::size_t slice = 49; slice < 60; ++slice) {
    EXPECT_EQ(waits[slice].text(), screenOf(withRow(menuRowsUnprompted, 25, notice))) << slice;
    EXPECT_TRUE(rowIsWhiteOnRed(waits[slice], 25)) << slice;
    EXPECT_EQ(waits[slice].cursorRow, waits[48].cursorRow);
    EXPECT_EQ(waits[slice].cursorColumn, waits[48].cursorColumn);
  }
  const console::Screen atKey = run.fixture.terminal.keyWaitScreens().at(0);
  EXPECT_EQ(atKey.text(), screenOf(menuRows(" 0 ")));
  EXPECT_EQ(atKey.cells[24], waits[48].cells[24]);
  EXPECT_EQ(run.printed(), "\r\n");
}

// Every write counts its own wait: two of 4.9 seconds show nothing, and
// the chart page, held 6 seconds at one of its rows, prints byte for byte
// as it does on a printer that never waits, its screens as they were.
TEST(PrinterNotReadyNotice, EachWriteCountsItsOwnWaitAndNoByteIsLost) {
  NoticedRun steady;
  steady.run("25");
  NoticedRun held;
  held.sink.stall(0, 49);
  held.sink.stall(1, 49);
  held.sink.stall(150, 60);
  held.run("25");
  EXPECT_EQ(held.printed(), steady.printed());
  const std::vector<console::Screen> steadyWaits = steady.fixture.terminal.keyWaitScreens();
  const std::vector<console::Screen> heldWaits = held.fixture.terminal.keyWaitScreens();
  ASSERT_EQ(heldWaits.size(), steadyWaits.size());
  for (std::size_t i = 0; i < heldWaits.size(); ++i) {
    EXPECT_EQ(heldWaits[i].text(), steadyWaits[i].text()) << "key wait " << i;
  }
  const std::vector<console::Screen>& waits = held.sink.screensWhileWaiting;
  ASSERT_EQ(waits.size(), 49u + 49u + 60u);
  for (std::size_t slice = 0; slice < 98; ++slice) {
    EXPECT_EQ(waits[slice].rowText(25), std::string(80, ' ')) << slice;
  }
  const console::Screen& before = waits[98 + 48];
  const console::Screen& shown = waits[98 + 49];
  std::vector<std::string> expected;
  for (int row = 1; row <= 24; ++row) {
    expected.push_back(before.rowText(row));
  }
  expected.push_back(notice);
  EXPECT_EQ(shown.text(), screenOf(expected));
  // Mid-page: row 22 tells the row being sent.
  EXPECT_NE(before.rowText(22), std::string(80, ' ')) << before.text();
}

// Whatever row 25 held, in whatever colours, comes back; the cursor and the
// colours the program had set stay as they were.
TEST(PrinterNotReadyNotice, GivesBackTheCellsItCovered) {
  testing_support::ScriptedTerminal terminal;
  console::Console console(terminal);
  TestClock clock;
  PrinterNotReadyNotice notReady(console, "lp0", clock.reader());
  console.setColors(console::Colour::yellow, console::Colour::blue);
  console.moveCursor(25, 1);
  console.printText("RECORDS OUT OF RANGE:  12  14");
  console.setColors(console::Colour::white, console::Colour::black);
  const console::Screen before = console.screen();
  notReady.writeBegins();
  clock.now += 4999ms;
  notReady.whileWaiting();
  EXPECT_EQ(console.screen().cells, before.cells);
  clock.now += 1ms;
  notReady.whileWaiting();
  EXPECT_EQ(console.screen().rowText(25), printerNotReadyText("lp0"));
  EXPECT_EQ(terminal.lastPresented().rowText(25), printerNotReadyText("lp0"));
  notReady.writeEnds();
  EXPECT_EQ(console.screen().cells, before.cells);
  EXPECT_EQ(terminal.lastPresented().cells, before.cells);
  console.printText("X");
  EXPECT_EQ(console.screen().at(25, 30), (console::Cell{'X', 7, 0}));
  // Waiting with no write under way shows nothing.
  clock.now += 10s;
  notReady.whileWaiting();
  EXPECT_EQ(console.screen().rowText(25), "RECORDS OUT OF RANGE:  12  14X" + std::string(50, ' '));
}

TEST(PrinterNotReadyNotice, TheDestinationIsCutToFitTheRow) {
  const std::string longest(47, 'd');
  // clang-format off
  const std::pair<std::string, std::string> cases[] = {
      {"PRINTER.PRN",         "PRINTER NOT READY: PRINTER.PRN - CTRL-C ENDS"},
      {"|lp -d epson -o raw", "PRINTER NOT READY: |lp -d epson -o raw - CTRL-C ENDS"},
      {longest,               "PRINTER NOT READY: " + longest + " - CTRL-C ENDS"},
      {longest + "e",         "PRINTER NOT READY: " + std::string(44, 'd') + "... - CTRL-C ENDS"},
      {std::string(5000, 'x'), "PRINTER NOT READY: " + std::string(44, 'x') + "... - CTRL-C ENDS"},
  };
  // clang-format on
  for (const auto& [destination, text] : cases) {
    std::string row = text;
    row.resize(console::screenColumns, ' ');
    EXPECT_EQ(printerNotReadyText(destination), row) << destination.size();
  }
}

// A printer whose trouble the test sets.
class TroubledSink : public printer::ByteSink {
 public:
  void write(std::span<const std::uint8_t>) override {}
  std::optional<base::FatalError> trouble() override { return troubleNow; }

  std::optional<base::FatalError> troubleNow;
};

TEST(PrinterTroubleNotice, LiesOverRowTwentyFiveFromWhenTheTroubleIsFound) {
  testing_support::ScriptedTerminal terminal;
  console::Console console(terminal);
  TroubledSink sink;
  PrinterTroubleNotice trouble(console, sink);
  console.setColors(console::Colour::yellow, console::Colour::black);
  console.moveCursor(22, 25);
  console.printText("ENTER SELECTION BY NUMBER");
  const console::Screen before = console.screen();
  trouble.look();
  EXPECT_EQ(console.screen().cells, before.cells);
  EXPECT_EQ(terminal.presentCount(), 0);

  sink.troubleNow = base::FatalError("printer command \"lp\"",
                                     "exited with status 1 (lp: Error - No default destination.)");
  trouble.look();
  const std::string text =
      "PRINTER COMMAND: exited with status 1 (lp: Error - No default destination.)";
  EXPECT_EQ(printerTroubleText(sink.troubleNow->reason()),
            text + std::string(80 - text.size(), ' '));
  EXPECT_EQ(console.screen().rowText(25), printerTroubleText(sink.troubleNow->reason()));
  EXPECT_TRUE(rowIsWhiteOnRed(console.screen(), 25));
  EXPECT_EQ(terminal.lastPresented().cells, console.screen().cells);
  EXPECT_EQ(terminal.presentCount(), 1);
  // Shown already: not shown again. The cursor and colours are the program's.
  trouble.look();
  EXPECT_EQ(terminal.presentCount(), 1);
  console.printText("?");
  EXPECT_EQ(console.screen().at(22, 50), (console::Cell{'?', 14, 0}));

  // Drawn over by the next screen, it is laid there again; a newer trouble
  // takes its place, and is the one found.
  console.clearScreen();
  sink.troubleNow = base::FatalError("printer command \"lp\"", std::string(100, 'x'));
  trouble.look();
  EXPECT_EQ(console.screen().rowText(25), "PRINTER COMMAND: " + std::string(60, 'x') + "...");
  EXPECT_EQ(terminal.presentCount(), 2);
  ASSERT_TRUE(trouble.found());
  EXPECT_EQ(trouble.found()->reason(), std::string(100, 'x'));
}

}  // namespace
}  // namespace qvchart::app
