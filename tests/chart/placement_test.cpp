#include "chart/placement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>

namespace qvchart::chart {

void PrintTo(const PlacementOutcome& outcome, std::ostream* out) {
  const char* const kinds[] = {"placed", "westEdge", "noFreeRow", "notCharted"};
  *out << kinds[static_cast<int>(outcome.kind)] << " row " << outcome.row;
}

namespace {

using Kind = PlacementOutcome::Kind;

struct PlacementCase {
  std::int16_t heading;
  double distanceNm;
  Kind kind;
  int row;  // the placed row with its new west and sea
  int west;
  int sea;
};

std::string describe(const PlacementCase& c) {
  std::ostringstream text;
  text << "heading " << c.heading << ", distance " << c.distanceNm;
  return text.str();
}

// Each case on a freshly built table.
const PlacementCase freshTableCases[] = {
    {179, 10, Kind::notCharted, 0, 0, 0},
    {356, 10, Kind::notCharted, 0, 0, 0},
    {-90, 10, Kind::notCharted, 0, 0, 0},
    {360, 10, Kind::notCharted, 0, 0, 0},
    // On the centre's parallel the column offset is not whole miles.
    {270, 5.5, Kind::placed, 150, 746, 46},
    {270, 32.08, Kind::placed, 150, 2, 790},
    {270, 32.12, Kind::westEdge, 0, 0, 0},  // west 1: the mark would sit in the border
    {270, 32.13, Kind::westEdge, 0, 0, 0},
    // cos of 90 x 0.01745 is 0.0003: on the meridian.
    {180, 10, Kind::placed, 220, 900, 32},
    // sin of 90 x 0.01745 is just below 1: 7.5 miles south is 7 whole miles.
    {180, 7.5, Kind::placed, 199, 900, 26},
    {225, 10, Kind::placed, 199, 704, 222},
    {300, 30, Kind::placed, 45, 172, 622},
    {181, 21.5, Kind::placed, 297, 900, 47},
    {181, 21.6, Kind::noFreeRow, 0, 0, 0},  // start row 304
    {340, 22.35, Kind::placed, 3, 676, 102},
    // Start row 73 is never marked: the mark goes one row north.
    {300, 22, Kind::placed, 72, 368, 412},
    // Both too far north and too far west: the row is tested first.
    {300, 50, Kind::noFreeRow, 0, 0, 0},
    // East of the row's coast, where sea would go negative.
    {270, 0, Kind::westEdge, 0, 0, 0},
    {355, 2, Kind::westEdge, 0, 0, 0},
    {250, 3, Kind::westEdge, 0, 0, 0},
    // Far away: the same rules, and no overflow on the way.
    {225, 500, Kind::noFreeRow, 0, 0, 0},
    {271, 1000, Kind::westEdge, 0, 0, 0},
    {271, 1.0e6, Kind::noFreeRow, 0, 0, 0},
    {270, 5000, Kind::westEdge, 0, 0, 0},
    {270, 1.0e12, Kind::westEdge, 0, 0, 0},
    {200, 1.0e12, Kind::noFreeRow, 0, 0, 0},
};

TEST(PlaceWaypoint, FreshTableCases) {
  for (const PlacementCase& c : freshTableCases) {
    SCOPED_TRACE(describe(c));
    const ChartTable fresh = builtInChartTable();
    ChartTable table = fresh;
    const PlacementOutcome outcome = placeWaypoint(table, c.heading, c.distanceNm);
    ASSERT_EQ(outcome.kind, c.kind);
    if (c.kind != Kind::placed) {
      EXPECT_EQ(table, fresh) << "a rejection leaves the table alone";
      continue;
    }
    EXPECT_EQ(outcome.row, c.row);
    ChartRow expected = fresh.row(c.row);
    expected.west = static_cast<std::int16_t>(c.west);
    expected.sea = static_cast<std::int16_t>(c.sea);
    EXPECT_EQ(table.row(c.row), expected) << "only west and sea change, the mark is the caller's";
    table.row(c.row) = fresh.row(c.row);
    EXPECT_EQ(table, fresh) << "no other row changes";
  }
}

TEST(PlaceWaypoint, DistancesThatAreNotNumbersAreOffTheChart) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  const struct {
    std::int16_t heading;
    double distanceNm;
    Kind kind;
  } cases[] = {
      // clang-format off
      {225, nan,       Kind::noFreeRow},
      {270, nan,       Kind::westEdge},
      {225, infinity,  Kind::noFreeRow},
      {270, infinity,  Kind::westEdge},
      {270, -infinity, Kind::westEdge},
      {180, infinity,  Kind::noFreeRow},
      {100, nan,       Kind::notCharted},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "heading " << c.heading << ", distance " << c.distanceNm);
    ChartTable table = builtInChartTable();
    EXPECT_EQ(placeWaypoint(table, c.heading, c.distanceNm).kind, c.kind);
    EXPECT_EQ(table, builtInChartTable());
  }
}

// Places the same waypoint repeatedly, marking each row as a chart run does.
std::vector<PlacementOutcome> placeMarked(ChartTable& table, std::int16_t heading,
                                          double distanceNm, int copies) {
  std::vector<PlacementOutcome> outcomes;
  for (int page = 1; page <= copies; ++page) {
    const PlacementOutcome outcome = placeWaypoint(table, heading, distanceNm);
    if (outcome.kind == Kind::placed) {
      table.row(outcome.row).mark = static_cast<std::int16_t>(page);
    }
    outcomes.push_back(outcome);
  }
  return outcomes;
}

PlacementOutcome placedIn(std::int16_t row) {
  return {Kind::placed, row};
}

TEST(PlaceWaypoint, WaypointsOfOneStartRowStackNorthwards) {
  ChartTable table = builtInChartTable();
  EXPECT_EQ(placeMarked(table, 270, 5.5, 3),
            (std::vector{placedIn(150), placedIn(149), placedIn(148)}));
  for (const int row : {150, 149, 148}) {
    SCOPED_TRACE("row " + std::to_string(row));
    EXPECT_EQ(table.row(row).west, 746);
    EXPECT_EQ(table.row(row).west + table.row(row).sea,
              builtInChartTable().row(row).west + builtInChartTable().row(row).sea);
  }
}

TEST(PlaceWaypoint, TheSearchPassesOverRowSeventyThree) {
  ChartTable table = builtInChartTable();
  for (int row = 74; row <= 80; ++row) {
    table.row(row).mark = 500;
  }
  // Start row 80, every row up to 74 taken: row 73 is skipped, row 72 is used.
  const PlacementOutcome outcome = placeWaypoint(table, 300, 20);
  ASSERT_EQ(outcome.kind, Kind::placed);
  EXPECT_EQ(outcome.row, 72);
  EXPECT_EQ(table.row(72).west, 424);
  EXPECT_EQ(table.row(72).sea, 356);
  EXPECT_EQ(table.row(73), builtInChartTable().row(73));

  table.row(72).mark = 501;
  EXPECT_EQ(placeWaypoint(table, 300, 20), placedIn(71));
}

TEST(PlaceWaypoint, NoRowNorthOfRowOneMeansNoFreeRow) {
  ChartTable table = builtInChartTable();
  // Start row 3 for heading 340 at 22.35 miles.
  EXPECT_EQ(placeMarked(table, 340, 22.35, 4), (std::vector{placedIn(3), placedIn(2), placedIn(1),
                                                            PlacementOutcome{Kind::noFreeRow}}));
  EXPECT_EQ(table.row(1).west, 676);
  EXPECT_EQ(table.row(1).sea, 103);

  const ChartTable full = table;
  EXPECT_EQ(placeWaypoint(table, 340, 22.35).kind, Kind::noFreeRow);
  EXPECT_EQ(table, full);
}

TEST(PlaceWaypoint, TheSearchMayMoveTheRowBeforeTheColumnIsTested) {
  // Row 150 (coast at 792) is taken, so the mark at west 789 goes to row 149,
  // whose coast lies at 790; with that coast moved to 788 it no longer fits.
  ChartTable table = builtInChartTable();
  table.row(150).mark = 1;
  EXPECT_EQ(placeWaypoint(table, 270, 3.95), placedIn(149));  // X = 111
  EXPECT_EQ(table.row(149).sea, 1);

  ChartTable shifted = builtInChartTable();
  shifted.row(150).mark = 1;
  shifted.row(149).sea = 388;
  EXPECT_EQ(placeWaypoint(shifted, 270, 3.95).kind, Kind::westEdge);
}

// A run keeps one FreeRows for the whole table; it must find, waypoint after
// waypoint, the rows the search from scratch finds, also once marks have
// filled whole stretches of the chart (and with rows marked beforehand).
TEST(FreeRows, KeptForARunFindsWhatASearchFromScratchFinds) {
  std::mt19937 random(15);
  std::uniform_int_distribution<int> heading(175, 360);
  std::uniform_real_distribution<double> distance(0, 45);
  ChartTable kept = builtInChartTable();
  for (const int row : {1, 72, 74, 150, 151, 300}) {
    kept.row(row).mark = 1;
  }
  ChartTable fresh = kept;
  FreeRows freeRows(kept);
  for (std::int16_t page = 2; page < 6000; ++page) {
    const auto h = static_cast<std::int16_t>(heading(random));
    const double d = distance(random);
    const PlacementOutcome fromKept = placeWaypoint(kept, freeRows, h, d);
    const PlacementOutcome fromScratch = placeWaypoint(fresh, h, d);
    ASSERT_EQ(fromKept, fromScratch) << "page " << page << ": " << h << ' ' << d;
    if (fromKept.kind == Kind::placed) {
      kept.row(fromKept.row).mark = page;
      fresh.row(fromScratch.row).mark = page;
    }
  }
  EXPECT_EQ(kept, fresh);
  EXPECT_EQ(freeRows.northFrom(centreRow), std::nullopt) << "the north half has filled up";
}

TEST(PlacementOutcome, RejectionCodesAreTheListedNumbers) {
  EXPECT_EQ(rejectionCode({Kind::westEdge}), 998);
  EXPECT_EQ(rejectionCode({Kind::noFreeRow}), 999);
  EXPECT_EQ(rejectionCode({Kind::placed, 150}), std::nullopt);
  EXPECT_EQ(rejectionCode({Kind::notCharted}), std::nullopt);
}

}  // namespace
}  // namespace qvchart::chart
