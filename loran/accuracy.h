#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "loran/fix.h"

// The expected error of a fix: how far from the true position a fix may lie
// for a given uncertainty of its two time differences, from the geometry of
// the two lines of position where they cross.
//
// The measure is 2drms, twice the root mean square of the radial error, the
// radius that holds 95 to 98 per cent of fixes (U.S. Coast Guard, "Loran-C
// User Handbook", COMDTPUB P16562.6, 1992, its section on Loran-C accuracy,
// the measure of its 0.25 nm absolute accuracy):
//
//   2drms = (2 / sin C) sqrt(G1^2 s1^2 + G2^2 s2^2 + 2 rho G1 G2 s1 s2 cos C)
//
// with G_i the gradient of line of position i in metres per microsecond (its
// displacement for a change of 1 us in its time difference, 1 / |grad TD_i|),
// s_i the standard deviation of time difference i in microseconds, rho the
// correlation of the two time differences (0.5, as the Handbook takes it:
// both share the master's signal), and C the Handbook's crossing angle, 180
// degrees less the angle between the two gradient vectors. The Handbook
// writes it for s1 = s2 with G_i = K / sin(A_i / 2), K = 491.62 ft/us the
// gradient on the baseline and A_i the angle the baseline subtends at the
// receiver; here the gradients come from the forward model itself
// (loran/fix.h), with the secondary phase factor and the ellipsoid.

namespace qvchart::loran {

// The standard deviations of the two time differences, microseconds, 0 or
// more.
struct TdUncertainty {
  double firstUs = 0;
  double secondUs = 0;
};

// The Handbook's correlation coefficient of the two time differences.
inline constexpr double tdCorrelation = 0.5;

// The uncertainty of a time difference the seawater model has not been
// corrected for: the additional secondary factors over land (which the
// model leaves out) and the receiver's reading. 1.09 us is the root mean
// square of the recorded less the model's time differences of every spot
// published with both its numbers and its GPS position that the tests hold,
// in both areas: the Tampa Bay reefs (St. Petersburg Times, "Fishing map:
// artificial reef text", 26 April 1997: Tarpon Springs -0.09 and 0.82 us,
// Dunedin 0.00 and 1.12 us, Rube Allyn -0.44 and 0.62 us on 7980W and Y;
// Clearwater's numbers belong to another buoy than its position and measure
// nothing) and the USS Monitor off Cape Hatteras (15760.6 and 26887.6 on
// 9960W and X at 35 00.114' N 75 24.394' W: -0.06 and -2.65 us). Each area
// shares a bias of its own, so one area alone understates it (0.65 us from
// Tampa Bay's six). It is of the size that calibration studies report: J. J.
// Pisano, P. K. Enge and P. L. Levin, "Using GPS to calibrate Loran-C", IEEE
// Transactions on Aerospace and Electronic Systems 27 (4), 1991, give root
// mean square and largest absolute errors of 500 to 700 m in the Gulf of
// Maine without calibration.
inline constexpr TdUncertainty propagationUncertainty{1.09, 1.09};

struct ExpectedError {
  double twoDrmsMetres = 0;     // infinite where the lines of position run parallel
  double crossingAngleDeg = 0;  // the acute angle of the two lines, 0 to 90
};

// The covariance of a fix's position error, square metres, north and east:
// what the error ellipse of a fix is drawn from. Its trace is drms squared,
// so that 2drms = 2 sqrt(northNorth + eastEast).
//
// For time differences TD_i with gradients g_i (rows of J, microseconds per
// metre north and east) and covariance S (s_i^2 on the diagonal, rho s_i s_j
// off it), a position error dx moves them by J dx. Two time differences fix
// the position, dx = J^-1 dt, so that its covariance is J^-1 S J^-T; its
// trace is the Handbook's 2drms above, squared and divided by 4. Three or
// more are fixed by weighted least squares, whose estimate has the
// covariance (J^T S^-1 J)^-1 (Gauss-Markov; C. R. Rao, "Linear Statistical
// Inference and its Applications", 2nd ed., 1973, sec. 4a.2), the same as
// J^-1 S J^-T for two.
struct PositionCovariance {
  double northNorth = 0;  // square metres
  double northEast = 0;
  double eastEast = 0;

  double twoDrmsMetres() const;
};

// The covariance of a fix from its time differences' gradients and their
// standard deviations (microseconds, 0 or more), as many of one as of the
// other, two to four, correlated by tdCorrelation. Nothing where the
// gradients are not finite or do not fix a position (two lines of position
// that run parallel, a time difference that does not change with the
// position), or where three or more have a standard deviation of 0.
std::optional<PositionCovariance> positionCovariance(
    std::span<const std::array<double, 2>> gradients, std::span<const double> sigmasUs);

// The covariance S of two to four time differences (sigmasUs, each more than
// 0), correlated by tdCorrelation, as its Cholesky factor: L lower, S = L
// L^T, row by row (G. H. Golub and C. F. Van Loan, "Matrix Computations",
// 3rd ed., 1996, sec. 4.2). A diagonal entry that is not more than 0 (or is
// NaN) says that S is not positive definite as far as the arithmetic tells.
inline constexpr std::size_t mostTimeDifferences = 4;
using TdFactor = std::array<std::array<double, mostTimeDifferences>, mostTimeDifferences>;
TdFactor tdCovarianceFactor(std::span<const double> sigmasUs);

// L^-1 v by forward substitution: v whitened, its covariance the identity
// where S was L's.
std::vector<double> whitened(const TdFactor& L, std::span<const double> v);

// The expected error of a fix at `position`. Nothing for a position that is
// not finite or not a latitude, or where a time difference does not change
// with the position.
std::optional<ExpectedError> expectedError(const StationPair& pair, Position position,
                                           TdUncertainty uncertainty);

// The same from the gradients there (a fix carries its own).
std::optional<ExpectedError> expectedError(const Gradients& gradients, TdUncertainty uncertainty);

// What a fix's expected error makes of it: over 0.25 nm (the Handbook's
// absolute accuracy) it is named in a warning; over 1 nm it is no position
// unless the user accepts poor fixes.
enum class FixQuality { good, poor, unusable };
inline constexpr double poorFixMetres = 0.25 * 1852.0;
inline constexpr double unusableFixMetres = 1852.0;
FixQuality qualityOf(const ExpectedError& error);

// Whether the distance between two positions given for one spot (a stored
// one and the fix of its time differences) is no more than the fix's
// expected error explains.
bool explainedBy(double distanceMetres, const ExpectedError& error);

}  // namespace qvchart::loran
