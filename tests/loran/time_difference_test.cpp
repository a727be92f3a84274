#include "loran/time_difference.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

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

// Receivers at sea south of Cape San Blas either side of where the two fits
// of the secondary phase factor meet, a travel time of 537 us (161 km) from
// Malone, the 7980 master: to the hundredth, as messages and listings print
// a time difference.
TEST(TimeDifference, EitherSideOfWhereTheTwoFitsMeet) {
  const struct {
    const char* what;
    Position receiver;
    const char* td;
  } cases[] = {
      {"160.5 km from Malone (535.7 us), the short-range fit", {29.56, -85.4}, "14072.07"},
      {"161.6 km from Malone (539.3 us), the long-range fit", {29.55, -85.4}, "14069.37"},
  };
  const StationId id = station("7980W");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<double> td = timeDifferenceUs(id, c.receiver);
    ASSERT_TRUE(td.has_value());
    EXPECT_EQ(microsecondsText(*td), c.td);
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
