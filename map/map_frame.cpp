#include "map/map_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace qvchart::map {
namespace {

constexpr double radiansPerDegree = std::numbers::pi / 180;
// The mean earth radius in nautical miles (a minute of latitude, 1852 m, on
// a sphere of 6371.0 km): enough for the length of a scale bar.
constexpr double earthRadiusNm = 6371000.0 / 1852.0;

}  // namespace

double mercatorY(double latitudeDeg) {
  return std::log(std::tan(std::numbers::pi / 4 + latitudeDeg * radiansPerDegree / 2));
}

MapFrame::MapFrame(const Area& area, const Box& room)
    : area_(area), northY_(mercatorY(area.north)) {
  const double width = (area.east - area.west) * radiansPerDegree;
  const double height = northY_ - mercatorY(area.south);
  scale_ = std::min((room.right - room.left) / width, (room.bottom - room.top) / height);
  const double left = (room.left + room.right - width * scale_) / 2;
  const double top = (room.top + room.bottom - height * scale_) / 2;
  box_ = {left, top, left + width * scale_, top + height * scale_};
}

Point2 MapFrame::at(Position p) const {
  return {box_.left + (p.longitudeDeg - area_.west) * radiansPerDegree * scale_,
          box_.top + (northY_ - mercatorY(p.latitudeDeg)) * scale_};
}

double MapFrame::unitsPerNauticalMileAt(double latitudeDeg) const {
  // A mile east-west spans 1 / (R cos phi) radians of longitude.
  return scale_ / (earthRadiusNm * std::cos(latitudeDeg * radiansPerDegree));
}

double graticuleStepFor(double spanDegrees, int mostLines) {
  for (const double step : graticuleStepsMinutes) {
    if (spanDegrees * 60 / step <= mostLines) {
      return step;
    }
  }
  return graticuleStepsMinutes[std::size(graticuleStepsMinutes) - 1];
}

std::vector<GraticuleLine> graticuleLines(double from, double to, double stepMinutes,
                                          bool latitude) {
  std::vector<GraticuleLine> lines;
  // Whole multiples of the step, counted in tenths of a minute so that no
  // sum of steps drifts.
  const long long step = std::llround(stepMinutes * 10);
  if (step <= 0 || !(from < to)) {
    return lines;
  }
  const long long first = static_cast<long long>(std::ceil(from * 600 / static_cast<double>(step)));
  const long long last = static_cast<long long>(std::floor(to * 600 / static_cast<double>(step)));
  for (long long k = first; k <= last; ++k) {
    const long long tenths = k * step;
    const long long whole = std::llabs(tenths);
    const char hemisphere = latitude ? (tenths < 0 ? 'S' : 'N') : (tenths < 0 ? 'W' : 'E');
    char label[40];
    if (whole % 10 == 0) {
      std::snprintf(label, sizeof label, "%lld\u00b0%02lld\u2032%c", whole / 600, whole % 600 / 10,
                    tenths == 0 || (!latitude && whole == 180 * 600) ? ' ' : hemisphere);
    } else {
      std::snprintf(label, sizeof label, "%lld\u00b0%02lld.%lld\u2032%c", whole / 600,
                    whole % 600 / 10, whole % 10, hemisphere);
    }
    std::string text = label;
    if (text.back() == ' ') {
      text.pop_back();
    }
    lines.push_back({static_cast<double>(tenths) / 600, std::move(text)});
  }
  return lines;
}

double scaleBarNmWithin(double mostNm) {
  double chosen = scaleBarLengthsNm[0];
  for (const double length : scaleBarLengthsNm) {
    if (length <= mostNm) {
      chosen = length;
    }
  }
  return chosen;
}

}  // namespace qvchart::map
