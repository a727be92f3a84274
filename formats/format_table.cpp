/*
 * Binds each file format to the functions that recognise, convert, read, count and write it, as
 * rows of one constant table, and answers look-ups over those rows. Small adapters give parsers
 * and writers of differing parameters one signature, so that a row can hold plain function
 * pointers. What formatNamed, formatOfFileName and textKindOf give points into the table, which
 * lives as long as the program. A source goes through sourceText first and the reader's read
 * second, since read takes the text toUtf8 made. Row order matters: where several rows would take
 * a text, the first wins.
 */
#include "formats/format_table.h"

#include <algorithm>
#include <utility>

#include "base/fatal_error.h"
#include "cli/command_line.h"
#include "formats/csv.h"
#include "formats/gpsbabel.h"
#include "formats/gpx.h"
#include "formats/kml_geojson.h"
#include "formats/text_fields.h"

namespace qvchart::formats {
namespace {

// GPX and KML alike: in the encoding their XML declaration names.
Conversion markupSource(std::string bytes, const SourceSettings& settings) {
  return xmlText(std::move(bytes), settings.encoding);
}

std::vector<WaypointEntry> readGpx(std::string_view text, const SourceSettings& settings,
                                   ImportNotes& notes) {
  // The second option stays at its default here; readGpsbabelGpx is the one that sets it.
  return parseGpx(text, settings.name, GpxOptions{settings.routePoints}, notes);
}

// gpsbabel's GPX of another format, whose fill-ins are no texts of the
// owner's.
std::vector<WaypointEntry> readGpsbabelGpx(std::string_view text, const SourceSettings& settings,
                                           ImportNotes& notes) {
  return parseGpx(text, settings.name, GpxOptions{settings.routePoints, true}, notes);
}

std::optional<std::size_t> countGpxSource(std::istream& bytes, const SourceSettings& settings) {
  // Takes the same route point option as readGpx, so that the count follows what reading the
  // source would give.
  return countGpx(bytes, settings.encoding, GpxOptions{settings.routePoints});
}

Conversion csvSource(std::string bytes, const SourceSettings& settings) {
  return csvText(std::move(bytes), settings.encoding);
}

std::vector<WaypointEntry> readCsv(std::string_view text, const SourceSettings& settings,
                                   ImportNotes& notes) {
  return parseCsv(text, settings.name,
                  CsvOptions{settings.westPositive, settings.stations, settings.columns}, notes);
}

std::optional<std::size_t> countCsvSource(std::istream& bytes, const SourceSettings& settings) {
  // Only the encoding is handed to the count; the sign of longitudes, the stations and the chosen
  // columns reach parseCsv alone.
  return countCsv(bytes, settings.encoding);
}

std::vector<WaypointEntry> readKml(std::string_view text, const SourceSettings& settings,
                                   ImportNotes& notes) {
  return parseKml(text, settings.name, notes);
}

std::optional<std::size_t> countKmlSource(std::istream& bytes, const SourceSettings& settings) {
  return countKml(bytes, settings.encoding);
}

Conversion geoJsonSource(std::string bytes, const SourceSettings& settings) {
  return jsonText(std::move(bytes), settings.encoding);
}

std::vector<WaypointEntry> readGeoJson(std::string_view text, const SourceSettings& settings,
                                       ImportNotes& notes) {
  return parseGeoJson(text, settings.name, notes);
}

// GeoJSON is UTF-8 (or UTF-16, which is not counted).
std::optional<std::size_t> countGeoJsonSource(std::istream& bytes, const SourceSettings& settings) {
  // countGeoJson gets raw bytes and no encoding, so an encoding that alters ASCII bytes, such as
  // UTF-16, gets no count and is left for the reading to judge.
  if (settings.encoding && !keepsAsciiAsIs(*settings.encoding)) {
    return std::nullopt;
  }
  return countGeoJson(bytes);
}

// Through gpsbabel: its GPX read as GPX is.
Conversion gpsbabelSource(std::string bytes, const SourceSettings& settings) {
  // A regular file is opened by gpsbabel itself and `bytes` goes unused. Any other source has an
  // empty `file`, and its bytes are first put into a scratch file that gpsbabel can open.
  std::string gpx =
      settings.file.empty()
          ? gpsbabelBytesToGpx(bytes, settings.member, settings.name, settings.timeLimit)
          : gpsbabelToGpx(settings.file, settings.member, settings.name, settings.timeLimit);
  // No encoding is passed on: the text is now gpsbabel's GPX, so what --encoding says of the
  // source no longer applies to it.
  return xmlText(std::move(gpx), std::nullopt);
}

void writePlotterFile(const RecordSource& records, const TargetSettings& settings,
                      std::ostream& out) {
  // writeThroughGpsbabel takes its notes by reference, so a caller that wants none still needs an
  // object to fill.
  ExportNotes ignored;
  writeThroughGpsbabel(records,
                       PlotterTarget{.format = settings.member,
                                     .shownAs = settings.targetName,
                                     .sourceName = settings.waypointFileName,
                                     .datum = settings.datum,
                                     .timeLimit = settings.timeLimit,
                                     .nameLength = settings.nameLength,
                                     .listed = settings.listed},
                       settings.notes ? *settings.notes : ignored, out);
}

std::variant<GpsbabelFormat, std::string> gpsbabelMemberListing(
    std::string_view member, bool reading, std::chrono::milliseconds timeLimit) {
  return gpsbabelListing(member, reading ? GpsbabelUse::reading : GpsbabelUse::writing, timeLimit);
}

// Stands in the family's row because textKindOf calls `recognises` on each row without a null
// test. The family's texts are told by `memberOfText` instead.
bool recognisesNothing(std::string_view) {
  return false;
}

// Turns a writer that needs only datum and file name into the table's signature. The writer is a
// template argument, so each use gives a function of its own whose address is a constant the table
// can hold.
template <void (*write)(const RecordSource&, Datum, std::string_view, std::ostream&)>
void writeTarget(const RecordSource& records, const TargetSettings& settings, std::ostream& out) {
  write(records, settings.datum, settings.waypointFileName, out);
}

constexpr std::string_view gpxNames[] = {"gpx"};
constexpr std::string_view csvNames[] = {"csv"};
constexpr std::string_view kmlNames[] = {"kml"};
// The first name is the one commandLineName shows; both are taken by --format and as file endings.
constexpr std::string_view geoJsonNames[] = {"geojson", "json"};

// The plotters' files that gpsbabel reads and writes, by the endings it
// lists, and OziExplorer's, for which it lists none but whose writer puts
// .wpt on every file it writes.
std::optional<FamilyMember> gpsbabelMemberOfExtension(std::string_view extension,
                                                      std::chrono::milliseconds timeLimit) {
  // Answered without running gpsbabel, so `listed` stays empty and whoever needs the listing has
  // to ask for it later.
  if (extension == "wpt") {
    return FamilyMember{"ozi"};
  }
  std::optional<GpsbabelFormat> listed = gpsbabelFormatOfExtension(extension, timeLimit);
  if (!listed) {
    return std::nullopt;
  }
  // The result holds the name twice, on its own and inside `listed`, so it is copied out before
  // `listed` is moved from.
  std::string name = listed->name;
  return FamilyMember{std::move(name), std::move(listed)};
}

// Endings that say nothing of what a file holds, and the waypoint file's.
constexpr std::string_view endingsThatTellNothing[] = {"txt", "xml", "unicsv", "dat"};

// clang-format off
constexpr WaypointFormat table[] = {
    {.title = "GPX", .names = gpxNames, .extensions = gpxNames,
     .recognises = looksLikeGpx,
     .reader = FormatReader{.toUtf8 = markupSource, .read = readGpx,
                            .positionRule = PositionRule::preferDecimal,
                            .takesRoutePoints = true, .count = countGpxSource},
     .write = writeTarget<writeGpx>,
     .help = {.read = "the wpt elements of a GPX file", .written = "GPX 1.1"}},
    {.title = "CSV", .names = csvNames, .extensions = csvNames,
     .recognises = looksLikeCsv,
     .reader = FormatReader{.toUtf8 = csvSource, .read = readCsv,
                            .positionRule = PositionRule::mustAgree,
                            .takesWestPositive = true, .takesColumns = true,
                            .count = countCsvSource},
     .write = writeTarget<writeCsv>,
     .help = {.read = "the rows of a CSV file with a header line", .written = "CSV",
              .importParagraph = csvImportHelp}},
    {.title = "KML", .names = kmlNames, .extensions = kmlNames,
     .recognises = looksLikeKml,
     .reader = FormatReader{.toUtf8 = markupSource, .read = readKml,
                            .positionRule = PositionRule::preferDecimal,
                            .count = countKmlSource},
     .write = writeTarget<writeKml>,
     .help = {.read = "the Placemark points of a KML file", .written = "KML"}},
    {.title = "GeoJSON", .names = geoJsonNames, .extensions = geoJsonNames,
     .recognises = looksLikeGeoJson, .nearMiss = geoJsonNearMiss,
     .reader = FormatReader{.toUtf8 = geoJsonSource, .read = readGeoJson,
                            .positionRule = PositionRule::preferDecimal,
                            .count = countGeoJsonSource},
     .write = writeTarget<writeGeoJson>,
     .help = {.read = "the Point features of a GeoJSON file", .written = "GeoJSON"}},
    {.title = "gpsbabel", .names = {}, .extensions = {},
     .familyPrefix = "gpsbabel:", .memberOfExtension = gpsbabelMemberOfExtension,
     .memberListing = gpsbabelMemberListing, .memberOfBinary = gpsbabelFormatOfStart,
     .memberOfText = gpsbabelFormatOfText,
     .recognises = recognisesNothing,
     .reader = FormatReader{.toUtf8 = gpsbabelSource, .read = readGpsbabelGpx,
                            .positionRule = PositionRule::preferDecimal,
                            .takesRoutePoints = true},
     .write = writePlotterFile,
     .help = {.read = "A plotter's own file (.usr Lowrance, .gdb Garmin, .hwr Humminbird, or "
                      "any format gpsbabel reads) is read through gpsbabel.",
              .written = "through gpsbabel as a plotter's own file (.usr Lowrance, .gdb Garmin, "
                         ".hwr Humminbird, or any format gpsbabel writes)",
              .overview = "through gpsbabel any plotter's own file (.usr, .gdb, .hwr or any "
                          "format gpsbabel knows)",
              .shortName = "a plotter's file",
              .members = "(a format \"gpsbabel -^3\" lists)"}},
};
// clang-format on

const WaypointFormat* formatWith(std::string_view word,
                                 std::span<const std::string_view> WaypointFormat::*list) {
  // The pointer to member lets one loop search either the names or the extensions. The comparison
  // is exact, so an ending must come in lower case. The gpsbabel row has empty lists and is not
  // found this way.
  for (const WaypointFormat& format : table) {
    const auto words = format.*list;
    if (std::find(words.begin(), words.end(), word) != words.end()) {
      return &format;
    }
  }
  return nullptr;
}

}  // namespace

std::span<const WaypointFormat> waypointFormats() {
  return table;
}

std::string commandLineName(const WaypointFormat& format) {
  // The prefix is tested first because a family's list of names is empty, and front() on an empty
  // span is undefined.
  return format.familyPrefix.empty() ? std::string(format.names.front())
                                     : std::string(format.familyPrefix) + "NAME";
}

std::string sourceText(const FormatReader& reader, const SourceSettings& settings,
                       std::string bytes, ImportNotes& notes) {
  const std::string source(settings.name);
  Conversion conversion = reader.toUtf8(std::move(bytes), settings);
  if (const auto& error = conversion.error) {
    // An error without a line means the encoding's name itself is unknown; one with a line means
    // bytes there do not fit the encoding.
    if (!error->line) {
      throw base::FatalError(source,
                             "encoding " + error->encoding + " is not one this system knows");
    }
    throw base::FatalError(
        source, "line " + std::to_string(*error->line) + ": " + notValidIn(error->encoding));
  }
  // `converted` is read without a test from here on: a conversion that reports no error has to
  // hold a text. The note is set only for a guessed encoding and is otherwise left as it was.
  if (conversion.converted->guessed) {
    notes.guessedEncoding = conversion.converted->encoding;
  }
  return std::move(conversion.converted->text);
}

std::optional<FormatChoice> formatNamed(std::string_view name) {
  // Families go first: "gpsbabel:gdb" gives the gpsbabel row with member "gdb". The size test
  // refuses a bare "gpsbabel:", which then matches no plain name either. The member is not checked
  // here against what gpsbabel lists.
  for (const WaypointFormat& format : table) {
    if (!format.familyPrefix.empty() && name.starts_with(format.familyPrefix) &&
        name.size() > format.familyPrefix.size()) {
      return FormatChoice{&format, std::string(name.substr(format.familyPrefix.size()))};
    }
  }
  if (const WaypointFormat* format = formatWith(name, &WaypointFormat::names)) {
    return FormatChoice{format, {}};
  }
  return std::nullopt;
}

std::optional<FormatChoice> formatOfFileName(const std::filesystem::path& path,
                                             std::chrono::milliseconds timeLimit) {
  const std::string extension = cli::lowerCaseExtension(path);
  // Tested before both look-ups, so that these endings neither pick a format nor start gpsbabel.
  if (extension.empty() ||
      std::find(std::begin(endingsThatTellNothing), std::end(endingsThatTellNothing), extension) !=
          std::end(endingsThatTellNothing)) {
    return std::nullopt;
  }
  // The formats read here directly come before the families, so a .gpx or .csv file is settled
  // without running another program.
  if (const WaypointFormat* format = formatWith(extension, &WaypointFormat::extensions)) {
    return FormatChoice{format, {}};
  }
  // Reached only by endings no row lists. This may run gpsbabel, which is why the time limit is
  // passed along, and its listing is kept in the choice to save a second run.
  for (const WaypointFormat& format : table) {
    if (format.memberOfExtension) {
      if (std::optional<FamilyMember> member = format.memberOfExtension(extension, timeLimit)) {
        return FormatChoice{&format, std::move(member->name), std::move(member->listed)};
      }
    }
  }
  return std::nullopt;
}

std::optional<std::string> likelyFormatOfBinary(std::string_view start) {
  for (const WaypointFormat& format : table) {
    // The prefix makes the answer a name formatNamed accepts: a file opening with "MsRc" gives
    // "gpsbabel:gdb".
    if (format.memberOfBinary) {
      if (const auto member = format.memberOfBinary(start)) {
        return std::string(format.familyPrefix) + std::string(*member);
      }
    }
  }
  return std::nullopt;
}

std::optional<std::string> likelyFormatOfText(std::string_view start) {
  // The mark is taken off first because the members' tests compare from the very first character.
  start = withoutUtf8Mark(start);
  for (const WaypointFormat& format : table) {
    if (format.memberOfText) {
      if (const auto member = format.memberOfText(start)) {
        return std::string(format.familyPrefix) + std::string(*member);
      }
    }
  }
  return std::nullopt;
}

std::optional<TextKind> textKindOf(std::string_view start) {
  // The size of the double that opens a waypoint file's record.
  constexpr std::size_t timeDifferenceBytes = 8;
  start = withoutUtf8Mark(start);
  // The length is tested first, so the range below cannot run past the end. Fewer than eight bytes
  // give nothing even if they are all text, and so does a byte outside ASCII among the first eight
  // after the mark.
  if (start.size() < timeDifferenceBytes ||
      !std::all_of(start.begin(), start.begin() + timeDifferenceBytes, [](char c) {
        return (c >= 0x20 && c <= 0x7E) || c == '\t' || c == '\r' || c == '\n';
      })) {
    return std::nullopt;
  }
  // The first row to recognise the text names it, and the near misses below are then not asked.
  for (const WaypointFormat& format : table) {
    if (format.recognises(start)) {
      return TextKind{format.title, &format};
    }
  }
  // Markup is tried before JSON, and "text" is what remains. `format` stays null for all three.
  TextKind kind{opensAsMarkup(start) ? "XML" : opensAsJson(start) ? "JSON" : "text"};
  for (const WaypointFormat& format : table) {
    // The first reason found is kept, and later rows are not asked once there is one.
    if (!kind.nearMiss && format.nearMiss) {
      kind.nearMiss = format.nearMiss(start);
    }
  }
  return kind;
}

}  // namespace qvchart::formats
