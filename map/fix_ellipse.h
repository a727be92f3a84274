#pragma once

#include <array>
#include <optional>

#include "loran/calibration.h"

// How far a LORAN fix may be off, as the map draws it: its 2drms as
// loran::fixCovariance gives it (the figure of the warnings and the report),
// and the ellipse that holds 95 per cent of fixes, from the fix's covariance
// in metres north and east.
//
// The 95 per cent ellipse of a bivariate normal error: the covariance's
// eigenvectors give its axes, its eigenvalues times the 95 per cent point of
// the chi-square distribution with two degrees of freedom, -2 ln 0.05 =
// 5.991, the squares of its semi-axes (E. M. Mikhail, "Observations and
// Least Squares", 1976, its chapter on error ellipses).

namespace qvchart::map {

inline constexpr double ellipseChiSquare95 = 5.991464547107979;  // -2 ln 0.05

struct FixError {
  double twoDrmsMetres = 0;
  // The 95 per cent ellipse: its semi-axes in metres and the azimuth of its
  // major axis, degrees clockwise from north, 0 to 180.
  double semiMajorMetres = 0;
  double semiMinorMetres = 0;
  double majorAzimuthDeg = 0;
};

// The ellipse of a covariance.
FixError fixErrorOf(const loran::FixCovariance& covariance);

// The error of a fix as calibratedFix made it. Nothing where the lines of
// position run parallel.
std::optional<FixError> fixErrorOf(const loran::CalibratedFix& fix);

// The ellipse's outline as degrees of latitude and longitude about the fix
// at `latitudeDeg`: the point at parameter t (radians) is the fix plus
// axes[0] cos t + axes[1] sin t, with axes[k] = {degrees north, degrees east}.
// Metres become degrees by the WGS 84 radii of curvature there (meridian and
// prime vertical), which over the few kilometres of an ellipse is exact to
// far below a metre.
using EllipseAxes = std::array<std::array<double, 2>, 2>;
EllipseAxes ellipseAxesInDegrees(const FixError& error, double latitudeDeg);

}  // namespace qvchart::map
