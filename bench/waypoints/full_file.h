#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/waypoint_record.h"

namespace qvchart::bench {

// The most records a waypoint file holds, around Tampa Bay, every text field
// filled (with characters XML must escape), and LORAN-C time differences
// where `withTimeDifferences`.
inline std::vector<data::WaypointRecord> fullFile(bool withTimeDifferences) {
  std::vector<data::WaypointRecord> records;
  for (std::size_t i = 0; i < data::largestRecordCount; ++i) {
    data::WaypointRecord r;
    r.latitude = 27.0 + static_cast<double>(i % 60) / 100.0 + static_cast<double>(i % 59) / 1e4;
    r.longitude = 82.0 + static_cast<double>(i % 57) / 100.0 + static_cast<double>(i % 53) / 1e4;
    r.textA = "SPOT " + std::to_string(i);
    r.code = "A" + std::to_string(i % 100);
    r.spotType = static_cast<std::int16_t>(1 + i % 8);
    r.textB = "comment & more <text>";
    r.textC = "description of the place";
    if (withTimeDifferences) {
      r.tdFirst = 14000.0 + static_cast<double>(i % 1000) / 10.0;
      r.tdSecond = 44000.0 + static_cast<double>(i % 997) / 10.0;
    }
    records.push_back(r);
  }
  return records;
}

}  // namespace qvchart::bench
