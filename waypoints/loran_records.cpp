#include "waypoints/loran_records.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <variant>

#include "base/fatal_error.h"
#include "base/quoted.h"
#include "data/defaults.h"
#include "formats/csv.h"
#include "formats/dms_encoding.h"
#include "formats/number_parsing.h"
#include "formats/number_text.h"
#include "formats/text_fields.h"
#include "loran/readings.h"
#include "loran/start.h"
#include "loran/time_difference.h"

namespace qvchart::waypoints {
namespace {

constexpr double metresPerNauticalMile = 1852.0;
constexpr std::string_view unexplainedMark = "TYPO?";
constexpr std::size_t listingWidth = 80;

// `text` broken between words into lines of at most `width` columns (a word
// longer than that has a line of its own), each line after the first
// indented by four.
std::string wrapped(std::string_view text, std::size_t width) {
  std::string out;
  std::size_t column = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    const std::string_view word = text.substr(at, end - at);
    if (column > 0 && column + 1 + word.size() > width) {
      out += "\n    ";
      column = 4;
    } else if (column > 0) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    at = end + 1;
  }
  return out + '\n';
}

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

// Stores a WGS 84 position as the record's WGS 72 dd.mmss numbers, the way
// import stores positions.
bool storePosition(data::WaypointRecord& record, loran::Position wgs84) {
  const formats::GeoPosition wgs72 = formats::wgs84ToWgs72({wgs84.latitudeDeg, wgs84.longitudeDeg});
  const std::optional<double> latitude = formats::degreesToDms(wgs72.latitudeDeg);
  const std::optional<double> longitude = formats::degreesToDms(-wgs72.longitudeDeg);
  if (!latitude || !longitude) {
    return false;
  }
  record.latitude = *latitude;
  record.longitude = *longitude;
  return true;
}

std::string ambiguityNote(const loran::Fix& fix) {
  char away[48];
  std::snprintf(
      away, sizeof away, ", %.1f nm away",
      loran::geodesicDistanceMetres(fix.position, *fix.otherCrossing) / metresPerNauticalMile);
  return "the lines of position cross twice within reach; took the crossing nearer the start, "
         "the other lies at " +
         positionText(*fix.otherCrossing) + away;
}

// "expected error 4.30 nm (7968 m), the lines of position cross at 4.8
// degrees".
std::string expectedErrorText(const loran::ExpectedError& error) {
  char text[160];
  if (!std::isfinite(error.twoDrmsMetres)) {
    return "no expected error: the lines of position run parallel";
  }
  std::snprintf(text, sizeof text,
                "expected error %.2f nm (%.0f m), the lines of position cross at %.1f degrees",
                error.twoDrmsMetres / metresPerNauticalMile, error.twoDrmsMetres,
                error.crossingAngleDeg);
  return text;
}

// A fix as the commands take it: the model's refusal, or the position (none
// where the expected error is over 1 nm and not accepted) and what to say
// of it.
struct TakenFix {
  std::optional<loran::FixError> error;
  std::optional<loran::Position> position;
  std::optional<std::string> unusable;
  std::optional<std::string> poor;  // over 1 nm, accepted
  std::optional<std::string> ambiguous;
  bool corrected = false;
  loran::ExpectedError expected;
  loran::FixQuality quality = loran::FixQuality::good;
};

// A fix's position and expected error, the position kept unless the error
// makes it unusable and --accept-poor is not given; what is said of it
// either way.
void placeFix(TakenFix& taken, const loran::Position& position,
              const loran::ExpectedError& expected, const FixSettings& settings) {
  taken.expected = expected;
  taken.quality = loran::qualityOf(expected);
  if (taken.quality == loran::FixQuality::unusable) {
    if (!settings.acceptPoor) {
      taken.unusable =
          "no position: " + expectedErrorText(expected) + "; --accept-poor takes it all the same";
      return;
    }
    taken.poor = expectedErrorText(expected) + ", over 1 nm (--accept-poor)";
  }
  taken.position = position;
}

TakenFix takeFix(const FixSettings& settings, loran::TimeDifferences tds) {
  TakenFix taken;
  const auto result =
      loran::calibratedFix(settings.pair, settings.calibration, tds, settings.start);
  if (const auto* error = std::get_if<loran::FixError>(&result)) {
    taken.error = *error;
    return taken;
  }
  const loran::CalibratedFix& fix = std::get<loran::CalibratedFix>(result);
  taken.corrected = fix.corrected;
  if (fix.fix.ambiguous()) {
    taken.ambiguous = ambiguityNote(fix.fix);
  }
  placeFix(taken, fix.fix.position, fix.expected, settings);
  return taken;
}

// The warnings of a fix taken, each headed by `where` ("page 3", "line 7"),
// and its expected error for the summary.
void noteFix(const TakenFix& taken, const std::string& where, RecordChanges& changes) {
  if (taken.poor) {
    changes.poor.push_back(where + ": " + *taken.poor);
  }
  if (taken.ambiguous) {
    changes.ambiguous.push_back(where + ": " + *taken.ambiguous);
  }
  (taken.corrected ? changes.calibratedMetres : changes.uncalibratedMetres)
      .push_back(taken.expected.twoDrmsMetres);
}

std::string_view statusOf(const TakenFix& taken) {
  if (taken.error || taken.unusable) {
    return "refused";
  }
  if (taken.ambiguous) {
    return "two crossings";
  }
  return taken.quality == loran::FixQuality::good ? "fixed" : "poor";
}

// "0.63 to 0.64 nm", or "0.63 nm" where they round alike.
std::string nauticalMilesRange(const std::vector<double>& metres) {
  const auto [least, most] = std::minmax_element(metres.begin(), metres.end());
  char low[32];
  char high[32];
  std::snprintf(low, sizeof low, "%.2f", *least / metresPerNauticalMile);
  std::snprintf(high, sizeof high, "%.2f", *most / metresPerNauticalMile);
  return std::string(low) == high ? std::string(low) + " nm"
                                  : std::string(low) + " to " + high + " nm";
}

std::string recordName(const data::WaypointRecord& record) {
  return std::string(formats::trimBlanks(record.textA));
}

// The row of a page the conversion left alone or refused.
ReportRow rowOf(std::size_t index, const data::WaypointRecord& record, std::string_view status) {
  ReportRow row;
  row.page = index + 1;
  row.name = recordName(record);
  row.tdFirst = record.tdFirst;
  row.tdSecond = record.tdSecond;
  if (holdsPosition(record)) {
    row.position = formats::recordWgs84Position(record);
  }
  row.status = status;
  return row;
}

std::optional<double> nearestKnownNm(const loran::Calibration* calibration,
                                     std::optional<loran::Position> p) {
  if (calibration == nullptr || !p) {
    return std::nullopt;
  }
  const std::optional<double> metres = calibration->nearestUsedMetres(*p);
  if (!metres) {
    return std::nullopt;
  }
  return *metres / metresPerNauticalMile;
}

loran::StationPair pairFromDefaults(const std::filesystem::path& defaultsFile,
                                    const loran::StationTable& table) {
  const data::DefaultsResult read = data::readDefaults(defaultsFile);
  if (const auto* error = std::get_if<data::DefaultsError>(&read)) {
    throw base::FatalError(defaultsFile.string(), error->why);
  }
  const data::Defaults& defaults = std::get<data::Defaults>(read);
  std::optional<loran::StationId> ids[2];
  const std::string* items[2] = {&defaults.station1, &defaults.station2};
  for (int i = 0; i < 2; ++i) {
    ids[i] = loran::parseStationId(*items[i], table);
    if (!ids[i]) {
      throw base::FatalError(defaultsFile.string(), std::string(i == 0 ? "station1" : "station2") +
                                                        " " + base::quotedInput(*items[i]) +
                                                        " is not a station of a chain held");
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

// The pair of an import whose pair no option or defaults file names: the
// first two station columns of its first row that has two or more.
std::optional<loran::StationPair> pairFromColumns(
    const std::vector<formats::WaypointEntry>& entries, std::string_view sourceName,
    const loran::StationTable& table) {
  for (const formats::WaypointEntry& entry : entries) {
    if (entry.stationTimeDifferences.size() < 2) {
      continue;
    }
    const auto first = loran::parseStationId(entry.stationTimeDifferences[0].station, table);
    const auto second = loran::parseStationId(entry.stationTimeDifferences[1].station, table);
    const auto pair = loran::makeStationPair(*first, *second);
    if (const auto* error = std::get_if<loran::FixError>(&pair)) {
      failAt(sourceName, entry.line, error->message);
    }
    return std::get<loran::StationPair>(pair);
  }
  return std::nullopt;
}

// Fills tdFirst and tdSecond from the pair's station columns, and returns
// every station column of the pair's chain, the pair's two among them: three
// or four are fixed together. A column of another chain, or of the chain
// where the row lacks one of the pair's, is an error naming it.
std::vector<loran::Reading> takeStationColumns(formats::WaypointEntry& entry,
                                               const loran::StationPair& pair,
                                               std::string_view sourceName,
                                               const loran::StationTable& table) {
  std::vector<loran::Reading> readings;
  std::optional<std::string> outside;
  for (const formats::StationReading& reading : entry.stationTimeDifferences) {
    const auto id = loran::parseStationId(reading.station, table);
    if (id->chain != pair.first.chain) {
      failAt(sourceName, entry.line,
             "column " + reading.station + " is not a station of the pair " + pair.text());
    }
    if (id->secondary == pair.first.secondary) {
      entry.tdFirst = reading.us;
    } else if (id->secondary == pair.second.secondary) {
      entry.tdSecond = reading.us;
    } else if (!outside) {
      outside = reading.station;
    }
    readings.push_back({*id, reading.us});
  }
  if (outside && !(entry.tdFirst && entry.tdSecond)) {
    failAt(sourceName, entry.line,
           "column " + *outside + " is not a station of the pair " + pair.text());
  }
  return readings;
}

// The fix of three or four readings of one chain (loran/readings.h), taken
// as takeFix takes a pair's, and where they disagree, which one.
TakenFix takeReadingsFix(const FixSettings& settings, const std::vector<loran::Reading>& readings,
                         std::optional<std::string>& disagreement) {
  TakenFix taken;
  const std::vector<double> sigmas(readings.size(), loran::propagationUncertainty.firstUs);
  const auto result = loran::fixFromReadings(readings, sigmas, settings.start);
  if (const auto* error = std::get_if<loran::FixError>(&result)) {
    taken.error = *error;
    return taken;
  }
  const loran::ReadingsFix& fix = std::get<loran::ReadingsFix>(result);
  if (fix.suspect) {
    disagreement = loran::suspectText(readings, *fix.suspect);
  }
  placeFix(taken, fix.position, fix.expected, settings);
  return taken;
}

bool holdsBoth(const data::WaypointRecord& record) {
  return holdsPosition(record) && holdsTimeDifferences(record);
}

bool needsFix(const formats::WaypointEntry& entry) {
  return !entry.position && !entry.latitudeDms && entry.tdFirst && entry.tdSecond;
}

// A position of 0, 0 (or 0/0 in dd.mmss) beside time differences is a
// spreadsheet's empty cells, as the waypoint file's own 0, 0 is: no
// position, so that the entry gets the fix of its time differences. A
// source that gives both forms at 0 (an export of a record without a
// position) keeps them, and so its records.
void dropZeroPosition(formats::WaypointEntry& entry) {
  if (!(entry.tdFirst && entry.tdSecond) && entry.stationTimeDifferences.size() < 2) {
    return;
  }
  const bool decimalZero =
      entry.position && entry.position->latitudeDeg == 0 && entry.position->longitudeDeg == 0;
  const bool dmsGiven = entry.latitudeDms || entry.longitudeDms;
  const bool dmsZero = entry.latitudeDms && entry.longitudeDms && *entry.latitudeDms == 0 &&
                       *entry.longitudeDms == 0;
  if (decimalZero && !dmsGiven) {
    entry.position.reset();
  } else if (dmsZero && !entry.position) {
    entry.latitudeDms.reset();
    entry.longitudeDms.reset();
  }
}

}  // namespace

bool holdsPosition(const data::WaypointRecord& record) {
  return record.latitude != 0 || record.longitude != 0;
}

bool holdsTimeDifferences(const data::WaypointRecord& record) {
  return record.tdFirst != 0 || record.tdSecond != 0;
}

std::optional<loran::StationPair> findStationPair(const std::optional<loran::StationPair>& given,
                                                  const std::filesystem::path& defaultsFile,
                                                  const loran::StationTable& table) {
  if (given) {
    return given;
  }
  std::error_code ignored;
  if (std::filesystem::symlink_status(defaultsFile, ignored).type() ==
      std::filesystem::file_type::not_found) {
    return std::nullopt;
  }
  return pairFromDefaults(defaultsFile, table);
}

std::optional<loran::Position> parseNear(std::string_view text) {
  const auto comma = text.find(',');
  if (comma == std::string_view::npos) {
    return std::nullopt;
  }
  const std::optional<double> latitude = formats::parseNumber(text.substr(0, comma));
  const std::optional<double> longitude = formats::parseNumber(text.substr(comma + 1));
  if (!latitude || !longitude || !(std::abs(*latitude) <= 90) || !(std::abs(*longitude) <= 180)) {
    return std::nullopt;
  }
  return loran::Position{*latitude, *longitude};
}

std::vector<loran::Position> storedPositions(const std::vector<data::WaypointRecord>& records) {
  std::vector<loran::Position> positions;
  for (const data::WaypointRecord& record : records) {
    if (holdsPosition(record)) {
      if (const std::optional<loran::Position> p = formats::recordWgs84Position(record)) {
        positions.push_back(*p);
      }
    }
  }
  return positions;
}

RecordChanges positionsFromTimeDifferences(std::vector<data::WaypointRecord>& records,
                                           const FixSettings& settings, bool all) {
  RecordChanges changes;
  for (std::size_t i = 0; i < records.size(); ++i) {
    data::WaypointRecord& record = records[i];
    if (!holdsTimeDifferences(record) || (!all && holdsPosition(record))) {
      changes.rows.push_back(rowOf(i, record, "unchanged"));
      continue;
    }
    const TakenFix taken = takeFix(settings, {record.tdFirst, record.tdSecond});
    ReportRow row = rowOf(i, record, statusOf(taken));
    if (!taken.error) {
      row.expectedErrorMetres = taken.expected.twoDrmsMetres;
      row.crossingDeg = taken.expected.crossingAngleDeg;
      row.calibrated = taken.corrected;
    }
    if (taken.error || taken.unusable) {
      changes.leftAsTheyWere.push_back(pageText(i) + ": " +
                                       (taken.error ? taken.error->message : *taken.unusable));
      changes.rows.push_back(std::move(row));
      continue;
    }
    if (!storePosition(record, *taken.position)) {
      changes.leftAsTheyWere.push_back(pageText(i) + ": the fix " + positionText(*taken.position) +
                                       " has no dd.mmss form");
      row.status = "refused";
      changes.rows.push_back(std::move(row));
      continue;
    }
    noteFix(taken, pageText(i), changes);
    if (settings.calibration && !taken.corrected) {
      changes.uncorrected.push_back(i + 1);
    }
    changes.pages.push_back(i + 1);
    row.position = formats::recordWgs84Position(record);
    row.nearestKnownNm = nearestKnownNm(settings.calibration, row.position);
    changes.rows.push_back(std::move(row));
  }
  return changes;
}

RecordChanges timeDifferencesFromPositions(std::vector<data::WaypointRecord>& records,
                                           const loran::StationPair& pair,
                                           const loran::Calibration* calibration, bool all) {
  RecordChanges changes;
  for (std::size_t i = 0; i < records.size(); ++i) {
    data::WaypointRecord& record = records[i];
    if (!holdsPosition(record) || (!all && holdsTimeDifferences(record))) {
      changes.rows.push_back(rowOf(i, record, "unchanged"));
      continue;
    }
    const std::optional<loran::Position> position = formats::recordWgs84Position(record);
    if (!position) {
      changes.leftAsTheyWere.push_back(pageText(i) + ": no position on the earth");
      changes.rows.push_back(rowOf(i, record, "refused"));
      continue;
    }
    const loran::CalibratedTimeDifferences tds =
        *loran::calibratedTimeDifferencesAt(pair, calibration, *position);
    if (!tds.withinReach) {
      changes.leftAsTheyWere.push_back(pageText(i) + ": " + positionText(*position) +
                                       " is beyond the reach of " + pair.text());
      changes.rows.push_back(rowOf(i, record, "refused"));
      continue;
    }
    record.tdFirst = tds.tds.firstUs;
    record.tdSecond = tds.tds.secondUs;
    if (calibration && !tds.corrected) {
      changes.uncorrected.push_back(i + 1);
    }
    changes.pages.push_back(i + 1);
    ReportRow row = rowOf(i, record, "fixed");
    const loran::TdUncertainty sigma =
        calibration ? calibration->uncertaintyAt(*position) : loran::propagationUncertainty;
    if (const auto expected = loran::expectedError(pair, *position, sigma)) {
      row.expectedErrorMetres = expected->twoDrmsMetres;
      row.crossingDeg = expected->crossingAngleDeg;
      row.status = loran::qualityOf(*expected) == loran::FixQuality::good ? "fixed" : "poor";
    }
    row.calibrated = tds.corrected;
    row.nearestKnownNm = nearestKnownNm(calibration, position);
    changes.rows.push_back(std::move(row));
  }
  return changes;
}

std::string reportText(const std::vector<ReportRow>& rows) {
  std::string text =
      "page,name,td_first,td_second,latitude,longitude,expected_error_m,calibrated,"
      "nearest_known_nm,crossing_deg,status\n";
  const auto fixed = [](const char* form, std::optional<double> value) {
    if (!value || !std::isfinite(*value)) {
      return std::string();
    }
    char number[64];
    std::snprintf(number, sizeof number, form, *value);
    return std::string(number);
  };
  for (const ReportRow& row : rows) {
    text += std::to_string(row.page) + "," + formats::csvField(row.name) + "," +
            formats::exactNumber(row.tdFirst) + "," + formats::exactNumber(row.tdSecond) + "," +
            fixed("%.9f", row.position ? std::optional(row.position->latitudeDeg) : std::nullopt) +
            "," +
            fixed("%.9f", row.position ? std::optional(row.position->longitudeDeg) : std::nullopt) +
            "," + fixed("%.0f", row.expectedErrorMetres) + "," +
            (row.expectedErrorMetres ? (row.calibrated ? "yes" : "no") : "") + "," +
            fixed("%.2f", row.nearestKnownNm) + "," + fixed("%.1f", row.crossingDeg) + "," +
            std::string(row.status) + "\n";
  }
  return text;
}

std::vector<std::string> expectedErrorSummary(const RecordChanges& changes, std::string_view unit,
                                              std::string_view tighten) {
  std::vector<std::string> lines;
  if (!changes.uncalibratedMetres.empty()) {
    lines.push_back(formats::counted(changes.uncalibratedMetres.size(), std::string(unit)) +
                    " fixed, expected error " + nauticalMilesRange(changes.uncalibratedMetres) +
                    " uncalibrated" + (tighten.empty() ? "" : "; " + std::string(tighten)));
  }
  if (!changes.calibratedMetres.empty()) {
    lines.push_back(formats::counted(changes.calibratedMetres.size(), std::string(unit)) +
                    " fixed with the known spots' offsets, expected error " +
                    nauticalMilesRange(changes.calibratedMetres));
  }
  return lines;
}

std::vector<loran::KnownSpot> knownSpotsOfRecords(
    const std::vector<data::WaypointRecord>& records) {
  std::vector<loran::KnownSpot> spots;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const data::WaypointRecord& record = records[i];
    if (!holdsBoth(record)) {
      continue;
    }
    if (const std::optional<loran::Position> position = formats::recordWgs84Position(record)) {
      spots.push_back({pageText(i) + " (" + std::string(formats::trimBlanks(record.textA)) + ")",
                       *position,
                       {record.tdFirst, record.tdSecond}});
    }
  }
  return spots;
}

std::vector<loran::KnownSpot> knownSpotsOfEntries(std::vector<formats::WaypointEntry> entries,
                                                  const loran::StationPair& pair,
                                                  std::string_view sourceName,
                                                  const loran::StationTable& table,
                                                  formats::Datum datum) {
  std::vector<loran::KnownSpot> spots;
  for (formats::WaypointEntry& entry : entries) {
    takeStationColumns(entry, pair, sourceName, table);
    if (!entry.tdFirst || !entry.tdSecond) {
      continue;
    }
    std::optional<loran::Position> position;
    if (entry.position) {
      const formats::GeoPosition wgs84 = formats::toOutsideDatum(
          formats::fromOutsideDatum(*entry.position, datum), formats::Datum::wgs84);
      position = datum == formats::Datum::wgs84
                     ? loran::Position{entry.position->latitudeDeg, entry.position->longitudeDeg}
                     : loran::Position{wgs84.latitudeDeg, wgs84.longitudeDeg};
    } else if (entry.latitudeDms && entry.longitudeDms) {
      data::WaypointRecord probe;
      probe.latitude = *entry.latitudeDms;
      probe.longitude = *entry.longitudeDms;
      position = formats::recordWgs84Position(probe);
    }
    if (position && loran::isPosition(*position)) {
      spots.push_back({"line " + std::to_string(entry.line) + " (" +
                           std::string(formats::trimBlanks(entry.textA.value_or(""))) + ")",
                       *position,
                       {*entry.tdFirst, *entry.tdSecond}});
    }
  }
  return spots;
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

RecordChanges positionsForEntries(std::vector<formats::WaypointEntry>& entries,
                                  std::string_view sourceName, formats::Datum datum,
                                  const std::optional<loran::StationPair>& given,
                                  const std::filesystem::path& defaultsFile,
                                  const loran::StationTable& table, bool acceptPoor) {
  RecordChanges changes;
  for (formats::WaypointEntry& entry : entries) {
    dropZeroPosition(entry);
  }
  const bool needed =
      std::any_of(entries.begin(), entries.end(), [](const formats::WaypointEntry& e) {
        return !e.stationTimeDifferences.empty() || needsFix(e);
      });
  if (!needed) {
    return changes;
  }
  std::optional<loran::StationPair> pair = findStationPair(given, defaultsFile, table);
  if (!pair) {
    pair = pairFromColumns(entries, sourceName, table);
  }
  // Where every fix starts: the mean of the positions the source gives, not of
  // the fixes below.
  std::optional<FixSettings> settings;
  if (pair) {
    std::vector<loran::Position> own;
    for (const formats::WaypointEntry& entry : entries) {
      if (entry.position) {
        own.push_back({entry.position->latitudeDeg, entry.position->longitudeDeg});
      }
    }
    settings =
        FixSettings{*pair, loran::fixStart(std::nullopt, own, *pair->first.chain), acceptPoor};
  }
  for (formats::WaypointEntry& entry : entries) {
    const std::vector<loran::Reading> readings =
        pair ? takeStationColumns(entry, *pair, sourceName, table) : std::vector<loran::Reading>{};
    if (!needsFix(entry)) {
      continue;
    }
    if (!pair) {
      failAt(sourceName, entry.line,
             "time differences and no position; name the station pair with --pair or in "
             "DEFAULTS");
    }
    std::optional<std::string> disagreement;
    const TakenFix taken = readings.size() >= 3
                               ? takeReadingsFix(*settings, readings, disagreement)
                               : takeFix(*settings, {*entry.tdFirst, *entry.tdSecond});
    if (taken.error) {
      failAt(sourceName, entry.line, taken.error->message);
    }
    const std::string where = "line " + std::to_string(entry.line);
    if (disagreement) {
      changes.disagreeing.push_back(where + ": " + *disagreement);
    }
    if (taken.unusable) {
      // Stored as a record without a position, its time differences kept.
      entry.latitudeDms = 0.0;
      entry.longitudeDms = 0.0;
      changes.leftAsTheyWere.push_back(where + ": " + *taken.unusable);
      continue;
    }
    noteFix(taken, where, changes);
    const formats::GeoPosition wgs84{taken.position->latitudeDeg, taken.position->longitudeDeg};
    entry.position = datum == formats::Datum::wgs84   ? wgs84
                     : datum == formats::Datum::nad27 ? formats::wgs84ToNad27(wgs84)
                                                      : formats::wgs84ToWgs72(wgs84);
  }
  return changes;
}

std::size_t countPositionsWithTimeDifferences(const std::vector<data::WaypointRecord>& pages) {
  return static_cast<std::size_t>(std::count_if(pages.begin(), pages.end(), holdsBoth));
}

std::string loranCheck(const std::vector<data::WaypointRecord>& pages,
                       const std::optional<loran::StationPair>& pair,
                       const loran::Calibration* calibration, std::string_view calibrationName) {
  const std::size_t count = countPositionsWithTimeDifferences(pages);
  if (count == 0) {
    return {};
  }
  if (!pair) {
    return "\n" + std::to_string(count) + (count == 1 ? " page holds" : " pages hold") +
           " time differences and a position; name the station pair with --pair or in "
           "DEFAULTS to check one against the other.\n";
  }
  std::string out = "\nLORAN " + pair->text() +
                    ": stored positions against the fixes of their time differences\n"
                    "(WGS 84, E+; EXP NM the fix's expected error; " +
                    std::string(unexplainedMark) + " where DIST NM is more)\n";
  if (calibration != nullptr) {
    out += wrapped("(fixes calibrated by the " +
                       formats::counted(calibration->used().size(), "known spot") + " of " +
                       std::string(calibrationName) + ")",
                   listingWidth);
  }
  out += " PAGE    TD FIRST   TD SECOND     FIX LAT      FIX LON   DIST NM  EXP NM\n";
  std::vector<std::string> refusals;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const data::WaypointRecord& record = pages[i];
    if (!holdsBoth(record)) {
      continue;
    }
    const std::optional<loran::Position> stored = formats::recordWgs84Position(record);
    const auto result =
        stored
            ? loran::calibratedFix(*pair, calibration, {record.tdFirst, record.tdSecond}, *stored)
            : std::variant<loran::CalibratedFix, loran::FixError>(
                  loran::FixError{loran::Refusal::noCrossing, "no stored position"});
    char page[24];
    std::snprintf(page, sizeof page, "%5zu", i + 1);
    out += page + ("  " + timeDifferenceColumn(record.tdFirst)) + "  " +
           timeDifferenceColumn(record.tdSecond) + "  ";
    if (const auto* error = std::get_if<loran::FixError>(&result)) {
      out += "no fix, see below\n";
      refusals.push_back(pageText(i) + ": " + error->message);
      continue;
    }
    const loran::CalibratedFix& fix = std::get<loran::CalibratedFix>(result);
    const double metres = loran::geodesicDistanceMetres(fix.fix.position, *stored);
    char text[96];
    std::snprintf(text, sizeof text, "%10.6f  %11.6f  %8.2f  %6.2f", fix.fix.position.latitudeDeg,
                  fix.fix.position.longitudeDeg, metres / metresPerNauticalMile,
                  fix.expected.twoDrmsMetres / metresPerNauticalMile);
    out += text;
    if (!loran::explainedBy(metres, fix.expected)) {
      out += "  ";
      out += unexplainedMark;
    }
    out += '\n';
  }
  for (const std::string& refusal : refusals) {
    out += wrapped(refusal, listingWidth);
  }
  return out;
}

}  // namespace qvchart::waypoints
