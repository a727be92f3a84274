#include "loran/stations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "loran/time_difference.h"

namespace qvchart::loran {
namespace {

// The Handbook prints each emission delay as the coding delay plus the
// baseline length, both to 0.01 us. The forward model gives every baseline
// length from the two stations' positions; a wrong digit in a position, an
// emission delay or a coding delay shows here as a difference of more than
// the printed figures' rounding and the Handbook's own geodesics.
TEST(StationTable, EmissionDelayIsCodingDelayPlusBaselineLength) {
  constexpr double toleranceUs = 0.06;
  for (const Chain& chain : builtInStations().chains()) {
    for (const Secondary& secondary : chain.secondaries) {
      const StationId id{&chain, &secondary};
      EXPECT_NEAR(secondary.emissionDelayUs - secondary.codingDelayUs, baselineLengthUs(id),
                  toleranceUs)
          << id.text() << " " << secondary.station.name;
    }
  }
}

TEST(StationTable, ChainsAreInGriOrderAndEveryStationIsOnTheContinent) {
  int previous = 0;
  for (const Chain& chain : builtInStations().chains()) {
    EXPECT_GT(chain.gri, previous);
    previous = chain.gri;
    for (const Secondary& secondary : chain.secondaries) {
      const Position p = secondary.station.position;
      EXPECT_TRUE(p.latitudeDeg > 25 && p.latitudeDeg < 60 && p.longitudeDeg > -135 &&
                  p.longitudeDeg < -50)
          << chain.gri << secondary.letter;
    }
  }
}

TEST(StationId, ReadsTheGriAndTheSecondarysLetter) {
  struct Case {
    const char* text;
    const char* station;  // nullptr: refused
  };
  const Case cases[] = {
      {"7980W", "Grangeville, LA"},
      {"7980Y", "Jupiter, FL"},
      {" 9960y ", "Carolina Beach, NC"},
      {"8970W", "Malone, FL"},
      {"8290Y", "Williams Lake, BC"},
      {"7980M", nullptr},  // the master reads no time difference of its own
      {"7980V", nullptr},  // no such secondary in the chain
      {"7270W", nullptr},  // a chain not held
      {"798W", nullptr},
      {"79800W", nullptr},
      {"-980W", nullptr},
      {"7980", nullptr},
      {"", nullptr},
      {"7 80W", nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<StationId> id = parseStationId(c.text);
    if (c.station == nullptr) {
      EXPECT_FALSE(id.has_value()) << '"' << c.text << '"';
    } else {
      ASSERT_TRUE(id.has_value()) << '"' << c.text << '"';
      EXPECT_EQ(id->secondary->station.name, c.station) << c.text;
    }
  }
}

TEST(StationId, TextReadsBackAsTheSameStation) {
  for (const Chain& chain : builtInStations().chains()) {
    for (const Secondary& secondary : chain.secondaries) {
      const StationId id{&chain, &secondary};
      const std::optional<StationId> back = parseStationId(id.text());
      ASSERT_TRUE(back.has_value()) << id.text();
      EXPECT_EQ(back->secondary, &secondary) << id.text();
    }
  }
}

}  // namespace
}  // namespace qvchart::loran
