#pragma once

#include <cstdint>
#include <optional>

#include "chart/chart_table.h"

namespace qvchart::chart {

// Chart geometry: 28 columns and 7 rows to the nautical mile; the chart
// centre lies in row 150 at column 900 (a waypoint on its meridian gets
// west = 900, its mark in columns 901..903).
inline constexpr int columnsPerMile = 28;
inline constexpr int rowsPerMile = 7;
inline constexpr int centreRow = 150;
inline constexpr int centreColumn = 900;
// Row 73 never carries a mark; a search that reaches it goes on with row 72.
inline constexpr int markFreeRow = 73;
// Headings of the charted sector, whole degrees clockwise from true north.
inline constexpr std::int16_t firstChartedHeading = 180;
inline constexpr std::int16_t lastChartedHeading = 355;

// The numbers by which a chart run recognises and lists a waypoint that is
// in the charted sector but could not be placed.
inline constexpr std::int16_t westEdgeCode = 998;
inline constexpr std::int16_t noFreeRowCode = 999;

struct PlacementOutcome {
  enum class Kind {
    placed,      // `row` (1..300, never 73) has the mark's column as its west
    westEdge,    // the mark would not fit between the left border and the coast
    noFreeRow,   // the start row is off the chart, or no free row north of it
    notCharted,  // heading outside 180..355: neither marked nor listed
  };

  Kind kind = Kind::notCharted;
  std::int16_t row = 0;  // only for placed

  friend bool operator==(const PlacementOutcome&, const PlacementOutcome&) = default;
};

// 998 for westEdge, 999 for noFreeRow, nothing for the other outcomes.
std::optional<std::int16_t> rejectionCode(const PlacementOutcome& outcome);

// Chooses the row and column of a waypoint's mark from its whole-degree
// heading and its distance in nautical miles from the chart centre.
//
// Off the centre's parallel and meridian the offsets are whole miles: the
// angle from west, times 0.01745 as a 32-bit float (not pi/180), gives
// x = |cos| x distance and y = |sin| x distance, each rounded half to even;
// the mark is 28x columns west of the centre column and 7y rows from the
// centre row (south for headings below 270). At heading 270 exactly the
// column offset is distance x 28 rounded, not whole miles. The search for a
// free row (mark 0) goes north only and passes over row 73.
//
// Rejections in this order: the heading (notCharted), then a start row off
// the chart or no free row (noFreeRow), then the column (westEdge): a west
// below 2, which would put the mark inside the left border, or a mark east
// of the row's coast, which would leave sea negative. A distance that is not
// finite, or so large that an offset in miles leaves the 16-bit range, counts
// as off the chart in that direction: a row offset as noFreeRow, a column
// offset as westEdge.
//
// When placed, the row's west becomes the mark's column and its sea shrinks
// or grows so that west + sea stays as it was; the caller then stores the
// page number in the row's mark before placing the next waypoint. Any other
// outcome leaves the table unchanged.
PlacementOutcome placeWaypoint(ChartTable& table, std::int16_t heading, double distanceNm);

}  // namespace qvchart::chart
