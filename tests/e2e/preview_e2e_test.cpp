// A real session's chart through the print preview: qvchart prints the chart
// of all sample waypoints into a file, qvpreview renders it, and the picture
// has the sheet's size and ink where the title, the chart and the vessel
// block stand and nowhere else.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/qvchart_fixture.h"
#include "tests/support/fixture_chart_page.h"
#include "tests/support/png_probe.h"

namespace qvchart::e2e {
namespace {

using preview::fixture::PngProbe;
namespace stream = preview::fixture;

constexpr const char* qvpreviewBinary = QVPREVIEW_BINARY;

// Pixels at 240 dpi of a printer column (1/120 inch) and a dot row (1/72
// inch) on a Letter sheet with the tractor-feed margins of a quarter inch.
constexpr double pixelsPerPoint = 240.0 / 72;
int x(double column) {
  return static_cast<int>((18 + column * 0.6) * pixelsPerPoint);
}
int y(double row) {
  return static_cast<int>((18 + row) * pixelsPerPoint);
}
// The pixels of `characters` characters of text from character column
// `column` (0-based, 10 to the inch) on the line at dot row `dotRow`.
struct TextBox {
  int left, top, right, bottom;
};
TextBox text(int dotRow, int column, int characters) {
  return {x(column * 12), y(dotRow), x((column + characters) * 12), y(dotRow + 9)};
}

class PreviewOfASessionTest : public SampleDataTest {
 protected:
  // The chart of all waypoints, then the hand-over.
  void printChartOfAll() {
    start();
    ASSERT_TRUE(session_->waitForText(menuPrompt, std::chrono::seconds(30))) << describe();
    session_->sendKeys({"2"});
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The page's form feed, then the empty line of the menu drawn again.
    while (!printed().ends_with("\x8C\r\n") && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(printed().ends_with("\x8C\r\n")) << describe();
    ASSERT_TRUE(session_->waitForText(menuPrompt, std::chrono::seconds(30))) << describe();
    session_->sendKeys({"5"});
    ASSERT_EQ(session_->waitForExit(std::chrono::seconds(30)), 0) << describe();
  }

  int renderPng() const { return preview("-o chart.png"); }

  // qvpreview on the printer file with `options`, in the folder.
  int preview(const std::string& options) const {
    const std::string command =
        "cd " + shellQuoted(folder_.path().string()) + " && " + shellQuoted(qvpreviewBinary) + " " +
        shellQuoted(printerFile().string()) + " " + options + " > /dev/null 2> preview-errors";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_F(PreviewOfASessionTest, ShowsTheChartTitleAndVesselBlockWhereThePagePutsThem) {
  ASSERT_NO_FATAL_FAILURE(printChartOfAll());
  ASSERT_EQ(renderPng(), 0) << readFile(folder_ / "preview-errors").value_or("");
  EXPECT_EQ(readFile(folder_ / "preview-errors"), "");
  EXPECT_FALSE(std::filesystem::exists(folder_ / "chart-2.png"));
  const PngProbe png = PngProbe::fromFile((folder_ / "chart-1.png").string());
  const auto share = [&png](TextBox box) {
    return png.darkShare(box.left, box.top, box.right, box.bottom);
  };

  EXPECT_EQ(png.width(), 2040);
  EXPECT_EQ(png.height(), 2640);

  // "CHART OF ALL WAYPOINTS" from column 1, "DATE: mm-dd-yy" from column 66.
  EXPECT_GT(share(text(stream::titleLineRow, 0, 22)), 0.08);
  EXPECT_EQ(share(text(stream::titleLineRow, 23, 41)), 0.0);
  EXPECT_GT(share(text(stream::titleLineRow, 65, 14)), 0.08);
  EXPECT_EQ(png.darkShare(0, 0, png.width(), y(stream::titleLineRow) - 2), 0.0);

  // Solid rules above and below the 300 rows, the left border between them,
  // and both sea and land inside.
  const int topRule = stream::topRuleRow;
  const int bottomRule = stream::bottomRuleRow;
  EXPECT_GT(png.darkShare(x(2), y(topRule + 6) + 1, x(950), y(topRule + 8) - 1), 0.99);
  EXPECT_GT(png.darkShare(x(2), y(bottomRule + 6) + 1, x(950), y(bottomRule + 8) - 1), 0.99);
  EXPECT_GT(png.darkShare(x(0) + 1, y(topRule + 6), x(1), y(bottomRule + 8)), 0.99);
  const double inside = png.darkShare(x(10), y(topRule + 10), x(940), y(bottomRule + 4));
  EXPECT_GT(inside, 0.05);
  EXPECT_LT(inside, 0.95);

  // "VESSEL: MISS ADVENTURE", "CAPTAIN: CAPT J ROWE" from column 61;
  // "REGISTRATION: FL 4471 RT", "VHF CALL SIGN: WDE4321" from column 55.
  EXPECT_GT(share(text(stream::vesselLineRow, 0, 22)), 0.08);
  EXPECT_EQ(share(text(stream::vesselLineRow, 23, 36)), 0.0);
  EXPECT_GT(share(text(stream::vesselLineRow, 60, 20)), 0.08);
  EXPECT_GT(share(text(stream::registrationLineRow, 0, 24)), 0.08);
  EXPECT_EQ(share(text(stream::registrationLineRow, 25, 28)), 0.0);
  EXPECT_GT(share(text(stream::registrationLineRow, 54, 22)), 0.08);
  EXPECT_EQ(png.darkShare(0, y(stream::registrationLineRow + 9), png.width(), png.height()), 0.0);

  // White margins either side of the 80 columns of text.
  EXPECT_EQ(png.darkShare(0, 0, x(0) - 2, png.height()), 0.0);
  EXPECT_EQ(png.darkShare(x(80 * 12) + 2, 0, png.width(), png.height()), 0.0);
}

// Every invalid key draws the menu again, and every drawing sends an empty
// line: the stream keeps them, and the sheet that --each-page prints starts
// at the chart's title all the same, where as sent the chart would spill
// onto a second sheet.
TEST_F(PreviewOfASessionTest, EachPageStartsAChartAtTheTopAfterManyMenuDrawings) {
  constexpr int invalidKeys = 12;
  printerSetting_ = "|tee -a " + shellQuoted(printerFile().string()) + " | " +
                    shellQuoted(qvpreviewBinary) +
                    " --each-page 'cat > page-$QVPREVIEW_PAGE.pdf' -";
  start();
  ASSERT_TRUE(session_->waitForTextAt(22, 25, menuPrompt)) << describe();
  std::vector<std::string> keys(invalidKeys, "x");
  keys.push_back("2");
  session_->sendKeys(keys);
  ASSERT_TRUE(session_->waitForText("RECORDS OUT OF RANGE:", std::chrono::seconds(60)))
      << describe();
  ASSERT_TRUE(session_->waitForTextAt(22, 25, menuPrompt, std::chrono::seconds(60))) << describe();
  session_->sendKeys({"5"});
  ASSERT_EQ(session_->waitForExit(std::chrono::seconds(30)), 0) << describe();

  std::string menuLines;
  for (int i = 0; i < invalidKeys + 2; ++i) {
    menuLines += "\r\n";
  }
  EXPECT_TRUE(printed().starts_with(menuLines + "CHART OF ALL WAYPOINTS"));
  ASSERT_TRUE(printed().ends_with("\x8C\r\n"));

  EXPECT_FALSE(std::filesystem::exists(folder_ / "page-2.pdf"));
  ASSERT_EQ(preview("--chart-at-top -o top.pdf -o top.png"), 0)
      << readFile(folder_ / "preview-errors").value_or("");
  EXPECT_EQ(readFile(folder_ / "page-1.pdf"), readFile(folder_ / "top.pdf"));
  const PngProbe png = PngProbe::fromFile((folder_ / "top-1.png").string());
  const auto share = [&png](TextBox box) {
    return png.darkShare(box.left, box.top, box.right, box.bottom);
  };
  EXPECT_GT(share(text(0, 0, 22)), 0.08);
  EXPECT_EQ(png.darkShare(0, 0, png.width(), y(0) - 2), 0.0);
  const int registrationLine = stream::registrationLineRow - stream::titleLineRow;
  EXPECT_GT(share(text(registrationLine, 0, 24)), 0.08);
  EXPECT_EQ(png.darkShare(0, y(registrationLine + 9), png.width(), png.height()), 0.0);

  ASSERT_EQ(preview("-o sent.png"), 0) << readFile(folder_ / "preview-errors").value_or("");
  EXPECT_TRUE(std::filesystem::exists(folder_ / "sent-2.png"));
}

// Through the printer pipe for ordinary printers, a print command that fails
// is named with the page in qvchart's report when qvchart ends.
TEST_F(PreviewOfASessionTest, FailingPageCommandIsReportedWhenQvchartEnds) {
  printerSetting_ = "|" + shellQuoted(qvpreviewBinary) + " --each-page 'exit 3' -";
  startRecordingModes();
  ASSERT_NO_FATAL_FAILURE(typeWhenShown(menuPrompt, {"2"}));
  // The chart run's own screen, then the menu once its page has gone.
  ASSERT_TRUE(session_->waitForText("RECORDS OUT OF RANGE:", std::chrono::seconds(60)))
      << describe();
  ASSERT_NO_FATAL_FAILURE(typeWhenShown(menuPrompt, {"5"}));
  EXPECT_EQ(session_->waitForExit(std::chrono::seconds(30)), 1) << describe();
  EXPECT_EQ(errors(), "qvchart: printer command \"" + printerSetting_.substr(1) +
                          "\": exited with status 1 (qvpreview: page 1: command \"exit 3\" "
                          "exited with status 3)\n");
  EXPECT_TRUE(terminalRestored());
}

}  // namespace
}  // namespace qvchart::e2e
