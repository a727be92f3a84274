#include "app/run_session.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/printer_notice.h"
#include "base/fatal_error.h"
#include "tests/app/session_fixture.h"
#include "tests/support/scripted_terminal.h"

namespace qvchart::app {
namespace {

// What the session did with its printer, and how the printer fares.
struct PrinterLog {
  std::string printed;
  int closes = 0;
  int cancels = 0;
  bool blockedHook = false;  // opened with something to run while a write waits
  // From the write numbered so (1 the first) on, the command is in trouble.
  int troubleFromWrite = 0;
  // The trouble it is in, and whether closing it then fails so.
  std::string troubleReason = "exited with status 1 (lp: Error - No default destination.)";
  bool closeFails = false;
};

// A spool command that keeps what it is sent and says whether its job was
// ended or cut short; in trouble when the log says so.
class LoggingSink : public printer::ByteSink {
 public:
  explicit LoggingSink(PrinterLog& log) : log_(log) {}
  void write(std::span<const std::uint8_t> bytes) override {
    log_.printed.append(bytes.begin(), bytes.end());
    ++writes_;
  }
  void close() override {
    ++log_.closes;
    if (log_.closeFails) {
      throw failure();
    }
  }
  std::optional<std::string> cancel() override {
    ++log_.cancels;
    return "printer command \"lp\"";
  }
  std::optional<base::FatalError> trouble() override {
    if (log_.troubleFromWrite == 0 || writes_ < log_.troubleFromWrite) {
      return std::nullopt;
    }
    return failure();
  }

 private:
  base::FatalError failure() const { return {"printer command \"lp\"", log_.troubleReason}; }

  PrinterLog& log_;
  int writes_ = 0;
};

SessionPrinter loggingPrinter(PrinterLog& log) {
  return {"|lp", [&log](std::function<void()> whileBlocked) {
            log.blockedHook = static_cast<bool>(whileBlocked);
            return std::make_unique<LoggingSink>(log);
          }};
}

TEST(RunSession, HandsOverWithThePrinterClosed) {
  SessionFixture fixture;
  fixture.terminal.typeWhenWaiting("4");
  PrinterLog log;
  SessionReport report;
  EXPECT_EQ(runSession(fixture.terminal, fixture.folder.path(), {2024, 3, 15}, loggingPrinter(log),
                       report),
            Sibling::qva);
  EXPECT_EQ(log.printed, "\r\n");
  EXPECT_EQ(log.closes, 1);
  EXPECT_EQ(log.cancels, 0);
  EXPECT_TRUE(log.blockedHook);
  EXPECT_EQ(report.cancelledPrinting, std::nullopt);
  EXPECT_EQ(fixture.terminal.lastPresented().rowText(12).substr(29, 18), "LOADING PROGRAM...");
}

// Ended before its hand-over (here the keys run out, as Ctrl-C would end it),
// the session cuts the print job short instead of finishing it.
TEST(RunSession, EndedOnTheWayCancelsThePrintJobAndNamesIt) {
  SessionFixture fixture;
  fixture.terminal.typeWhenWaiting("X");
  PrinterLog log;
  SessionReport report;
  EXPECT_THROW(runSession(fixture.terminal, fixture.folder.path(), {2024, 3, 15},
                          loggingPrinter(log), report),
               testing_support::ScriptedTerminal::ScriptExhausted);
  EXPECT_EQ(log.printed, "\r\n\r\n");
  EXPECT_EQ(log.closes, 0);
  EXPECT_EQ(log.cancels, 1);
  EXPECT_EQ(report.cancelledPrinting, "printer command \"lp\"");
}

// The notes of start-up come back however the session ends.
TEST(RunSession, KeepsTheNotesForTheEndWhetherItHandsOverOrNot) {
  for (const std::string keys : {"5", "X"}) {
    SessionFixture fixture("A,B,C,D,E,DAT,G,H,I\r\nJ\r\n");
    fixture.terminal.typeWhenWaiting(keys);
    PrinterLog log;
    SessionReport report;
    try {
      runSession(fixture.terminal, fixture.folder.path(), {2024, 3, 15}, loggingPrinter(log),
                 report);
    } catch (const testing_support::ScriptedTerminal::ScriptExhausted&) {
    }
    EXPECT_EQ(report.notes,
              std::vector<std::string>{"DEFAULTS in " + fixture.folder.path().string() +
                                       ": item 10, on line 2, follows the nine and is not used"})
        << keys;
  }
}

// A spool command that fails once it has the chart (the second write: the
// menu's empty line is the first) is shown on row 25 from the menu after
// the chart on, and said again at the end.
TEST(RunSession, ASpoolCommandInTroubleIsShownAtOnceAndSaidAtTheEnd) {
  SessionFixture fixture;
  fixture.terminal.typeWhenWaiting("25");
  PrinterLog log;
  log.troubleFromWrite = 2;
  SessionReport report;
  EXPECT_EQ(runSession(fixture.terminal, fixture.folder.path(), {2024, 3, 15}, loggingPrinter(log),
                       report),
            Sibling::qv);
  const std::vector<console::Screen> waits = fixture.terminal.keyWaitScreens();
  ASSERT_EQ(waits.size(), 2u);
  EXPECT_EQ(waits[0].rowText(25), std::string(80, ' '));
  EXPECT_EQ(waits[1].rowText(25), printerTroubleText(log.troubleReason));
  EXPECT_EQ(waits[1].rowText(22).substr(24, 25), "ENTER SELECTION BY NUMBER");
  EXPECT_EQ(report.notes, std::vector<std::string>{"printer command \"lp\": " + log.troubleReason});
  EXPECT_EQ(log.closes, 1);
}

// Ended by that command's failure, the session says it once, in the failure.
TEST(RunSession, TroubleThatEndsTheSessionIsNotSaidTwice) {
  SessionFixture fixture;
  fixture.terminal.typeWhenWaiting("5");
  PrinterLog log;
  log.troubleFromWrite = 1;
  log.closeFails = true;
  SessionReport report;
  EXPECT_THROW(runSession(fixture.terminal, fixture.folder.path(), {2024, 3, 15},
                          loggingPrinter(log), report),
               base::FatalError);
  EXPECT_EQ(fixture.terminal.keyWaitScreens().at(0).rowText(25),
            printerTroubleText(log.troubleReason));
  EXPECT_EQ(report.notes, std::vector<std::string>{});
  EXPECT_EQ(log.cancels, 1);
}

}  // namespace
}  // namespace qvchart::app
