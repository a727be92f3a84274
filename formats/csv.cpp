#include "formats/csv.h"

#include <csv.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <variant>

#include "base/fatal_error.h"
#include "base/quoted.h"
#include "formats/angle_text.h"
#include "formats/encoding.h"
#include "formats/number_parsing.h"
#include "formats/number_text.h"
#include "formats/record_fields.h"
#include "formats/spot_spread.h"
#include "formats/text_fields.h"
#include "loran/stations.h"

namespace qvchart::formats {
namespace {

// The columns of CSV's own, besides the record's exact fields
// (record_fields.h).
enum class Column {
  page,
  latitude,
  longitude,
  wkt,
  latitudeHemisphere,
  longitudeHemisphere,
  hemisphere,
};

// A column as a header names it: one of CSV's own, or an exact field.
using ColumnKey = std::variant<Column, const ExactField*>;

struct ColumnName {
  std::string_view name;
  Column column;
};

// Every name a column of CSV's own is known by, lower case; the first of
// each column is the one export writes.
// clang-format off
constexpr std::array<ColumnName, 15> columnNames{{
    {"page", Column::page},
    {"latitude", Column::latitude},
    {"lat", Column::latitude},
    {"latitude n/s", Column::latitude},  // a logger's, letters inside: 31.769598N
    {"longitude", Column::longitude},
    {"lon", Column::longitude},
    {"lng", Column::longitude},
    {"long", Column::longitude},
    {"longitude e/w", Column::longitude},
    {"wkt", Column::wkt},
    {"n/s", Column::latitudeHemisphere},
    {"ns", Column::latitudeHemisphere},
    {"e/w", Column::longitudeHemisphere},
    {"ew", Column::longitudeHemisphere},
    {"hemisphere", Column::hemisphere},
}};
// clang-format on

// Other programs' names of the exact fields' columns, lower case, and the
// column each stands for.
struct ColumnAlias {
  std::string_view name;
  std::string_view column;
};

// clang-format off
// Spreadsheets' names of the texts in other languages too: French "nom"
// is the name, "commentaire" the comment, German "Beschreibung" the
// description.
constexpr std::array<ColumnAlias, 14> fieldAliases{{
    {"lat_ddmmss", "ddmmss_north"},
    {"lon_ddmmss", "ddmmss_west"},
    {"symbol", "spot_type"},
    {"sym", "spot_type"},
    {"text_a", "name"},
    {"nom", "name"},
    {"comment", "text_b"},
    {"cmt", "text_b"},
    {"notes", "text_b"},
    {"note", "text_b"},
    {"commentaire", "text_b"},
    {"description", "text_c"},
    {"desc", "text_c"},
    {"beschreibung", "text_c"},
}};
// clang-format on

// A header name as the table is matched: lower case, without blanks, tabs,
// hyphens and underscores.
std::string matchedName(std::string_view name) {
  std::string out;
  for (const char c : lowerCase(name)) {
    if (c != ' ' && c != '\t' && c != '-' && c != '_') {
      out += c;
    }
  }
  return out;
}

// The column of a header's name; nothing for a name no column has.
std::optional<ColumnKey> columnNamed(std::string_view name) {
  const std::string matched = matchedName(name);
  for (const ColumnName& own : columnNames) {
    if (matchedName(own.name) == matched) {
      return own.column;
    }
  }
  for (const ExactField* field : exactFieldsInColumnOrder()) {
    if (matchedName(field->column) == matched) {
      return field;
    }
  }
  for (const ColumnAlias& alias : fieldAliases) {
    if (matchedName(alias.name) == matched) {
      return fieldWithColumn(alias.column);
    }
  }
  return std::nullopt;
}

// A spot type column may hold a symbol's name in place of the number.
bool isSpotType(const ExactField& field) {
  const auto* word = std::get_if<FieldSlot<std::int16_t>>(&field.slot);
  return word && word->inRecord == &data::WaypointRecord::spotType;
}

// The last of the record's time differences in column order, after which
// the columns named by station are read.
const ExactField* lastTimeDifference() {
  const ExactField* last = nullptr;
  for (const ExactField* field : exactFieldsInColumnOrder()) {
    last = field->value == FieldValue::number ? field : last;
  }
  return last;
}

// Whether the header names every exact field of that kind.
bool namesEvery(const std::map<ColumnKey, std::size_t>& columns, FieldValue value) {
  return std::all_of(exactFields().begin(), exactFields().end(), [&](const ExactField& field) {
    return field.value != value || columns.contains(&field);
  });
}

constexpr std::array<char, 3> separators{',', ';', '\t'};

struct Row {
  int line = 0;
  std::vector<std::string> fields;
};

// The hemisphere letters a hemisphere column gives.
struct Hemispheres {
  char latitude = '\0';
  char longitude = '\0';
};

bool isLatitudeLetter(char c) {
  return c == 'N' || c == 'S';
}

class CsvReader {
 public:
  CsvReader(std::string_view text, std::string_view sourceName, const CsvOptions& options,
            ImportNotes& notes)
      : text_(text), sourceName_(sourceName), options_(options), notes_(notes) {}

  // The separator, and where the header line starts: after the comments,
  // blank lines and "sep=" line before it.
  std::pair<char, std::size_t> preamble() {
    skipComments();
    chooseSeparator();
    skipComments();
    return {separator_, position_};
  }

  std::vector<WaypointEntry> read() {
    preamble();
    std::optional<Row> header = nextRow();
    if (!header) {
      fail(line_, "no header line");
    }
    readHeader(std::move(*header));
    std::vector<WaypointEntry> entries;
    std::vector<WrittenPosition> written;
    while (std::optional<Row> row = nextRow()) {
      if (std::all_of(row->fields.begin(), row->fields.end(),
                      [](const std::string& f) { return trimWhitespace(f).empty(); })) {
        continue;
      }
      const int line = row->line;
      try {
        entries.push_back(entry(std::move(*row)));
        written.push_back(written_);
      } catch (const RowError& error) {
        badRow(error.line == 0 ? line : error.line, error.why);
      }
    }
    refuseLoneHemispheres(entries, written);
    return entries;
  }

 private:
  // Lines a logger writes before the header: "#" comments, and blank ones.
  void skipComments() {
    while (position_ < text_.size()) {
      const std::size_t end = std::min(text_.find_first_of("\r\n", position_), text_.size());
      const std::string_view line = trimWhitespace(text_.substr(position_, end - position_));
      if (!line.empty() && !line.starts_with('#')) {
        return;
      }
      position_ = end;
      skipLineEnd();
    }
  }

  // Excel's "sep=;" first line names the separator; otherwise it is the one
  // the header line holds most often outside quotes (a comma on a tie).
  void chooseSeparator() {
    const std::size_t end = std::min(text_.find_first_of("\r\n", position_), text_.size());
    const std::string_view first = text_.substr(position_, end - position_);
    if (first.size() == 5 && (first.starts_with("sep=") || first.starts_with("SEP="))) {
      separator_ = first[4];
      position_ = end;
      skipLineEnd();
      return;
    }
    std::array<std::size_t, separators.size()> counts{};
    bool quoted = false;
    for (const char c : first) {
      quoted = c == '"' ? !quoted : quoted;
      for (std::size_t i = 0; i < separators.size(); ++i) {
        counts[i] += !quoted && c == separators[i] ? 1 : 0;
      }
    }
    const auto most = std::max_element(counts.begin(), counts.end());
    separator_ = separators[static_cast<std::size_t>(most - counts.begin())];
  }

  bool decimalComma() const { return separator_ != ','; }

  // Past one line end (LF, CR LF or CR) at position_, if there is one.
  void skipLineEnd() {
    if (position_ < text_.size() && text_[position_] == '\r') {
      ++position_;
    }
    if (position_ < text_.size() && text_[position_] == '\n') {
      ++position_;
    }
    ++line_;
  }

  // One record of the file: fields up to an unquoted line end.
  std::optional<Row> nextRow() {
    if (position_ >= text_.size()) {
      return std::nullopt;
    }
    Row row;
    row.line = line_;
    std::string field;
    while (position_ < text_.size()) {
      const char c = text_[position_];
      if (c == '\r' || c == '\n') {
        skipLineEnd();
        break;
      }
      ++position_;
      if (c == '\0') {
        continue;  // a logger's padding
      }
      if (c == '"' && trimWhitespace(field).empty()) {
        field = quoted(row.line);
      } else if (c == separator_) {
        row.fields.push_back(std::move(field));
        field.clear();
      } else {
        field += c;
      }
    }
    row.fields.push_back(std::move(field));
    return row;
  }

  // The rest of a quoted field after its opening quote; the next character
  // must end the field.
  std::string quoted(int rowLine) {
    std::string field;
    while (true) {
      if (position_ >= text_.size()) {
        fail(rowLine, "a quoted field is not closed");
      }
      const char c = text_[position_++];
      if (c == '"') {
        if (position_ < text_.size() && text_[position_] == '"') {
          field += '"';
          ++position_;
          continue;
        }
        break;
      }
      const bool crLf = c == '\r' && position_ < text_.size() && text_[position_] == '\n';
      line_ += (c == '\n' || (c == '\r' && !crLf)) ? 1 : 0;
      field += c;
    }
    const std::size_t next = text_.find_first_not_of(std::string_view(" \t\0", 3), position_);
    if (next != std::string_view::npos && text_[next] != separator_ && text_[next] != '\n' &&
        text_[next] != '\r') {
      fail(line_, "text after the closing quote of a field");
    }
    position_ = next == std::string_view::npos ? text_.size() : next;
    return field;
  }

  void readHeader(Row header) {
    // A separator after the last name ends the header, and may end each row.
    trailingSeparator_ = header.fields.size() > 1 && trimWhitespace(header.fields.back()).empty();
    if (trailingSeparator_) {
      header.fields.pop_back();
    }
    std::vector<bool> mapped(options_.columns.size(), false);
    for (std::size_t i = 0; i < header.fields.size(); ++i) {
      const std::string name = lowerCase(trimWhitespace(header.fields[i]));
      const std::string matched = matchedName(name);
      std::optional<ColumnKey> known = columnNamed(name);
      for (std::size_t m = 0; m < options_.columns.size(); ++m) {
        const auto& [field, named] = options_.columns[m];
        if (matchedName(named) == matched) {
          known = columnNamed(lowerCase(field));
          mapped[m] = true;
          if (!known) {
            fail(header.line, "--column " + field + "=" + named + ": no column is named " + field);
          }
        }
      }
      if (!known) {
        if (const auto station = loran::parseStationId(name, *options_.stations)) {
          stationColumns_.push_back({station->text(), i});
        } else {
          notes_.ignoredColumns.push_back(name);
        }
        continue;
      }
      if (const auto [first, added] = columns_.emplace(*known, i); !added) {
        const std::string_view earlier = trimWhitespace(header.fields[first->second]);
        fail(header.line, matched == matchedName(earlier)
                              ? "column " + name + " appears twice"
                              : "columns " + std::string(earlier) + " and " +
                                    std::string(trimWhitespace(header.fields[i])) +
                                    " are the same field; keep one of them");
      }
    }
    for (std::size_t m = 0; m < options_.columns.size(); ++m) {
      if (!mapped[m]) {
        fail(header.line, "--column " + options_.columns[m].first + "=" +
                              options_.columns[m].second + ": the header has no column " +
                              base::quotedInput(options_.columns[m].second));
      }
    }
    width_ = header.fields.size();
    const bool decimal =
        columns_.contains(Column::latitude) && columns_.contains(Column::longitude);
    const bool dms = namesEvery(columns_, FieldValue::dms);
    // Time differences alone give a position once their stations are known.
    const bool loran = namesEvery(columns_, FieldValue::number) || stationColumns_.size() >= 2;
    if (!decimal && !dms && !loran) {
      fail(header.line, "the header names no latitude and longitude columns");
    }
  }

  WaypointEntry entry(Row row) {
    if (trailingSeparator_ && row.fields.size() == width_ + 1 &&
        trimWhitespace(row.fields.back()).empty()) {
      row.fields.pop_back();
    }
    if (row.fields.size() != width_) {
      failRow(row.line, counted(row.fields.size(), "field") + " where the header has " +
                            std::to_string(width_));
    }
    WaypointEntry entry;
    entry.line = row.line;
    written_ = {};
    entry.position = position(row);
    const ExactField* timeDifferencesEnd = lastTimeDifference();
    for (const ExactField* field : exactFieldsInColumnOrder()) {
      readCell(row, *field, entry);
      if (field == timeDifferencesEnd) {
        readStationColumns(row, entry);
      }
    }
    return entry;
  }

  void readCell(const Row& row, const ExactField& field, WaypointEntry& entry) {
    const auto value = cell(row, &field);
    if (!value) {
      return;
    }
    if (field.value == FieldValue::text) {
      setText(field, recordText(*value, true, notes_), entry);
      return;
    }
    std::string written(*value);
    if (decimalComma() && field.value != FieldValue::word) {
      std::replace(written.begin(), written.end(), ',', '.');
    }
    if (const auto why = readValue(field, written, entry)) {
      if (isSpotType(field)) {
        entry.symbol = std::string(trimWhitespace(*value));
        return;
      }
      failRow(row.line, std::string(field.column) + " " + base::quotedInput(*value) + " " +
                            std::string(*why));
    }
  }

  void readStationColumns(const Row& row, WaypointEntry& entry) {
    for (const auto& [station, index] : stationColumns_) {
      const std::string_view value = row.fields[index];
      if (trimWhitespace(value).empty()) {
        continue;
      }
      entry.stationTimeDifferences.push_back({station, numberIn(row, value, station)});
    }
  }

  std::optional<GeoPosition> position(const Row& row) {
    const auto latitude = cell(row, Column::latitude);
    const auto longitude = cell(row, Column::longitude);
    if (latitude.has_value() != longitude.has_value()) {
      failRow(row.line, "a latitude needs a longitude and back");
    }
    if (!latitude) {
      return std::nullopt;
    }
    const Hemispheres letters = hemispheres(row);
    const double north = signedAngle(row, *latitude, Axis::latitude, letters.latitude);
    const double east = signedAngle(row, *longitude, Axis::longitude, letters.longitude);
    return GeoPosition{north, east};
  }

  Hemispheres hemispheres(const Row& row) const {
    Hemispheres letters;
    const auto letterOf = [&](Column column, Axis axis, const char* name) {
      const auto value = cell(row, column);
      if (!value) {
        return '\0';
      }
      const auto letter = parseHemisphere(*value);
      if (!letter || isLatitudeLetter(*letter) != (axis == Axis::latitude)) {
        failRow(row.line,
                std::string(name) + " " + base::quotedInput(*value) + " is not a hemisphere");
      }
      return *letter;
    };
    letters.latitude = letterOf(Column::latitudeHemisphere, Axis::latitude, "N/S");
    letters.longitude = letterOf(Column::longitudeHemisphere, Axis::longitude, "E/W");
    if (const auto both = cell(row, Column::hemisphere)) {
      for (const char c : *both) {
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (letter == 'N' || letter == 'S') {
          letters.latitude = letter;
        } else if (letter == 'E' || letter == 'W') {
          letters.longitude = letter;
        } else if (c != ' ' && c != '/' && c != ',') {
          failRow(row.line, "hemisphere " + base::quotedInput(*both) + " is not N, S, E or W");
        }
      }
    }
    return letters;
  }

  // The angle north or east positive: from the value's own letter, else the
  // hemisphere column's, else the value's sign.
  double signedAngle(const Row& row, std::string_view value, Axis axis, char columnLetter) {
    const char* name = axis == Axis::latitude ? "latitude" : "longitude";
    const auto angle = parseAngle(value, axis, decimalComma());
    if (!angle) {
      failRow(row.line, std::string(name) + " " + base::quotedInput(value) + " cannot be read");
    }
    if (angle->hemisphere != '\0' && columnLetter != '\0' && angle->hemisphere != columnLetter) {
      failRow(row.line, std::string(name) + " " + base::quotedInput(value) +
                            " and its hemisphere column disagree");
    }
    const char letter = angle->hemisphere != '\0' ? angle->hemisphere : columnLetter;
    (axis == Axis::latitude ? written_.latitude : written_.longitude) =
        WrittenAngle{std::string(trimWhitespace(value)), letter != '\0'};
    if (letter != '\0' && angle->hasSign && angle->degrees < 0) {
      failRow(row.line, std::string(name) + " " + base::quotedInput(value) +
                            " has both a minus sign and a hemisphere");
    }
    if (axis == Axis::longitude) {
      countLongitude(*angle, letter);
    }
    if (letter == 'S' || letter == 'W') {
      return -angle->degrees;
    }
    const bool west =
        axis == Axis::longitude && letter == '\0' && !angle->hasSign && options_.westPositive;
    return west ? -angle->degrees : angle->degrees;
  }

  void countLongitude(const AngleText& angle, char letter) {
    if (letter == '\0' && !angle.hasSign) {
      ++notes_.unsignedLongitudes;
    } else {
      notes_.onlyUnsignedPositiveLongitudes = false;
    }
  }

  std::optional<std::string_view> cell(const Row& row, ColumnKey column) const {
    const auto found = columns_.find(column);
    if (found == columns_.end()) {
      return std::nullopt;
    }
    const std::string_view value = row.fields[found->second];
    if (trimWhitespace(value).empty()) {
      return std::nullopt;
    }
    return value;
  }

  double numberIn(const Row& row, std::string_view value, std::string_view name) const {
    std::string written(value);
    if (decimalComma()) {
      std::replace(written.begin(), written.end(), ',', '.');
    }
    const auto parsed = parseNumber(written);
    if (!parsed) {
      failRow(row.line, std::string(name) + " " + base::quotedInput(value) + " is not a number");
    }
    return *parsed;
  }

  [[noreturn]] void fail(int line, const std::string& why) const {
    throw base::FatalError(std::string(sourceName_), "line " + std::to_string(line) + ": " + why);
  }

  // A row that gives no waypoint, which the reading may go on past.
  struct RowError {
    int line;
    std::string why;
  };
  [[noreturn]] static void failRow(int line, const std::string& why) { throw RowError{line, why}; }

  void badRow(int line, const std::string& why) {
    takeBadLine(notes_, sourceName_, {line, "line " + std::to_string(line) + ": " + why});
  }

  // A row's decimal position as written: each angle's text, and whether a
  // letter of its own or its hemisphere column gave its hemisphere.
  struct WrittenAngle {
    std::string text;
    bool lettered = false;
  };
  struct WrittenPosition {
    WrittenAngle latitude;
    WrittenAngle longitude;
  };

  // Refuses a row whose hemisphere, by its sign alone, is the opposite of
  // every other row's (of two or more) and whose mirror in the other
  // hemisphere lies among them (within 500 nm of their middle): a sign lost
  // or typed is far likelier than one spot on the far side of the earth. A
  // letter of its own keeps it, the file's own dd.mmss columns beside it
  // too, and --west-positive a longitude.
  void refuseLoneHemispheres(std::vector<WaypointEntry>& entries,
                             const std::vector<WrittenPosition>& written) {
    std::vector<bool> refused(entries.size(), false);
    std::vector<GeoPosition> positions;
    for (const WaypointEntry& entry : entries) {
      if (entry.position) {
        positions.push_back(*entry.position);
      }
    }
    for (const Axis axis : {Axis::latitude, Axis::longitude}) {
      const bool longitude = axis == Axis::longitude;
      if (longitude && options_.westPositive) {
        continue;
      }
      const auto valueOf = [&](const GeoPosition& at) {
        return longitude ? at.longitudeDeg : at.latitudeDeg;
      };
      std::size_t positive = 0;
      std::size_t negative = 0;
      for (const GeoPosition& at : positions) {
        positive += valueOf(at) > 0 ? 1 : 0;
        negative += valueOf(at) < 0 ? 1 : 0;
      }
      for (std::size_t i = 0; i < entries.size(); ++i) {
        const WrittenAngle& angle = longitude ? written[i].longitude : written[i].latitude;
        const bool confirmed = entries[i].latitudeDms && entries[i].longitudeDms;
        if (!entries[i].position || angle.lettered || confirmed || refused[i]) {
          continue;
        }
        const double value = valueOf(*entries[i].position);
        const bool alone = (value > 0 && positive == 1 && negative >= 2) ||
                           (value < 0 && negative == 1 && positive >= 2);
        GeoPosition mirror = *entries[i].position;
        (longitude ? mirror.longitudeDeg : mirror.latitudeDeg) = -value;
        if (!alone || distanceNm(mirror, middleOf(positions)) > farFromTheOthersNm) {
          continue;
        }
        const char* is =
            longitude ? (value > 0 ? "east" : "west") : (value > 0 ? "north" : "south");
        const char* others =
            longitude ? (value > 0 ? "west" : "east") : (value > 0 ? "south" : "north");
        badRow(entries[i].line,
               std::string(longitude ? "longitude " : "latitude ") + base::quotedInput(angle.text) +
                   " is " + is + " and every other row's is " + others +
                   "; write its hemisphere letter where it is so" +
                   (longitude && value > 0 ? " (or give --west-positive where longitudes without a "
                                             "sign are west)"
                                           : ""));
        refused[i] = true;
      }
    }
    std::size_t i = 0;
    std::erase_if(entries, [&](const WaypointEntry&) { return refused[i++]; });
  }

  std::string_view text_;
  std::string_view sourceName_;
  const CsvOptions& options_;
  ImportNotes& notes_;
  char separator_ = ',';
  std::size_t position_ = 0;
  int line_ = 1;
  std::size_t width_ = 0;
  bool trailingSeparator_ = false;
  std::map<ColumnKey, std::size_t> columns_;
  // Columns named by station ("7980W"), in header order.
  std::vector<std::pair<std::string, std::size_t>> stationColumns_;
  WrittenPosition written_;  // the row's, as position() reads it
};

void writeQuoted(std::ostream& out, std::string_view bytes) {
  out << csvField(escapeText(trimTrailingBlanks(bytes)));
}

}  // namespace

bool looksLikeCsv(std::string_view start) {
  const std::string_view firstLine = start.substr(0, start.find_first_of("\r\n"));
  return !opensAsMarkup(start) && !opensAsJson(start) &&
         firstLine.find_first_of(",;\t") != std::string_view::npos;
}

std::vector<WaypointEntry> parseCsv(std::string_view text, std::string_view sourceName,
                                    const CsvOptions& options, ImportNotes& notes) {
  return CsvReader(text, sourceName, options, notes).read();
}

namespace {

// The rows libcsv splits with a text in them, of blanks, tabs and line ends
// only, as the reading skips.
struct RowCount {
  std::size_t rows = 0;
  bool text = false;
};

void countField(void* field, std::size_t size, void* count) {
  const std::string_view value(static_cast<const char*>(field), size);
  static_cast<RowCount*>(count)->text |= !trimWhitespace(value).empty();
}

void countRow(int, void* count) {
  auto& rows = *static_cast<RowCount*>(count);
  rows.rows += rows.text ? 1 : 0;
  rows.text = false;
}

// Blanks (and tabs, where they do not separate) that libcsv drops around an
// unquoted field, as the reading trims them.
int blankOrTab(unsigned char c) {
  return c == ' ' || c == '\t';
}
int blank(unsigned char c) {
  return c == ' ';
}

// Where a text's markup bytes are ASCII: no NUL, which UTF-16 holds and a
// logger's padding the reading skips.
bool plainCsvBytes(std::string_view bytes) {
  return bytes.find('\0') == std::string_view::npos;
}

}  // namespace

std::optional<std::size_t> countCsv(std::istream& bytes,
                                    const std::optional<std::string>& encoding) {
  constexpr std::size_t startBytes = 1 << 20;
  if (encoding && !keepsAsciiAsIs(*encoding)) {
    return std::nullopt;
  }
  std::string piece(startBytes, '\0');
  bytes.read(piece.data(), static_cast<std::streamsize>(piece.size()));
  piece.resize(static_cast<std::size_t>(bytes.gcount()));
  const std::string_view start = withoutUtf8Mark(piece);
  if (startsWithUtf16Mark(start) || !plainCsvBytes(start)) {
    return std::nullopt;
  }
  ImportNotes notes;
  const CsvOptions options;
  const auto [separator, header] = CsvReader(start, "", options, notes).preamble();
  if (piece.size() == startBytes && start.find_first_of("\r\n", header) == std::string_view::npos) {
    return std::nullopt;  // a header line longer than any a program writes
  }
  csv_parser parser{};
  if (csv_init(&parser, 0) != 0) {
    return std::nullopt;
  }
  const std::unique_ptr<csv_parser, void (*)(csv_parser*)> owner(&parser, csv_free);
  csv_set_delim(&parser, static_cast<unsigned char>(separator));
  csv_set_space_func(&parser, separator == '\t' ? blank : blankOrTab);
  RowCount count;
  std::string_view rest = start.substr(header);
  for (;;) {
    if (!plainCsvBytes(rest) ||
        csv_parse(&parser, rest.data(), rest.size(), countField, countRow, &count) != rest.size()) {
      return std::nullopt;
    }
    if (!bytes) {
      break;
    }
    piece.resize(startBytes);
    bytes.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    piece.resize(static_cast<std::size_t>(bytes.gcount()));
    rest = piece;
  }
  csv_fini(&parser, countField, countRow, &count);
  if (count.rows == 0) {
    return std::nullopt;  // no header line
  }
  return count.rows - 1;
}

std::string csvField(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    out += c == '"' ? "\"\"" : std::string(1, c);
  }
  return out + '"';
}

void writeCsv(const RecordSource& records, Datum datum, std::string_view fileName,
              std::ostream& out) {
  out << "page,latitude,longitude,";
  for (const ExactField* field : exactFieldsInColumnOrder()) {
    out << field->column << ',';
  }
  out << "wkt\n";
  records([&](std::size_t page, const data::WaypointRecord& record) {
    const GeoPosition position = exportPosition(record, datum, fileName, page);
    const std::string latitude = degreesText(position.latitudeDeg);
    const std::string longitude = degreesText(position.longitudeDeg);
    out << page << ',' << latitude << ',' << longitude << ',';
    for (const ExactField* field : exactFieldsInColumnOrder()) {
      if (field->value == FieldValue::text) {
        writeQuoted(out, textIn(*field, record));
      } else {
        out << writtenValue(*field, record);
      }
      out << ',';
    }
    out << "\"POINT (" << longitude << ' ' << latitude << ")\"\n";
  });
}

}  // namespace qvchart::formats
