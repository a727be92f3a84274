#include "loran/start.h"

#include <gtest/gtest.h>

#include <cmath>
#include <variant>
#include <vector>

#include "loran/fix.h"
#include "loran/time_difference.h"

namespace qvchart::loran {
namespace {

TEST(SphericalMean, TheMeanDirectionOfThePoints) {
  struct Case {
    const char* name;
    std::vector<Position> points;
    std::optional<Position> mean;
  };
  const Case cases[] = {
      {"one point", {{27.5, -82.5}}, Position{27.5, -82.5}},
      {"across the antimeridian", {{10.0, 179.0}, {10.0, -179.0}}, Position{10.0015, 180.0}},
      {"on the equator", {{0.0, 10.0}, {0.0, 30.0}}, Position{0.0, 20.0}},
      {"both poles cancel", {{90.0, 0.0}, {-90.0, 0.0}}, std::nullopt},
      {"none", {}, std::nullopt},
      {"not a position", {{95.0, 0.0}}, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<Position> mean = sphericalMean(c.points);
    ASSERT_EQ(mean.has_value(), c.mean.has_value()) << c.name;
    if (mean) {
      EXPECT_NEAR(mean->latitudeDeg, c.mean->latitudeDeg, 1e-4) << c.name;
      EXPECT_NEAR(std::remainder(mean->longitudeDeg - c.mean->longitudeDeg, 360.0), 0.0, 1e-9)
          << c.name;
    }
  }
}

// The 7980W and 7980Y lines that cross off Apalachee Bay cross again over
// Georgia. The start decides which crossing is the fix: the user's --near
// first, else the positions the file holds, else the middle of the chain.
TEST(FixStart, NearThenTheFilesPositionsThenTheChain) {
  const StationPair stations = std::get<StationPair>(parseStationPair("7980W,7980Y"));
  const Position gulf{30.0, -84.0};
  const Position georgia{32.72, -82.42};
  const TimeDifferences tds = *timeDifferencesAt(stations, gulf);
  const std::vector<Position> inTheGulf{{29.5, -84.5}, {29.8, -84.2}};
  const std::vector<Position> none;
  const Chain& chain = *stations.first.chain;
  struct Case {
    const char* name;
    std::optional<Position> near;
    const std::vector<Position>* stored;
    Position fix;
  };
  const Case cases[] = {
      {"near Georgia wins over the file", Position{32.5, -82.5}, &inTheGulf, georgia},
      {"the file's positions", std::nullopt, &inTheGulf, gulf},
      // The chain's middle, 30.07 N 86.47 W, lies nearer the Gulf crossing.
      {"the chain's centre", std::nullopt, &none, gulf},
  };
  for (const Case& c : cases) {
    const Position start = fixStart(c.near, *c.stored, chain);
    const auto fix = fixFromTimeDifferences(stations, tds, start);
    ASSERT_TRUE(std::holds_alternative<Fix>(fix)) << c.name;
    EXPECT_LE(geodesicDistanceMetres(std::get<Fix>(fix).position, c.fix), 2000.0) << c.name;
  }
  EXPECT_NEAR(chainCentre(chain).latitudeDeg, 30.07, 0.01);
  EXPECT_NEAR(chainCentre(chain).longitudeDeg, -86.47, 0.01);
}

}  // namespace
}  // namespace qvchart::loran
