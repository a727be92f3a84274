#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "chart/chart_table.h"
#include "chart/placement.h"
#include "data/waypoint_record.h"
#include "geo/heading.h"

namespace qvchart::chart {

// The waypoints of a chart run go through two steps. Measuring looks at one
// record alone (is it left out, what are its heading and distance from the
// chart centre) and may be done for all records first, in any order. Placing
// must be done in page order (chosen order for the chart of selected
// waypoints), because each placed waypoint takes a row that later ones then
// stack north of.

// What a chart run does with one waypoint.
enum class Fate {
  placed,         // marked in `row`
  westEdge,       // listed: the mark would not fit west of the coast (code 998)
  noFreeRow,      // listed: no free row from its start row north (code 999)
  outsideSector,  // heading outside 180..355: neither marked nor listed
  leftOutByCode,  // chart of all only: a capital C in place 1 or 2 of the code
  leftOutByType,  // chart of all only: spot type 8, a navigation aid
  noHeading,      // no finite heading and distance: listed with those out of range
};

// The fates whose page numbers a run lists on the screen. Inline: a listing
// asks it of every page of the file.
inline bool isListed(Fate fate) {
  return fate == Fate::westEdge || fate == Fate::noFreeRow || fate == Fate::noHeading;
}

struct MeasuredWaypoint {
  std::int16_t page = 0;
  std::optional<Fate> leftOut;  // leftOutByCode or leftOutByType
  // Measured for every record, left out or not, so a listing can show it.
  std::optional<geo::HeadingDistance> measured;
};

struct Verdict {
  std::int16_t page = 0;
  Fate fate = Fate::outsideSector;
  std::int16_t row = 0;   // placed only
  std::int16_t west = 0;  // placed only: the row's west, the columns before the mark
  std::optional<geo::HeadingDistance> measured;

  friend bool operator==(const Verdict&, const Verdict&) = default;
};

// The chart centre as the origin every chart run measures from.
geo::Origin chartCentre();

// Measuring. The chart of selected waypoints charts whatever was chosen; the
// chart of all waypoints leaves out the records marked off by code or type.
MeasuredWaypoint measureChosen(const geo::Origin& centre, std::int16_t page,
                               const data::WaypointRecord& record);
MeasuredWaypoint measureForChartOfAll(const geo::Origin& centre, std::int16_t page,
                                      const data::WaypointRecord& record);

// Placing, on a table built for this run: a waypoint that is not left out and
// has a heading goes to placeWaypoint (chart/placement.h), and where it is
// placed its page becomes the row's mark.
Verdict placeMeasured(ChartTable& table, const MeasuredWaypoint& waypoint);
// As above, with the table's free rows kept by the caller across a run.
Verdict placeMeasured(ChartTable& table, FreeRows& freeRows, const MeasuredWaypoint& waypoint);

// The last page the chart of all waypoints reads: the record count rounded to
// the nearest integer, halves to even (2.5 gives 2, 2.578125 gives 3), and
// never past the highest page a record can be addressed by. 0 for none.
std::int16_t lastPageOfChartOfAll(double recordCount);

// Reads the records of records.size() pages from `firstPage` on, as stored.
using RecordBlockReader =
    std::function<void(std::int16_t firstPage, std::span<data::RecordBytes> records)>;

// The chart of all waypoints on a table built for this run: pages 1 to
// `lastPage` measured and placed, their rows marked, one verdict a page in
// page order. The records are read a block of pages at a time; each block is
// measured side by side (geo::Origin::headingsAndDistancesTo), then placed
// in page order.
std::vector<Verdict> chartOfAll(ChartTable& table, std::int16_t lastPage,
                                const RecordBlockReader& readRecords);

}  // namespace qvchart::chart
