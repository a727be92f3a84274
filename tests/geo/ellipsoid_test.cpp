#include "geo/ellipsoid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace qvchart::geo {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

double radians(double degrees, double minutes, double seconds) {
  return (degrees + minutes / 60 + seconds / 3600) * radiansPerDegree;
}

// Reduced latitude of a geodetic latitude in radians.
double reduced(double phi) {
  return std::atan((1 - flattening) * std::tan(phi));
}

// The origin of every case: 27 deg 49' 04" N, 82 deg 45' 42" W in whole seconds.
const double originTheta = reduced(radians(27, 49, 4));
const double originLambda = radians(82, 45, 42);

TEST(GeodesicInverse, WorkedExampleToTheGivenDigits) {
  // Inputs as printed, to 15 digits, rather than converted here.
  const GeodesicInverse g =
      geodesicInverse(0.484127003322744, 1.444463577771374, 0.490204810213286, 1.452986602285279);
  EXPECT_NEAR(g.s, 0.00966796097316, 5e-15);
  EXPECT_NEAR(g.alpha, 5.39209179, 5e-9);
  EXPECT_NEAR(g.alpha / radiansPerDegree, 308.944102, 5e-7);
  EXPECT_NEAR(g.s * equatorialRadiusNm, 33.2957, 5e-5);
}

struct InverseCase {
  std::string name;
  double theta2;
  double lambda2;
  double s;
  double sTolerance;
  double alphaDegrees;
  double alphaToleranceDegrees;
};

void PrintTo(const InverseCase& c, std::ostream* os) {
  *os << c.name;
}

class GeodesicInverseFromOrigin : public testing::TestWithParam<InverseCase> {};

TEST_P(GeodesicInverseFromOrigin, GivesDistanceAndAzimuth) {
  const InverseCase& c = GetParam();
  const GeodesicInverse g = geodesicInverse(originTheta, originLambda, c.theta2, c.lambda2);
  EXPECT_NEAR(g.s, c.s, c.sTolerance);
  EXPECT_NEAR(g.alpha / radiansPerDegree, c.alphaDegrees, c.alphaToleranceDegrees);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GeodesicInverseFromOrigin,
    testing::Values(
        // Due north both step-19 denominators are exactly 0: the guard leaves
        // the azimuth just west of north rather than at 0.
        InverseCase{"DueNorth", reduced(radians(28, 30, 0)), originLambda, 0.011853814234, 5e-13,
                    359.9999904, 5e-8},
        InverseCase{"DueSouth", reduced(radians(26, 30, 0)), originLambda, 0.022893481509, 5e-13,
                    180.0000050, 5e-8},
        InverseCase{"WestAlongTheParallel", originTheta, radians(83, 30, 0), 0.011405452138, 5e-13,
                    270.1722776, 5e-8},
        InverseCase{"EastAlongTheParallel", originTheta, radians(82, 0, 0), 0.011765894182, 5e-13,
                    89.8222778, 5e-8},
        InverseCase{"SouthWest", reduced(radians(26, 30, 0)), radians(83, 30, 0), 0.025607483978,
                    5e-13, 206.7880539, 5e-8},
        // A whole turn added to the destination's longitude changes nothing
        // beyond rounding: the worked example again.
        InverseCase{"LongitudeOneTurnOn", reduced(radians(28, 10, 0)), radians(83, 15, 0) + twoPi,
                    0.00966796097316, 1e-14, 308.944102, 5e-7},
        InverseCase{"LongitudeOneTurnBack", reduced(radians(28, 10, 0)), radians(83, 15, 0) - twoPi,
                    0.00966796097316, 1e-14, 308.944102, 5e-7}),
    [](const testing::TestParamInfo<InverseCase>& param) { return param.param.name; });

// On the origin's meridian the zero guard turns the azimuth a little west:
// due north just below a full turn, due south just past half a turn.
TEST(GeodesicInverse, OnTheOriginsMeridianTheAzimuthLiesJustWestOfIt) {
  const struct {
    std::string name;
    double theta2;
    double meridian;  // the azimuth without the guard
    double offset;    // radians from it
  } cases[] = {
      {"DueNorth", reduced(radians(28, 30, 0)), twoPi, -1.67e-7},
      {"DueSouth", reduced(radians(26, 30, 0)), pi, 8.8e-8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const GeodesicInverse g = geodesicInverse(originTheta, originLambda, c.theta2, originLambda);
    EXPECT_NEAR(g.alpha - c.meridian, c.offset, 5e-10);
    EXPECT_LT(g.alpha, twoPi);
  }
}

TEST(GeodesicInverse, LongitudesEitherSideOfTheAntimeridian) {
  // 179 W to 179 E is 2 degrees westward, as from 1 W to 3 W.
  const GeodesicInverse across =
      geodesicInverse(originTheta, radians(179, 0, 0), originTheta, radians(-179, 0, 0));
  const GeodesicInverse plain =
      geodesicInverse(originTheta, radians(1, 0, 0), originTheta, radians(3, 0, 0));
  EXPECT_NEAR(across.s, plain.s, 1e-15);
  EXPECT_NEAR(across.alpha, plain.alpha, 1e-12);
  EXPECT_GT(across.alpha / radiansPerDegree, 270);
}

TEST(GeodesicInverse, CoincidentPointsGiveZeroLengthAndAzimuth) {
  struct Case {
    std::string name;
    double theta1, lambda1, theta2, lambda2;
  };
  const std::vector<Case> cases{
      {"SamePoint", originTheta, originLambda, originTheta, originLambda},
      {"Equator", 0, 0, 0, 0},
      {"NorthPoleAnyLongitudes", pi / 2, 0.3, pi / 2, 1.9},
      {"SouthPoleAnyLongitudes", -pi / 2, -2, -pi / 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GeodesicInverse g = geodesicInverse(c.theta1, c.lambda1, c.theta2, c.lambda2);
    EXPECT_EQ(g.s, 0);
    EXPECT_EQ(g.alpha, 0);
  }
}

TEST(GeodesicInverse, NoGeodesicGivesNaN) {
  struct Case {
    std::string name;
    double theta1, lambda1, theta2, lambda2;
  };
  const std::vector<Case> cases{
      {"AntipodesOnTheEquator", 0, 0, 0, pi},
      {"AntipodesThroughThePoles", pi / 2, 0, -pi / 2, 0},
      {"NaNLatitude", nan, originLambda, originTheta, originLambda},
      {"NaNLongitude", originTheta, originLambda, originTheta, nan},
      {"InfiniteLongitude", originTheta, inf, originTheta, originLambda},
      {"InfiniteLatitude", originTheta, originLambda, -inf, originLambda},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GeodesicInverse g = geodesicInverse(c.theta1, c.lambda1, c.theta2, c.lambda2);
    EXPECT_TRUE(std::isnan(g.s));
    EXPECT_TRUE(std::isnan(g.alpha));
  }
}

// The compiler takes the sine and cosine of one angle from a single library
// call; the inverse's results are only those of its steps if that call gives
// the same bits as two separate ones.
struct SineCosine {
  double sine, cosine;
};

[[gnu::noinline]] SineCosine sineAndCosine(double x) {
  return {std::sin(x), std::cos(x)};
}

TEST(GeodesicInverse, SineAndCosineFromOneCallAreThoseOfTwo) {
  double (*volatile separateSine)(double) = static_cast<double (*)(double)>(std::sin);
  double (*volatile separateCosine)(double) = static_cast<double (*)(double)>(std::cos);
  for (int i = -100000; i <= 100000; ++i) {
    const double x = i * 3.3e-5;  // beyond a quarter turn either way
    const SineCosine both = sineAndCosine(x);
    ASSERT_EQ(both.sine, separateSine(x)) << x;
    ASSERT_EQ(both.cosine, separateCosine(x)) << x;
  }
}

TEST(GuardedAtan2, QuadrantsAndTheZeroDenominator) {
  struct Case {
    std::string name;
    double y, x, expected, tolerance;
  };
  const std::vector<Case> cases{
      {"ZeroOverZero", 0, 0, 0, 0},
      {"ZeroOverNegative", 0, -1, pi, 0},
      {"PositiveOverZeroFallsShortOfQuarterTurn", 1, 0, pi / 2 - 1e-9, 1e-15},
      {"NegativeOverZeroStaysAboveMinusQuarterTurn", -2, 0, -pi / 2 + 5e-10, 1e-15},
      {"FirstQuadrant", 1, 1, pi / 4, 1e-15},
      {"SecondQuadrant", 1, -1, 3 * pi / 4, 1e-15},
      {"ThirdQuadrant", -1, -1, 5 * pi / 4, 1e-15},
      {"FourthQuadrantIsNegative", -1, 1, -pi / 4, 1e-15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(guardedAtan2(c.y, c.x), c.expected, c.tolerance);
  }
  EXPECT_LT(guardedAtan2(1, 0), pi / 2);
}

TEST(GuardedAsin, EndsOfTheRange) {
  EXPECT_EQ(guardedAsin(0), 0);
  EXPECT_NEAR(guardedAsin(0.5), pi / 6, 1e-15);
  EXPECT_NEAR(guardedAsin(1), pi / 2 - 1e-9, 1e-15);
  EXPECT_LT(guardedAsin(1), pi / 2);
}

TEST(ReduceAngle, LandsInOneTurnByFloor) {
  struct Case {
    std::string name;
    double x, m, expected, tolerance;
  };
  const std::vector<Case> cases{
      {"NegativeRadians", -0.5, twoPi, twoPi - 0.5, 1e-15},
      {"WholeTurn", twoPi, twoPi, 0, 0},
      {"NegativeDegrees", -90, 360, 270, 0},
      {"TwoTurnsOn", 725, 360, 5, 0},
      {"AlreadyInRange", 1, twoPi, 1, 0},
      // Too small to register against the turn: rounds to the turn itself.
      {"TinyNegativeRoundsToTheTurn", -1e-17, twoPi, twoPi, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(reduceAngle(c.x, c.m), c.expected, c.tolerance);
  }
}

TEST(ReduceAngle, TurnThatIsNotPositiveGivesNaN) {
  for (const double m : {0.0, -0.0, -360.0, nan}) {
    SCOPED_TRACE(m);
    EXPECT_TRUE(std::isnan(reduceAngle(725, m)));
  }
}

}  // namespace
}  // namespace qvchart::geo
