#include "geo/dms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "geo/ellipsoid.h"
#include "geo/heading.h"

namespace qvchart::geo {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

struct DmsCase {
  std::string name;
  double v;
  double degrees;
  double tolerance;
};

void PrintTo(const DmsCase& c, std::ostream* os) {
  *os << c.name;
}

class DmsToDegrees : public testing::TestWithParam<DmsCase> {};

TEST_P(DmsToDegrees, Decodes) {
  const DmsCase& c = GetParam();
  EXPECT_NEAR(dmsToDegrees(c.v), c.degrees, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DmsToDegrees,
    testing::Values(DmsCase{"WholeSeconds", 27.4904, 27.8177777778, 5e-11},
                    DmsCase{"ThreeDegreeDigits", 82.4542, 82.7616666667, 5e-11},
                    // Single-precision chart centre: 27 deg 49' 4.0031", 82 deg 45' 42.0074".
                    DmsCase{"StoredCentreLatitude", chartCentreLatitude, 27.8177786509, 5e-11},
                    DmsCase{"StoredCentreLongitude", chartCentreLongitude, 82.7616687351, 5e-11},
                    DmsCase{"NegativeKeepsItsSign", -27.4904, -27.8177777778, 5e-11},
                    DmsCase{"Zero", 0, 0, 0}, DmsCase{"MinutesOverSixtyAddUp", 27.75, 28.25, 1e-12},
                    // 27.29 scales to 28.999999999999915 minutes; the guard lifts it to 29.
                    DmsCase{"GuardLiftsMinutesJustBelowWhole", 27.29, 27.4833333333, 5e-11},
                    // 83.1 scales to 9.999999999999432 minutes, too far below 10 for the
                    // guard: 9' and 99.99999999995".
                    DmsCase{"GuardTooSmallFor83Point1", 83.1, 83.1777777778, 5e-11},
                    // Likewise 83.3 reads as 83 deg 30' 40", not 83 deg 30'. Files in use
                    // were measured this way; the decoding must not be "fixed".
                    DmsCase{"GuardTooSmallFor83Point3", 83.3, 83.5111111111, 5e-11},
                    DmsCase{"SameDigitsAtTwoDegreeDigitsReadPlainly", 27.3, 27.5, 1e-12},
                    DmsCase{"FractionOfASecond", 27.490450, 27.8179166667, 5e-11}),
    [](const testing::TestParamInfo<DmsCase>& param) { return param.param.name; });

TEST(DmsToDegrees, NonFiniteGivesNaN) {
  for (const double v : {nan, -nan, inf, -inf}) {
    SCOPED_TRACE(v);
    EXPECT_TRUE(std::isnan(dmsToDegrees(v)));
  }
}

TEST(DmsToRadians, ChartCentreInWholeSecondsMatchesTheGeodesicWorkedExample) {
  EXPECT_NEAR(dmsToRadians(82.4542), 1.444463577771374, 1e-15);
  EXPECT_NEAR(reducedLatitude(27.4904), 0.484127003322744, 1e-15);
  EXPECT_NEAR(dmsToRadians(83.15), 1.452986602285279, 1e-15);
  EXPECT_NEAR(reducedLatitude(28.1), 0.490204810213286, 1e-15);
}

TEST(ReducedLatitude, SmallerThanTheLatitudeWithItsSign) {
  EXPECT_EQ(reducedLatitude(0), 0);
  for (const double v : {0.0001, 27.4904, 45.0, 60.3030, 89.5959}) {
    SCOPED_TRACE(v);
    const double phi = dmsToRadians(v);
    const double theta = reducedLatitude(v);
    EXPECT_GT(theta, 0);
    EXPECT_LT(theta, phi);
    EXPECT_EQ(reducedLatitude(-v), -theta);
  }
}

TEST(WholeDegrees, KeepsTheDegreesOfTheAngleRoundedToTheSecond) {
  struct Case {
    std::string name;
    double angle;
    std::int16_t expected;
  };
  const std::vector<Case> cases{
      {"NotRoundedToTheNearestDegree", 44.9, 44},
      {"WithinHalfASecondBelowAWholeDegree", 269.99987, 270},
      {"JustOverHalfASecondBelow", 269.99986, 269},
      {"WithinHalfASecondBelowAFullTurnGives360", 359.9999, 360},
      {"Zero", 0, 0},
      {"HeadingJustUnder226", 225.9, 225},
      {"HeadingWithinHalfASecondOf226", 225.99990, 226},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(wholeDegrees(c.angle), c.expected);
  }
}

TEST(WholeDegrees, AnythingOutsideATurnIsHeldToTheResultRange) {
  struct Case {
    std::string name;
    double angle;
    std::int16_t expected;
  };
  const std::vector<Case> cases{
      {"NaN", nan, 0},
      {"Negative", -5, 0},
      {"NegativeInfinity", -inf, 0},
      {"LowestDouble", std::numeric_limits<double>::lowest(), 0},
      {"SecondTurn", 725, 360},
      {"BeyondSixteenBits", 1e9, 360},
      {"Infinity", inf, 360},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(wholeDegrees(c.angle), c.expected);
  }
}

}  // namespace
}  // namespace qvchart::geo
