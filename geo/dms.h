#pragma once

#include <cstdint>

// dd.mmss numbers: a double whose whole part is degrees, first two decimals
// minutes, the next two whole seconds and any further decimals fractions of a
// second (27.4904 is 27 deg 49' 04"). Latitudes north positive, longitudes
// west positive.

namespace qvchart::geo {

double dmsToDegrees(double v);
double dmsToRadians(double v);
// Reduced (parametric) latitude atan((1 - f) tan phi), radians.
double reducedLatitude(double v);
// Whole degrees of an angle 0 <= angle < 360 rounded to the nearest second:
// floor(angle + 1/7200), 0..360.
std::int16_t wholeDegrees(double angle);

}  // namespace qvchart::geo
