#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <istream>
#include <map>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "base/fatal_error.h"
#include "base/quoted.h"
#include "data/waypoint_record.h"
#include "files/replacing.h"
#include "formats/encoding.h"
#include "formats/number_text.h"
#include "formats/record_mapping.h"
#include "formats/spot_spread.h"
#include "formats/spot_type_symbols.h"
#include "formats/text_fields.h"
#include "waypoints/command_shared.h"
#include "waypoints/help_text.h"
#include "waypoints/loran_records.h"
#include "waypoints/record_files.h"

// import: a waypoint file from the waypoints of a source in a format that is
// read.
namespace qvchart::waypoints {
namespace {

struct ImportOptions {
  bool append = false;
  formats::Datum datum = formats::Datum::wgs84;
  std::optional<formats::FormatChoice> format;
  std::optional<std::string> encoding;
  bool westPositive = false;
  bool routePoints = false;
  StationOptions stations;
  bool acceptPoor = false;
  bool noWait = false;
  bool quiet = false;
  bool force = false;
  bool skipDuplicates = false;
  bool dryRun = false;
  std::vector<std::pair<std::string, std::string>> columns;  // --column FIELD=HEADER
  std::chrono::milliseconds gpsbabelTimeLimit = formats::defaultGpsbabelTimeLimit;
  std::vector<std::string_view> files;
};

constexpr Messages::Kind leftWithoutPosition{Messages::Level::warning,
                                             "waypoint left without a position",
                                             "waypoints left without a position"};
constexpr Messages::Kind cutText{Messages::Level::warning, "text cut", "texts cut"};
constexpr Messages::Kind replacedText{Messages::Level::warning, "replaced character",
                                      "replaced characters"};
constexpr Messages::Kind longitudeSense{Messages::Level::warning, "longitude warning",
                                        "longitude warnings"};
constexpr Messages::Kind ignoredColumn{Messages::Level::note, "column ignored", "columns ignored"};
constexpr Messages::Kind defaultedSymbol{Messages::Level::note, "symbol stored as spot type 1",
                                         "symbols stored as spot type 1"};

// `recordsBefore`: the records the target held before an append, which a
// hint must not tell the user to remove.
void importMessages(const formats::ImportNotes& notes, const ImportOptions& options,
                    const std::string& source, const std::filesystem::path& target,
                    std::size_t recordsBefore, Messages& messages) {
  if (!notes.guessedEncoding.empty()) {
    messages.add(sourceNote, source + " is not UTF-8; read as " + notes.guessedEncoding +
                                 " (give --encoding to say otherwise)");
  }
  for (const std::string& cut : notes.cutTexts) {
    messages.add(cutText, cut);
  }
  if (notes.transliteratedTexts > 0) {
    messages.add(sourceNote,
                 formats::counted(static_cast<std::size_t>(notes.transliteratedTexts), "text") +
                     " with characters outside ASCII written in ASCII letters");
  }
  if (notes.replacedCharacters > 0) {
    messages.add(replacedText,
                 formats::counted(static_cast<std::size_t>(notes.replacedCharacters), "character") +
                     " outside ASCII stored as '?'");
  }
  if (notes.unsignedLongitudes > 0 && notes.onlyUnsignedPositiveLongitudes &&
      !options.westPositive) {
    const std::size_t count = static_cast<std::size_t>(notes.unsignedLongitudes);
    messages.add(
        longitudeSense,
        (count == 1 ? "the longitude of " + source + " is"
                    : "all " + std::to_string(count) + " longitudes of " + source + " are") +
            " positive with no sign or hemisphere, and taken as east; if west is "
            "meant, as the waypoint file writes them, " +
            (recordsBefore == 0 ? "remove " + target.string() + " and import again"
                                : "take the new pages off again (truncate -s " +
                                      std::to_string(recordsBefore * data::waypointRecordSize) +
                                      " " + target.string() + ") and append again") +
            " with --west-positive");
  }
  for (const std::string& leftOut : notes.leftOut) {
    messages.add(sourceNote, leftOut);
  }
  for (const std::string& column : notes.ignoredColumns) {
    messages.add(ignoredColumn, "column " + base::quotedInput(column) + " was ignored");
  }
  for (const formats::DefaultedSymbol& symbol : notes.defaultedSymbols) {
    messages.add(defaultedSymbol,
                 "symbol " + base::quotedInput(symbol.symbol) + " (" +
                     formats::counted(static_cast<std::size_t>(symbol.count), "waypoint") +
                     ") is no known spot type; stored as 1, " +
                     formats::spotTypeName(formats::defaultSpotType));
  }
}

// The format of a source whose name and command line do not tell, from its
// first bytes: a failure naming the gpsbabel format a plotter's text or
// binary file is likely in, one for text a format refuses as a near miss
// (JSON that is not GeoJSON), one for text of no format read, and a usage
// error where not even that can be told.
formats::FormatChoice formatOfContent(std::string_view bytes, const std::string& source) {
  const std::string_view start = bytes.substr(0, formats::contentStartBytes);
  const bool utf16 = formats::startsWithUtf16Mark(start);
  const std::optional<formats::TextKind> kind = formats::textKindOf(start);
  const std::string notOurs = "not a format qvwaypoints reads itself; try --format ";
  if (const auto likely =
          kind ? formats::likelyFormatOfText(bytes.substr(0, formats::memberTextStartBytes))
               : std::nullopt) {
    throw base::FatalError(source, notOurs + *likely);
  }
  if (kind && kind->format) {
    return formats::FormatChoice{kind->format, {}};
  }
  if (kind && kind->nearMiss) {
    throw base::FatalError(source, std::string(*kind->nearMiss));
  }
  if (!kind && !utf16) {
    throw base::FatalError(source,
                           "not a format qvwaypoints reads; gpsbabel reads it with --format " +
                               formats::likelyFormatOfBinary(start).value_or("gpsbabel:NAME"));
  }
  if (kind) {
    throw base::FatalError(source, notOurs +
                                       "gpsbabel:NAME (a format \"gpsbabel -^3\" lists), or " +
                                       formatNames(ownReadable));
  }
  throw cli::UsageError{"cannot tell the format of " + source +
                        " from its name or its content; give --format " + formatNames(readable)};
}

bool onlyWritten(const formats::WaypointFormat& format) {
  return !readable(format);
}

bool takesWestPositive(const formats::WaypointFormat& format) {
  return format.reader && format.reader->takesWestPositive;
}

bool takesColumns(const formats::WaypointFormat& format) {
  return format.reader && format.reader->takesColumns;
}

bool takesRoutePoints(const formats::WaypointFormat& format) {
  return format.reader && format.reader->takesRoutePoints;
}

// Usage errors for a format that is only written, a member of a family
// that is not read, and an option its reading has no use for.
void requireReadable(const formats::FormatChoice& choice, const ImportOptions& options) {
  const formats::WaypointFormat& format = *choice.format;
  if (!format.reader) {
    throw cli::UsageError{"import reads " + formatList(readable, formatTitle, " or ") + "; " +
                          formatList(onlyWritten, formatTitle, " and ") + " are only written"};
  }
  if (options.westPositive && !format.reader->takesWestPositive) {
    throw cli::UsageError{"--west-positive is for " +
                          formatList(takesWestPositive, formatTitle, " or ") + " sources; " +
                          std::string(format.title) + " longitudes are east positive"};
  }
  if (options.routePoints && !format.reader->takesRoutePoints) {
    throw cli::UsageError{"--route-points is for " +
                          formatList(takesRoutePoints, formatTitle, " or ") + " sources"};
  }
  if (!options.columns.empty() && !format.reader->takesColumns) {
    throw cli::UsageError{"--column is for " + formatList(takesColumns, formatTitle, " or ") +
                          " sources"};
  }
  if (options.format) {
    requireMember(choice, true, options.gpsbabelTimeLimit);
  }
}

constexpr Messages::Kind duplicate{Messages::Level::warning, "spot already in the file",
                                   "spots already in the file"};
constexpr Messages::Kind duplicateLeftOut{Messages::Level::note, "spot left out as already there",
                                          "spots left out as already there"};
constexpr Messages::Kind farFromTheOthers{Messages::Level::warning, "spot far from the others",
                                          "spots far from the others"};

// How near a spot of an append is to one the file holds, of the same name,
// to be that spot again.
constexpr double sameSpotMetres = 1.0;

// The spots of an append that the file holds already (the same name, within
// sameSpotMetres), each named with both pages; with `leaveOut` they are
// taken from `records` (and `lines`).
std::vector<std::string> spotsAgain(const std::vector<data::WaypointRecord>& existing,
                                    std::vector<data::WaypointRecord>& records,
                                    std::vector<int>& lines, std::vector<bool>& exact,
                                    bool leaveOut) {
  std::multimap<std::string, std::size_t> pagesByName;
  for (std::size_t i = 0; i < existing.size(); ++i) {
    pagesByName.emplace(formats::visibleText(existing[i].textA), i + 1);
  }
  std::vector<std::string> said;
  std::vector<data::WaypointRecord> kept;
  std::vector<int> keptLines;
  std::vector<bool> keptExact;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto position = formats::recordPosition(records[i]);
    std::optional<std::size_t> earlier;
    const auto [first, last] = pagesByName.equal_range(formats::visibleText(records[i].textA));
    for (auto it = first; it != last && position && !earlier; ++it) {
      const auto there = formats::recordPosition(existing[it->second - 1]);
      if (there && formats::distanceMetresWgs72(*position, *there) <= sameSpotMetres) {
        earlier = it->second;
      }
    }
    const std::size_t page = existing.size() + kept.size() + 1;
    if (earlier && leaveOut) {
      said.push_back("line " + std::to_string(lines[i]) + " is page " + std::to_string(*earlier) +
                     " again; left out (--skip-duplicates)");
      continue;
    }
    if (earlier) {
      said.push_back("page " + std::to_string(page) + " is page " + std::to_string(*earlier) +
                     " again (line " + std::to_string(lines[i]) +
                     ": the same name within 1 m); --skip-duplicates leaves such spots out");
    }
    kept.push_back(records[i]);
    keptLines.push_back(lines[i]);
    keptExact.push_back(exact[i]);
  }
  records = std::move(kept);
  lines = std::move(keptLines);
  exact = std::move(keptExact);
  return said;
}

// The spots more than formats::farFromTheOthersNm from the middle of the
// source's spots, each named with its line and page: a digit or a
// hemisphere wrong, most likely. The middle is that of five spots or more,
// which one far off does not move; a spot whose position came with the
// waypoint file's own dd.mmss numbers (`exact`: an export of this program)
// is as the waypoint file held it, and is not named.
std::vector<std::string> spotsFarOff(const std::vector<data::WaypointRecord>& records,
                                     const std::vector<int>& lines, const std::vector<bool>& exact,
                                     std::size_t recordsBefore) {
  constexpr std::size_t fewestSpots = 5;
  std::vector<formats::GeoPosition> positions;
  std::vector<std::size_t> indices;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (const auto at = formats::recordPosition(records[i]); at && holdsPosition(records[i])) {
      positions.push_back(*at);
      indices.push_back(i);
    }
  }
  std::vector<std::string> said;
  if (positions.size() < fewestSpots) {
    return said;
  }
  const formats::GeoPosition middle = formats::middleOf(positions);
  for (std::size_t k = 0; k < positions.size(); ++k) {
    const double nm = formats::distanceNm(positions[k], middle);
    if (nm > formats::farFromTheOthersNm && !exact[indices[k]]) {
      char distance[32];
      std::snprintf(distance, sizeof distance, "%.0f", nm);
      said.push_back("line " + std::to_string(lines[indices[k]]) + " (page " +
                     std::to_string(recordsBefore + indices[k] + 1) + "): " + distance +
                     " nm from the middle of the other spots (" + formats::positionDmsText(middle) +
                     "); a digit or a hemisphere wrong?");
    }
  }
  return said;
}

// Every line of the source that gives no waypoint, in line order: the first
// 20, each as its own error line, then a count of the rest, in what the
// source's places are (lines, or a JSON source's features).
base::FatalError badLinesFailure(const std::string& source, std::vector<formats::BadLine> lines) {
  constexpr std::size_t shown = 20;
  std::stable_sort(
      lines.begin(), lines.end(),
      [](const formats::BadLine& a, const formats::BadLine& b) { return a.line < b.line; });
  std::string why = lines.front().text;
  for (std::size_t i = 1; i < std::min(lines.size(), shown); ++i) {
    why += "\n" + source + ": " + lines[i].text;
  }
  if (lines.size() > shown) {
    const std::size_t more = lines.size() - shown;
    why += "\n" + source + ": and " +
           formats::counted(more, "more " + std::string(lines[shown].place)) +
           (more == 1 ? " that gives no waypoint" : " that give no waypoint");
  }
  if (lines.size() > 1) {
    why += "; nothing was written";
  }
  return base::FatalError(source, why);
}

base::FatalError tooManyWaypoints(const std::string& sourceName, std::size_t count) {
  return base::FatalError(sourceName, "holds " + std::to_string(count) +
                                          " waypoints; a waypoint file holds at most " +
                                          std::to_string(data::largestRecordCount));
}

// The whole records of a target an append adds to, where its size says so
// plainly; else nothing, and the append itself finds what is wrong.
std::optional<std::size_t> recordsAlreadyThere(const std::filesystem::path& target) {
  std::error_code error;
  if (isStandardStream(target) || !std::filesystem::is_regular_file(target, error)) {
    return std::nullopt;
  }
  const std::uintmax_t size = std::filesystem::file_size(target, error);
  if (error || size % data::waypointRecordSize != 0 ||
      size > data::largestRecordCount * data::waypointRecordSize) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(size / data::waypointRecordSize);
}

// The source's bytes handed to a count without a copy.
class ViewBuffer : public std::streambuf {
 public:
  explicit ViewBuffer(std::string_view bytes) {
    char* start = const_cast<char*>(bytes.data());
    setg(start, start, start + bytes.size());
  }
};

// Refuses a source whose format's count says it holds more waypoints than
// a waypoint file, or than an append leaves room for, before a document or
// a record is built from it, with the refusal the full reading would come
// to; a source that is not counted is for the reading to judge.
void refuseOversized(const formats::FormatReader& reader, std::istream& bytes,
                     const formats::SourceSettings& settings, const std::filesystem::path& target,
                     std::size_t recordsBefore) {
  const std::optional<std::size_t> count =
      reader.count ? reader.count(bytes, settings) : std::nullopt;
  if (count && *count > data::largestRecordCount) {
    throw tooManyWaypoints(std::string(settings.name), *count);
  }
  if (count && *count + recordsBefore > data::largestRecordCount) {
    throw tooManyRecords(target, *count + recordsBefore, data::largestRecordCount);
  }
}

std::string readPhrase(const formats::WaypointFormat& format) {
  return std::string(format.help.read);
}

bool ownTakesWestPositive(const formats::WaypointFormat& format) {
  return ownFormat(format) && takesWestPositive(format);
}

bool ownTakesRoutePoints(const formats::WaypointFormat& format) {
  return ownFormat(format) && takesRoutePoints(format);
}

// What a family's help says after the formats of their own, a sentence
// each.
std::string familySentences() {
  std::string sentences;
  for (const formats::WaypointFormat& format : formats::waypointFormats()) {
    if (!ownFormat(format) && readable(format)) {
      sentences += ' ' + std::string(format.help.read);
    }
  }
  return sentences;
}

std::string formatParagraphs() {
  std::string paragraphs;
  for (const formats::WaypointFormat& format : formats::waypointFormats()) {
    if (readable(format) && !format.help.importParagraph.empty()) {
      paragraphs += '\n' + std::string(format.help.importParagraph);
    }
  }
  return paragraphs;
}

std::string help() {
  return "usage: qvwaypoints import [--append] [--quiet] [--datum wgs84|wgs72|nad27]\n"
         "                          [--format " +
         formatNames(readable, "|", "|") +
         "]\n"
         "                          [--encoding NAME] [--west-positive] [--route-points]\n"
         "                          [--pair 7980W,7980Y] [--stations FILE] [--accept-poor]\n"
         "                          [--column FIELD=HEADER] [--gpsbabel-timeout S]\n"
         "                          [--force] [--skip-duplicates]\n"
         "                          [--dry-run] [--no-wait] SOURCE WAYPOINTFILE\n"
         "\n" +
         filled("Reads " + formatList(ownReadable, readPhrase, " or ") +
                ", and writes them as records of WAYPOINTFILE in their order. Route and track "
                "points, lines and areas are counted and left out. An existing WAYPOINTFILE is "
                "never overwritten. SOURCE - is standard input; pipes and FIFOs read as files do. "
                "The format is --format's, else that of SOURCE's name ending, else told from its "
                "content." +
                familySentences()) +
         "\n"
         "  --append         add the records after the last record of an existing file\n"
         "  --column F=H     read the column HEADER as the field F (name, comment,\n"
         "                   description, code, latitude, ... as the CSV names them)\n"
         "  --skip-duplicates\n"
         "                   with --append, leave out a spot the file holds already (the\n"
         "                   same name within 1 m), which is otherwise added and named\n"
         "  --dry-run        say all a run would say, and write nothing\n"
         "  --force          with --append, add to a file even where its replacement\n"
         "                   breaks something: its other names (hard links) keep the\n"
         "                   old contents, its write protection or its owner is not\n"
         "                   kept; a note says so\n"
         "  --datum wgs84    positions are WGS 84 and are moved to WGS 72, the datum\n"
         "                   QVCHART measures on (the default; about 16 m near the\n"
         "                   chart centre)\n"
         "  --datum wgs72    positions are taken as they are\n"
         "  --datum nad27    positions are NAD 27, as older reef lists and charts give\n"
         "                   them, moved to WGS 84 by PROJ (5 to 10 m) and then to WGS 72\n" +
         listItem("--format F",
                  "read SOURCE as " + formatList(readable, nameWithMembers, " or ") +
                      " whatever its name ends with",
                  optionTextColumn) +
         "  --encoding NAME  SOURCE is in this encoding (windows-1252, ISO-8859-1,\n"
         "                   UTF-16, any name iconv knows), whatever it declares\n" +
         listItem("--west-positive",
                  formatList(ownTakesWestPositive, formatTitle, " or ") +
                      " longitudes without sign or letter are west, as the waypoint file "
                      "writes them",
                  optionTextColumn) +
         listItem("--route-points",
                  "import the points of " + formatList(ownTakesRoutePoints, formatTitle, " or ") +
                      " routes too, in their order",
                  optionTextColumn) +
         "  --pair A,B       the LORAN-C stations of the time differences (else\n"
         "                   DEFAULTS here)\n" +
         std::string(stationsOptionHelp) +
         "  --accept-poor    give a position even where its expected error is over 1 nm\n"
         "  --gpsbabel-timeout S\n"
         "                   end a run of gpsbabel after S seconds (300 unless told)\n"
         "  --no-wait        fail at once while another qvwaypoints writes WAYPOINTFILE\n"
         "  --quiet          nothing on success, only errors\n" +
         formatParagraphs();
}

std::string summary() {
  return "make a waypoint file from " + formatList(readable, formatShortName, " or ");
}

void declareOptions(cli::ArgumentParser& parser, ImportOptions& options) {
  parser.flag({"--append"}, [&] { options.append = true; });
  datumOption(parser, options.datum);
  formatOption(parser, options.format);
  parser.value({"--encoding"}, [&](std::string_view value) { options.encoding = value; });
  parser.flag({"--west-positive"}, [&] { options.westPositive = true; });
  parser.flag({"--route-points"}, [&] { options.routePoints = true; });
  pairOption(parser, options.stations);
  acceptPoorOption(parser, options.acceptPoor);
  noWaitOption(parser, options.noWait);
  quietOption(parser, options.quiet);
  gpsbabelTimeoutOption(parser, options.gpsbabelTimeLimit);
  forceOption(parser, options.force);
  parser.flag({"--skip-duplicates"}, [&] { options.skipDuplicates = true; });
  parser.value({"--column"}, [&](std::string_view value) {
    const std::size_t equals = value.find('=');
    if (equals == std::string_view::npos || equals == 0 || equals + 1 == value.size()) {
      throw cli::UsageError{"--column is FIELD=HEADER (comment=Remarks), not " +
                            std::string(value)};
    }
    options.columns.emplace_back(value.substr(0, equals), value.substr(equals + 1));
  });
  dryRunOption(parser, options.dryRun);
}

int runImport(const ImportOptions& options, std::ostream& out, std::ostream& err) {
  requireFiles(options.files, 2);
  const std::filesystem::path source(options.files[0]);
  const std::filesystem::path target(options.files[1]);
  std::optional<formats::FormatChoice> format =
      givenFormat(options.format, source, options.gpsbabelTimeLimit);
  if (format) {
    requireReadable(*format, options);
  }
  const std::optional<loran::StationPair> pair =
      givenPair(options.stations);  // refused, needed or not
  const TargetHold hold(target, !options.noWait, err);
  if (!options.append && pathTaken(target)) {
    throw base::FatalError(target.string(), "already exists; give --append to add to it");
  }
  // Records go only after records: a text file whose length happens to be
  // whole records would no longer read.
  if (options.append && isRegularFile(target)) {
    if (const auto kind = formats::textKindOf(readStart(target, formats::contentStartBytes))) {
      throw base::FatalError(target.string(),
                             notAWaypointFile(*kind) + "; --append adds only to a waypoint file");
    }
  }
  const std::string sourceName = shownName(source, true);
  const std::size_t recordsBefore =
      options.append ? recordsAlreadyThere(target).value_or(0) : std::size_t{0};
  // A file is counted from the disk before it is read into memory, and
  // refused unread where it is too large; standard input and pipes, which
  // cannot be read again, are counted once their bytes are in.
  const bool countedFromDisk = isRegularFile(source) && textFileFits(source);
  if (countedFromDisk && !format) {
    format = formatOfContent(readStart(source, formats::memberTextStartBytes), sourceName);
    requireReadable(*format, options);
  }
  const auto settingsFor = [&](const formats::FormatChoice& choice) {
    return formats::SourceSettings{.name = sourceName,
                                   .file = isRegularFile(source) ? source : std::filesystem::path(),
                                   .member = choice.member,
                                   .encoding = options.encoding,
                                   .westPositive = options.westPositive,
                                   .routePoints = options.routePoints,
                                   .stations = &stationsOf(options.stations),
                                   .timeLimit = options.gpsbabelTimeLimit,
                                   .columns = options.columns};
  };
  if (countedFromDisk) {
    std::ifstream file(source, std::ios::binary);
    refuseOversized(*format->format->reader, file, settingsFor(*format), target, recordsBefore);
  }
  std::string bytes = readTextFile(source);
  if (!format) {
    format = formatOfContent(bytes, sourceName);
    requireReadable(*format, options);
  }
  const formats::FormatReader& reader = *format->format->reader;
  const formats::SourceSettings settings = settingsFor(*format);
  if (!countedFromDisk) {
    ViewBuffer view(bytes);
    std::istream in(&view);
    refuseOversized(reader, in, settings, target, recordsBefore);
  }
  formats::ImportNotes notes;
  notes.badLines.emplace();
  const std::string text = formats::sourceText(reader, settings, std::move(bytes), notes);
  std::vector<formats::WaypointEntry> entries = reader.read(text, settings, notes);
  if (entries.empty() && notes.badLines->empty()) {
    const std::string instead =
        notes.insteadOfWaypoints.empty() ? "no waypoint" : notes.insteadOfWaypoints;
    throw base::FatalError(sourceName, "holds " + instead + "; nothing was written");
  }
  if (entries.size() > data::largestRecordCount) {
    throw tooManyWaypoints(sourceName, entries.size());
  }
  RecordChanges fixes = positionsForEntries(entries, sourceName, options.datum, pair, defaultsFile,
                                            stationsOf(options.stations), options.acceptPoor);
  std::vector<data::WaypointRecord> records;
  std::vector<int> lines;   // each record's line in the source
  std::vector<bool> exact;  // and whether its position came with its dd.mmss numbers
  records.reserve(entries.size());
  for (const formats::WaypointEntry& entry : entries) {
    try {
      records.push_back(
          formats::entryToRecord(entry, sourceName, options.datum, reader.positionRule, notes));
      lines.push_back(entry.line);
      exact.push_back(entry.latitudeDms && entry.longitudeDms);
    } catch (const base::FatalError& unusable) {
      notes.badLines->push_back({entry.line, unusable.reason(), entry.place});
    }
  }
  if (!notes.badLines->empty()) {
    throw badLinesFailure(sourceName, std::move(*notes.badLines));
  }
  const bool appending = options.append && pathTaken(target);
  std::vector<std::string> again;
  std::string targetBytes;
  if (appending) {
    targetBytes = readWaypointFileBytes(target);
    again = spotsAgain(decodeWaypointFile(targetBytes).records, records, lines, exact,
                       options.skipDuplicates);
  }
  std::vector<std::string> farOff = spotsFarOff(records, lines, exact, recordsBefore);
  const std::string recordBytes = encodeRecords(records);
  std::size_t before = appending ? recordsBefore : 0;
  // --force appends even where that breaks something, which a note names.
  std::optional<files::Refusal> forced;
  if (options.dryRun || records.empty()) {
    forced = appending && options.force ? files::replacingRefused(target) : std::nullopt;
  } else if (appending) {
    forced = options.force ? files::replacingRefused(target) : std::nullopt;
    before = appendRecords(target, std::move(targetBytes), recordBytes, data::largestRecordCount,
                           options.force ? files::Replacing::forced : files::Replacing::keepingAll);
  } else {
    writeNewFile(target, recordBytes);
  }
  Messages messages(options.quiet);
  hold.addNotes(messages);
  if (forced) {
    messages.add(sourceNote, target.string() + ": " + forced->forcedNote());
  }
  importMessages(notes, options, sourceName, target, before, messages);
  addChanges(fixes, leftWithoutPosition, messages, "row",
             "from-loran --calibrate KNOWN tightens it");
  for (std::string& line : again) {
    messages.add(options.skipDuplicates ? duplicateLeftOut : duplicate, std::move(line));
  }
  for (std::string& line : farOff) {
    messages.add(farFromTheOthers, std::move(line));
  }
  messages.write(err);
  const bool added = appending && before > 0;
  if (records.empty()) {
    reportSuccess(options.quiet, out,
                  target.string() + ": no waypoint added; every one is in it already");
    return cli::exitSuccess;
  }
  std::string summary = target.string() + ": " + formats::counted(records.size(), "waypoint") +
                        ' ' +
                        (options.dryRun ? (added ? "would be added" : "would be written")
                                        : (added ? "added" : "written"));
  if (records.size() == 1) {
    summary += " as page " + std::to_string(before + 1);
  } else {
    summary += " as pages " + std::to_string(before + 1) + " to " +
               std::to_string(before + records.size());
  }
  summary += "; " + datumNote(options.datum, "from WGS 84 to WGS 72");
  if (options.dryRun) {
    summary += " (--dry-run: nothing was written)";
  }
  reportSuccess(options.quiet, out, summary);
  return cli::exitSuccess;
}

}  // namespace

extern const Command importCommand{"import", "SOURCE WAYPOINTFILE", summary, help,
                                   parsedAndRun<ImportOptions, declareOptions, runImport>};

}  // namespace qvchart::waypoints
