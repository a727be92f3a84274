#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/waypoint_record.h"
#include "formats/datum.h"
#include "formats/import_notes.h"
#include "loran/stations.h"

namespace qvchart::formats {

// A time difference from a column named by its station ("7980W").
struct StationReading {
  std::string station;
  double us = 0;
};

// One waypoint as a format's reader found it, before it becomes a record.
// Texts are single-byte already; what is missing takes the default of the
// record mapping (blank texts and code, spot type from the symbol or 1, time
// differences and words 0).
struct WaypointEntry {
  int line = 0;  // where the waypoint starts in its source, for messages
  // What `line` counts: lines, or a JSON source's features (whose parser
  // tells no lines).
  std::string_view place = "line";
  // Decimal degrees, east positive, in the source's datum.
  std::optional<GeoPosition> position;
  // The waypoint file's own dd.mmss numbers (WGS 72, west positive), exact.
  std::optional<double> latitudeDms;
  std::optional<double> longitudeDms;
  std::optional<std::string> textA;
  std::optional<std::string> textB;
  std::optional<std::string> textC;
  std::optional<std::string> code;
  std::optional<std::int16_t> spotType;
  std::optional<std::string> symbol;  // GPX sym or type; a CSV spot type that is no number
  std::optional<double> tdSecond;
  std::optional<double> tdFirst;
  // Time differences from columns named by station, in column order; the
  // station pair tells which is tdFirst and which tdSecond.
  std::vector<StationReading> stationTimeDifferences;
  std::optional<std::int16_t> wordA;
  std::optional<std::int16_t> wordB;
};

// An entry's three texts as the other program's fields show them (name,
// comment, description; UTF-8) and as our own fields keep them exactly
// (textA, textB, textC; record bytes).
using EntryTexts = std::array<std::optional<std::string>, 3>;

// Sets the entry's texts: our exact bytes where they still show as the
// other program's field does, or where that field is another program's
// fill-in of a text we left empty (a text repeating another of the waypoint,
// a made-up name such as "WPT003": gpsbabel fills an empty name, cmt or desc
// so); else the other program's text, in single bytes (replaced characters
// counted in `notes`). A renamed waypoint so keeps its new name.
void chooseTexts(const EntryTexts& exact, const EntryTexts& shown, WaypointEntry& entry,
                 ImportNotes& notes);

// Whether a name is one another program made up for a waypoint that had
// none: "WPT" and digits, as gpsbabel names them.
bool madeUpName(std::string_view name);

// A source's text as the record holds it (toSingleByte), what was
// transliterated or replaced counted in `notes`.
std::string recordText(std::string_view utf8, bool decodeEscapes, ImportNotes& notes);

// When an entry has both a decimal position and the exact dd.mmss numbers and
// they lie more than 0.01" apart: `preferDecimal` takes the decimal one (a
// chart plotter moved the waypoint and kept our extension), `mustAgree`
// rejects the entry (a spreadsheet row whose two position columns disagree).
enum class PositionRule { preferDecimal, mustAgree };

// The record for an entry. Throws base::FatalError naming `sourceName` and the
// entry's line when the position is missing, not a number or not on the earth
// (latitude outside -90..90, longitude outside -180..180).
data::WaypointRecord entryToRecord(const WaypointEntry& entry, std::string_view sourceName,
                                   Datum datum, PositionRule rule, ImportNotes& notes);

// The record's position as decimal degrees on WGS 72, east positive, the
// longitude brought into -180..180; nothing when the dd.mmss numbers do not
// decode to a position on the earth.
std::optional<GeoPosition> recordPosition(const data::WaypointRecord& record);

// The record's position (recordPosition) moved to WGS 84, as the LORAN and
// the map take it.
std::optional<loran::Position> recordWgs84Position(const data::WaypointRecord& record);

// The record's position as its digits say it (digitsToDegrees), decimal
// degrees on WGS 72, east positive, the longitude brought into -180..180;
// nothing where that is not a position on the earth.
std::optional<GeoPosition> recordDigitsPosition(const data::WaypointRecord& record);

// A record whose position QVCHART reads otherwise than its digits say.
struct ReadingDifference {
  GeoPosition chart;   // as QVCHART reads it (recordPosition)
  GeoPosition digits;  // as its digits say (recordDigitsPosition)
  double metres = 0;   // the geodesic distance between the two
};
// Nothing where the two readings lie within dmsEncodingToleranceSeconds of
// each other in both latitude and longitude, or where either is not a
// position on the earth.
std::optional<ReadingDifference> readingDifference(const data::WaypointRecord& record);

// "page 12: QVCHART reads 27 49 04.00 N  083 10 40.00 W, its digits say
// 27 49 04.00 N  083 10 00.00 W, 1093.6 m apart"
std::string readingDifferenceText(std::size_t page, const ReadingDifference& difference);

// "27 49 04.00 N  082 45 42.00 W": degrees, minutes and seconds to hundredths.
std::string positionDmsText(GeoPosition position);

// The record's position for GPX, CSV, KML and GeoJSON: as its digits say it,
// the way a chart plotter would take them, moved to `datum`, the longitude in
// -180..180. Throws base::FatalError naming `fileName` and the page of a record
// whose position is not on the earth.
GeoPosition exportPosition(const data::WaypointRecord& record, Datum datum,
                           std::string_view fileName, std::size_t page);

}  // namespace qvchart::formats
