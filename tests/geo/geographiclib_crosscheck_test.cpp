// The closed-form inverse against GeographicLib's exact geodesic (Karney's
// algorithm, accurate to nanometres) on the same ellipsoid. The bounds below
// are the worst errors measured, with a margin; they are what a user can rely
// on the headings and distances for.

#include <gtest/gtest.h>
#include <GeographicLib/Geodesic.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <string>

#include "geo/dms.h"
#include "geo/ellipsoid.h"
#include "geo/heading.h"

namespace qvchart::geo {
namespace {

constexpr double equatorialRadiusMetres = 6378135;
constexpr double metresPerNm = 1852;

const GeographicLib::Geodesic& wgs72() {
  static const GeographicLib::Geodesic geodesic(equatorialRadiusMetres, 1 / 298.26);
  return geodesic;
}

struct WorstErrors {
  double distanceMetres = 0;
  double azimuthDegrees = 0;
  long lines = 0;
  long headingsDiffering = 0;

  double shareOfHeadingsDiffering() const {
    return static_cast<double>(headingsDiffering) / static_cast<double>(lines);
  }
};

double reducedLatitudeOfDegrees(double latitude) {
  return std::atan((1 - flattening) * std::tan(latitude * radiansPerDegree));
}

// Geodetic latitudes in degrees, longitudes in degrees west positive.
void compare(double lat1, double lon1, double lat2, double lon2, WorstErrors& worst) {
  const GeodesicInverse closed =
      geodesicInverse(reducedLatitudeOfDegrees(lat1), lon1 * radiansPerDegree,
                      reducedLatitudeOfDegrees(lat2), lon2 * radiansPerDegree);
  double s12 = 0;
  double azi1 = 0;
  double azi2 = 0;
  wgs72().Inverse(lat1, -lon1, lat2, -lon2, s12, azi1, azi2);

  const double closedAzimuth = reduceAngle(closed.alpha / radiansPerDegree, 360);
  const double exactAzimuth = reduceAngle(azi1, 360);
  const double azimuthError = std::fabs(closedAzimuth - exactAzimuth);
  worst.azimuthDegrees = std::max(worst.azimuthDegrees, std::min(azimuthError, 360 - azimuthError));
  worst.distanceMetres =
      std::max(worst.distanceMetres, std::fabs(closed.s * equatorialRadiusMetres - s12));
  ++worst.lines;
  // 360 and 0 are the same heading.
  if (wholeDegrees(closedAzimuth) % 360 != wholeDegrees(exactAzimuth) % 360) {
    ++worst.headingsDiffering;
  }
}

void report(const std::string& what, const WorstErrors& worst) {
  std::cout << what << ": " << worst.lines << " lines, worst distance error "
            << worst.distanceMetres << " m, worst azimuth error " << worst.azimuthDegrees
            << " deg, whole-degree headings differing " << 100 * worst.shareOfHeadingsDiffering()
            << " %\n";
}

// The chart centre in decimal degrees, as every chart run measures from it.
const double centreLat = dmsToDegrees(chartCentreLatitude);
const double centreLon = dmsToDegrees(chartCentreLongitude);

// A grid of 0.1 nautical mile over the charted area: up to 35 miles west and
// 25 north and south of the centre.
WorstErrors overChartArea(const std::function<bool(int west, int north)>& include) {
  WorstErrors worst;
  const double degreesPerNmNorth = 1.0 / 60;
  const double degreesPerNmWest = 1.0 / 60 / std::cos(centreLat * radiansPerDegree);
  for (int west = 0; west <= 350; ++west) {
    for (int north = -250; north <= 250; ++north) {
      if ((west != 0 || north != 0) && include(west, north)) {
        compare(centreLat, centreLon, centreLat + north * 0.1 * degreesPerNmNorth,
                centreLon + west * 0.1 * degreesPerNmWest, worst);
      }
    }
  }
  return worst;
}

TEST(GeographicLibCrossCheck, ChartArea) {
  const WorstErrors worst = overChartArea([](int, int) { return true; });
  report("chart area", worst);
  // Measured: 0.00015 m; 0.0040 deg (due north of the centre at 0.1 mile,
  // where the zero guard sets the bearing off north); 0.016 % of headings.
  EXPECT_LT(worst.distanceMetres, 0.0005);
  EXPECT_LT(worst.azimuthDegrees, 0.01);
  EXPECT_LT(worst.shareOfHeadingsDiffering(), 0.0005);
}

TEST(GeographicLibCrossCheck, ChartAreaOffTheCentreMeridian) {
  const WorstErrors worst = overChartArea([](int west, int) { return west != 0; });
  report("chart area off the centre meridian", worst);
  // Off that meridian the guard plays no part. Measured: 3.1e-7 deg, and no
  // heading differs.
  EXPECT_LT(worst.azimuthDegrees, 1e-6);
  EXPECT_LT(worst.shareOfHeadingsDiffering(), 0.0001);
}

struct Ring {
  std::string name;
  double distanceNm;
  double distanceBoundMetres;
  double azimuthBoundDegrees;
  double headingShareBound;
};

class GeographicLibCrossCheckLongLines : public testing::TestWithParam<Ring> {};

void PrintTo(const Ring& ring, std::ostream* os) {
  *os << ring.name;
}

// Lines from the chart centre in every direction. The azimuths step by the
// golden angle so that they fall anywhere within their degree: on a grid of
// whole or tenth degrees the share of flipped headings would say more about
// the grid than about the formula.
TEST_P(GeographicLibCrossCheckLongLines, EveryDirection) {
  const Ring& ring = GetParam();
  constexpr double goldenAngle = 137.50776405003785;
  WorstErrors worst;
  for (int k = 0; k < 3600; ++k) {
    const double azimuth = std::fmod(k * goldenAngle, 360);
    double lat2 = 0;
    double lonEast2 = 0;
    wgs72().Direct(centreLat, -centreLon, azimuth, ring.distanceNm * metresPerNm, lat2, lonEast2);
    compare(centreLat, centreLon, lat2, -lonEast2, worst);
  }
  report(ring.name, worst);
  EXPECT_LT(worst.distanceMetres, ring.distanceBoundMetres);
  EXPECT_LT(worst.azimuthDegrees, ring.azimuthBoundDegrees);
  EXPECT_LE(worst.shareOfHeadingsDiffering(), ring.headingShareBound);
}

INSTANTIATE_TEST_SUITE_P(Rings, GeographicLibCrossCheckLongLines,
                         // Measured, in the same order: 0.00052 m, 3.9e-6 deg (due north,
                         // the zero guard again), no heading differing; 0.0050 m,
                         // 5.6e-7 deg, none; 0.021 m, 9.4e-7 deg, none; 0.23 m, 1.2e-5
                         // deg, none; 3.4 m, 5.7e-4 deg, 0.14 %. The error grows fast
                         // towards the antipode, some 10 800 miles away.
                         testing::Values(Ring{"At100Nm", 100, 0.002, 1e-5, 0.001},
                                         Ring{"At1000Nm", 1000, 0.02, 2e-6, 0.001},
                                         Ring{"At5000Nm", 5000, 0.1, 3e-6, 0.001},
                                         Ring{"At8000Nm", 8000, 1, 5e-5, 0.001},
                                         Ring{"At10000Nm", 10000, 10, 2e-3, 0.005}),
                         [](const testing::TestParamInfo<Ring>& param) {
                           return param.param.name;
                         });

}  // namespace
}  // namespace qvchart::geo
