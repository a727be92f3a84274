// Mercator's y, where an area lands on a page, and the graticule's steps and
// degree-minute labels.
#include "map/map_frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "map/map_content.h"

namespace qvchart::map {
namespace {

// J. P. Snyder, "Map Projections: A Working Manual", 1987, table 12 (the
// sphere, R = 1): y for each latitude.
TEST(MapFrame, MercatorYOfSnydersTable) {
  struct Row {
    double latitude;
    double y;
  };
  for (const Row row : {Row{0, 0}, Row{10, 0.17543}, Row{30, 0.54931}, Row{60, 1.31696},
                        Row{80, 2.43625}, Row{-30, -0.54931}}) {
    EXPECT_NEAR(mercatorY(row.latitude), row.y, 5e-6) << row.latitude;
  }
}

TEST(MapFrame, AreaFillsTheRoomItFitsWithItsShapeKept) {
  // One degree square at the equator is square on the page: in a 200 x 100
  // room it takes 100 x 100 in the middle.
  const MapFrame frame({-0.5, 10, 0.5, 11}, {0, 0, 200, 100});
  EXPECT_NEAR(frame.box().left, 50, 1e-3);
  EXPECT_NEAR(frame.box().right, 150, 1e-3);
  EXPECT_NEAR(frame.box().top, 0, 1e-9);
  EXPECT_NEAR(frame.box().bottom, 100, 1e-9);
  const Point2 southWest = frame.at({-0.5, 10});
  const Point2 northEast = frame.at({0.5, 11});
  EXPECT_NEAR(southWest.x, frame.box().left, 1e-9);
  EXPECT_NEAR(southWest.y, frame.box().bottom, 1e-9);
  EXPECT_NEAR(northEast.x, frame.box().right, 1e-9);
  EXPECT_NEAR(northEast.y, frame.box().top, 1e-9);
}

TEST(MapFrame, GraticuleStepKeepsTheLinesFew) {
  EXPECT_EQ(graticuleStepFor(0.9, 6), 10);  // 54 minutes: 6 lines at most
  EXPECT_EQ(graticuleStepFor(0.1, 6), 1);
  EXPECT_EQ(graticuleStepFor(0.01, 6), 0.5);
  EXPECT_EQ(graticuleStepFor(15, 6), 300);
}

TEST(MapFrame, GraticuleLinesAreLabelledInDegreesAndMinutes) {
  auto labels = [](double from, double to, double step, bool latitude) {
    std::vector<std::string> texts;
    for (const GraticuleLine& line : graticuleLines(from, to, step, latitude)) {
      texts.push_back(line.label);
    }
    return texts;
  };
  EXPECT_EQ(labels(27.3, 27.7, 10, true),
            (std::vector<std::string>{"27°20′N", "27°30′N", "27°40′N"}));
  EXPECT_EQ(labels(-82.81, -82.74, 2, false), (std::vector<std::string>{"82°48′W", "82°46′W"}));
  EXPECT_EQ(labels(27.81, 27.83, 0.5, true), (std::vector<std::string>{"27°49′N", "27°49.5′N"}));
  EXPECT_EQ(labels(-0.3, 0.3, 30, true), (std::vector<std::string>{"0°00′"}));
  EXPECT_EQ(labels(-0.6, 0.1, 30, false), (std::vector<std::string>{"0°30′W", "0°00′"}));
  // Only the antimeridian, like the equator and the prime meridian, is in no
  // hemisphere.
  EXPECT_EQ(labels(29.9, 30.1, 30, false), (std::vector<std::string>{"30°00′E"}));
  EXPECT_EQ(labels(-30.1, -29.9, 30, false), (std::vector<std::string>{"30°00′W"}));
  EXPECT_EQ(labels(179.4, 180, 30, false), (std::vector<std::string>{"179°30′E", "180°00′"}));
  EXPECT_EQ(labels(-180, -179.4, 30, false), (std::vector<std::string>{"180°00′", "179°30′W"}));
  EXPECT_EQ(labels(29.9, 30.1, 30, true), (std::vector<std::string>{"30°00′N"}));
  EXPECT_TRUE(graticuleLines(1, 0, 10, true).empty());
}

TEST(MapFrame, ScaleBarTakesTheLongestLengthThatFits) {
  EXPECT_EQ(scaleBarNmWithin(7.4), 5);
  EXPECT_EQ(scaleBarNmWithin(10), 10);
  EXPECT_EQ(scaleBarNmWithin(0.01), 0.1);
}

TEST(MapContent, PositionsInDegreesAndDecimalMinutes) {
  struct Row {
    Position position;
    const char* text;
  };
  // clang-format off
  for (const Row& row : {
      Row{{27.8178, -82.7617}, "27°49.068′N 082°45.702′W"},
      Row{{-0.5, 0.25}, "00°30.000′S 000°15.000′E"},
      // 59.99996 minutes round to the next whole degree.
      Row{{27.9999999, -82.9999999}, "28°00.000′N 083°00.000′W"},
      Row{{std::nan(""), 1}, "no position"},
  }) {
    // clang-format on
    EXPECT_EQ(degreesMinutesText(row.position), row.text);
  }
}

}  // namespace
}  // namespace qvchart::map
