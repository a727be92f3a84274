// The printed page: one page of the paper asked for, turned to the area, PNG
// at the resolution asked for, land where the coastline has it, the same
// bytes for the same map, and the labels a crowd cannot hold counted.
#include "map/page_drawing.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pugixml.hpp>
#include <regex>
#include <string>
#include <variant>

#include "image.h"
#include "map/symbols.h"
#include "map_fixtures.h"
#include "tests/support/temporary_folder.h"
#include "tests/support/tool_needs.h"

namespace qvchart::map {
namespace {

using testing::Image;
using testing::rgbOf;

// An area of 0.4 degrees, nearly square on the map, around Tampa Bay's
// mouth, and one wider than tall.
const Area square{27.4, -83.0, 27.8, -82.55};
const Area wide{27.5, -83.4, 27.7, -82.4};

std::string drawn(const MapContent& content, const Area& area, const Coastline& coastline,
                  PageSettings settings, PageReport* report = nullptr) {
  std::string bytes;
  const auto made = drawMapPage(content, area, coastline, settings, bytes);
  EXPECT_TRUE(std::holds_alternative<PageReport>(made));
  if (report && std::holds_alternative<PageReport>(made)) {
    *report = std::get<PageReport>(made);
  }
  return bytes;
}

TEST(PageDrawing, PngSizeFollowsPaperTurnAndDpi) {
  struct Case {
    Area area;
    Paper paper;
    int dpi;
    int width;
    int height;
  };
  // clang-format off
  for (const Case& c : {
      Case{square, Paper::letter, 150, 1275, 1650},
      Case{square, Paper::letter, 72, 612, 792},
      Case{square, Paper::a4, 300, 2480, 3508},
      Case{wide, Paper::letter, 150, 1650, 1275},
      Case{wide, Paper::a4, 100, 1169, 827},
  }) {
    // clang-format on
    const Image image(drawn({}, c.area, {}, {PageFormat::png, c.paper, c.dpi}));
    EXPECT_EQ(image.width(), c.width) << c.dpi;
    EXPECT_EQ(image.height(), c.height) << c.dpi;
  }
}

TEST(PageDrawing, LandWhereTheCoastlineHasIt) {
  const PageSettings png{PageFormat::png, Paper::letter, 50};
  const Coastline allLand = assembleCoastline({}, square, true);
  const Image land(drawn({}, square, allLand, png));
  const Image sea(drawn({}, square, {}, png));
  const std::size_t pixels = static_cast<std::size_t>(land.width() * land.height());
  // The frame fills over half the page.
  EXPECT_GT(land.count(rgbOf(colour::land)), pixels / 2);
  EXPECT_EQ(land.count(rgbOf(colour::sea)), 0u);
  EXPECT_GT(sea.count(rgbOf(colour::sea)), pixels / 2);
  EXPECT_EQ(sea.count(rgbOf(colour::land)), 0u);
}

// (An SVG's element names count on across the surfaces of one process, so
// that only the first SVG a program writes has the names the next program's
// first has.)
// An ellipse with no width maps to no circle cairo could draw: it is drawn
// as its axis, and everything after it still is.
TEST(PageDrawing, AFlatEllipseLeavesThePageWhole) {
  MapContent content;
  FixMark flat;
  flat.page = 1;
  flat.position = {27.6, -82.8};
  flat.error.semiMajorMetres = 800;
  flat.error.semiMinorMetres = 0;
  flat.error.majorAzimuthDeg = 30;
  content.fixes.push_back(flat);
  Spot buoy;
  buoy.page = 1;
  buoy.spotType = 8;
  buoy.position = {27.7, -82.7};
  content.spots.push_back(buoy);
  const Image page(drawn(content, square, {}, {PageFormat::png, Paper::letter, 300}));
  EXPECT_GT(page.count(rgbOf(symbolForSpotType(8).fill)), 10u);
}

TEST(PageDrawing, SameMapSameBytes) {
  const MapContent content = fixtures::reefContent();
  for (const PageFormat format : {PageFormat::pdf, PageFormat::png}) {
    const PageSettings settings{format, Paper::letter, 100};
    EXPECT_EQ(drawn(content, square, {}, settings), drawn(content, square, {}, settings));
  }
}

TEST(PageDrawing, SvgIsWellFormedXmlOfThePapersSize) {
  const std::string svg =
      drawn(fixtures::reefContent(), square, {}, {PageFormat::svg, Paper::a4, 150});
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_buffer(svg.data(), svg.size());
  ASSERT_TRUE(parsed) << parsed.description();
  const pugi::xml_node root = document.document_element();
  EXPECT_STREQ(root.name(), "svg");
  EXPECT_STREQ(root.attribute("width").value(), "595.2756pt");
  EXPECT_STREQ(root.attribute("height").value(), "841.8898pt");
}

TEST(PageDrawing, ACrowdLeavesLabelsOutAndCountsThem) {
  MapContent crowd;
  for (int page = 1; page <= 400; ++page) {
    Spot spot;
    spot.page = page;
    spot.name = "CROWDED SPOT";
    spot.spotType = 1;
    spot.position = {27.6 + (page % 20) * 0.001, -82.8 + (page / 20) * 0.001};
    crowd.spots.push_back(spot);
  }
  PageReport report;
  drawn(crowd, square, {}, {PageFormat::pdf, Paper::letter, 150}, &report);
  EXPECT_GT(report.labelsLeftOut, 300u);
  EXPECT_LT(report.labelsLeftOut, 400u);
  drawn(fixtures::reefContent(), square, {}, {PageFormat::pdf, Paper::letter, 150}, &report);
  EXPECT_EQ(report.labelsLeftOut, 0u);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool addressSanitized = true;
#else
constexpr bool addressSanitized = false;
#endif

// Draws a letter page at 1200 dpi, 538 MB of pixels, where the process may
// take only what it holds now and 64 MiB more; says on standard error what
// drawMapPage gave and ends the process, status 0 if it was a failure that
// left no bytes.
[[noreturn]] void drawBeyondTheMemoryLimit(const MapContent& content) {
  std::ifstream statm("/proc/self/statm");
  rlim_t pages = 0;
  statm >> pages;
  const rlim_t most = pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (rlim_t{64} << 20);
  const rlimit limit{most, most};
  if (!statm || ::setrlimit(RLIMIT_AS, &limit) != 0) {
    std::_Exit(2);
  }
  std::string bytes = "left from before";
  const auto page =
      drawMapPage(content, square, {}, {PageFormat::png, Paper::letter, mostDpi}, bytes);
  const auto* why = std::get_if<std::string>(&page);
  std::fputs(why ? why->c_str() : "drawn", stderr);
  std::_Exit(why && bytes.empty() ? 0 : 1);
}

// A page whose pixels cairo cannot have is a failure that says why, with no
// bytes, and no empty page.
TEST(PageDrawing, APageCairoCannotMakeIsAFailureWithNoBytes) {
  if (addressSanitized) {
    GTEST_SKIP() << "AddressSanitizer holds more address space than the limit lets the page have";
  }
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const MapContent content = fixtures::reefContent();
  EXPECT_EXIT(drawBeyondTheMemoryLimit(content), ::testing::ExitedWithCode(0),
              "cannot draw the page: out of memory");
}

// poppler's tools read the PDF as a printer's driver would: one page of
// letter, with ink on it.
TEST(PageDrawing, PdfIsOnePageWithInk) {
  QVCHART_NEEDS(testing_support::missingProgram("pdfinfo", "poppler-utils"));
  QVCHART_NEEDS(testing_support::missingProgram("pdftoppm", "poppler-utils"));
  const testing_support::TemporaryFolder folder;
  testing_support::writeFile(folder / "map.pdf", drawn(fixtures::reefContent(), square, {},
                                                       {PageFormat::pdf, Paper::letter, 150}));
  const std::string info = folder.file("info.txt");
  ASSERT_EQ(std::system(
                (std::string("pdfinfo '") + folder.file("map.pdf") + "' > '" + info + "'").c_str()),
            0);
  const std::string said = testing_support::readFileText(info);
  EXPECT_TRUE(std::regex_search(said, std::regex("\nPages: +1\n"))) << said;
  EXPECT_TRUE(std::regex_search(said, std::regex("\nPage size: +612 x 792 pts \\(letter\\)")))
      << said;
  ASSERT_EQ(std::system((std::string("pdftoppm -png -r 30 -singlefile '") + folder.file("map.pdf") +
                         "' '" + folder.file("page") + "'")
                            .c_str()),
            0);
  const Image page(testing_support::readFileText(folder / "page.png"));
  ASSERT_GT(page.width(), 0);
  const std::size_t white = page.count({255, 255, 255});
  const std::size_t pixels = static_cast<std::size_t>(page.width() * page.height());
  EXPECT_LT(white, pixels / 2);
  EXPECT_GT(page.count(rgbOf(colour::sea)) + page.count({213, 232, 243}), pixels / 5);
}

}  // namespace
}  // namespace qvchart::map
