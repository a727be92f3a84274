#pragma once

#include <cstdint>

// dd.mmss numbers: a double whose whole part is degrees, first two decimals
// minutes, the next two whole seconds and any further decimals fractions of a
// second (27.4904 is 27 deg 49' 04"). Latitudes north positive, longitudes
// west positive. The minute and second digits are not range-checked: 27.75
// reads as 27 deg 75', 28.25 degrees.

namespace qvchart::geo {

// ((S / 60 + M) / 60 + D) times the sign of v, with D = floor(|v|), the
// scaled minutes t = (|v| - D) 100 + 1e-13, M = floor(t) and S = (t - M) 100.
// The guard lifts minutes that the binary form leaves just below a whole
// number (27.29) but not those left further below it: 83.1 reads as 83 deg 9'
// 99.99999999995", 83.1777777778 degrees, and 83.3 as 83 deg 30' 40". Waypoint
// files in use were measured this way. NaN and infinities give NaN.
double dmsToDegrees(double v);
double dmsToRadians(double v);
// Reduced (parametric) latitude atan((1 - f) tan phi), radians.
double reducedLatitude(double v);
// Whole degrees of an angle 0 <= angle < 360 rounded to the nearest second:
// floor(angle + 1/7200), 0..360. Only the degrees of the rounded angle are
// kept (44.9 gives 44), and within half a second below 360 gives 360. An
// angle outside that range is held to 0..360 and NaN gives 0, so that no
// argument can overflow the 16-bit result; callers check finiteness first.
std::int16_t wholeDegrees(double angle);

}  // namespace qvchart::geo
