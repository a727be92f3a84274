#include "loran/readings.h"

#include <GeographicLib/Geodesic.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <tuple>

#include "loran/time_difference.h"

namespace qvchart::loran {
namespace {

constexpr std::size_t mostReadings = mostTimeDifferences;
constexpr int largestSteps = 20;
constexpr double settledMetres = 1e-4;
constexpr double degreesPerRadian = 180.0 / std::numbers::pi;

using Gradient = std::array<double, 2>;

// The pair of readings i and j as the model takes them.
StationPair pairOf(const Reading& a, const Reading& b) {
  return StationPair{a.station, b.station};
}

// Each reading's model time difference and gradient at `p`.
struct Model {
  std::vector<double> tdUs;
  std::vector<Gradient> gradients;
};

std::optional<Model> modelAt(std::span<const Reading> readings, Position p) {
  Model m;
  for (std::size_t i = 0; i < readings.size(); ++i) {
    const StationPair pair = pairOf(readings[i], readings[(i + 1) % readings.size()]);
    const std::optional<TimeDifferences> tds = timeDifferencesAt(pair, p);
    const std::optional<Gradients> g = gradientsAt(pair, p);
    if (!tds || !g) {
      return std::nullopt;
    }
    m.tdUs.push_back(tds->firstUs);
    m.gradients.push_back((*g)[0]);
  }
  return m;
}

Position moved(Position p, double north, double east) {
  double lat = 0;
  double lon = 0;
  GeographicLib::Geodesic::WGS84().Direct(p.latitudeDeg, p.longitudeDeg,
                                          std::atan2(east, north) * degreesPerRadian,
                                          std::hypot(north, east), lat, lon);
  return {lat, lon};
}

double sineBetween(const Gradient& a, const Gradient& b) {
  return std::abs(a[0] * b[1] - a[1] * b[0]) / (std::hypot(a[0], a[1]) * std::hypot(b[0], b[1]));
}

std::optional<FixError> invalid(std::span<const Reading> readings, std::span<const double> sigmas) {
  if (readings.size() < 2 || readings.size() > mostReadings || sigmas.size() != readings.size()) {
    return FixError{Refusal::notAPair, "a fix takes two to four time differences"};
  }
  for (std::size_t i = 0; i < readings.size(); ++i) {
    for (std::size_t j = i + 1; j < readings.size(); ++j) {
      const auto pair = makeStationPair(readings[i].station, readings[j].station);
      if (const auto* error = std::get_if<FixError>(&pair)) {
        return *error;
      }
    }
    if (std::optional<FixError> error = rangeError(readings[i].station, readings[i].us)) {
      return error;
    }
    if (!(sigmas[i] > 0) || !std::isfinite(sigmas[i])) {
      return FixError{Refusal::outOfRange, "a time difference's uncertainty must be more than 0"};
    }
  }
  return std::nullopt;
}

// The crossing of the two lines that cross squarest at the start: where
// the least squares begin.
std::variant<Fix, FixError> firstCrossing(std::span<const Reading> readings, Position start,
                                          std::size_t& first, std::size_t& second) {
  std::vector<std::array<std::size_t, 2>> pairs;
  for (std::size_t i = 0; i < readings.size(); ++i) {
    for (std::size_t j = i + 1; j < readings.size(); ++j) {
      pairs.push_back({i, j});
    }
  }
  if (const std::optional<Model> m = isPosition(start) ? modelAt(readings, start) : std::nullopt) {
    std::stable_sort(pairs.begin(), pairs.end(), [&](const auto& a, const auto& b) {
      return sineBetween(m->gradients[a[0]], m->gradients[a[1]]) >
             sineBetween(m->gradients[b[0]], m->gradients[b[1]]);
    });
  }
  std::optional<FixError> firstError;
  for (const auto& [i, j] : pairs) {
    auto fix = fixFromTimeDifferences(pairOf(readings[i], readings[j]),
                                      {readings[i].us, readings[j].us}, start);
    if (std::holds_alternative<Fix>(fix)) {
      first = i;
      second = j;
      return fix;
    }
    if (!firstError) {
      firstError = std::get<FixError>(fix);
    }
  }
  return *firstError;
}

// The weighted least squares fix without the residual test.
std::variant<ReadingsFix, FixError> leastSquares(std::span<const Reading> readings,
                                                 std::span<const double> sigmas, Position start) {
  if (std::optional<FixError> error = invalid(readings, sigmas)) {
    return *error;
  }
  std::size_t first = 0;
  std::size_t second = 1;
  const auto crossing = firstCrossing(readings, start, first, second);
  if (const auto* error = std::get_if<FixError>(&crossing)) {
    return *error;
  }
  Position x = std::get<Fix>(crossing).position;
  const TdFactor L = tdCovarianceFactor(sigmas);
  std::optional<Model> m;
  std::vector<double> residuals(readings.size());
  bool settled = false;
  for (int step = 0; step <= largestSteps; ++step) {
    m = modelAt(readings, x);
    if (!m) {
      return FixError{Refusal::noCrossing, "the lines of position do not meet on the earth"};
    }
    for (std::size_t i = 0; i < readings.size(); ++i) {
      residuals[i] = readings[i].us - m->tdUs[i];
    }
    if (settled || step == largestSteps) {
      break;
    }
    // Whitened: r' = L^-1 r, J' = L^-1 J; dx = (J'^T J')^-1 J'^T r'.
    std::vector<double> north(readings.size());
    std::vector<double> east(readings.size());
    for (std::size_t i = 0; i < readings.size(); ++i) {
      north[i] = m->gradients[i][0];
      east[i] = m->gradients[i][1];
    }
    const std::vector<double> r = whitened(L, residuals);
    const std::vector<double> jn = whitened(L, north);
    const std::vector<double> je = whitened(L, east);
    double a = 0, b = 0, c = 0, u = 0, v = 0;
    for (std::size_t i = 0; i < readings.size(); ++i) {
      a += jn[i] * jn[i];
      b += jn[i] * je[i];
      c += je[i] * je[i];
      u += jn[i] * r[i];
      v += je[i] * r[i];
    }
    const double determinant = a * c - b * b;
    if (!(determinant > 0)) {
      return FixError{Refusal::noCrossing, "the lines of position run parallel"};
    }
    const double dNorth = (c * u - b * v) / determinant;
    const double dEast = (a * v - b * u) / determinant;
    x = moved(x, dNorth, dEast);
    settled = std::hypot(dNorth, dEast) < settledMetres;
  }
  ReadingsFix fix;
  fix.position = x;
  fix.residualsUs = residuals;
  const std::optional<PositionCovariance> covariance = positionCovariance(m->gradients, sigmas);
  if (!covariance) {
    return FixError{Refusal::noCrossing, "the lines of position run parallel"};
  }
  fix.covariance = *covariance;
  fix.expected.twoDrmsMetres = covariance->twoDrmsMetres();
  const Gradients squarest{m->gradients[first], m->gradients[second]};
  if (const std::optional<ExpectedError> e = expectedError(squarest, {1, 1})) {
    fix.expected.crossingAngleDeg = e->crossingAngleDeg;
  }
  for (const double w : whitened(L, residuals)) {
    fix.chiSquare += w * w;
  }
  return fix;
}

struct LeftOut {
  std::size_t reading;
  double disagreementUs;
  double sigmas;    // the disagreement in the reading's own standard deviations
  bool restPasses;  // the others pass the residual test
  double restChiSquare;
};

std::optional<Suspect> suspectOf(std::span<const Reading> readings, std::span<const double> sigmas,
                                 Position start) {
  std::vector<LeftOut> candidates;
  for (std::size_t i = 0; i < readings.size(); ++i) {
    std::vector<Reading> others;
    std::vector<double> otherSigmas;
    for (std::size_t j = 0; j < readings.size(); ++j) {
      if (j != i) {
        others.push_back(readings[j]);
        otherSigmas.push_back(sigmas[j]);
      }
    }
    const auto rest = leastSquares(others, otherSigmas, start);
    const ReadingsFix* fix = std::get_if<ReadingsFix>(&rest);
    if (fix == nullptr) {
      continue;
    }
    const StationPair pair = pairOf(readings[i], others[0]);
    const std::optional<TimeDifferences> predicted = timeDifferencesAt(pair, fix->position);
    if (!predicted) {
      continue;
    }
    const double d = readings[i].us - predicted->firstUs;
    const bool restPasses = others.size() < 3 || fix->chiSquare <= chiSquare99[others.size() - 3];
    // Two readings always agree: their chi-square is 0 but for rounding.
    candidates.push_back({i, d, d / sigmas[i], restPasses, others.size() < 3 ? 0 : fix->chiSquare});
  }
  if (candidates.empty()) {
    return std::nullopt;
  }
  const auto key = [](const LeftOut& c) {
    return std::tuple{!c.restPasses, c.restChiSquare, std::abs(c.sigmas)};
  };
  const LeftOut& best =
      *std::min_element(candidates.begin(), candidates.end(),
                        [&](const LeftOut& a, const LeftOut& b) { return key(a) < key(b); });
  return Suspect{best.reading, best.disagreementUs};
}

std::size_t fitting(const StationPair& pair, std::span<const TimeDifferences> readings) {
  return static_cast<std::size_t>(
      std::count_if(readings.begin(), readings.end(), [&](const TimeDifferences& tds) {
        return !rangeError(pair.first, tds.firstUs) && !rangeError(pair.second, tds.secondUs);
      }));
}

}  // namespace

std::variant<ReadingsFix, FixError> fixFromReadings(std::span<const Reading> readings,
                                                    std::span<const double> sigmasUs,
                                                    Position start) {
  auto result = leastSquares(readings, sigmasUs, start);
  ReadingsFix* fix = std::get_if<ReadingsFix>(&result);
  if (fix == nullptr || readings.size() < 3) {
    return result;
  }
  fix->passes = fix->chiSquare <= chiSquare99[readings.size() - 3];
  if (!fix->passes) {
    fix->suspect = suspectOf(readings, sigmasUs, isPosition(start) ? start : fix->position);
  }
  return result;
}

std::string suspectText(std::span<const Reading> readings, const Suspect& suspect) {
  std::string others;
  std::vector<char> letters;
  for (std::size_t i = 0; i < readings.size(); ++i) {
    if (i != suspect.reading) {
      letters.push_back(readings[i].station.secondary->letter);
    }
  }
  for (std::size_t i = 0; i < letters.size(); ++i) {
    others += (i == 0 ? "" : i + 1 == letters.size() ? " and " : ", ") + std::string(1, letters[i]);
  }
  char by[48];
  std::snprintf(by, sizeof by, " by %.1f us", std::abs(suspect.disagreementUs));
  return readings[suspect.reading].station.text() + " disagrees with " + others + by;
}

std::optional<BetterPair> betterPair(const StationPair& given,
                                     std::span<const TimeDifferences> readings) {
  const Chain& chain = *given.first.chain;
  const std::size_t fittingGiven = fitting(given, readings);
  BetterPair best{given, fittingGiven, fittingGiven};
  const StationPair reversed{given.second, given.first};
  std::vector<StationPair> candidates{reversed};
  for (const Secondary& a : chain.secondaries) {
    for (const Secondary& b : chain.secondaries) {
      if (&a != &b) {
        candidates.push_back({{&chain, &a}, {&chain, &b}});
      }
    }
  }
  for (const StationPair& candidate : candidates) {
    const std::size_t n = fitting(candidate, readings);
    if (n > best.fitting) {
      best = {candidate, n, best.fittingGiven};
    }
  }
  if (best.fitting == best.fittingGiven) {
    return std::nullopt;
  }
  return best;
}

std::string betterPairText(const StationPair& given, const BetterPair& better,
                           std::size_t readings) {
  const bool swapped = better.pair.first.secondary == given.second.secondary &&
                       better.pair.second.secondary == given.first.secondary;
  return "the numbers fit " + better.pair.text() + " better, " + std::to_string(better.fitting) +
         " of " + std::to_string(readings) + " within its ranges against " +
         std::to_string(better.fittingGiven) + " of " + given.text() + ": " +
         (swapped ? "swapped?" : "another secondary?");
}

}  // namespace qvchart::loran
