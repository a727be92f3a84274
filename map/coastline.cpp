#include "map/coastline.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <optional>
#include <utility>

namespace qvchart::map {
namespace {

// Where two pieces meet at the edge of a data cell their ends are computed
// from different cells' corners: equal to far below this.
constexpr double sameDegrees = 1e-7;

using Key = std::pair<long long, long long>;

Key keyOf(Position p) {
  return {std::llround(p.longitudeDeg / sameDegrees), std::llround(p.latitudeDeg / sameDegrees)};
}

bool same(Position a, Position b) {
  return std::abs(a.longitudeDeg - b.longitudeDeg) <= sameDegrees &&
         std::abs(a.latitudeDeg - b.latitudeDeg) <= sameDegrees;
}

// The pieces by the place each starts, for joining them end to start.
class Starts {
 public:
  explicit Starts(const std::vector<Line>& pieces) {
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      starts_[keyOf(pieces[i].front())].push_back(i);
    }
  }

  // An unused piece that starts at `p`.
  std::optional<std::size_t> at(Position p, const std::vector<Line>& pieces,
                                const std::vector<bool>& used) const {
    const Key key = keyOf(p);
    for (long long dx = -1; dx <= 1; ++dx) {
      for (long long dy = -1; dy <= 1; ++dy) {
        const auto found = starts_.find({key.first + dx, key.second + dy});
        if (found == starts_.end()) {
          continue;
        }
        for (const std::size_t i : found->second) {
          if (!used[i] && same(pieces[i].front(), p)) {
            return i;
          }
        }
      }
    }
    return std::nullopt;
  }

 private:
  std::map<Key, std::vector<std::size_t>> starts_;
};

// The area's edge, walked counter-clockwise from its south-west corner: the
// distance along it in degrees, for a point on it.
class Edge {
 public:
  explicit Edge(const Area& area)
      : area_(area), width_(area.east - area.west), height_(area.north - area.south) {}

  double perimeter() const { return 2 * (width_ + height_); }

  bool on(Position p) const {
    return std::abs(p.latitudeDeg - area_.south) <= sameDegrees ||
           std::abs(p.latitudeDeg - area_.north) <= sameDegrees ||
           std::abs(p.longitudeDeg - area_.west) <= sameDegrees ||
           std::abs(p.longitudeDeg - area_.east) <= sameDegrees;
  }

  // The side nearest the point decides.
  double along(Position p) const {
    const double south = std::abs(p.latitudeDeg - area_.south);
    const double east = std::abs(p.longitudeDeg - area_.east);
    const double north = std::abs(p.latitudeDeg - area_.north);
    const double west = std::abs(p.longitudeDeg - area_.west);
    const double nearest = std::min({south, east, north, west});
    if (nearest == south) {
      return std::clamp(p.longitudeDeg - area_.west, 0.0, width_);
    }
    if (nearest == east) {
      return width_ + std::clamp(p.latitudeDeg - area_.south, 0.0, height_);
    }
    if (nearest == north) {
      return width_ + height_ + std::clamp(area_.east - p.longitudeDeg, 0.0, width_);
    }
    return 2 * width_ + height_ + std::clamp(area_.north - p.latitudeDeg, 0.0, height_);
  }

  // The corners passed going counter-clockwise from `from` by `distance`.
  void appendCorners(double from, double distance, Line& ring) const {
    const double corners[4] = {0, width_, width_ + height_, 2 * width_ + height_};
    const Position points[4] = {{area_.south, area_.west},
                                {area_.south, area_.east},
                                {area_.north, area_.east},
                                {area_.north, area_.west}};
    // Two rounds at most, so that a walk past the south-west corner finds it.
    for (int round = 0; round < 2; ++round) {
      for (int k = 0; k < 4; ++k) {
        const double at = corners[k] + round * perimeter();
        if (at > from && at < from + distance) {
          ring.push_back(points[k]);
        }
      }
    }
  }

  Line ring() const {
    return {{area_.south, area_.west},
            {area_.south, area_.east},
            {area_.north, area_.east},
            {area_.north, area_.west}};
  }

 private:
  Area area_;
  double width_;
  double height_;
};

// Twice the signed area in square degrees, positive counter-clockwise.
double signedArea(const Line& ring) {
  double sum = 0;
  for (std::size_t i = 0; i < ring.size(); ++i) {
    const Position& a = ring[i];
    const Position& b = ring[(i + 1) % ring.size()];
    sum += a.longitudeDeg * b.latitudeDeg - b.longitudeDeg * a.latitudeDeg;
  }
  return sum;
}

struct Chains {
  std::vector<Line> open;    // from the edge to the edge
  std::vector<Line> closed;  // rings, the last point repeating the first
};

// The pieces joined end to start: chains that begin where a piece comes in
// across the area's edge first, then those that close on themselves.
Chains joinPieces(std::vector<Line> pieces, const Edge& edge) {
  std::erase_if(pieces, [](const Line& piece) { return piece.size() < 2; });
  const Starts starts(pieces);
  std::vector<bool> used(pieces.size(), false);
  Chains chains;
  auto follow = [&](std::size_t first) {
    Line chain = std::move(pieces[first]);
    used[first] = true;
    while (!(chain.size() > 2 && same(chain.back(), chain.front())) && !edge.on(chain.back())) {
      const std::optional<std::size_t> next = starts.at(chain.back(), pieces, used);
      if (!next) {
        break;
      }
      used[*next] = true;
      chain.insert(chain.end(), pieces[*next].begin() + 1, pieces[*next].end());
    }
    if (edge.on(chain.front()) && edge.on(chain.back()) && !same(chain.front(), chain.back())) {
      chains.open.push_back(std::move(chain));
    } else {
      // A chain that closes on itself, or (where the data would be broken)
      // one that stops short: closed as it is.
      if (!same(chain.back(), chain.front())) {
        chain.push_back(chain.front());
      }
      chains.closed.push_back(std::move(chain));
    }
  };
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (!used[i] && edge.on(pieces[i].front())) {
      follow(i);
    }
  }
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (!used[i]) {
      follow(i);
    }
  }
  return chains;
}

// The land's rings made of the chains that cross the edge: from where a
// chain leaves the area, along the edge counter-clockwise (land on the left)
// to the nearest place a chain comes in, and on along that chain, until the
// ring is back at its first chain.
std::vector<Line> ringsAlongEdge(const std::vector<Line>& open, const Edge& edge) {
  std::vector<double> entry(open.size());
  std::vector<double> exit(open.size());
  for (std::size_t i = 0; i < open.size(); ++i) {
    entry[i] = edge.along(open[i].front());
    exit[i] = edge.along(open[i].back());
  }
  const double perimeter = edge.perimeter();
  std::vector<bool> used(open.size(), false);
  std::vector<Line> rings;
  for (std::size_t first = 0; first < open.size(); ++first) {
    if (used[first]) {
      continue;
    }
    Line ring;
    std::size_t current = first;
    while (true) {
      used[current] = true;
      ring.insert(ring.end(), open[current].begin(), open[current].end());
      std::optional<std::size_t> next;
      double nearest = perimeter;
      for (std::size_t j = 0; j < open.size(); ++j) {
        if (used[j] && j != first) {
          continue;
        }
        double distance = std::fmod(entry[j] - exit[current] + perimeter, perimeter);
        if (distance < nearest) {
          nearest = distance;
          next = j;
        }
      }
      if (!next) {
        break;
      }
      edge.appendCorners(exit[current], nearest, ring);
      if (*next == first) {
        break;
      }
      current = *next;
    }
    rings.push_back(std::move(ring));
  }
  return rings;
}

}  // namespace

Coastline assembleCoastline(std::vector<Line> pieces, const Area& area, bool landWithoutShore) {
  const Edge edge(area);
  Chains chains = joinPieces(std::move(pieces), edge);
  Coastline coastline;
  coastline.land = ringsAlongEdge(chains.open, edge);
  std::optional<double> largestArea;  // the signed area of the ring that spans most
  for (const Line& ring : chains.closed) {
    coastline.land.emplace_back(ring.begin(), ring.end() - 1);
    const double ringArea = signedArea(ring);
    if (!largestArea || std::abs(ringArea) > std::abs(*largestArea)) {
      largestArea = ringArea;
    }
  }
  // Where no chain crosses the edge, the outermost ring says what lies
  // around it: the sea around an island, land around a lake.
  const bool landAround =
      chains.open.empty() && (largestArea ? *largestArea < 0 : landWithoutShore);
  if (landAround) {
    coastline.land.push_back(edge.ring());
  }
  coastline.shore = std::move(chains.open);
  coastline.shore.insert(coastline.shore.end(), std::make_move_iterator(chains.closed.begin()),
                         std::make_move_iterator(chains.closed.end()));
  return coastline;
}

}  // namespace qvchart::map
