#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <istream>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "formats/datum.h"
#include "formats/encoding.h"
#include "formats/export_notes.h"
#include "formats/gpsbabel.h"
#include "formats/import_notes.h"
#include "formats/record_mapping.h"
#include "formats/record_source.h"
#include "loran/stations.h"

// The formats qvwaypoints reads and writes, one entry each: its names, the
// endings of its files' names, how its content is recognised, how it is read
// (turned into UTF-8, then into waypoints, whose positions take its rule) and
// how it is written. The commands know no format by name; they look the
// format up here and use its entry.
namespace qvchart::formats {

// What an import's command line says about its source, for the reading.
struct SourceSettings {
  std::string_view name;                // the source as messages name it
  std::filesystem::path file;           // the source where it is a regular file, else empty
  std::string_view member;              // the format of a family the source is in
  std::optional<std::string> encoding;  // --encoding, whatever the source declares
  bool westPositive = false;            // --west-positive
  bool routePoints = false;             // --route-points
  // The chains whose stations name columns of time differences.
  const loran::StationTable* stations = &loran::builtInStations();
  // --gpsbabel-timeout: how long a run of another program may take.
  std::chrono::milliseconds timeLimit = defaultGpsbabelTimeLimit;
  // --column FIELD=HEADER: the column of a field under a name of the
  // source's own, in the order given.
  std::vector<std::pair<std::string, std::string>> columns = {};
};

// What an export's command line says about its target, for the writing.
struct TargetSettings {
  Datum datum = Datum::wgs84;
  // The waypoint file the records come from, as messages and the written
  // document name it.
  std::string_view waypointFileName;
  std::string_view targetName;  // the target as messages name it
  std::string_view member;      // the format of a family the target is written in
  // --gpsbabel-timeout: how long a run of another program may take.
  std::chrono::milliseconds timeLimit = defaultGpsbabelTimeLimit;
  // --name-length: names shortened to this many characters, each its own.
  std::optional<std::size_t> nameLength;
  // Where a writer says what the target holds otherwise than the records.
  ExportNotes* notes = nullptr;
  // The member as the family's program lists it, where the command has
  // asked already (FormatChoice::listed).
  const GpsbabelFormat* listed = nullptr;
};

// How a format is read.
struct FormatReader {
  // The source's bytes as UTF-8 text without a byte-order mark, from the
  // encoding given, declared or found: bytes that are not in that encoding
  // are refused here, once for every format, and `read` takes what this
  // gives.
  Conversion (*toUtf8)(std::string bytes, const SourceSettings& settings);
  // The waypoints of the text in their order. Throws base::FatalError naming
  // the source and the line of what does not read.
  std::vector<WaypointEntry> (*read)(std::string_view text, const SourceSettings& settings,
                                     ImportNotes& notes);
  // Which of an entry's two positions counts where they disagree.
  PositionRule positionRule;
  // Whether the reading has a use for --west-positive and --route-points.
  bool takesWestPositive = false;
  bool takesColumns = false;  // and for --column
  bool takesRoutePoints = false;
  // The number of waypoints `read` gives the source whose bytes `bytes`
  // hands over, counted as they come without building a document or a
  // waypoint, so that a source too large for a waypoint file is refused
  // within bounded memory; nothing where the bytes are not plainly the
  // format's (then `read` judges them). No count for a format not counted.
  std::optional<std::size_t> (*count)(std::istream& bytes,
                                      const SourceSettings& settings) = nullptr;
};

// What the commands' help texts say of a format, each phrase as it stands in
// their lists. A family's phrases stand apart from the lists of the formats
// of its own, as clauses and sentences of their own.
struct FormatHelp {
  // import's "Reads the wpt elements of a GPX file, ..."; a family's
  // sentence after it ("A plotter's own file ... is read through gpsbabel.").
  std::string_view read = {};
  // export's "as GPX 1.1, CSV, ..."; a family's clause after ", or "
  // ("through gpsbabel as a plotter's own file ...").
  std::string_view written = {};
  // A family's: its clause in the overview after "GPX, ... itself, and ",
  // its name in the overview's list of commands ("a plotter's file"), and
  // what --format's help says after PREFIX:NAME.
  std::string_view overview = {};
  std::string_view shortName = {};
  std::string_view members = {};
  // A paragraph of its own at the end of import's help (CSV's columns).
  std::string_view importParagraph = {};
};

// A member of a family: its name, and where the family's program was asked
// for it, the member as the program lists it.
struct FamilyMember {
  std::string name;
  std::optional<GpsbabelFormat> listed = std::nullopt;
};

struct WaypointFormat {
  std::string_view title;                        // "GPX", as messages name the format
  std::span<const std::string_view> names;       // as --format takes it; messages give the first
  std::span<const std::string_view> extensions;  // file name endings, lower case, without the dot
  // A family of formats that another program reads and writes: --format
  // takes "PREFIX:MEMBER", `memberOfExtension` gives the member a file name
  // ending (lower case, without the dot) stands for, and `memberListing`
  // gives the member as the other program lists it where the family can
  // read (`reading`) or write it, else why it cannot (the command turns it
  // into a usage error); both ask the other program within `timeLimit`.
  std::string_view familyPrefix = {};
  std::optional<FamilyMember> (*memberOfExtension)(std::string_view extension,
                                                   std::chrono::milliseconds timeLimit) = nullptr;
  std::variant<GpsbabelFormat, std::string> (*memberListing)(
      std::string_view member, bool reading, std::chrono::milliseconds timeLimit) = nullptr;
  // The member a binary file is likely in, where its first bytes tell.
  std::optional<std::string_view> (*memberOfBinary)(std::string_view start) = nullptr;
  // The same for a text (without a byte-order mark) that is plainly a
  // member's, whatever reader of another format would take it.
  std::optional<std::string_view> (*memberOfText)(std::string_view start) = nullptr;
  // Whether `start`, the first bytes of a text (without a byte-order mark),
  // are this format's; then messages call the file by the format's title.
  bool (*recognises)(std::string_view start);
  // Why a text this format does not recognise is refused as plainly meant
  // for it ("JSON, but not GeoJSON (...)"), where it is.
  std::optional<std::string_view> (*nearMiss)(std::string_view start) = nullptr;
  std::optional<FormatReader> reader;  // nothing for a format that is only written
  // The records in page order, each written as it comes.
  void (*write)(const RecordSource& records, const TargetSettings& settings, std::ostream& out);
  FormatHelp help;
};

// Every format, in the order messages list them.
std::span<const WaypointFormat> waypointFormats();

// A format as a command line or a file name chooses it; for a family, the
// member too.
struct FormatChoice {
  const WaypointFormat* format = nullptr;
  std::string member;
  // The member as the family's program lists it, where a look-up has asked
  // it already: the writer then asks no more.
  std::optional<GpsbabelFormat> listed = std::nullopt;
};

// The name messages give a format as --format takes it: "gpx",
// "gpsbabel:NAME".
std::string commandLineName(const WaypointFormat& format);

// A source's bytes as UTF-8 text, converted by the reader from the encoding
// given, declared or found. Throws base::FatalError naming the source where
// it cannot be.
std::string sourceText(const FormatReader& reader, const SourceSettings& settings,
                       std::string bytes, ImportNotes& notes);

// The format --format takes under `name`; nothing for another name.
std::optional<FormatChoice> formatNamed(std::string_view name);
// The format whose files' names end as `path`'s does, letter case aside; a
// family's member as the family's program lists its endings. Endings that
// say nothing of the content (.txt, .xml, .unicsv, none) and the waypoint file's
// own (.dat) stand for no format.
std::optional<FormatChoice> formatOfFileName(
    const std::filesystem::path& path,
    std::chrono::milliseconds timeLimit = defaultGpsbabelTimeLimit);
// The family member a binary file is likely in, named as --format takes
// it, where its first bytes tell.
std::optional<std::string> likelyFormatOfBinary(std::string_view start);
// The same for a text a family member's files plainly open with.
std::optional<std::string> likelyFormatOfText(std::string_view start);

// How many of a file's first bytes its content is told from (textKindOf).
inline constexpr std::size_t contentStartBytes = 512;
// How many a family member's text is told from (likelyFormatOfText): its
// first rows may stand under some lines of comments.
inline constexpr std::size_t memberTextStartBytes = 4096;

// What a file starting with `start` holds, where its first 8 bytes (a
// record's binary time difference) are all printable text: the title of the
// first format that recognises it, else "XML" for markup, "JSON" for JSON
// and "text" for anything else. Nothing for a file that may be a waypoint
// file (no double a waypoint file holds is eight printable characters).
struct TextKind {
  std::string_view name;
  const WaypointFormat* format = nullptr;  // nothing for "XML", "JSON" and "text"
  // Without a format: why the format it comes nearest refuses it.
  std::optional<std::string_view> nearMiss = std::nullopt;
};
std::optional<TextKind> textKindOf(std::string_view start);

}  // namespace qvchart::formats
