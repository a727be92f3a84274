#include "waypoints/listing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>

#include "chart/chart_run.h"
#include "geo/dms.h"
#include "waypoints/messages.h"
#include "waypoints/number_text.h"
#include "waypoints/record_mapping.h"
#include "waypoints/spot_type_symbols.h"
#include "waypoints/text_fields.h"

namespace qvchart::waypoints {
namespace {

// Beside the page number of a page whose position QVCHART reads otherwise
// than its digits say.
constexpr char otherReadingMark = '*';

std::string fateText(const chart::Verdict& verdict) {
  switch (verdict.fate) {
    case chart::Fate::placed:
      return "row " + std::to_string(verdict.row);
    case chart::Fate::westEdge:
      return "off the west edge";
    case chart::Fate::noFreeRow:
      return "no free row";
    case chart::Fate::outsideSector:
      return "outside the sector";
    case chart::Fate::leftOutByCode:
      return "left out by code";
    case chart::Fate::leftOutByType:
      return "left out by type";
    case chart::Fate::noHeading:
      return "no heading, listed";
  }
  return {};
}

std::string positionText(const data::WaypointRecord& record) {
  const auto position = recordPosition(record);
  char text[128];
  if (!position) {
    std::snprintf(
        text, sizeof text, "%-53s",
        ("no position: " + exactNumber(record.latitude) + " " + exactNumber(record.longitude))
            .c_str());
    return text;
  }
  std::snprintf(text, sizeof text, "%s  %10.6f %11.6f", positionDmsText(*position).c_str(),
                position->latitudeDeg, position->longitudeDeg);
  return text;
}

std::string measuredText(const std::optional<geo::HeadingDistance>& measured) {
  char text[32];
  if (!measured) {
    std::snprintf(text, sizeof text, "%3s %9s", "-", "-");
  } else {
    std::snprintf(text, sizeof text, "%3d %9.2f", measured->heading, measured->distanceNm);
  }
  return text;
}

// The code keeps its leading blanks: " C" is left out where "C " is too.
std::string codeText(const std::string& code) {
  std::string shown(trimTrailingBlanks(code));
  for (char& c : shown) {
    c = c >= 0x20 && c <= 0x7E ? c : '?';
  }
  return shown;
}

std::string pageLine(std::size_t page, const data::WaypointRecord& record,
                     const chart::Verdict& verdict) {
  char text[512];
  const char mark = readingDifference(record) ? otherReadingMark : ' ';
  std::snprintf(text, sizeof text, "%5zu%c %s  %-5s  %-20s  %s  %-18s  %s | %s | %s", page, mark,
                positionText(record).c_str(), codeText(record.code).c_str(),
                spotTypeName(record.spotType).c_str(), measuredText(verdict.measured).c_str(),
                fateText(verdict).c_str(), visibleText(record.textA).c_str(),
                visibleText(record.textB).c_str(), visibleText(record.textC).c_str());
  return std::string(trimTrailingBlanks(text));
}

}  // namespace

std::vector<chart::Verdict> chartOfAll(const std::vector<data::WaypointRecord>& records) {
  chart::ChartTable table = chart::builtInChartTable();
  const auto lastPage =
      static_cast<std::int16_t>(std::min(records.size(), data::largestRecordCount));
  return chart::chartOfAll(
      table, lastPage, [&records](std::int16_t firstPage, std::span<data::RecordBytes> block) {
        for (std::size_t i = 0; i < block.size(); ++i) {
          block[i] = data::encodeWaypoint(records[static_cast<std::size_t>(firstPage - 1) + i]);
        }
      });
}

std::vector<data::WaypointRecord> chartedPages(const WaypointFileContents& contents) {
  const double recordCount =
      static_cast<double>(contents.records.size()) +
      static_cast<double>(contents.trailingBytes) / static_cast<double>(data::waypointRecordSize);
  const auto lastPage = static_cast<std::size_t>(chart::lastPageOfChartOfAll(recordCount));
  std::vector<data::WaypointRecord> pages = contents.records;
  if (contents.partialRecord && lastPage > pages.size()) {
    pages.push_back(*contents.partialRecord);
  }
  pages.resize(std::min(pages.size(), lastPage));
  return pages;
}

std::string listWaypoints(const WaypointFileContents& contents) {
  const std::vector<data::WaypointRecord> pages = chartedPages(contents);
  const std::vector<chart::Verdict> verdicts = chartOfAll(pages);
  std::string out =
      " PAGE  LATITUDE       LONGITUDE        DECIMAL (WGS 72, E+)    CODE   SPOT TYPE        "
      "     HDG   DIST NM  CHART OF ALL        TEXTS\n";
  std::size_t otherReadings = 0;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    out += pageLine(i + 1, pages[i], verdicts[i]) + '\n';
    otherReadings += readingDifference(pages[i]) ? 1 : 0;
  }
  if (otherReadings > 0) {
    out += std::string(1, otherReadingMark) + " " + counted(otherReadings, "page") +
           " where QVCHART reads the position otherwise than its digits say (shown as QVCHART "
           "reads it); \"qvwaypoints mend\" writes a copy that reads the same both ways.\n";
  }
  if (contents.records.size() > pages.size()) {
    const std::size_t first = pages.size() + 1;
    const std::size_t last = contents.records.size();
    out += (first == last
                ? "Page " + std::to_string(first) + " lies"
                : "Pages " + std::to_string(first) + " to " + std::to_string(last) + " lie") +
           " past page " + std::to_string(data::highestPage) +
           ", the last that QVCHART reaches, and " + (first == last ? "is" : "are") +
           " not listed.\n";
  }
  if (contents.trailingBytes > 0) {
    out += "The file ends in " + partialRecordText(contents.trailingBytes) +
           (pages.size() > contents.records.size() ? " (listed with its missing bytes as zero)"
                                                   : " (not charted)") +
           ".\n";
  }
  return out;
}

}  // namespace qvchart::waypoints
