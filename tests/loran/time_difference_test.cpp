#include "loran/time_difference.h"

#include <gtest/gtest.h>

#include <limits>

namespace qvchart::loran {
namespace {

StationId station(const char* text) {
  return *parseStationId(text);
}

// A receiver on the master reads the emission delay plus the baseline
// length; one on the secondary the emission delay less it. Which station's
// travel time is subtracted, and the emission delay's place, show here.
TEST(TimeDifference, OnTheMasterAndOnTheSecondary) {
  for (const char* text : {"7980W", "7980Y", "9960Z", "5990X"}) {
    const StationId id = station(text);
    const double b = baselineLengthUs(id);
    const double ed = id.secondary->emissionDelayUs;
    EXPECT_NEAR(*timeDifferenceUs(id, id.chain->master.position), ed + b, 1e-9) << text;
    EXPECT_NEAR(*timeDifferenceUs(id, id.secondary->station.position), ed - b, 1e-9) << text;
  }
}

TEST(TimeDifference, NothingForAPositionOffTheEarth) {
  const StationId id = station("7980W");
  EXPECT_FALSE(timeDifferenceUs(id, {91.0, 0.0}));
  EXPECT_FALSE(timeDifferenceUs(id, {0.0, std::numeric_limits<double>::quiet_NaN()}));
  EXPECT_FALSE(timeDifferenceUs(id, {std::numeric_limits<double>::infinity(), 0.0}));
}

}  // namespace
}  // namespace qvchart::loran
