#include "geo/dms.h"

#include <cmath>

#include "geo/ellipsoid.h"

namespace qvchart::geo {

namespace {

constexpr double decimalShift = 100;         // two decimal digits
constexpr double sixtieths = 60;             // minutes per degree, seconds per minute
constexpr double minuteGuard = 1e-13;        // lifts minutes left just below a whole number
constexpr double halfSecond = 1.0 / 7200.0;  // degrees

double signOf(double v) {
  if (v > 0) {
    return 1;
  }
  return v < 0 ? -1 : 0;
}

}  // namespace

double dmsToDegrees(double v) {
  const double s = signOf(v);
  const double a = std::fabs(v);
  const double D = std::floor(a);
  const double t = (a - D) * decimalShift + minuteGuard;
  const double M = std::floor(t);
  const double S = (t - M) * decimalShift;
  // NaN has no sign: s is 0 then, and the NaN of the sum carries through.
  return ((S / sixtieths + M) / sixtieths + D) * s;
}

double dmsToRadians(double v) {
  return dmsToDegrees(v) * radiansPerDegree;
}

double reducedLatitude(double v) {
  const double phi = dmsToRadians(v);
  return std::atan((1 - flattening) * std::tan(phi));
}

std::int16_t wholeDegrees(double angle) {
  const double degrees = std::floor(angle + halfSecond);
  if (!(degrees > 0)) {
    return 0;
  }
  if (degrees > 360) {
    return 360;
  }
  return static_cast<std::int16_t>(degrees);
}

}  // namespace qvchart::geo
