#include "geo/heading.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "geo/dms.h"
#include "geo/ellipsoid.h"

namespace qvchart::geo {

namespace {

constexpr double degreesPerTurn = 360;
constexpr double hundredths = 100;

// Steps 3 to 8 of the measurement, from the converted positions on.
std::optional<HeadingDistance> measure(double theta1, double lambda1, double theta2,
                                       double lambda2) {
  const GeodesicInverse geodesic = geodesicInverse(theta1, lambda1, theta2, lambda2);
  const double h = reduceAngle(geodesic.alpha / radiansPerDegree, degreesPerTurn);
  const double d = equatorialRadiusNm * geodesic.s;
  const double distanceNm = std::floor(hundredths * d + 0.5) / hundredths;
  // A NaN or infinite field, or a point near the antipode, ends up here as a
  // non-finite value; it must never reach the integer heading. Near the
  // antipode the formula can also give a finite length that no geodesic has:
  // none is negative or longer than half the equator (pi radii).
  if (!std::isfinite(h) || !std::isfinite(distanceNm) || !(geodesic.s >= 0 && geodesic.s <= pi)) {
    return std::nullopt;
  }
  return HeadingDistance{wholeDegrees(h), distanceNm};
}

}  // namespace

std::optional<HeadingDistance> headingAndDistance(double originLat, double originLon,
                                                  double destLat, double destLon) {
  // A run measures every waypoint from the same origin: its conversions are
  // kept for the next call. The bits are compared, so a NaN origin is too.
  struct LastOrigin {
    std::uint64_t latitudeBits;
    std::uint64_t longitudeBits;
    Origin origin;
  };
  thread_local LastOrigin last{std::bit_cast<std::uint64_t>(chartCentreLatitude),
                               std::bit_cast<std::uint64_t>(chartCentreLongitude),
                               Origin(chartCentreLatitude, chartCentreLongitude)};
  const auto latitudeBits = std::bit_cast<std::uint64_t>(originLat);
  const auto longitudeBits = std::bit_cast<std::uint64_t>(originLon);
  if (latitudeBits != last.latitudeBits || longitudeBits != last.longitudeBits) {
    last = LastOrigin{latitudeBits, longitudeBits, Origin(originLat, originLon)};
  }
  return last.origin.headingAndDistanceTo(destLat, destLon);
}

Origin::Origin(double latitude, double longitude)
    : theta1_(reducedLatitude(latitude)), lambda1_(dmsToRadians(longitude)) {}

std::optional<HeadingDistance> Origin::headingAndDistanceTo(double destLat, double destLon) const {
  return measure(theta1_, lambda1_, reducedLatitude(destLat), dmsToRadians(destLon));
}

}  // namespace qvchart::geo
