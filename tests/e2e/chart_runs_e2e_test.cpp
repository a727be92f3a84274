// The two chart runs through the real qvchart on the sample data: what it
// sends to the printer must be byte for byte what the same keys give in
// process, and the screen must show what the run shows while a page prints.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/session.h"
#include "tests/e2e/in_process_run.h"
#include "tests/e2e/qvchart_fixture.h"
#include "tests/support/byte_diff.h"

namespace qvchart::e2e {
namespace {

constexpr const char* slowSpool = SLOW_SPOOL_BINARY;

// The title line as the chart runs print it: the title, blanks to the date's
// column, the date.
std::string titleLine(const std::string& title, std::size_t dateColumn, const std::string& date) {
  std::string line = title;
  line.resize(dateColumn - 1, ' ');
  return line + "DATE: " + date + "\r\n";
}

class ChartRunTest : public SampleDataTest {
 protected:
  void SetUp() override {
    SampleDataTest::SetUp();
    if (IsSkipped()) {
      return;
    }
    date_ = today();
    expected_ = runInProcess(folder_.path(), keysOf(selectedRun) + "2" + "5", date_);
  }

  // The whole session: both chart runs, then the hand-over to QV.
  void runWholeSession() {
    ASSERT_NO_FATAL_FAILURE(run(selectedRun));
    const std::size_t allStart = expected_.printed.find("\r\nCHART OF ALL WAYPOINTS");
    ASSERT_NE(allStart, std::string::npos);
    ASSERT_TRUE(waitUntilPrinted(allStart)) << describe();
    ASSERT_NO_FATAL_FAILURE(run({{menuPrompt, "2"}}));
    ASSERT_TRUE(waitUntilPrinted(expected_.printed.size())) << describe();
    ASSERT_NO_FATAL_FAILURE(run({{menuPrompt, "5"}}));
    EXPECT_EQ(session_->waitForExit(std::chrono::seconds(30)), 0) << describe();
    EXPECT_EQ(handedOverTo(), "QV\n");
  }

  // The screen in process at the last printer write whose screen holds
  // `text`, above the row where the page's progress counts move.
  TmuxSession::Rows screenWhilePrinting(const std::string& text) const {
    constexpr std::size_t progressRow = 22;
    TmuxSession::Rows found;
    for (const TmuxSession::Rows& screen : expected_.screensAtWrites) {
      if (TmuxSession::joined(screen).find(text) != std::string::npos) {
        found.assign(screen.begin(), screen.begin() + progressRow - 1);
      }
    }
    return found;
  }

  app::CalendarDate date_;
  InProcessRun expected_;
};

TEST_F(ChartRunTest, PrintsWhatTheSameKeysPrintInProcess) {
  start();
  runWholeSession();
  EXPECT_TRUE(testing_support::sameBytes(printed(), expected_.printed));
}

TEST_F(ChartRunTest, PrintsBothTitlesWithTheDateAndEndsEachPageWithAFormFeed) {
  start();
  runWholeSession();
  const std::string bytes = printed();
  const std::string date = app::formatDateText(date_);
  const std::string selected = "\r\n\r\n" + titleLine("CHART OF SELECTED WAYPOINTS", 63, date);
  const std::string all = "\r\n\r\n" + titleLine("CHART OF ALL WAYPOINTS", 66, date);
  // The menu's empty line, the run's own, the title.
  EXPECT_EQ(bytes.find(selected), 0u);
  const std::size_t allAt = bytes.find(all);
  ASSERT_NE(allAt, std::string::npos);
  EXPECT_EQ(bytes.substr(allAt - 1, 3), "\x8C\r\n");
  ASSERT_GE(bytes.size(), 3u);
  EXPECT_EQ(bytes.substr(bytes.size() - 3), "\x8C\r\n");
}

// A spool command that takes the bytes slowly holds each chart run's screen
// while its page prints.
TEST_F(ChartRunTest, ShowsTheListedPagesWhileAPagePrintsIntoASlowSpool) {
  printerSetting_ =
      "|" + shellQuoted(slowSpool) + " " + shellQuoted(printerFile().string()) + " 4096 20";
  start();
  const TmuxSession::Rows selectedScreen = screenWhilePrinting("PRINTING CHART....");
  const TmuxSession::Rows allScreen = screenWhilePrinting("RECORDS OUT OF RANGE:");
  ASSERT_FALSE(selectedScreen.empty());
  ASSERT_FALSE(allScreen.empty());
  ASSERT_NO_FATAL_FAILURE(run(selectedRun));
  expectScreen(selectedScreen);
  ASSERT_NO_FATAL_FAILURE(run({{menuPrompt, "2"}}));
  expectScreen(allScreen);
  ASSERT_TRUE(waitUntilPrinted(expected_.printed.size())) << describe();
  ASSERT_NO_FATAL_FAILURE(run({{menuPrompt, "5"}}));
  EXPECT_EQ(session_->waitForExit(std::chrono::seconds(30)), 0) << describe();
  EXPECT_TRUE(testing_support::sameBytes(printed(), expected_.printed));
}

// Page 22 of the selection is listed: its screen stays up for a while after
// the page has gone to the printer, and a key typed meanwhile waits for the
// menu.
TEST_F(ChartRunTest, KeepsAListingOnTheScreenForThreeSecondsAfterThePage) {
  start();
  const TmuxSession::Rows selectedScreen = screenWhilePrinting("PRINTING CHART....");
  ASSERT_FALSE(selectedScreen.empty());
  ASSERT_NO_FATAL_FAILURE(run(selectedRun));
  // The selected chart's page, up to the empty line of the menu after it.
  const std::size_t pageEnd = expected_.printed.find("\r\n\r\nCHART OF ALL WAYPOINTS");
  ASSERT_NE(pageEnd, std::string::npos);
  ASSERT_TRUE(waitUntilPrinted(pageEnd)) << describe();
  const auto printedAt = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(TmuxSession::joined(topLeft(session_->capturePane(), 80, 21)),
            TmuxSession::joined(selectedScreen));
  session_->sendKeys({"5"});
  EXPECT_EQ(session_->waitForExit(std::chrono::seconds(30)), 0) << describe();
  EXPECT_GE(std::chrono::steady_clock::now() - printedAt, std::chrono::milliseconds(2500));
  EXPECT_EQ(handedOverTo(), "QV\n");
}

// E typed while the chart of all waypoints prints: the rows printed so far,
// then row 300, the bottom rule and the vessel block, as the whole page has
// them.
TEST_F(SampleDataTest, AnETypedWhileThePagePrintsCutsItShort) {
  const std::string whole = runInProcess(folder_.path(), "25", today()).printed;
  const std::string rule = "\x1bL\xB8\x03" + std::string(952, '\x03') + "\r\n";
  const std::size_t bottomRule = whole.rfind(rule);
  ASSERT_NE(bottomRule, std::string::npos);
  const std::size_t row300 = whole.rfind("\r\n", bottomRule - 3) + 2;
  const std::string pageEnd = whole.substr(row300);
  const std::size_t firstRow = whole.find(rule) + rule.size();

  printerSetting_ =
      "|" + shellQuoted(slowSpool) + " " + shellQuoted(printerFile().string()) + " 4096 20";
  start();
  ASSERT_NO_FATAL_FAILURE(run({{menuPrompt, "2"}}));
  ASSERT_TRUE(waitUntilPrinted(firstRow + 4096)) << describe();
  session_->sendKeys({"E"});
  ASSERT_TRUE(session_->waitForTextAt(22, 25, menuPrompt, std::chrono::seconds(30))) << describe();
  session_->sendKeys({"5"});
  EXPECT_EQ(session_->waitForExit(std::chrono::seconds(30)), 0) << describe();

  const std::string bytes = printed();
  ASSERT_LT(bytes.size(), whole.size()) << "the page was not cut short";
  ASSERT_TRUE(bytes.ends_with(pageEnd)) << "the page does not end with row 300 and its block";
  const std::string rowsPrinted = bytes.substr(0, bytes.size() - pageEnd.size());
  EXPECT_GT(rowsPrinted.size(), firstRow);
  EXPECT_TRUE(rowsPrinted.ends_with("\r\n"));
  EXPECT_TRUE(testing_support::sameBytes(rowsPrinted, whole.substr(0, rowsPrinted.size())));
}

}  // namespace
}  // namespace qvchart::e2e
