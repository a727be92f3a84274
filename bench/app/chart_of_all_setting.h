#pragma once

// The setting of the benchmarks of the chart of all waypoints: a folder with
// a defaults file and a waypoint file of 32767 records, and the geodesy both
// floors do.

#include <cmath>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/waypoint_file.h"
#include "data/waypoint_record.h"
#include "geo/heading.h"
#include "tests/support/temporary_folder.h"

namespace qvchart::app {

inline constexpr int recordCount = 32767;

// Positions spread over the charted water and beyond it, so that every
// outcome of the placement occurs.
inline std::string waypointFile() {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> minutes(0, 59.99);
  std::string bytes;
  for (int page = 1; page <= recordCount; ++page) {
    data::WaypointRecord record;
    record.latitude = 27 + std::floor(minutes(random)) / 100;
    record.longitude = 82.3 + std::floor(minutes(random)) / 100 + (page % 2) * 0.4;
    record.code = page % 50 == 0 ? "C    " : "AB   ";
    record.spotType = 1;
    const data::RecordBytes encoded = data::encodeWaypoint(record);
    bytes.append(encoded.begin(), encoded.end());
  }
  return bytes;
}

struct Setting {
  Setting() {
    testing_support::writeFile(folder / "DEFAULTS",
                               "SEA WITCH,J DOE,WXY1234,FL1234AB,A,DAT,B,7980W,7980Y\r\n");
    testing_support::writeFile(folder / "LOCATION.DAT", waypointFile());
  }
  testing_support::TemporaryFolder folder;
};

inline Setting& setting() {
  static Setting shared;
  return shared;
}

// The geodesy of a floor: the heading and distance from the chart centre of
// every record that the chart of all waypoints does not leave out, measured
// side by side (the fastest way that gives the same bits) into `measured`.
// `positions` is the floor's own room, kept between rounds.
class FloorMeasure {
 public:
  void measure(std::span<const data::RecordBytes> records) {
    positions_.clear();
    for (const data::RecordBytes& record : records) {
      const data::ChartedFields fields = data::decodeChartedFields(record);
      if (!data::leftOutOfChartOfAll(std::string_view(fields.code.data(), fields.code.size()),
                                     fields.spotType)) {
        positions_.push_back({fields.latitude, fields.longitude});
      }
    }
    measured_.resize(positions_.size());
    centre_.headingsAndDistancesTo(positions_, measured_);
  }
  const std::optional<geo::HeadingDistance>* measured() const { return measured_.data(); }

 private:
  geo::Origin centre_{geo::chartCentreLatitude, geo::chartCentreLongitude};
  std::vector<geo::Position> positions_;
  std::vector<std::optional<geo::HeadingDistance>> measured_;
};

}  // namespace qvchart::app
