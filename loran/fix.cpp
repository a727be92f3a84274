#include "loran/fix.h"

#include <GeographicLib/AzimuthalEquidistant.hpp>
#include <GeographicLib/Geodesic.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "base/quoted.h"
#include "loran/time_difference.h"

namespace qvchart::loran {
namespace {

constexpr double degreesPerRadian = 180.0 / std::numbers::pi;
constexpr int largestIterationCount = 50;
constexpr double settledResidualUs = 1e-9;
constexpr double settledStepMetres = 1e-5;
constexpr double acceptedResidualUs = 0.001;
// A Newton step longer than this is shortened to it, so that a start far from
// the crossing walks towards it rather than leaping past the chain.
constexpr double longestStepMetres = 300'000.0;
// Below this the two lines of position run parallel: no crossing to refine.
constexpr double smallestDeterminant = 1e-12;
constexpr double largestLatitudeDeg = 89.0;
// Two fixes closer than this are the same crossing found twice.
constexpr double sameCrossingMetres = 10.0;
// Where the lines of position cross at less than 30 degrees, the other
// crossing may lie close by, nearer than the planar starts can tell apart; it
// is sought from points this far along each line.
constexpr double shallowCrossingSine = 0.5;
constexpr std::array<double, 4> searchAlongLineMetres{2'000.0, 10'000.0, 50'000.0, 250'000.0};

const GeographicLib::Geodesic& wgs84() {
  return GeographicLib::Geodesic::WGS84();
}

// The travel time to a station and its rate of change with the receiver's
// position, microseconds and microseconds per metre north and east.
struct TravelTime {
  double timeUs;
  double perMetreNorth;
  double perMetreEast;
};

TravelTime travelTime(Position receiver, Position station) {
  double s12 = 0;
  double azi1 = 0;
  double azi2 = 0;
  wgs84().Inverse(receiver.latitudeDeg, receiver.longitudeDeg, station.latitudeDeg,
                  station.longitudeDeg, s12, azi1, azi2);
  const double t = s12 / metresPerMicrosecond;
  const double perMetre = (1.0 + secondaryPhaseFactorSlope(t)) / metresPerMicrosecond;
  const double azimuth = azi1 / degreesPerRadian;
  // Moving the receiver along the geodesic's azimuth shortens it.
  return {propagationTimeUs(s12), -perMetre * std::cos(azimuth), -perMetre * std::sin(azimuth)};
}

struct Residuals {
  std::array<double, 2> valueUs;
  std::array<std::array<double, 2>, 2> jacobian;  // [equation][north, east]
};

Residuals residualsAt(const StationPair& pair, TimeDifferences measured, Position p) {
  const TravelTime master = travelTime(p, pair.first.chain->master.position);
  const std::array<const StationId*, 2> stations{&pair.first, &pair.second};
  const std::array<double, 2> targets{measured.firstUs, measured.secondUs};
  Residuals r{};
  for (std::size_t i = 0; i < 2; ++i) {
    const TravelTime secondary = travelTime(p, stations[i]->secondary->station.position);
    r.valueUs[i] =
        stations[i]->secondary->emissionDelayUs + secondary.timeUs - master.timeUs - targets[i];
    r.jacobian[i] = {secondary.perMetreNorth - master.perMetreNorth,
                     secondary.perMetreEast - master.perMetreEast};
  }
  return r;
}

// One step of `northMetres`, `eastMetres` on the ellipsoid, by the radii of
// curvature in the meridian and the prime vertical at the latitude.
std::optional<Position> moved(Position p, double northMetres, double eastMetres) {
  const double a = wgs84().EquatorialRadius();
  const double f = wgs84().Flattening();
  const double e2 = f * (2 - f);
  const double phi = p.latitudeDeg / degreesPerRadian;
  const double w = std::sqrt(1 - e2 * std::sin(phi) * std::sin(phi));
  const double meridianRadius = a * (1 - e2) / (w * w * w);
  const double primeVerticalRadius = a / w;
  const double latitude = p.latitudeDeg + northMetres / meridianRadius * degreesPerRadian;
  if (!(std::abs(latitude) < largestLatitudeDeg)) {
    return std::nullopt;
  }
  double longitude =
      p.longitudeDeg + eastMetres / (primeVerticalRadius * std::cos(phi)) * degreesPerRadian;
  longitude = std::remainder(longitude, 360.0);
  return Position{latitude, longitude};
}

double largestMagnitude(const std::array<double, 2>& values) {
  return std::max(std::abs(values[0]), std::abs(values[1]));
}

// Newton's method from `start`; the crossing it settles on, if both time
// differences agree there to acceptedResidualUs.
std::optional<Position> refine(const StationPair& pair, TimeDifferences measured, Position start) {
  Position p = start;
  for (int iteration = 0; iteration < largestIterationCount; ++iteration) {
    const Residuals r = residualsAt(pair, measured, p);
    if (!std::isfinite(r.valueUs[0]) || !std::isfinite(r.valueUs[1])) {
      return std::nullopt;
    }
    if (largestMagnitude(r.valueUs) <= settledResidualUs) {
      return p;
    }
    const auto& j = r.jacobian;
    const double determinant = j[0][0] * j[1][1] - j[0][1] * j[1][0];
    if (!(std::abs(determinant) > smallestDeterminant)) {
      return std::nullopt;
    }
    double north = -(j[1][1] * r.valueUs[0] - j[0][1] * r.valueUs[1]) / determinant;
    double east = -(j[0][0] * r.valueUs[1] - j[1][0] * r.valueUs[0]) / determinant;
    const double length = std::hypot(north, east);
    if (length > longestStepMetres) {
      north *= longestStepMetres / length;
      east *= longestStepMetres / length;
    }
    const std::optional<Position> next = moved(p, north, east);
    if (!next) {
      return std::nullopt;
    }
    p = *next;
    if (length <= settledStepMetres) {
      break;
    }
  }
  if (largestMagnitude(residualsAt(pair, measured, p).valueUs) <= acceptedResidualUs) {
    return p;
  }
  return std::nullopt;
}

// The crossings of the two hyperbolas in the azimuthal equidistant plane about
// the master, where distances from the master are true and those between the
// other points nearly so. With the master at the origin, r its distance and
// k_i the range differences, |p - S_i| = r + k_i and |p| = r make p linear in
// r, p = u + w r, and |u + w r| = r a quadratic in r.
std::vector<Position> planeCrossings(const StationPair& pair, TimeDifferences measured) {
  const Position master = pair.first.chain->master.position;
  const GeographicLib::AzimuthalEquidistant projection(wgs84());
  const std::array<const StationId*, 2> stations{&pair.first, &pair.second};
  const std::array<double, 2> targets{measured.firstUs, measured.secondUs};
  std::array<std::array<double, 2>, 2> s{};  // station x, y
  std::array<double, 2> c{};
  std::array<double, 2> d{};
  for (std::size_t i = 0; i < 2; ++i) {
    const Position station = stations[i]->secondary->station.position;
    double azimuth = 0;
    double scale = 0;
    projection.Forward(master.latitudeDeg, master.longitudeDeg, station.latitudeDeg,
                       station.longitudeDeg, s[i][0], s[i][1], azimuth, scale);
    const double k = (targets[i] - stations[i]->secondary->emissionDelayUs) * metresPerMicrosecond;
    c[i] = (s[i][0] * s[i][0] + s[i][1] * s[i][1] - k * k) / 2;
    d[i] = -k;
  }
  const double determinant = s[0][0] * s[1][1] - s[0][1] * s[1][0];
  if (!(std::abs(determinant) > 1.0)) {
    return {};
  }
  const auto solve = [&](const std::array<double, 2>& rhs) {
    return std::array<double, 2>{(s[1][1] * rhs[0] - s[0][1] * rhs[1]) / determinant,
                                 (s[0][0] * rhs[1] - s[1][0] * rhs[0]) / determinant};
  };
  const std::array<double, 2> u = solve(c);
  const std::array<double, 2> w = solve(d);
  const double qa = w[0] * w[0] + w[1] * w[1] - 1;
  const double qb = 2 * (u[0] * w[0] + u[1] * w[1]);
  const double qc = u[0] * u[0] + u[1] * u[1];
  std::vector<double> radii;
  if (std::abs(qa) < 1e-12) {
    if (qb != 0) {
      radii.push_back(-qc / qb);
    }
  } else {
    const double discriminant = qb * qb - 4 * qa * qc;
    if (discriminant >= 0) {
      const double root = std::sqrt(discriminant);
      radii.push_back((-qb + root) / (2 * qa));
      radii.push_back((-qb - root) / (2 * qa));
    }
  }
  std::vector<Position> crossings;
  for (const double r : radii) {
    if (!std::isfinite(r) || r < 0 || r > 2 * reachMetres) {
      continue;
    }
    Position p;
    double azimuth = 0;
    double scale = 0;
    projection.Reverse(master.latitudeDeg, master.longitudeDeg, u[0] + w[0] * r, u[1] + w[1] * r,
                       p.latitudeDeg, p.longitudeDeg, azimuth, scale);
    if (isPosition(p)) {
      crossings.push_back(p);
    }
  }
  return crossings;
}

// Points along both lines of position on either side of a shallow crossing.
std::vector<Position> startsBesideShallowCrossing(const StationPair& pair, TimeDifferences measured,
                                                  Position crossing) {
  const auto& j = residualsAt(pair, measured, crossing).jacobian;
  const double g0 = std::hypot(j[0][0], j[0][1]);
  const double g1 = std::hypot(j[1][0], j[1][1]);
  const double sine = std::abs(j[0][0] * j[1][1] - j[0][1] * j[1][0]) / (g0 * g1);
  std::vector<Position> starts;
  if (!(sine < shallowCrossingSine)) {
    return starts;
  }
  for (const auto& gradient : j) {
    const double g = std::hypot(gradient[0], gradient[1]);
    // Along the line, at right angles to its gradient.
    const double north = -gradient[1] / g;
    const double east = gradient[0] / g;
    for (const double d : searchAlongLineMetres) {
      for (const double side : {1.0, -1.0}) {
        if (const std::optional<Position> p = moved(crossing, side * d * north, side * d * east)) {
          starts.push_back(*p);
        }
      }
    }
  }
  return starts;
}

// The secondary phase factor is not additive, so that on the baseline's
// extensions a pair reads up to a few tenths of a microsecond past the
// emission delay less or plus the baseline length.
constexpr double rangeMarginUs = 1.0;

std::optional<FixError> rangeError(const StationId& station, double tdUs) {
  const double lowest = station.secondary->emissionDelayUs - baselineLengthUs(station);
  const double highest = station.secondary->emissionDelayUs + baselineLengthUs(station);
  if (std::isfinite(tdUs) && tdUs > lowest - rangeMarginUs && tdUs < highest + rangeMarginUs) {
    return std::nullopt;
  }
  return FixError{Refusal::outOfRange,
                  "time difference " + microsecondsText(tdUs) + " is outside " + station.text() +
                      "'s range, " + microsecondsText(lowest) + " to " + microsecondsText(highest)};
}

}  // namespace

bool withinReach(const StationPair& pair, Position position) {
  return geodesicDistanceMetres(position, pair.first.chain->master.position) <= reachMetres &&
         geodesicDistanceMetres(position, pair.first.secondary->station.position) <= reachMetres &&
         geodesicDistanceMetres(position, pair.second.secondary->station.position) <= reachMetres;
}

std::variant<StationPair, FixError> makeStationPair(StationId first, StationId second) {
  if (first.chain != second.chain) {
    return FixError{Refusal::notAPair,
                    first.text() + " and " + second.text() + " are stations of two chains"};
  }
  if (first.secondary == second.secondary) {
    return FixError{Refusal::notAPair, first.text() + " is named twice"};
  }
  return StationPair{first, second};
}

std::variant<StationPair, FixError> parseStationPair(std::string_view text,
                                                     const StationTable& table) {
  const auto comma = text.find(',');
  if (comma == std::string_view::npos) {
    return FixError{Refusal::notAPair,
                    base::quotedInput(text) + " is not two stations such as 7980W,7980Y"};
  }
  const std::array<std::string_view, 2> names{text.substr(0, comma), text.substr(comma + 1)};
  std::array<std::optional<StationId>, 2> ids;
  for (std::size_t i = 0; i < 2; ++i) {
    ids[i] = parseStationId(names[i], table);
    if (!ids[i]) {
      return FixError{Refusal::notAPair,
                      base::quotedInput(names[i]) + " is not a station of a chain held"};
    }
  }
  return makeStationPair(*ids[0], *ids[1]);
}

std::optional<TimeDifferences> timeDifferencesAt(const StationPair& pair, Position position) {
  const std::optional<double> first = timeDifferenceUs(pair.first, position);
  const std::optional<double> second = timeDifferenceUs(pair.second, position);
  if (!first || !second) {
    return std::nullopt;
  }
  return TimeDifferences{*first, *second};
}

std::optional<Gradients> gradientsAt(const StationPair& pair, Position position) {
  if (!isPosition(position)) {
    return std::nullopt;
  }
  return residualsAt(pair, {}, position).jacobian;
}

std::variant<Fix, FixError> fixFromTimeDifferences(const StationPair& pair,
                                                   TimeDifferences measured, Position start) {
  for (const auto& [station, td] :
       {std::pair{&pair.first, measured.firstUs}, std::pair{&pair.second, measured.secondUs}}) {
    if (std::optional<FixError> error = rangeError(*station, td)) {
      return *error;
    }
  }
  std::vector<Position> starts;
  if (isPosition(start)) {
    starts.push_back(start);
  }
  for (const Position p : planeCrossings(pair, measured)) {
    starts.push_back(p);
  }
  std::vector<Position> crossings;
  const auto refineFrom = [&](const std::vector<Position>& points) {
    for (const Position s : points) {
      const std::optional<Position> p = refine(pair, measured, s);
      if (!p || !withinReach(pair, *p)) {
        continue;
      }
      const bool known = std::any_of(crossings.begin(), crossings.end(), [&](Position q) {
        return geodesicDistanceMetres(q, *p) < sameCrossingMetres;
      });
      if (!known) {
        crossings.push_back(*p);
      }
    }
  };
  refineFrom(starts);
  if (crossings.size() == 1) {
    refineFrom(startsBesideShallowCrossing(pair, measured, crossings[0]));
  }
  if (crossings.empty()) {
    return FixError{Refusal::noCrossing, "the lines of position " + pair.first.text() + " " +
                                             microsecondsText(measured.firstUs) + " and " +
                                             pair.second.text() + " " +
                                             microsecondsText(measured.secondUs) +
                                             " do not cross within the chain's reach"};
  }
  if (isPosition(start)) {
    std::sort(crossings.begin(), crossings.end(), [&](Position a, Position b) {
      return geodesicDistanceMetres(a, start) < geodesicDistanceMetres(b, start);
    });
  }
  Fix fix{crossings[0], std::nullopt};
  if (crossings.size() > 1) {
    fix.otherCrossing = crossings[1];
  }
  return fix;
}

}  // namespace qvchart::loran
