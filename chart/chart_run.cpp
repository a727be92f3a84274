#include "chart/chart_run.h"

#include <algorithm>
#include <string_view>

#include "base/number_form.h"
#include "chart/placement.h"

namespace qvchart::chart {
namespace {

// Pages read, measured and placed together by chartOfAll: 64 KiB of records.
constexpr std::size_t blockPages = 512;

// Which rule left a record out is asked only of the few left out.
std::optional<Fate> leftOutOfChartOfAll(std::string_view code, std::int16_t spotType) {
  if (!data::leftOutOfChartOfAll(code, spotType)) {
    return std::nullopt;
  }
  return data::markedOffByCode(code) ? Fate::leftOutByCode : Fate::leftOutByType;
}

Fate fateOf(PlacementOutcome::Kind kind) {
  switch (kind) {
    case PlacementOutcome::Kind::placed:
      return Fate::placed;
    case PlacementOutcome::Kind::westEdge:
      return Fate::westEdge;
    case PlacementOutcome::Kind::noFreeRow:
      return Fate::noFreeRow;
    case PlacementOutcome::Kind::notCharted:
      break;
  }
  return Fate::outsideSector;
}

}  // namespace

geo::Origin chartCentre() {
  return geo::Origin(geo::chartCentreLatitude, geo::chartCentreLongitude);
}

MeasuredWaypoint measureChosen(const geo::Origin& centre, std::int16_t page,
                               const data::WaypointRecord& record) {
  return {page, std::nullopt, centre.headingAndDistanceTo(record.latitude, record.longitude)};
}

MeasuredWaypoint measureForChartOfAll(const geo::Origin& centre, std::int16_t page,
                                      const data::WaypointRecord& record) {
  return {page, leftOutOfChartOfAll(record.code, record.spotType),
          centre.headingAndDistanceTo(record.latitude, record.longitude)};
}

Verdict placeMeasured(ChartTable& table, const MeasuredWaypoint& waypoint) {
  FreeRows freeRows(table);
  return placeMeasured(table, freeRows, waypoint);
}

Verdict placeMeasured(ChartTable& table, FreeRows& freeRows, const MeasuredWaypoint& waypoint) {
  Verdict verdict{.page = waypoint.page, .measured = waypoint.measured};
  if (waypoint.leftOut) {
    verdict.fate = *waypoint.leftOut;
    return verdict;
  }
  if (!waypoint.measured) {
    verdict.fate = Fate::noHeading;
    return verdict;
  }
  const PlacementOutcome outcome =
      placeWaypoint(table, freeRows, waypoint.measured->heading, waypoint.measured->distanceNm);
  verdict.fate = fateOf(outcome.kind);
  if (verdict.fate == Fate::placed) {
    ChartRow& row = table.row(outcome.row);
    row.mark = waypoint.page;
    verdict.row = outcome.row;
    verdict.west = row.west;
  }
  return verdict;
}

std::int16_t lastPageOfChartOfAll(double recordCount) {
  return base::roundToInt16(std::min(recordCount, double{data::highestPage})).value_or(0);
}

std::vector<Verdict> chartOfAll(ChartTable& table, std::int16_t lastPage,
                                const RecordBlockReader& readRecords) {
  const geo::Origin centre = chartCentre();
  const auto pages = static_cast<std::size_t>(std::max<int>(lastPage, 0));
  std::vector<Verdict> verdicts;
  verdicts.reserve(pages);
  const std::size_t blockSize = std::min(pages, blockPages);
  std::vector<data::RecordBytes> records(blockSize);
  std::vector<geo::Position> positions(blockSize);
  std::vector<std::optional<geo::HeadingDistance>> measured(blockSize);
  std::vector<std::optional<Fate>> leftOut(blockSize);
  FreeRows freeRows(table);
  for (std::size_t first = 0; first < pages; first += blockSize) {
    const std::size_t count = std::min(blockSize, pages - first);
    const auto firstPage = static_cast<std::int16_t>(first + 1);
    readRecords(firstPage, std::span(records).first(count));
    for (std::size_t i = 0; i < count; ++i) {
      const data::ChartedFields fields = data::decodeChartedFields(records[i]);
      positions[i] = {fields.latitude, fields.longitude};
      leftOut[i] = leftOutOfChartOfAll(std::string_view(fields.code.data(), fields.code.size()),
                                       fields.spotType);
    }
    centre.headingsAndDistancesTo(std::span(positions).first(count),
                                  std::span(measured).first(count));
    for (std::size_t i = 0; i < count; ++i) {
      const auto page = static_cast<std::int16_t>(firstPage + static_cast<std::int16_t>(i));
      verdicts.push_back(placeMeasured(table, freeRows, {page, leftOut[i], measured[i]}));
    }
  }
  return verdicts;
}

}  // namespace qvchart::chart
