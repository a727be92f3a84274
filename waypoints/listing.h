#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/waypoint_file.h"
#include "geo/heading.h"
#include "waypoints/record_files.h"

namespace qvchart::waypoints {

// What the chart of all waypoints does with one record.
enum class ChartFate {
  placed,         // marked in `row`
  westEdge,       // listed as out of range: the mark would not fit west of the coast
  noFreeRow,      // listed as out of range: no free row from its start row north
  outsideSector,  // heading outside 180..355: neither marked nor listed
  leftOutByCode,  // a capital C in place 1 or 2 of the code
  leftOutByType,  // spot type 8, a navigation aid
  notMeasured,    // no heading and distance (not a number): listed with those out of range
};

struct ChartVerdict {
  ChartFate fate = ChartFate::outsideSector;
  std::int16_t row = 0;  // only for placed
  // Measured for every record, left out or not, so the user sees where it is.
  std::optional<geo::HeadingDistance> measured;
};

// The chart of all waypoints without printing it: the records in page order
// on a fresh built-in chart table, each placed record marking its row so that
// later ones stack north of it.
std::vector<ChartVerdict> chartOfAll(const std::vector<data::WaypointRecord>& records);

// The pages the chart of all waypoints reads: the whole records, and the last
// partial record (zero-filled) where the record count rounds up to it.
std::vector<data::WaypointRecord> chartedPages(const WaypointFileContents& contents);

// A table with a header line and a line per page: page, position in degrees,
// minutes and seconds and in decimal degrees (as stored, WGS 72; decimal
// longitude east positive), code, spot type by name, heading and distance from
// the chart centre, what the chart of all waypoints does with it, and the three
// texts trimmed. A note follows when the file ends in a partial record.
std::string listWaypoints(const WaypointFileContents& contents);

}  // namespace qvchart::waypoints
