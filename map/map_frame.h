#pragma once

#include <string>
#include <vector>

#include "map/area.h"
#include "map/label_placement.h"
#include "map/symbols.h"

// Where an area lands on a page, and the graticule and scale bar drawn over
// it.
//
// The projection is Mercator's, the nautical chart's, which keeps angles and
// so headings (G. Mercator, 1569; J. P. Snyder, "Map Projections: A Working
// Manual", U.S. Geological Survey Professional Paper 1395, 1987, equations
// 7-1 and 7-2 on the sphere: x = lambda, y = ln tan(pi/4 + phi/2)): the same
// that the web map in the browser uses, so that both look alike.

namespace qvchart::map {

double mercatorY(double latitudeDeg);

// The area drawn into a room of the page (page units, y growing downward) as
// large as it fits with its shape kept, centred in the room.
class MapFrame {
 public:
  MapFrame(const Area& area, const Box& room);

  Point2 at(Position position) const;
  const Box& box() const { return box_; }
  const Area& area() const { return area_; }
  // Page units per nautical mile east-west at `latitudeDeg`.
  double unitsPerNauticalMileAt(double latitudeDeg) const;

 private:
  Area area_;
  Box box_;
  double scale_ = 1;   // page units per radian of longitude
  double northY_ = 0;  // mercatorY of the area's north edge
};

// The graticule's steps in minutes of arc, finest first; the page and the
// browser both choose from them.
inline constexpr double graticuleStepsMinutes[] = {0.5, 1,   2,   5,   10,   15,   20,  30,
                                                   60,  120, 300, 600, 1200, 1800, 3600};

// The finest step that draws at most `mostLines` lines across `spanDegrees`.
double graticuleStepFor(double spanDegrees, int mostLines);

struct GraticuleLine {
  double degrees = 0;
  std::string label;  // "27°50′N", "82°45′W", "27°49.5′N"
};

// The lines of one step from `from` to `to` degrees, of latitude or
// longitude.
std::vector<GraticuleLine> graticuleLines(double from, double to, double stepMinutes,
                                          bool latitude);

// The scale bar's lengths in nautical miles; each map takes the longest that
// fits the room it has.
inline constexpr double scaleBarLengthsNm[] = {0.1, 0.2, 0.5, 1,   2,   5,   10,
                                               20,  50,  100, 200, 500, 1000};
double scaleBarNmWithin(double mostNm);

}  // namespace qvchart::map
