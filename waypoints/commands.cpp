#include "waypoints/commands.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "base/fatal_error.h"
#include "base/version.h"
#include "cli/command_line.h"
#include "waypoints/dms_encoding.h"
#include "waypoints/formats.h"
#include "waypoints/listing.h"
#include "waypoints/loran_records.h"
#include "waypoints/messages.h"
#include "waypoints/number_text.h"
#include "waypoints/record_files.h"
#include "waypoints/record_mapping.h"
#include "waypoints/spot_type_symbols.h"

namespace qvchart::waypoints {
namespace {

constexpr std::string_view overview =
    "usage: qvwaypoints COMMAND [OPTIONS] FILES\n"
    "\n"
    "Moves fishing spots between a QVCHART waypoint file (LOCATION.<ext>) and GPX or CSV.\n"
    "\n"
    "commands:\n"
    "  import SOURCE.gpx|SOURCE.csv WAYPOINTFILE   make a waypoint file from GPX or CSV\n"
    "  export WAYPOINTFILE TARGET                  write every record as GPX, CSV, KML\n"
    "                                              or GeoJSON\n"
    "  list WAYPOINTFILE                           a table of the records and what the\n"
    "                                              chart of all waypoints does with each\n"
    "  mend WAYPOINTFILE COPY                      a copy whose positions QVCHART reads as\n"
    "                                              their digits say\n"
    "  from-loran IN OUT                           a copy with positions from LORAN-C time\n"
    "                                              differences\n"
    "  to-loran IN OUT                             a copy with LORAN-C time differences\n"
    "                                              from positions\n"
    "\n"
    "\"qvwaypoints COMMAND --help\" tells more about a command;\n"
    "\"qvwaypoints --version\" shows the version.\n";

constexpr std::string_view importHelp =
    "usage: qvwaypoints import [--append] [--datum wgs84|wgs72] [--format gpx|csv]\n"
    "                          [--encoding NAME] [--west-positive] [--route-points]\n"
    "                          [--pair 7980W,7980Y] [--quiet] SOURCE WAYPOINTFILE\n"
    "\n"
    "Reads the wpt elements of a GPX file (route and track points are counted and left\n"
    "out) or the rows of a CSV file with a header line, and writes them as records of\n"
    "WAYPOINTFILE in their order. An existing WAYPOINTFILE is never overwritten.\n"
    "\n"
    "  --append         add the records after the last record of an existing file\n"
    "  --datum wgs84    positions are WGS 84 and are moved to WGS 72, the datum QVCHART\n"
    "                   measures on (the default; about 16 m near the chart centre)\n"
    "  --datum wgs72    positions are taken as they are\n"
    "  --format F       read SOURCE as gpx or csv whatever its name ends with\n"
    "  --encoding NAME  SOURCE is in this encoding (windows-1252, ISO-8859-1, UTF-16,\n"
    "                   any name iconv knows), whatever it declares\n"
    "  --west-positive  CSV longitudes without sign or letter are west, as the waypoint\n"
    "                   file writes them\n"
    "  --route-points   import the points of GPX routes too, in their order\n"
    "  --pair A,B       the LORAN-C stations of the time differences (else DEFAULTS here)\n"
    "  --quiet          no notes and warnings, only errors\n"
    "\n"
    "CSV positions are in columns latitude and longitude, as decimal degrees (east\n"
    "positive) or degrees and minutes or seconds, with an optional hemisphere letter\n"
    "(27 49.567 N) or N/S and E/W columns; or the file's own dd.mmss numbers (north and\n"
    "west positive, WGS 72) in columns ddmmss_north and ddmmss_west. The separator (comma,\n"
    "semicolon, tab) is found from the header line. A CSV file that is not UTF-8 or\n"
    "UTF-16 is read as windows-1252. LORAN-C time differences are in columns td_first\n"
    "and td_second, or in columns named by station (7980W, 7980Y); a row with time\n"
    "differences and no position gets the position they give. Texts too long for their\n"
    "field are cut, and characters outside ASCII are stored as '?'; both are reported.\n";

constexpr std::string_view exportHelp =
    "usage: qvwaypoints export [--datum wgs84|wgs72] [--format gpx|csv|kml|geojson]\n"
    "                          [--force] [--quiet] WAYPOINTFILE TARGET\n"
    "\n"
    "Writes every record of WAYPOINTFILE, in page order and with all its fields, as GPX\n"
    "1.1, CSV, KML or GeoJSON. Importing a GPX or CSV result gives back the same file\n"
    "byte for byte. Positions are written as their digits say; a page that QVCHART\n"
    "reads otherwise is named, with both readings.\n"
    "\n"
    "  --datum wgs84    move positions from WGS 72 to WGS 84 (the default)\n"
    "  --datum wgs72    write positions as they are\n"
    "  --format F       write gpx, csv, kml or geojson whatever TARGET's name ends with\n"
    "  --force          replace TARGET if it exists\n"
    "  --quiet          no notes and warnings, only errors\n";

constexpr std::string_view listHelp =
    "usage: qvwaypoints list [--force] [--pair 7980W,7980Y] WAYPOINTFILE\n"
    "\n"
    "Shows a line per page: the position in degrees, minutes and seconds and in decimal\n"
    "degrees (as QVCHART reads it, WGS 72), the code, the spot type, the heading and\n"
    "distance from the chart centre, what the chart of all waypoints would do with it\n"
    "(its row, off the west edge, no free row, outside the sector, left out by code or\n"
    "type) and the texts. A page QVCHART reads otherwise than its digits say is marked.\n"
    "Then, for each page with both a position and LORAN-C time differences, the distance\n"
    "from the position to the fix of the time differences; over 1 nm is marked, as it\n"
    "usually means a typo in one of them.\n"
    "\n"
    "  --force          list a file that looks like text (GPX, CSV) all the same\n"
    "  --pair A,B       the stations of the time differences (else DEFAULTS here)\n";

constexpr std::string_view mendHelp =
    "usage: qvwaypoints mend [--quiet] WAYPOINTFILE COPY\n"
    "\n"
    "Writes COPY, a copy of WAYPOINTFILE in which each latitude and longitude that QVCHART\n"
    "reads otherwise than its digits say (83.1 read as 83 10' 40\") is replaced by the\n"
    "nearest number that reads the same both ways, and lists each page changed. Nothing\n"
    "else changes; COPY must not exist, so WAYPOINTFILE is never written over.\n";

constexpr std::string_view fromLoranHelp =
    "usage: qvwaypoints from-loran [--pair 7980W,7980Y] [--near LAT,LON] [--all] [--quiet]\n"
    "                              IN OUT\n"
    "\n"
    "Writes a copy of waypoint file IN as OUT in which every record without a position\n"
    "(latitude and longitude both 0) gets the position its LORAN-C time differences give,\n"
    "stored as WGS 72 dd.mmss the way import stores positions, and lists the pages\n"
    "changed. OUT must not exist yet, so IN is never written over.\n"
    "\n"
    "  --pair A,B       the stations of tdFirst and tdSecond (else station1 and station2\n"
    "                   of DEFAULTS in the current folder)\n"
    "  --near LAT,LON   start each fix here, decimal degrees, WGS 84, east positive\n"
    "                   (else the chart centre); where the lines of position cross twice\n"
    "                   the crossing nearer the start is taken, and reported\n"
    "  --all            recompute the position of every record with time differences\n"
    "  --quiet          no warnings, only errors\n"
    "\n"
    "The model leaves out the additional secondary factors over land: positions from a\n"
    "receiver's numbers can be off by some hundreds of metres near the coast.\n";

constexpr std::string_view toLoranHelp =
    "usage: qvwaypoints to-loran [--pair 7980W,7980Y] [--all] [--quiet] IN OUT\n"
    "\n"
    "Writes a copy of waypoint file IN as OUT in which every record with a position and\n"
    "no time differences (both 0) gets the LORAN-C time differences of its position for\n"
    "the station pair, and lists the pages changed. OUT must not exist yet, so IN is\n"
    "never written over.\n"
    "\n"
    "  --pair A,B       the stations of tdFirst and tdSecond (else station1 and station2\n"
    "                   of DEFAULTS in the current folder)\n"
    "  --all            recompute the time differences of every record with a position\n"
    "  --quiet          no warnings, only errors\n";

// The suite's defaults file in the current folder names the station pair.
const std::filesystem::path defaultsFile = "DEFAULTS";

struct Options {
  bool help = false;
  bool append = false;
  bool force = false;
  bool quiet = false;
  bool westPositive = false;
  bool routePoints = false;
  Datum datum = Datum::wgs84;
  const WaypointFormat* format = nullptr;
  std::optional<std::string> encoding;
  std::optional<std::string_view> pair;
  std::optional<loran::Position> near;
  bool all = false;
  std::vector<std::string_view> files;
};

// The format --format names, else the one `path`'s name ends in; `choices`:
// the formats the command takes, as its hint names them.
const WaypointFormat& formatOf(const Options& options, const std::filesystem::path& path,
                               std::string_view choices) {
  if (options.format) {
    return *options.format;
  }
  if (const WaypointFormat* format = formatOfFileName(path)) {
    return *format;
  }
  throw cli::UsageError{"cannot tell the format of " + path.string() +
                        " from its name; give --format " + std::string(choices)};
}

// "gpx, csv, kml or geojson": the words joined by commas, the last by `last`
// (" or ", " and ").
std::string joined(const std::vector<std::string_view>& words, std::string_view last) {
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) {
      text += i + 1 == words.size() ? last : std::string_view(", ");
    }
    text += words[i];
  }
  return text;
}

// The first names of the formats, or of those an import reads with
// `readableOnly`.
std::string formatNames(bool readableOnly = false) {
  std::vector<std::string_view> names;
  for (const WaypointFormat& format : waypointFormats()) {
    if (format.reader || !readableOnly) {
      names.push_back(format.names.front());
    }
  }
  return joined(names, " or ");
}

// The station pair --pair names; nothing without the option.
std::optional<loran::StationPair> givenPair(const Options& options) {
  if (!options.pair) {
    return std::nullopt;
  }
  const auto pair = loran::parseStationPair(*options.pair);
  if (const auto* error = std::get_if<loran::FixError>(&pair)) {
    throw cli::UsageError{"--pair: " + error->message};
  }
  return std::get<loran::StationPair>(pair);
}

void requireFiles(const Options& options, std::size_t count) {
  if (options.files.size() != count) {
    throw cli::UsageError{"needs " + counted(count, "file") + ", got " +
                          std::to_string(options.files.size())};
  }
}

// The options more than one command takes.
void datumOption(cli::ArgumentParser& parser, Options& options) {
  parser.value({"--datum"}, [&](std::string_view value) {
    if (value != "wgs84" && value != "wgs72") {
      throw cli::UsageError{"--datum is wgs84 or wgs72, not " + std::string(value)};
    }
    options.datum = value == "wgs84" ? Datum::wgs84 : Datum::wgs72;
  });
}

void formatOption(cli::ArgumentParser& parser, Options& options) {
  parser.value({"--format"}, [&](std::string_view value) {
    options.format = formatNamed(value);
    if (!options.format) {
      throw cli::UsageError{"--format is " + formatNames() + ", not " + std::string(value)};
    }
  });
}

std::string datumNote(Datum datum, std::string_view direction) {
  return datum == Datum::wgs84 ? "positions moved " + std::string(direction)
                               : "positions taken as they are (--datum wgs72)";
}

constexpr Messages::Kind cutText{Messages::Level::warning, "text cut", "texts cut"};
constexpr Messages::Kind replacedText{Messages::Level::warning, "replaced character",
                                      "replaced characters"};
constexpr Messages::Kind longitudeSense{Messages::Level::warning, "longitude warning",
                                        "longitude warnings"};
constexpr Messages::Kind sourceNote{Messages::Level::note, "note on the source",
                                    "notes on the source"};
constexpr Messages::Kind ignoredColumn{Messages::Level::note, "column ignored", "columns ignored"};
constexpr Messages::Kind defaultedSymbol{Messages::Level::note, "symbol stored as spot type 1",
                                         "symbols stored as spot type 1"};
constexpr Messages::Kind otherReading{Messages::Level::warning, "page QVCHART reads otherwise",
                                      "pages QVCHART reads otherwise"};
constexpr Messages::Kind mendHint{Messages::Level::note, "hint", "hints"};
constexpr Messages::Kind leftAsItWas{Messages::Level::warning, "page left as it was",
                                     "pages left as they were"};
constexpr Messages::Kind twoCrossings{Messages::Level::warning, "fix with two crossings",
                                      "fixes with two crossings"};

// "1 route point and 2 track points were left out", naming only the kinds
// there were.
std::string leftOutPoints(std::size_t routePoints, std::size_t trackPoints) {
  std::string what;
  if (routePoints > 0) {
    what = counted(routePoints, "route point");
  }
  if (trackPoints > 0) {
    what += (what.empty() ? "" : " and ") + counted(trackPoints, "track point");
  }
  return what + (routePoints + trackPoints == 1 ? " was" : " were") + " left out" +
         (routePoints > 0 ? " (--route-points imports route points)" : "");
}

// `recordsBefore`: the records the target held before an append, which a
// hint must not tell the user to remove.
void importMessages(const ImportNotes& notes, const Options& options,
                    const std::filesystem::path& source, const std::filesystem::path& target,
                    std::size_t recordsBefore, Messages& messages) {
  if (!notes.guessedEncoding.empty()) {
    messages.add(sourceNote, source.string() + " is not UTF-8; read as " + notes.guessedEncoding +
                                 " (give --encoding to say otherwise)");
  }
  for (const std::string& cut : notes.cutTexts) {
    messages.add(cutText, cut);
  }
  if (notes.replacedCharacters > 0) {
    messages.add(replacedText,
                 counted(static_cast<std::size_t>(notes.replacedCharacters), "character") +
                     " outside ASCII stored as '?'");
  }
  if (notes.unsignedLongitudes > 0 && notes.onlyUnsignedPositiveLongitudes &&
      !options.westPositive) {
    const std::size_t count = static_cast<std::size_t>(notes.unsignedLongitudes);
    messages.add(
        longitudeSense,
        (count == 1
             ? "the longitude of " + source.string() + " is"
             : "all " + std::to_string(count) + " longitudes of " + source.string() + " are") +
            " positive with no sign or hemisphere, and taken as east; if west is "
            "meant, as the waypoint file writes them, " +
            (recordsBefore == 0 ? "remove " + target.string() + " and import again"
                                : "take the new pages off again (truncate -s " +
                                      std::to_string(recordsBefore * data::waypointRecordSize) +
                                      " " + target.string() + ") and append again") +
            " with --west-positive");
  }
  const int routePointsLeftOut = notes.routePointsImported ? 0 : notes.routePoints;
  if (routePointsLeftOut > 0 || notes.trackPoints > 0) {
    messages.add(sourceNote, leftOutPoints(static_cast<std::size_t>(routePointsLeftOut),
                                           static_cast<std::size_t>(notes.trackPoints)));
  }
  for (const std::string& column : notes.ignoredColumns) {
    messages.add(ignoredColumn, "column \"" + column + "\" was ignored");
  }
  for (const DefaultedSymbol& symbol : notes.defaultedSymbols) {
    messages.add(defaultedSymbol, "symbol \"" + symbol.symbol + "\" (" +
                                      counted(static_cast<std::size_t>(symbol.count), "waypoint") +
                                      ") is no known spot type; stored as 1, " +
                                      spotTypeName(defaultSpotType));
  }
}

std::string foundInstead(const ImportNotes& notes) {
  if (notes.routePoints > 0) {
    return "no waypoint, but " +
           counted(static_cast<std::size_t>(notes.routePoints), "route point") +
           " (--route-points imports them)";
  }
  if (notes.trackPoints > 0) {
    return "no waypoint, only " +
           counted(static_cast<std::size_t>(notes.trackPoints), "track point");
  }
  return "no waypoint";
}

// The source as UTF-8 text, converted from the encoding given, declared or
// found.
std::string sourceText(const FormatReader& reader, const SourceSettings& settings,
                       const std::filesystem::path& source, ImportNotes& notes) {
  Conversion conversion = reader.toUtf8(readTextFile(source), settings);
  if (const auto& error = conversion.error) {
    if (!error->line) {
      throw base::FatalError(source.string(),
                             "encoding " + error->encoding + " is not one this system knows");
    }
    throw base::FatalError(
        source.string(), "line " + std::to_string(*error->line) + ": not valid " + error->encoding);
  }
  if (conversion.converted->guessed) {
    notes.guessedEncoding = conversion.converted->encoding;
  }
  return std::move(conversion.converted->text);
}

// The titles of the formats for which `keep` holds, joined by `last`.
std::string titles(bool (*keep)(const WaypointFormat&), std::string_view last) {
  std::vector<std::string_view> kept;
  for (const WaypointFormat& format : waypointFormats()) {
    if (keep(format)) {
      kept.push_back(format.title);
    }
  }
  return joined(kept, last);
}

bool readable(const WaypointFormat& format) {
  return format.reader.has_value();
}

bool onlyWritten(const WaypointFormat& format) {
  return !readable(format);
}

bool takesWestPositive(const WaypointFormat& format) {
  return format.reader && format.reader->takesWestPositive;
}

bool takesRoutePoints(const WaypointFormat& format) {
  return format.reader && format.reader->takesRoutePoints;
}

// The format of the source and how it is read; usage errors for a format
// that is only written and for an option its reading has no use for.
const WaypointFormat& sourceFormat(const Options& options, const std::filesystem::path& source) {
  const WaypointFormat& format = formatOf(options, source, formatNames(true));
  if (!format.reader) {
    throw cli::UsageError{"import reads " + titles(readable, " or ") + "; " +
                          titles(onlyWritten, " and ") + " are only written"};
  }
  if (options.westPositive && !format.reader->takesWestPositive) {
    throw cli::UsageError{"--west-positive is for " + titles(takesWestPositive, " or ") +
                          " sources; " + std::string(format.title) +
                          " longitudes are east positive"};
  }
  if (options.routePoints && !format.reader->takesRoutePoints) {
    throw cli::UsageError{"--route-points is for " + titles(takesRoutePoints, " or ") + " sources"};
  }
  return format;
}

int runImport(const Options& options, std::ostream& out, std::ostream& err) {
  requireFiles(options, 2);
  const std::filesystem::path source(options.files[0]);
  const std::filesystem::path target(options.files[1]);
  const FormatReader& reader = *sourceFormat(options, source).reader;
  const std::optional<loran::StationPair> pair = givenPair(options);  // refused, needed or not
  if (!options.append && pathTaken(target)) {
    throw base::FatalError(target.string(), "already exists; give --append to add to it");
  }
  ImportNotes notes;
  const std::string sourceName = source.string();
  const SourceSettings settings{.name = sourceName,
                                .encoding = options.encoding,
                                .westPositive = options.westPositive,
                                .routePoints = options.routePoints};
  const std::string text = sourceText(reader, settings, source, notes);
  std::vector<WaypointEntry> entries = reader.read(text, settings, notes);
  if (entries.empty()) {
    throw base::FatalError(source.string(),
                           "holds " + foundInstead(notes) + "; nothing was written");
  }
  if (entries.size() > data::largestRecordCount) {
    throw base::FatalError(source.string(), "holds " + std::to_string(entries.size()) +
                                                " waypoints; a waypoint file holds at most " +
                                                std::to_string(data::largestRecordCount));
  }
  std::vector<std::string> ambiguousFixes;
  positionsForEntries(entries, source.string(), options.datum, pair, defaultsFile, ambiguousFixes);
  std::vector<data::WaypointRecord> records;
  records.reserve(entries.size());
  for (const WaypointEntry& entry : entries) {
    records.push_back(
        entryToRecord(entry, source.string(), options.datum, reader.positionRule, notes));
  }
  const std::string bytes = encodeRecords(records);
  std::size_t before = 0;
  if (options.append && std::filesystem::exists(target)) {
    before = appendRecords(target, bytes, data::largestRecordCount);
  } else {
    writeNewFile(target, bytes);
  }
  Messages messages(options.quiet);
  importMessages(notes, options, source, target, before, messages);
  for (std::string& fix : ambiguousFixes) {
    messages.add(twoCrossings, std::move(fix));
  }
  messages.write(err);
  out << target.string() << ": " << counted(records.size(), "waypoint") << ' '
      << (before > 0 ? "added" : "written");
  if (records.size() == 1) {
    out << " as page " << before + 1;
  } else {
    out << " as pages " << before + 1 << " to " << before + records.size();
  }
  out << "; " << datumNote(options.datum, "from WGS 84 to WGS 72") << '\n';
  return cli::exitSuccess;
}

int runExport(const Options& options, std::ostream& out, std::ostream& err) {
  requireFiles(options, 2);
  const std::filesystem::path source(options.files[0]);
  const std::filesystem::path target(options.files[1]);
  const WaypointFormat& format = formatOf(options, target, formatNames());
  const bool targetExists = pathTaken(target);
  if (targetExists && !options.force) {
    throw base::FatalError(target.string(), "already exists; give --force to replace it");
  }
  std::error_code notTheSame;
  if (targetExists && std::filesystem::equivalent(source, target, notTheSame)) {
    throw base::FatalError(target.string(),
                           "is the waypoint file itself; export writes to another file");
  }
  const WaypointFileReader reader(source);
  if (reader.trailingBytes() > 0) {
    throw base::FatalError(source.string(), "ends in " + partialRecordText(reader.trailingBytes()));
  }
  Messages messages(options.quiet);
  bool anyOtherReading = false;
  const RecordSource records = [&](const RecordVisitor& visit) {
    reader.records()([&](std::size_t page, const data::WaypointRecord& record) {
      if (const auto difference = readingDifference(record)) {
        messages.add(otherReading, readingDifferenceText(page, *difference));
        anyOtherReading = true;
      }
      visit(page, record);
    });
  };
  const std::string sourceName = source.string();
  const StreamFiller fill = [&](std::ostream& stream) {
    format.write(records, TargetSettings{options.datum, sourceName}, stream);
  };
  if (targetExists) {
    replaceFile(target, fill);
  } else {
    writeNewFile(target, fill);
  }
  if (anyOtherReading) {
    messages.add(mendHint,
                 "positions are written as their digits say; \"qvwaypoints mend\" "
                 "writes a copy that QVCHART reads so too");
  }
  messages.write(err);
  out << target.string() << ": " << counted(reader.recordCount(), "waypoint") << " written; "
      << datumNote(options.datum, "from WGS 72 to WGS 84") << '\n';
  return cli::exitSuccess;
}

std::string notAWaypointFile(const TextKind& kind) {
  const bool importable = kind.format && kind.format->reader;
  return "is " + std::string(kind.name == "XML" ? "an " : "a ") + std::string(kind.name) +
         " file, not a waypoint file" + (importable ? "; did you mean qvwaypoints import?" : "") +
         " (--force lists it anyway)";
}

int runList(const Options& options, std::ostream& out, std::ostream&) {
  requireFiles(options, 1);
  const std::filesystem::path path(options.files[0]);
  if (!options.force) {
    if (const auto kind = textKindOf(readStart(path, 512))) {
      throw base::FatalError(path.string(), notAWaypointFile(*kind));
    }
  }
  const WaypointFileContents contents = readWaypointFile(path);
  // A wrong --pair is refused before anything is listed; a defaults file that
  // names no pair is named where a page has time differences to check.
  const std::optional<loran::StationPair> given = givenPair(options);
  std::optional<loran::StationPair> pair;
  std::optional<std::string> noPair;
  try {
    pair = findStationPair(given, defaultsFile);
  } catch (const base::FatalError& unreadable) {
    noPair = unreadable.what();
  }
  out << listWaypoints(contents);
  const std::vector<data::WaypointRecord> pages = chartedPages(contents);
  if (!noPair) {
    out << loranCheck(pages, pair);
  } else if (countPositionsWithTimeDifferences(pages) > 0) {
    out << "\nLORAN: " << *noPair << '\n';
  }
  return cli::exitSuccess;
}

// from-loran and to-loran: a copy of IN with positions or time differences
// filled in.
int runLoranCopy(const Options& options, std::ostream& out, std::ostream& err, bool toPositions) {
  requireFiles(options, 2);
  const std::filesystem::path source(options.files[0]);
  const std::filesystem::path target(options.files[1]);
  if (pathTaken(target)) {
    throw base::FatalError(target.string(), "already exists; the copy goes to a new file");
  }
  const std::optional<loran::StationPair> pair = findStationPair(givenPair(options), defaultsFile);
  if (!pair) {
    throw cli::UsageError{
        "no station pair: give --pair 7980W,7980Y, or run where DEFAULTS names the stations"};
  }
  const WaypointFileContents contents = readWaypointFile(source);
  if (contents.trailingBytes > 0) {
    throw base::FatalError(source.string(), "ends in " + partialRecordText(contents.trailingBytes));
  }
  std::vector<data::WaypointRecord> records = contents.records;
  RecordChanges changes =
      toPositions ? positionsFromTimeDifferences(
                        records, *pair, options.near.value_or(chartCentreStart()), options.all)
                  : timeDifferencesFromPositions(records, *pair, options.all);
  writeNewFile(target, encodeRecords(records));
  Messages messages(options.quiet);
  for (std::string& page : changes.leftAsTheyWere) {
    messages.add(leftAsItWas, std::move(page));
  }
  for (std::string& page : changes.ambiguous) {
    messages.add(twoCrossings, std::move(page));
  }
  messages.write(err);
  out << target.string() << ": "
      << (toPositions ? "positions from the time differences of " : "time differences of ")
      << pairText(*pair) << " for " << counted(changes.pages.size(), "page");
  if (!changes.pages.empty()) {
    out << ": " << pageRanges(changes.pages);
  }
  out << '\n';
  return cli::exitSuccess;
}

int runFromLoran(const Options& options, std::ostream& out, std::ostream& err) {
  return runLoranCopy(options, out, err, true);
}

int runToLoran(const Options& options, std::ostream& out, std::ostream& err) {
  return runLoranCopy(options, out, err, false);
}

// Puts `record`'s latitude and longitude over those of the record at `at` of
// `bytes`, every other byte as it was.
void storePosition(std::string& bytes, std::size_t at, const data::WaypointRecord& record) {
  const data::RecordBytes encoded = data::encodeWaypoint(record);
  for (const data::RecordField& field :
       {data::record_field::latitude, data::record_field::longitude}) {
    std::copy_n(encoded.begin() + static_cast<std::ptrdiff_t>(field.offset), field.size,
                bytes.begin() + static_cast<std::ptrdiff_t>(at + field.offset));
  }
}

// The number that reads as `dms`'s digits both ways, where it does not yet.
std::optional<double> mended(double dms) {
  if (readsAsItsDigits(dms)) {
    return std::nullopt;
  }
  return degreesToDms(*digitsToDegrees(dms));
}

int runMend(const Options& options, std::ostream& out, std::ostream& err) {
  requireFiles(options, 2);
  const std::filesystem::path source(options.files[0]);
  const std::filesystem::path copy(options.files[1]);
  if (pathTaken(copy)) {
    throw base::FatalError(copy.string(), "already exists; mend writes a new file");
  }
  std::string bytes = readWaypointFileBytes(source);
  const WaypointFileContents contents = decodeWaypointFile(bytes);
  std::size_t changed = 0;
  for (std::size_t i = 0; i < contents.records.size(); ++i) {
    const data::WaypointRecord& record = contents.records[i];
    const auto latitude = mended(record.latitude);
    const auto longitude = mended(record.longitude);
    if (!latitude && !longitude) {
      continue;
    }
    data::WaypointRecord after = record;
    after.latitude = latitude.value_or(record.latitude);
    after.longitude = longitude.value_or(record.longitude);
    storePosition(bytes, i * data::waypointRecordSize, after);
    ++changed;
    const auto reading = recordDigitsPosition(after);
    out << "page " << i + 1 << ": " << exactNumber(record.latitude) << ' '
        << exactNumber(record.longitude) << " -> " << exactNumber(after.latitude) << ' '
        << exactNumber(after.longitude)
        << (reading ? " (" + positionDmsText(*reading) + ")" : std::string()) << '\n';
  }
  writeNewFile(copy, bytes);
  Messages messages(options.quiet);
  if (contents.trailingBytes > 0) {
    messages.add(sourceNote, source.string() + " ends in " +
                                 partialRecordText(contents.trailingBytes) + ", copied as it is");
  }
  messages.write(err);
  out << copy.string() << ": " << counted(contents.records.size(), "page") << ", "
      << (changed == 0 ? "none" : std::to_string(changed)) << " mended; nothing else changed\n";
  return cli::exitSuccess;
}

void quietOption(cli::ArgumentParser& parser, Options& options) {
  parser.flag({"--quiet", "-q"}, [&] { options.quiet = true; });
}

void forceOption(cli::ArgumentParser& parser, Options& options) {
  parser.flag({"--force"}, [&] { options.force = true; });
}

void pairOption(cli::ArgumentParser& parser, Options& options) {
  parser.value({"--pair"}, [&](std::string_view value) { options.pair = value; });
}

void importOptions(cli::ArgumentParser& parser, Options& options) {
  parser.flag({"--append"}, [&] { options.append = true; });
  datumOption(parser, options);
  formatOption(parser, options);
  parser.value({"--encoding"}, [&](std::string_view value) { options.encoding = value; });
  parser.flag({"--west-positive"}, [&] { options.westPositive = true; });
  parser.flag({"--route-points"}, [&] { options.routePoints = true; });
  pairOption(parser, options);
  quietOption(parser, options);
}

void exportOptions(cli::ArgumentParser& parser, Options& options) {
  datumOption(parser, options);
  formatOption(parser, options);
  forceOption(parser, options);
  quietOption(parser, options);
}

void listOptions(cli::ArgumentParser& parser, Options& options) {
  forceOption(parser, options);
  pairOption(parser, options);
}

void toLoranOptions(cli::ArgumentParser& parser, Options& options) {
  pairOption(parser, options);
  parser.flag({"--all"}, [&] { options.all = true; });
  quietOption(parser, options);
}

void fromLoranOptions(cli::ArgumentParser& parser, Options& options) {
  toLoranOptions(parser, options);
  parser.value({"--near"}, [&](std::string_view value) {
    options.near = parseNear(value);
    if (!options.near) {
      throw cli::UsageError{"--near is LAT,LON in decimal degrees, such as 27.9,-82.9, not " +
                            std::string(value)};
    }
  });
}

void mendOptions(cli::ArgumentParser& parser, Options& options) {
  quietOption(parser, options);
}

struct Command {
  std::string_view name;
  std::string_view help;
  // Declares the options the command takes besides --help.
  void (*declareOptions)(cli::ArgumentParser& parser, Options& options);
  int (*run)(const Options& options, std::ostream& out, std::ostream& err);
};

constexpr Command commands[] = {
    {"import", importHelp, importOptions, runImport},
    {"export", exportHelp, exportOptions, runExport},
    {"list", listHelp, listOptions, runList},
    {"mend", mendHelp, mendOptions, runMend},
    {"from-loran", fromLoranHelp, fromLoranOptions, runFromLoran},
    {"to-loran", toLoranHelp, toLoranOptions, runToLoran},
};

const Command* commandNamed(std::string_view name) {
  for (const Command& command : commands) {
    if (command.name == name) {
      return &command;
    }
  }
  return nullptr;
}

Options parseOptions(const Command& command, std::span<const std::string_view> args) {
  Options options;
  cli::ArgumentParser parser;
  parser.flag({"-h", "--help"}, [&] { options.help = true; }).operands([&](std::string_view file) {
    options.files.push_back(file);
  });
  command.declareOptions(parser, options);
  parser.parse(args);
  return options;
}

int dispatch(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    throw cli::UsageError{"no command given"};
  }
  const std::string_view name = args[0];
  if (name == "--version") {
    out << base::versionLine("qvwaypoints");
    return cli::exitSuccess;
  }
  if (name == "--help" || name == "-h" || name == "help") {
    const Command* about = args.size() > 1 ? commandNamed(args[1]) : nullptr;
    out << (about ? about->help : overview);
    return cli::exitSuccess;
  }
  const Command* command = commandNamed(name);
  if (!command) {
    throw cli::UsageError{"unknown command " + std::string(name)};
  }
  const Options options = parseOptions(*command, args.subspan(1));
  if (options.help) {
    out << command->help;
    return cli::exitSuccess;
  }
  return command->run(options, out, err);
}

}  // namespace

int runCommand(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  try {
    return dispatch(args, out, err);
  } catch (const cli::UsageError& error) {
    return cli::reportUsageError(err, "qvwaypoints", error,
                                 "\"qvwaypoints --help\" lists the commands.");
  }
}

}  // namespace qvchart::waypoints
