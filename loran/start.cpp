#include "loran/start.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace qvchart::loran {
namespace {

constexpr double radiansPerDegree = std::numbers::pi / 180.0;
// Below this length the sum of unit vectors has no direction to speak of.
constexpr double shortestResultant = 1e-9;

}  // namespace

std::optional<Position> sphericalMean(std::span<const Position> points) {
  std::array<double, 3> sum{};
  for (const Position p : points) {
    if (!isPosition(p)) {
      return std::nullopt;
    }
    const double phi = p.latitudeDeg * radiansPerDegree;
    const double lambda = p.longitudeDeg * radiansPerDegree;
    sum[0] += std::cos(phi) * std::cos(lambda);
    sum[1] += std::cos(phi) * std::sin(lambda);
    sum[2] += std::sin(phi);
  }
  const double resultant = std::hypot(sum[0], sum[1], sum[2]);
  if (points.empty() || !(resultant > shortestResultant * static_cast<double>(points.size()))) {
    return std::nullopt;
  }
  return Position{std::asin(std::clamp(sum[2] / resultant, -1.0, 1.0)) / radiansPerDegree,
                  std::atan2(sum[1], sum[0]) / radiansPerDegree};
}

Position chainCentre(const Chain& chain) {
  std::vector<Position> stations{chain.master.position};
  for (const Secondary& s : chain.secondaries) {
    stations.push_back(s.station.position);
  }
  return sphericalMean(stations).value_or(chain.master.position);
}

Position fixStart(std::optional<Position> near, std::span<const Position> stored,
                  const Chain& chain) {
  if (near) {
    return *near;
  }
  if (const std::optional<Position> mean = sphericalMean(stored)) {
    return *mean;
  }
  return chainCentre(chain);
}

}  // namespace qvchart::loran
