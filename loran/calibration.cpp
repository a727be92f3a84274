#include "loran/calibration.h"

#include <nanoflann.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <numbers>

#include "loran/time_difference.h"

namespace qvchart::loran {
namespace {

constexpr std::size_t nearestSpots = 10;
// Residuals this close are one tie (two spots that have only each other).
constexpr double tieUs = 1e-9;
constexpr int largestSettlingSteps = 30;
constexpr double settledUs = 1e-6;
// The neighbour search runs on a sphere of this radius (chords are shorter
// than geodesics by far less than the margin below at 30 nm); the geodesic
// distance decides.
constexpr double searchSphereMetres = 6'371'000.0;
constexpr double searchMargin = 1.01;
constexpr double radiansPerDegree = std::numbers::pi / 180.0;

using Offsets = TimeDifferences;

std::array<double, 3> onSphere(Position p) {
  const double phi = p.latitudeDeg * radiansPerDegree;
  const double lambda = p.longitudeDeg * radiansPerDegree;
  return {searchSphereMetres * std::cos(phi) * std::cos(lambda),
          searchSphereMetres * std::cos(phi) * std::sin(lambda),
          searchSphereMetres * std::sin(phi)};
}

// "-0.17, -3.56", for messages.
std::string offsetsText(const Offsets& offsets) {
  return microsecondsText(offsets.firstUs) + ", " + microsecondsText(offsets.secondUs);
}

// The points of the used spots, as nanoflann reads them.
struct Cloud {
  std::vector<std::array<double, 3>> points;
  std::size_t kdtree_get_point_count() const { return points.size(); }
  double kdtree_get_pt(std::size_t i, std::size_t dim) const { return points[i][dim]; }
  template <class Box>
  bool kdtree_get_bbox(Box&) const {
    return false;
  }
};
using Tree = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<double, Cloud>, Cloud,
                                                 3, std::size_t>;

// Known spots near a place, nearest first.
class Neighbours {
 public:
  Neighbours(const std::vector<KnownSpot>& spots, std::vector<std::size_t> members)
      : spots_(&spots), members_(std::move(members)) {
    for (const std::size_t m : members_) {
      cloud_.points.push_back(onSphere(spots[m].position));
    }
    tree_ = std::make_unique<Tree>(3, cloud_);
  }

  struct Near {
    std::size_t spot;
    double metres;
  };

  // The nearest `nearestSpots` members within `radius` of `p`, without
  // `excluded`.
  std::vector<Near> around(Position p, double radius, std::size_t excluded) const {
    std::vector<Near> found;
    if (members_.empty()) {
      return found;
    }
    const std::size_t wanted = std::min(nearestSpots + 1, members_.size());
    std::vector<std::size_t> index(wanted);
    std::vector<double> squared(wanted);
    const std::array<double, 3> q = onSphere(p);
    const std::size_t n = tree_->knnSearch(q.data(), wanted, index.data(), squared.data());
    const double chordLimit = radius * searchMargin;
    for (std::size_t i = 0; i < n && found.size() < nearestSpots; ++i) {
      const std::size_t spot = members_[index[i]];
      if (spot == excluded || squared[i] > chordLimit * chordLimit) {
        continue;
      }
      const double d = geodesicDistanceMetres(p, (*spots_)[spot].position);
      if (d <= radius) {
        found.push_back({spot, d});
      }
    }
    return found;
  }

 private:
  const std::vector<KnownSpot>* spots_;
  std::vector<std::size_t> members_;
  Cloud cloud_;
  std::unique_ptr<Tree> tree_;
};

// The offsets at a place and the uncertainty of a time difference read
// there less them.
struct Estimate {
  Offsets offsets;
  TdUncertainty sigma;
};

double disagreement(const Offsets& own, const Offsets& others) {
  return std::max(std::abs(own.firstUs - others.firstUs), std::abs(own.secondUs - others.secondUs));
}

// How far a spot's offsets disagree with an estimate at its place, in the
// estimate's standard deviations.
double standardised(const Offsets& own, const Estimate& others) {
  return std::max(std::abs(own.firstUs - others.offsets.firstUs) / others.sigma.firstUs,
                  std::abs(own.secondUs - others.offsets.secondUs) / others.sigma.secondUs);
}

// Kriged offsets disagree beyond this many standard deviations.
constexpr double outlierSigmas = 3.0;

// Whether a spot's offsets differ from what its neighbours give by more
// than they explain: `by` as standardised gives it.
bool beyondExplained(double by) {
  return by > outlierSigmas;
}

// What the model reads where a receiver reads `measured` and the offsets are
// these.
TimeDifferences lessOffsets(TimeDifferences measured, const Offsets& offsets) {
  return {measured.firstUs - offsets.firstUs, measured.secondUs - offsets.secondUs};
}

// The fix's expected error; infinite where expectedError gives none (a time
// difference that does not change with the position).
ExpectedError expectedErrorOf(const Fix& fix, TdUncertainty uncertainty) {
  return expectedError(fix.gradients, uncertainty)
      .value_or(ExpectedError{std::numeric_limits<double>::infinity(), 0});
}

using EstimateAt = std::function<std::optional<Estimate>(Position)>;
using NearestOffsets = std::function<const Offsets*(Position)>;

// The calibrated fix with the offsets `at` gives (above).
std::variant<CalibratedFix, FixError> settle(const StationPair& pair, const EstimateAt& at,
                                             const NearestOffsets& nearest,
                                             TimeDifferences measured, Position start) {
  const auto plain = fixFromTimeDifferences(pair, measured, start);
  if (const auto* error = std::get_if<FixError>(&plain)) {
    return *error;
  }
  const Fix& model = std::get<Fix>(plain);
  const auto uncorrected = [&]() -> std::variant<CalibratedFix, FixError> {
    return CalibratedFix{
        model, false, {}, expectedErrorOf(model, propagationUncertainty), propagationUncertainty};
  };
  std::optional<Estimate> estimate = at ? at(model.position) : std::nullopt;
  Position p = model.position;
  const Offsets* nearestOffsets = !estimate && nearest ? nearest(model.position) : nullptr;
  if (nearestOffsets != nullptr) {
    // The model's fix lies beyond the radius; the calibrated one may not.
    const auto tried = fixFromTimeDifferences(pair, lessOffsets(measured, *nearestOffsets), start);
    if (const Fix* f = std::get_if<Fix>(&tried)) {
      estimate = at(f->position);
      p = f->position;
    }
  }
  if (!estimate) {
    return uncorrected();
  }
  for (int step = 0; step < largestSettlingSteps; ++step) {
    const auto result = fixFromTimeDifferences(pair, lessOffsets(measured, estimate->offsets), p);
    if (const auto* error = std::get_if<FixError>(&result)) {
      return *error;
    }
    const Fix& fix = std::get<Fix>(result);
    const std::optional<Estimate> next = at(fix.position);
    if (!next) {
      return uncorrected();
    }
    if (disagreement(next->offsets, estimate->offsets) <= settledUs) {
      return CalibratedFix{fix, true, estimate->offsets, expectedErrorOf(fix, next->sigma),
                           next->sigma};
    }
    estimate = next;
    p = fix.position;
  }
  return FixError{Refusal::unsettled,
                  "the calibration's offsets do not settle for " + readingsText(pair, measured)};
}

// "20.3", or "more than 999" for what is no longer a measure.
std::string standardDeviationsText(double sigmas) {
  constexpr double largest = 999;
  if (!(sigmas <= largest)) {
    return "more than 999";
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", sigmas);
  return text;
}

}  // namespace

struct Calibration::State {
  StationPair pair;
  double radius;
  std::vector<KnownSpot> spots;
  std::vector<std::optional<Offsets>> offsets;
  std::vector<DroppedSpot> dropped;
  std::vector<std::size_t> used;
  std::vector<std::size_t> unchecked;
  std::unique_ptr<Neighbours> neighbours;
  std::array<CovarianceFit, 2> covariances;

  std::optional<Estimate> at(Position p, std::size_t excluded) const {
    const std::vector<Neighbours::Near> near = neighbours->around(p, radius, excluded);
    if (near.empty()) {
      return std::nullopt;
    }
    const std::size_t n = near.size();
    std::vector<double> from(n);
    std::vector<double> among(n * n);
    std::vector<double> first(n);
    std::vector<double> second(n);
    for (std::size_t i = 0; i < n; ++i) {
      from[i] = near[i].metres;
      first[i] = offsets[near[i].spot]->firstUs;
      second[i] = offsets[near[i].spot]->secondUs;
      for (std::size_t j = 0; j < i; ++j) {
        among[i * n + j] = among[j * n + i] =
            sphereDistanceMetres(spots[near[i].spot].position, spots[near[j].spot].position);
      }
    }
    const Kriged k1 = simpleKriging(covariances[0].covariance, from, among, first);
    const Kriged k2 = simpleKriging(covariances[1].covariance, from, among, second);
    return Estimate{{k1.valueUs, k2.valueUs},
                    {std::sqrt(k1.varianceUs2), std::sqrt(k2.varianceUs2)}};
  }

  // The nearest used spot's offsets, for a fix whose model position lies
  // beyond the radius.
  const Offsets* nearestTo(Position p, std::size_t excluded) const {
    const auto near = neighbours->around(p, std::numeric_limits<double>::infinity(), excluded);
    return near.empty() ? nullptr : &*offsets[near.front().spot];
  }

  std::string disagreementText(std::size_t spot, const Estimate& others, double by) const {
    const std::string start = "its offsets " + offsetsText(*offsets[spot]) +
                              " us disagree with its neighbours' " + offsetsText(others.offsets) +
                              " us by ";
    return start + microsecondsText(disagreement(*offsets[spot], others.offsets)) + " us, " +
           standardDeviationsText(by) + " standard deviations of what they give there (" +
           microsecondsText(others.sigma.firstUs) + ", " + microsecondsText(others.sigma.secondUs) +
           " us)";
  }

  void fitCovariances(const std::vector<std::size_t>& members) {
    const double sill1 = propagationUncertainty.firstUs * propagationUncertainty.firstUs;
    const double sill2 = propagationUncertainty.secondUs * propagationUncertainty.secondUs;
    std::vector<Position> places;
    std::vector<double> first;
    std::vector<double> second;
    for (const std::size_t m : members) {
      places.push_back(spots[m].position);
      first.push_back(offsets[m]->firstUs);
      second.push_back(offsets[m]->secondUs);
    }
    covariances = {fitOffsetCovariance(places, first, sill1, radius),
                   fitOffsetCovariance(places, second, sill2, radius)};
  }

  void check() {
    std::vector<std::size_t> members;
    for (std::size_t i = 0; i < spots.size(); ++i) {
      if (offsets[i]) {
        members.push_back(i);
      }
    }
    // The check takes the default covariance: spots that disagree would
    // widen a fitted one.
    covariances = {CovarianceFit{defaultOffsetCovariance(propagationUncertainty.firstUs *
                                                         propagationUncertainty.firstUs)},
                   CovarianceFit{defaultOffsetCovariance(propagationUncertainty.secondUs *
                                                         propagationUncertainty.secondUs)}};
    while (true) {
      neighbours = std::make_unique<Neighbours>(spots, members);
      struct Residual {
        std::size_t spot;
        std::optional<Estimate> others;
        double by;
      };
      std::vector<Residual> residuals;
      for (const std::size_t m : members) {
        const std::optional<Estimate> others = at(spots[m].position, m);
        residuals.push_back({m, others, others ? standardised(*offsets[m], *others) : 0.0});
      }
      std::vector<std::size_t> leaving;
      for (const Residual& r : residuals) {
        if (!r.others || !beyondExplained(r.by)) {
          continue;
        }
        // The worst among its neighbours.
        bool worst = true;
        for (const auto& n : neighbours->around(spots[r.spot].position, radius, r.spot)) {
          const auto it = std::find_if(residuals.begin(), residuals.end(),
                                       [&](const Residual& o) { return o.spot == n.spot; });
          worst = worst && it->by <= r.by + tieUs;
        }
        if (worst) {
          leaving.push_back(r.spot);
          dropped.push_back({r.spot, disagreementText(r.spot, *r.others, r.by),
                             DropReason::disagrees, *offsets[r.spot], r.others->offsets, r.by});
        }
      }
      if (leaving.empty()) {
        used = members;
        finish(residuals);
        return;
      }
      std::erase_if(members, [&](std::size_t m) {
        return std::find(leaving.begin(), leaving.end(), m) != leaving.end();
      });
    }
  }

  template <typename Residuals>
  void finish(const Residuals& residuals) {
    for (const auto& r : residuals) {
      if (!r.others) {
        unchecked.push_back(r.spot);
      }
    }
    fitCovariances(used);
  }
};

Calibration::Calibration(const StationPair& pair, std::vector<KnownSpot> spots, double radiusMetres)
    : state_(std::make_unique<State>(
          State{pair, radiusMetres, std::move(spots), {}, {}, {}, {}, nullptr, {}})) {
  State& s = *state_;
  for (std::size_t i = 0; i < s.spots.size(); ++i) {
    const KnownSpot& spot = s.spots[i];
    if (!isPosition(spot.position) || !withinReach(pair, spot.position)) {
      s.offsets.emplace_back();
      s.dropped.push_back({i,
                           "its position is beyond the reach of " + pair.text(),
                           DropReason::beyondReach,
                           {},
                           {},
                           0});
      continue;
    }
    const TimeDifferences model = *timeDifferencesAt(pair, spot.position);
    const Offsets o{spot.recorded.firstUs - model.firstUs, spot.recorded.secondUs - model.secondUs};
    if (!std::isfinite(o.firstUs) || !std::isfinite(o.secondUs)) {
      s.offsets.emplace_back();
      s.dropped.push_back(
          {i, "its time differences are not numbers", DropReason::notNumbers, {}, {}, 0});
      continue;
    }
    if (std::abs(o.firstUs) <= computedSpotUs && std::abs(o.secondUs) <= computedSpotUs) {
      s.offsets.emplace_back();
      s.dropped.push_back({i,
                           "its time differences are the model's at its position within " +
                               microsecondsText(computedSpotUs) +
                               " us: the one was computed from the other",
                           DropReason::computed,
                           {},
                           {},
                           0});
      continue;
    }
    s.offsets.push_back(o);
  }
  s.check();
  // Those that disagree by how far, after the others by their order.
  std::stable_sort(s.dropped.begin(), s.dropped.end(),
                   [&](const DroppedSpot& a, const DroppedSpot& b) {
                     const bool aDisagrees = a.reason == DropReason::disagrees;
                     const bool bDisagrees = b.reason == DropReason::disagrees;
                     if (aDisagrees != bDisagrees) {
                       return bDisagrees;
                     }
                     if (aDisagrees) {
                       return a.disagreement > b.disagreement;
                     }
                     return a.spot < b.spot;
                   });
  std::sort(s.unchecked.begin(), s.unchecked.end());
}

Calibration::~Calibration() = default;
Calibration::Calibration(Calibration&&) noexcept = default;
Calibration& Calibration::operator=(Calibration&&) noexcept = default;

const StationPair& Calibration::pair() const {
  return state_->pair;
}

double Calibration::radiusMetres() const {
  return state_->radius;
}

const std::vector<KnownSpot>& Calibration::spots() const {
  return state_->spots;
}

const std::vector<std::optional<TimeDifferences>>& Calibration::offsets() const {
  return state_->offsets;
}

const std::vector<DroppedSpot>& Calibration::dropped() const {
  return state_->dropped;
}

const std::vector<std::size_t>& Calibration::used() const {
  return state_->used;
}

const std::vector<std::size_t>& Calibration::unchecked() const {
  return state_->unchecked;
}

std::optional<TimeDifferences> Calibration::offsetsAt(Position position) const {
  if (!isPosition(position)) {
    return std::nullopt;
  }
  const std::optional<Estimate> e = state_->at(position, std::numeric_limits<std::size_t>::max());
  if (!e) {
    return std::nullopt;
  }
  return e->offsets;
}

TdUncertainty Calibration::uncertaintyAt(Position position) const {
  if (!isPosition(position)) {
    return propagationUncertainty;
  }
  const std::optional<Estimate> e = state_->at(position, std::numeric_limits<std::size_t>::max());
  return e ? e->sigma : propagationUncertainty;
}

std::optional<double> Calibration::nearestUsedMetres(Position position) const {
  if (!isPosition(position)) {
    return std::nullopt;
  }
  const auto near = state_->neighbours->around(position, std::numeric_limits<double>::infinity(),
                                               std::numeric_limits<std::size_t>::max());
  if (near.empty()) {
    return std::nullopt;
  }
  return near.front().metres;
}

const std::array<CovarianceFit, 2>& Calibration::covariances() const {
  return state_->covariances;
}

std::vector<LeaveOneOut> Calibration::leaveOneOut(Position start) const {
  const State& s = *state_;
  std::vector<LeaveOneOut> all;
  for (const std::size_t k : s.used) {
    const EstimateAt others = [&](Position p) { return s.at(p, k); };
    const NearestOffsets nearest = [&](Position p) { return s.nearestTo(p, k); };
    const auto result = settle(s.pair, others, nearest, s.spots[k].recorded, start);
    LeaveOneOut entry;
    entry.spot = k;
    if (const auto* fix = std::get_if<CalibratedFix>(&result)) {
      entry.missMetres = geodesicDistanceMetres(fix->fix.position, s.spots[k].position);
      entry.corrected = fix->corrected;
    } else {
      entry.why = std::get<FixError>(result).message;
    }
    all.push_back(std::move(entry));
  }
  return all;
}

std::variant<CalibratedFix, FixError> calibratedFix(const StationPair& pair,
                                                    const Calibration* calibration,
                                                    TimeDifferences measured, Position start) {
  if (calibration == nullptr) {
    return settle(pair, nullptr, nullptr, measured, start);
  }
  const Calibration::State& s = *calibration->state_;
  constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
  const EstimateAt at = [&](Position p) { return s.at(p, none); };
  const NearestOffsets nearest = [&](Position p) { return s.nearestTo(p, none); };
  return settle(pair, at, nearest, measured, start);
}

std::optional<FixCovariance> fixCovariance(const CalibratedFix& fix) {
  const std::array<double, 2> sigmas{fix.uncertainty.firstUs, fix.uncertainty.secondUs};
  const std::optional<PositionCovariance> covariance =
      positionCovariance(fix.fix.gradients, sigmas);
  if (!covariance) {
    return std::nullopt;
  }
  return FixCovariance{*covariance, covariance->twoDrmsMetres()};
}

std::optional<CalibratedTimeDifferences> calibratedTimeDifferencesAt(const StationPair& pair,
                                                                     const Calibration* calibration,
                                                                     Position position) {
  const std::optional<ModelReading> reading = readingAt(pair, position);
  if (!reading) {
    return std::nullopt;
  }
  const TimeDifferences* model = &reading->tds;
  const std::optional<Offsets> offsets =
      calibration == nullptr ? std::nullopt : calibration->offsetsAt(position);
  if (!offsets) {
    return CalibratedTimeDifferences{*model, false, reading->withinReach};
  }
  return CalibratedTimeDifferences{
      {model->firstUs + offsets->firstUs, model->secondUs + offsets->secondUs},
      true,
      reading->withinReach};
}

}  // namespace qvchart::loran

namespace qvchart::loran {

std::string noUsableSpotText(std::size_t spots, const std::vector<DroppedSpot>& dropped,
                             const StationPair& pair) {
  if (spots == 0) {
    return "holds no spot with both a position and time differences";
  }
  struct Count {
    DropReason reason;
    const char* one;
    const char* many;
  };
  const std::string reach = "beyond the reach of " + pair.text();
  const std::string isReach = "is " + reach;
  const std::string areReach = "are " + reach;
  const Count counts[] = {
      {DropReason::beyondReach, isReach.c_str(), areReach.c_str()},
      {DropReason::notNumbers, "has time differences that are not numbers",
       "have time differences that are not numbers"},
      {DropReason::computed, "holds a position computed from its own time differences",
       "hold positions computed from their own time differences"},
      {DropReason::disagrees, "disagrees with its neighbours", "disagree with their neighbours"},
  };
  std::string text = spots == 1
                         ? "its one known spot is not usable: "
                         : "none of its " + std::to_string(spots) + " known spots is usable: ";
  bool first = true;
  for (const Count& c : counts) {
    const auto n = static_cast<std::size_t>(
        std::count_if(dropped.begin(), dropped.end(),
                      [&](const DroppedSpot& d) { return d.reason == c.reason; }));
    if (n == 0) {
      continue;
    }
    text += (first ? "" : ", ") + std::to_string(n) + " " + (n == 1 ? c.one : c.many);
    first = false;
  }
  return text;
}

std::string computedSpotsText(const std::vector<DroppedSpot>& dropped) {
  const auto n = static_cast<std::size_t>(
      std::count_if(dropped.begin(), dropped.end(),
                    [](const DroppedSpot& d) { return d.reason == DropReason::computed; }));
  if (n == 0) {
    return {};
  }
  return std::to_string(n) +
         (n == 1 ? " known spot holds a position computed from its own time differences"
                 : " known spots hold positions computed from their own time differences");
}

}  // namespace qvchart::loran
