#include "chart/placement.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/number_form.h"

namespace qvchart::chart {
namespace {

// Degrees to radians as the chart has always converted them: the 32-bit
// float nearest 0.01745, slightly short of pi/180.
constexpr float chartRadiansPerDegree = 0.01745F;
constexpr std::int16_t westHeading = 270;

// The offset of the mark from the chart centre, in columns (west) or rows
// (north or south), of a waypoint in the charted sector; nothing where it is
// beyond any chart.
std::optional<int> scaled(std::optional<std::int16_t> miles, int perMile) {
  if (!miles) {
    return std::nullopt;
  }
  return std::abs(static_cast<int>(*miles)) * perMile;
}

// The cosine and sine of each whole-degree angle from west the charted
// sector has (0..90), the angle converted as the chart has always done it;
// taken once, not again for every waypoint.
struct AngleFactors {
  double cosine = 0;
  double sine = 0;
};

constexpr int widestAngleFromWest = 90;

const std::array<AngleFactors, widestAngleFromWest + 1>& angleFactors() {
  static const std::array<AngleFactors, widestAngleFromWest + 1> factors = [] {
    std::array<AngleFactors, widestAngleFromWest + 1> all;
    for (int degrees = 0; degrees <= widestAngleFromWest; ++degrees) {
      const double angle = degrees * static_cast<double>(chartRadiansPerDegree);
      all[static_cast<std::size_t>(degrees)] = {std::cos(angle), std::sin(angle)};
    }
    return all;
  }();
  return factors;
}

// The angle from west of a heading in the charted sector, whole degrees.
int angleFromWest(std::int16_t heading) {
  return heading < westHeading ? westHeading - heading : heading - westHeading;
}

std::optional<int> rowsFromCentre(std::int16_t heading, double distanceNm) {
  if (heading == westHeading) {
    return 0;
  }
  const AngleFactors& factors = angleFactors()[static_cast<std::size_t>(angleFromWest(heading))];
  return scaled(base::roundToInt16(factors.sine * distanceNm), rowsPerMile);
}

std::optional<int> columnsFromCentre(std::int16_t heading, double distanceNm) {
  if (heading == westHeading) {
    const std::optional<std::int16_t> columns = base::roundToInt16(distanceNm * columnsPerMile);
    return columns ? std::optional<int>(*columns) : std::nullopt;
  }
  const AngleFactors& factors = angleFactors()[static_cast<std::size_t>(angleFromWest(heading))];
  return scaled(base::roundToInt16(factors.cosine * distanceNm), columnsPerMile);
}

// The row with its mark after `west` columns and the coast where it was;
// nothing where the runs leave the 16-bit fields or the row is no longer
// printable.
std::optional<ChartRow> withMarkAt(const ChartRow& row, int west) {
  constexpr int widest = std::numeric_limits<std::int16_t>::max();
  const int sea = row.west + row.sea - west;
  if (west < 0 || west > widest || sea < 0 || sea > widest) {
    return std::nullopt;
  }
  ChartRow moved = row;
  moved.west = static_cast<std::int16_t>(west);
  moved.sea = static_cast<std::int16_t>(sea);
  if (!isPrintable(moved)) {
    return std::nullopt;
  }
  return moved;
}

}  // namespace

std::optional<std::int16_t> rejectionCode(const PlacementOutcome& outcome) {
  switch (outcome.kind) {
    case PlacementOutcome::Kind::westEdge:
      return westEdgeCode;
    case PlacementOutcome::Kind::noFreeRow:
      return noFreeRowCode;
    case PlacementOutcome::Kind::placed:
    case PlacementOutcome::Kind::notCharted:
      break;
  }
  return std::nullopt;
}

FreeRows::FreeRows(const ChartTable& table) {
  for (int row = 1; row <= chartRowCount; ++row) {
    const bool free = table.row(row).mark == 0 && row != markFreeRow;
    northward_[static_cast<std::size_t>(row)] = static_cast<std::int16_t>(free ? row : row - 1);
  }
}

std::optional<int> FreeRows::northFrom(int row) {
  if (row < 1 || row > chartRowCount) {
    return std::nullopt;
  }
  int found = row;
  while (northward_[static_cast<std::size_t>(found)] != found) {
    found = northward_[static_cast<std::size_t>(found)];
  }
  // Every row passed on the way leads straight to the one found from now on.
  for (int at = row; at != found;) {
    const int next = northward_[static_cast<std::size_t>(at)];
    northward_[static_cast<std::size_t>(at)] = static_cast<std::int16_t>(found);
    at = next;
  }
  if (found == 0) {
    return std::nullopt;
  }
  return found;
}

void FreeRows::take(int row) {
  northward_[static_cast<std::size_t>(row)] = static_cast<std::int16_t>(row - 1);
}

PlacementOutcome placeWaypoint(ChartTable& table, std::int16_t heading, double distanceNm) {
  FreeRows freeRows(table);
  return placeWaypoint(table, freeRows, heading, distanceNm);
}

PlacementOutcome placeWaypoint(ChartTable& table, FreeRows& freeRows, std::int16_t heading,
                               double distanceNm) {
  using Kind = PlacementOutcome::Kind;
  if (heading < firstChartedHeading || heading > lastChartedHeading) {
    return {Kind::notCharted};
  }
  // The columns matter only once a row is found, which few waypoints of a
  // full chart get.
  const std::optional<int> rows = rowsFromCentre(heading, distanceNm);
  if (!rows) {
    return {Kind::noFreeRow};
  }
  const int startRow = heading < westHeading ? centreRow + *rows : centreRow - *rows;
  const std::optional<int> row = freeRows.northFrom(startRow);
  if (!row) {
    return {Kind::noFreeRow};
  }
  const std::optional<int> columns = columnsFromCentre(heading, distanceNm);
  if (!columns) {
    return {Kind::westEdge};
  }
  const std::optional<ChartRow> marked = withMarkAt(table.row(*row), centreColumn - *columns);
  if (!marked) {
    return {Kind::westEdge};
  }
  table.row(*row) = *marked;
  freeRows.take(*row);
  return {Kind::placed, static_cast<std::int16_t>(*row)};
}

}  // namespace qvchart::chart
