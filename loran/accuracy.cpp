#include "loran/accuracy.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace qvchart::loran {
namespace {

constexpr double degreesPerRadian = 180.0 / std::numbers::pi;

}  // namespace

std::optional<ExpectedError> expectedError(const StationPair& pair, Position position,
                                           TdUncertainty uncertainty) {
  const std::optional<Gradients> gradients = gradientsAt(pair, position);
  if (!gradients) {
    return std::nullopt;
  }
  return expectedError(*gradients, uncertainty);
}

std::optional<ExpectedError> expectedError(const Gradients& g, TdUncertainty uncertainty) {
  const double length1 = std::hypot(g[0][0], g[0][1]);  // |grad TD_1|, us per metre
  const double length2 = std::hypot(g[1][0], g[1][1]);
  if (!(length1 > 0) || !(length2 > 0) || !std::isfinite(length1) || !std::isfinite(length2)) {
    return std::nullopt;
  }
  // The Handbook's symbols.
  const double G1 = 1 / length1;  // metres per microsecond
  const double G2 = 1 / length2;
  const double cosBetween = (g[0][0] * g[1][0] + g[0][1] * g[1][1]) / (length1 * length2);
  const double sinBetween = std::abs(g[0][0] * g[1][1] - g[0][1] * g[1][0]) / (length1 * length2);
  const double cosC = -cosBetween;
  const double sinC = sinBetween;
  const double s1 = uncertainty.firstUs;
  const double s2 = uncertainty.secondUs;
  const double rho = tdCorrelation;
  const double sum = G1 * G1 * s1 * s1 + G2 * G2 * s2 * s2 + 2 * rho * G1 * G2 * s1 * s2 * cosC;
  ExpectedError error;
  error.crossingAngleDeg = std::atan2(sinC, std::abs(cosC)) * degreesPerRadian;
  error.twoDrmsMetres =
      sinC > 0 ? 2 / sinC * std::sqrt(std::max(sum, 0.0)) : std::numeric_limits<double>::infinity();
  return error;
}

FixQuality qualityOf(const ExpectedError& error) {
  if (!(error.twoDrmsMetres <= unusableFixMetres)) {
    return FixQuality::unusable;
  }
  return error.twoDrmsMetres > poorFixMetres ? FixQuality::poor : FixQuality::good;
}

bool explainedBy(double distanceMetres, const ExpectedError& error) {
  return distanceMetres <= error.twoDrmsMetres;
}

}  // namespace qvchart::loran
