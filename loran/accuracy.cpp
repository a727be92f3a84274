#include "loran/accuracy.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace qvchart::loran {
namespace {

constexpr double degreesPerRadian = 180.0 / std::numbers::pi;

using Matrix2 = std::array<std::array<double, 2>, 2>;

bool finite(const std::array<double, 2>& g) {
  return std::isfinite(g[0]) && std::isfinite(g[1]);
}

// J^-1 S J^-T for two time differences.
std::optional<PositionCovariance> ofTwo(const std::array<double, 2>& g1,
                                        const std::array<double, 2>& g2, double s1, double s2) {
  const double determinant = g1[0] * g2[1] - g1[1] * g2[0];
  if (!(determinant != 0)) {
    return std::nullopt;
  }
  // The columns of J^-1: the displacements (north, east) for 1 us of each.
  const std::array<double, 2> c1{g2[1] / determinant, -g2[0] / determinant};
  const std::array<double, 2> c2{-g1[1] / determinant, g1[0] / determinant};
  const double v1 = s1 * s1;
  const double v2 = s2 * s2;
  const double v12 = tdCorrelation * s1 * s2;
  PositionCovariance c;
  c.northNorth = v1 * c1[0] * c1[0] + v2 * c2[0] * c2[0] + 2 * v12 * c1[0] * c2[0];
  c.northEast = v1 * c1[0] * c1[1] + v2 * c2[0] * c2[1] + v12 * (c1[0] * c2[1] + c1[1] * c2[0]);
  c.eastEast = v1 * c1[1] * c1[1] + v2 * c2[1] * c2[1] + 2 * v12 * c1[1] * c2[1];
  return c;
}

// (J^T S^-1 J)^-1 for three or four, S by its Cholesky factor L (S = L L^T):
// J^T S^-1 J = (L^-1 J)^T (L^-1 J).
std::optional<PositionCovariance> ofMore(std::span<const std::array<double, 2>> gradients,
                                         std::span<const double> sigmas) {
  const std::size_t n = gradients.size();
  const TdFactor L = tdCovarianceFactor(sigmas);
  for (std::size_t i = 0; i < n; ++i) {
    if (!(L[i][i] > 0)) {
      return std::nullopt;
    }
  }
  // W = L^-1 J, column by column.
  std::vector<double> north(n);
  std::vector<double> east(n);
  for (std::size_t i = 0; i < n; ++i) {
    north[i] = gradients[i][0];
    east[i] = gradients[i][1];
  }
  const std::vector<double> wNorth = whitened(L, north);
  const std::vector<double> wEast = whitened(L, east);
  Matrix2 A{};
  for (std::size_t i = 0; i < n; ++i) {
    A[0][0] += wNorth[i] * wNorth[i];
    A[0][1] += wNorth[i] * wEast[i];
    A[1][1] += wEast[i] * wEast[i];
  }
  const double determinant = A[0][0] * A[1][1] - A[0][1] * A[0][1];
  if (!(determinant > 0) || !std::isfinite(determinant)) {
    return std::nullopt;
  }
  return PositionCovariance{A[1][1] / determinant, -A[0][1] / determinant, A[0][0] / determinant};
}

}  // namespace

TdFactor tdCovarianceFactor(std::span<const double> sigmasUs) {
  TdFactor L{};
  for (std::size_t i = 0; i < sigmasUs.size(); ++i) {
    for (std::size_t j = 0; j <= i; ++j) {
      double sum = i == j ? sigmasUs[i] * sigmasUs[i] : tdCorrelation * sigmasUs[i] * sigmasUs[j];
      for (std::size_t k = 0; k < j; ++k) {
        sum -= L[i][k] * L[j][k];
      }
      L[i][j] = i == j ? std::sqrt(sum) : sum / L[j][j];
    }
  }
  return L;
}

std::vector<double> whitened(const TdFactor& L, std::span<const double> v) {
  std::vector<double> w(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    double sum = v[i];
    for (std::size_t k = 0; k < i; ++k) {
      sum -= L[i][k] * w[k];
    }
    w[i] = sum / L[i][i];
  }
  return w;
}

double PositionCovariance::twoDrmsMetres() const {
  return 2 * std::sqrt(std::max(northNorth + eastEast, 0.0));
}

std::optional<PositionCovariance> positionCovariance(
    std::span<const std::array<double, 2>> gradients, std::span<const double> sigmasUs) {
  const std::size_t n = gradients.size();
  if (n < 2 || n > mostTimeDifferences || sigmasUs.size() != n ||
      !std::all_of(gradients.begin(), gradients.end(), finite) ||
      !std::all_of(sigmasUs.begin(), sigmasUs.end(),
                   [](double s) { return std::isfinite(s) && s >= 0; })) {
    return std::nullopt;
  }
  return n == 2 ? ofTwo(gradients[0], gradients[1], sigmasUs[0], sigmasUs[1])
                : ofMore(gradients, sigmasUs);
}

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
  // The Handbook's crossing angle C, 180 degrees less the angle between the
  // gradients, as an acute angle.
  const double cosC = -(g[0][0] * g[1][0] + g[0][1] * g[1][1]) / (length1 * length2);
  const double sinC = std::abs(g[0][0] * g[1][1] - g[0][1] * g[1][0]) / (length1 * length2);
  ExpectedError error;
  error.crossingAngleDeg = std::atan2(sinC, std::abs(cosC)) * degreesPerRadian;
  const std::array<double, 2> sigmas{uncertainty.firstUs, uncertainty.secondUs};
  const std::optional<PositionCovariance> covariance = positionCovariance(g, sigmas);
  error.twoDrmsMetres =
      covariance ? covariance->twoDrmsMetres() : std::numeric_limits<double>::infinity();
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
