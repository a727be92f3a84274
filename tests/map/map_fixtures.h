#pragma once

#include <string>
#include <vector>

#include "../loran/published_reefs.h"
#include "data/waypoint_record.h"
#include "map/record_map.h"
#include "tests/support/stored_record.h"
#include "waypoints/loran_records.h"

// Records to draw: spots with positions, and the published Tampa Bay reefs
// with their LORAN numbers, one of them by its numbers alone and one with a
// typo in its first time difference.
namespace qvchart::map::fixtures {

// Time differences of 7980W and 7980Y where given.
using testing_support::recordAt;

// The reefs: pages 1 to 4 with positions and numbers, 5 Dunedin's numbers
// without a position, 6 Tarpon Springs' position with 10 us too many in its
// first number (14269.3 for 14259.3).
inline std::vector<data::WaypointRecord> reefRecords() {
  using namespace loran::fixtures;
  std::vector<data::WaypointRecord> records = {
      recordAt("TARPON SPRINGS REEF", tarpon.position, 3, tarpon.recorded),
      recordAt("DUNEDIN REEF", dunedin.position, 3, dunedin.recorded),
      recordAt("CLEARWATER REEF", clearwater.position, 7, clearwater.recorded),
      recordAt("RUBE ALLYN REEF", rubeAllyn.position, 3, rubeAllyn.recorded),
  };
  data::WaypointRecord byNumbers =
      recordAt("DUNEDIN BY NUMBERS", dunedin.position, 1, dunedin.recorded);
  byNumbers.latitude = 0;
  byNumbers.longitude = 0;
  records.push_back(byNumbers);
  records.push_back(recordAt("TARPON TYPO", tarpon.position, 3, {14269.3, 44935.6}));
  return records;
}

// As the command finds them, with or without a position and time
// differences.
inline std::vector<MapRecord> mapRecords(const std::vector<data::WaypointRecord>& records) {
  std::vector<MapRecord> mapped;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const data::WaypointRecord& r = records[i];
    mapped.push_back({i + 1, r, waypoints::holdsPosition(r), waypoints::holdsTimeDifferences(r)});
  }
  return mapped;
}

inline LoranSettings reefLoran(const loran::Calibration* calibration = nullptr) {
  return {loran::fixtures::pair("7980W,7980Y"), {28.0, -82.9}, calibration};
}

// The reefs' map as the command makes it.
inline MapContent reefContent() {
  return mapOfRecords(mapRecords(reefRecords()), reefLoran(), {"Reefs", "REEFS.DAT", "2027-01-04"})
      .content;
}

}  // namespace qvchart::map::fixtures
