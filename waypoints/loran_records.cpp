#include "waypoints/loran_records.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <variant>

#include "base/fatal_error.h"
#include "data/defaults.h"
#include "geo/dms.h"
#include "geo/heading.h"
#include "loran/time_difference.h"
#include "waypoints/dms_encoding.h"
#include "waypoints/number_parsing.h"

namespace qvchart::waypoints {
namespace {

constexpr double metresPerNauticalMile = 1852.0;
constexpr double markedDistanceNm = 1.0;

std::string positionText(loran::Position p) {
  char text[48];
  std::snprintf(text, sizeof text, "%.5f %.5f", p.latitudeDeg, p.longitudeDeg);
  return text;
}

// A time difference in a column of the listing, ten wide.
std::string timeDifferenceColumn(double us) {
  char text[40];
  std::snprintf(text, sizeof text, "%10s", loran::microsecondsText(us).c_str());
  return text;
}

std::string pageText(std::size_t index) {
  return "page " + std::to_string(index + 1);
}

// The record's position on WGS 84.
std::optional<loran::Position> wgs84Position(const data::WaypointRecord& record) {
  const std::optional<GeoPosition> wgs72 = recordPosition(record);
  if (!wgs72) {
    return std::nullopt;
  }
  const GeoPosition wgs84 = wgs72ToWgs84(*wgs72);
  return loran::Position{wgs84.latitudeDeg, wgs84.longitudeDeg};
}

// Stores a WGS 84 position as the record's WGS 72 dd.mmss numbers, the way
// import stores positions.
bool storePosition(data::WaypointRecord& record, loran::Position wgs84) {
  const GeoPosition wgs72 = wgs84ToWgs72({wgs84.latitudeDeg, wgs84.longitudeDeg});
  const std::optional<double> latitude = degreesToDms(wgs72.latitudeDeg);
  const std::optional<double> longitude = degreesToDms(-wgs72.longitudeDeg);
  if (!latitude || !longitude) {
    return false;
  }
  record.latitude = *latitude;
  record.longitude = *longitude;
  return true;
}

std::string ambiguityNote(const loran::Fix& fix) {
  return "the lines of position cross twice within reach; took the crossing nearer the start, "
         "the other lies at " +
         positionText(*fix.otherCrossing);
}

loran::StationPair pairFromDefaults(const std::filesystem::path& defaultsFile) {
  const data::DefaultsResult read = data::readDefaults(defaultsFile);
  if (const auto* error = std::get_if<data::DefaultsError>(&read)) {
    throw base::FatalError(defaultsFile.string(), error->why);
  }
  const data::Defaults& defaults = std::get<data::Defaults>(read);
  std::optional<loran::StationId> ids[2];
  const std::string* items[2] = {&defaults.station1, &defaults.station2};
  for (int i = 0; i < 2; ++i) {
    ids[i] = loran::parseStationId(*items[i]);
    if (!ids[i]) {
      throw base::FatalError(defaultsFile.string(), std::string(i == 0 ? "station1" : "station2") +
                                                        " \"" + *items[i] +
                                                        "\" is not a station of a chain held");
    }
  }
  const auto pair = loran::makeStationPair(*ids[0], *ids[1]);
  if (const auto* error = std::get_if<loran::FixError>(&pair)) {
    throw base::FatalError(defaultsFile.string(), error->message);
  }
  return std::get<loran::StationPair>(pair);
}

[[noreturn]] void failAt(std::string_view sourceName, int line, const std::string& why) {
  throw base::FatalError(std::string(sourceName), "line " + std::to_string(line) + ": " + why);
}

// The pair of an import whose pair no option or defaults file names: the two
// station columns of its first row that has two.
std::optional<loran::StationPair> pairFromColumns(const std::vector<WaypointEntry>& entries,
                                                  std::string_view sourceName) {
  for (const WaypointEntry& entry : entries) {
    if (entry.stationTimeDifferences.size() != 2) {
      continue;
    }
    const auto first = loran::parseStationId(entry.stationTimeDifferences[0].station);
    const auto second = loran::parseStationId(entry.stationTimeDifferences[1].station);
    const auto pair = loran::makeStationPair(*first, *second);
    if (const auto* error = std::get_if<loran::FixError>(&pair)) {
      failAt(sourceName, entry.line, error->message);
    }
    return std::get<loran::StationPair>(pair);
  }
  return std::nullopt;
}

void takeStationColumns(WaypointEntry& entry, const loran::StationPair& pair,
                        std::string_view sourceName) {
  for (const StationReading& reading : entry.stationTimeDifferences) {
    const auto id = loran::parseStationId(reading.station);
    if (id->secondary == pair.first.secondary && id->chain == pair.first.chain) {
      entry.tdFirst = reading.us;
    } else if (id->secondary == pair.second.secondary && id->chain == pair.second.chain) {
      entry.tdSecond = reading.us;
    } else {
      failAt(sourceName, entry.line,
             "column " + reading.station + " is not a station of the pair " + pairText(pair));
    }
  }
}

bool holdsBoth(const data::WaypointRecord& record) {
  return holdsPosition(record) && holdsTimeDifferences(record);
}

bool needsFix(const WaypointEntry& entry) {
  return !entry.position && !entry.latitudeDms && entry.tdFirst && entry.tdSecond;
}

}  // namespace

bool holdsPosition(const data::WaypointRecord& record) {
  return record.latitude != 0 || record.longitude != 0;
}

std::string pairText(const loran::StationPair& pair) {
  return pair.first.text() + "," + pair.second.text();
}

bool holdsTimeDifferences(const data::WaypointRecord& record) {
  return record.tdFirst != 0 || record.tdSecond != 0;
}

std::optional<loran::StationPair> findStationPair(const std::optional<loran::StationPair>& given,
                                                  const std::filesystem::path& defaultsFile) {
  if (given) {
    return given;
  }
  std::error_code ignored;
  if (std::filesystem::symlink_status(defaultsFile, ignored).type() ==
      std::filesystem::file_type::not_found) {
    return std::nullopt;
  }
  return pairFromDefaults(defaultsFile);
}

std::optional<loran::Position> parseNear(std::string_view text) {
  const auto comma = text.find(',');
  if (comma == std::string_view::npos) {
    return std::nullopt;
  }
  const std::optional<double> latitude = parseNumber(text.substr(0, comma));
  const std::optional<double> longitude = parseNumber(text.substr(comma + 1));
  if (!latitude || !longitude || !(std::abs(*latitude) <= 90) || !(std::abs(*longitude) <= 180)) {
    return std::nullopt;
  }
  return loran::Position{*latitude, *longitude};
}

loran::Position chartCentreStart() {
  const GeoPosition wgs84 = wgs72ToWgs84(
      {geo::dmsToDegrees(geo::chartCentreLatitude), -geo::dmsToDegrees(geo::chartCentreLongitude)});
  return {wgs84.latitudeDeg, wgs84.longitudeDeg};
}

RecordChanges positionsFromTimeDifferences(std::vector<data::WaypointRecord>& records,
                                           const loran::StationPair& pair, loran::Position start,
                                           bool all) {
  RecordChanges changes;
  for (std::size_t i = 0; i < records.size(); ++i) {
    data::WaypointRecord& record = records[i];
    if (!holdsTimeDifferences(record) || (!all && holdsPosition(record))) {
      continue;
    }
    const auto result =
        loran::fixFromTimeDifferences(pair, {record.tdFirst, record.tdSecond}, start);
    if (const auto* error = std::get_if<loran::FixError>(&result)) {
      changes.leftAsTheyWere.push_back(pageText(i) + ": " + error->message);
      continue;
    }
    const loran::Fix& fix = std::get<loran::Fix>(result);
    if (!storePosition(record, fix.position)) {
      changes.leftAsTheyWere.push_back(pageText(i) + ": the fix " + positionText(fix.position) +
                                       " has no dd.mmss form");
      continue;
    }
    if (fix.ambiguous()) {
      changes.ambiguous.push_back(pageText(i) + ": " + ambiguityNote(fix));
    }
    changes.pages.push_back(i + 1);
  }
  return changes;
}

RecordChanges timeDifferencesFromPositions(std::vector<data::WaypointRecord>& records,
                                           const loran::StationPair& pair, bool all) {
  RecordChanges changes;
  for (std::size_t i = 0; i < records.size(); ++i) {
    data::WaypointRecord& record = records[i];
    if (!holdsPosition(record) || (!all && holdsTimeDifferences(record))) {
      continue;
    }
    const std::optional<loran::Position> position = wgs84Position(record);
    if (!position) {
      changes.leftAsTheyWere.push_back(pageText(i) + ": no position on the earth");
      continue;
    }
    if (!loran::withinReach(pair, *position)) {
      changes.leftAsTheyWere.push_back(pageText(i) + ": " + positionText(*position) +
                                       " is beyond the reach of " + pairText(pair));
      continue;
    }
    const loran::TimeDifferences tds = *loran::timeDifferencesAt(pair, *position);
    record.tdFirst = tds.firstUs;
    record.tdSecond = tds.secondUs;
    changes.pages.push_back(i + 1);
  }
  return changes;
}

std::string pageRanges(const std::vector<std::size_t>& pages) {
  std::string text;
  for (std::size_t i = 0; i < pages.size();) {
    std::size_t last = i;
    while (last + 1 < pages.size() && pages[last + 1] == pages[last] + 1) {
      ++last;
    }
    text += (text.empty() ? "" : ", ") + std::to_string(pages[i]);
    if (last > i) {
      text += "-" + std::to_string(pages[last]);
    }
    i = last + 1;
  }
  return text;
}

void positionsForEntries(std::vector<WaypointEntry>& entries, std::string_view sourceName,
                         Datum datum, const std::optional<loran::StationPair>& given,
                         const std::filesystem::path& defaultsFile,
                         std::vector<std::string>& warnings) {
  const bool needed = std::any_of(entries.begin(), entries.end(), [](const WaypointEntry& e) {
    return !e.stationTimeDifferences.empty() || needsFix(e);
  });
  if (!needed) {
    return;
  }
  std::optional<loran::StationPair> pair = findStationPair(given, defaultsFile);
  if (!pair) {
    pair = pairFromColumns(entries, sourceName);
  }
  const loran::Position start = chartCentreStart();
  for (WaypointEntry& entry : entries) {
    if (pair) {
      takeStationColumns(entry, *pair, sourceName);
    }
    if (!needsFix(entry)) {
      continue;
    }
    if (!pair) {
      failAt(sourceName, entry.line,
             "time differences and no position; name the station pair with --pair or in "
             "DEFAULTS");
    }
    const auto result =
        loran::fixFromTimeDifferences(*pair, {*entry.tdFirst, *entry.tdSecond}, start);
    if (const auto* error = std::get_if<loran::FixError>(&result)) {
      failAt(sourceName, entry.line, error->message);
    }
    const loran::Fix& fix = std::get<loran::Fix>(result);
    if (fix.ambiguous()) {
      warnings.push_back("line " + std::to_string(entry.line) + ": " + ambiguityNote(fix));
    }
    const GeoPosition wgs84{fix.position.latitudeDeg, fix.position.longitudeDeg};
    entry.position = datum == Datum::wgs84 ? wgs84 : wgs84ToWgs72(wgs84);
  }
}

std::size_t countPositionsWithTimeDifferences(const std::vector<data::WaypointRecord>& pages) {
  return static_cast<std::size_t>(std::count_if(pages.begin(), pages.end(), holdsBoth));
}

std::string loranCheck(const std::vector<data::WaypointRecord>& pages,
                       const std::optional<loran::StationPair>& pair) {
  const std::size_t count = countPositionsWithTimeDifferences(pages);
  if (count == 0) {
    return {};
  }
  if (!pair) {
    return "\n" + std::to_string(count) + (count == 1 ? " page holds" : " pages hold") +
           " time differences and a position; name the station pair with --pair or in "
           "DEFAULTS to check one against the other.\n";
  }
  std::string out = "\nLORAN " + pairText(*pair) +
                    ": the stored position against the fix of the time differences "
                    "(WGS 84, E+)\n PAGE    TD FIRST   TD SECOND     FIX LAT      FIX LON   "
                    "DIST NM\n";
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const data::WaypointRecord& record = pages[i];
    if (!holdsBoth(record)) {
      continue;
    }
    const std::optional<loran::Position> stored = wgs84Position(record);
    const auto result =
        stored ? loran::fixFromTimeDifferences(*pair, {record.tdFirst, record.tdSecond}, *stored)
               : std::variant<loran::Fix, loran::FixError>(
                     loran::FixError{loran::Refusal::noCrossing, "no stored position"});
    char page[24];
    std::snprintf(page, sizeof page, "%5zu", i + 1);
    out += page + ("  " + timeDifferenceColumn(record.tdFirst)) + "  " +
           timeDifferenceColumn(record.tdSecond) + "  ";
    if (const auto* error = std::get_if<loran::FixError>(&result)) {
      out += "no fix: " + error->message + '\n';
      continue;
    }
    const loran::Position fix = std::get<loran::Fix>(result).position;
    const double nm = loran::geodesicDistanceMetres(fix, *stored) / metresPerNauticalMile;
    char text[96];
    std::snprintf(text, sizeof text, "%10.6f  %11.6f  %8.2f%s\n", fix.latitudeDeg, fix.longitudeDeg,
                  nm, nm > markedDistanceNm ? "  OVER 1 NM: a typo in one of them?" : "");
    out += text;
  }
  return out;
}

}  // namespace qvchart::waypoints
