#include "map/fix_ellipse.h"

#include <GeographicLib/Constants.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qvchart::map {
namespace {

constexpr double radiansPerDegree = std::numbers::pi / 180;

}  // namespace

FixError fixErrorOf(const loran::FixCovariance& fix) {
  const loran::PositionCovariance& c = fix.metresSquared;
  FixError error;
  error.twoDrmsMetres = fix.twoDrmsMetres;
  const double mean = (c.northNorth + c.eastEast) / 2;
  const double spread = std::hypot((c.northNorth - c.eastEast) / 2, c.northEast);
  error.semiMajorMetres = std::sqrt(ellipseChiSquare95 * (mean + spread));
  error.semiMinorMetres = std::sqrt(ellipseChiSquare95 * std::max(mean - spread, 0.0));
  // The major axis from north towards east.
  const double azimuth =
      std::atan2(2 * c.northEast, c.northNorth - c.eastEast) / 2 / radiansPerDegree;
  error.majorAzimuthDeg = azimuth < 0 ? azimuth + 180 : azimuth;
  return error;
}

std::optional<FixError> fixErrorOf(const loran::CalibratedFix& fix) {
  const std::optional<loran::FixCovariance> covariance = loran::fixCovariance(fix);
  if (!covariance) {
    return std::nullopt;
  }
  return fixErrorOf(*covariance);
}

EllipseAxes ellipseAxesInDegrees(const FixError& error, double latitudeDeg) {
  const double a = GeographicLib::Constants::WGS84_a();
  const double f = GeographicLib::Constants::WGS84_f();
  const double e2 = f * (2 - f);
  const double phi = latitudeDeg * radiansPerDegree;
  const double w = std::sqrt(1 - e2 * std::sin(phi) * std::sin(phi));
  const double meridian = a * (1 - e2) / (w * w * w);  // M, metres per radian north
  const double primeVertical = a / w;                  // N
  const double metresPerDegreeNorth = meridian * radiansPerDegree;
  const double metresPerDegreeEast = primeVertical * std::cos(phi) * radiansPerDegree;
  const double azimuth = error.majorAzimuthDeg * radiansPerDegree;
  // The major axis points east of north by its azimuth, the minor axis 90
  // degrees clockwise from it.
  return {{{error.semiMajorMetres * std::cos(azimuth) / metresPerDegreeNorth,
            error.semiMajorMetres * std::sin(azimuth) / metresPerDegreeEast},
           {-error.semiMinorMetres * std::sin(azimuth) / metresPerDegreeNorth,
            error.semiMinorMetres * std::cos(azimuth) / metresPerDegreeEast}}};
}

}  // namespace qvchart::map
