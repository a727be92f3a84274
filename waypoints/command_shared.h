#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "formats/datum.h"
#include "formats/format_table.h"
#include "formats/import_notes.h"
#include "loran/calibration.h"
#include "loran/fix.h"
#include "waypoints/command.h"
#include "waypoints/loran_records.h"
#include "waypoints/messages.h"

// What the commands of qvwaypoints share: the options more than one command
// takes and the messages more than one gives. Each command's help, options
// and body are in its own file (import_command.cpp, ...); commands.cpp lists
// them.
namespace qvchart::waypoints {

// --pair and --stations, for the commands that take a station pair or the
// chains.
struct StationOptions {
  std::optional<std::string_view> pair;
  // --stations, else QVCHART_STATIONS: a station file whose chains are added
  // to the built-in ones, or replace them.
  std::optional<std::string> file;
  // The chains in use once the command line is read, nothing for the
  // built-in ones: the pairs point into them.
  std::shared_ptr<const loran::StationTable> table;
};

// The suite's defaults file in the current folder names the station pair.
inline const std::filesystem::path defaultsFile = "DEFAULTS";

// A usage error unless the command line names `count` files.
void requireFiles(std::span<const std::string_view> files, std::size_t count);

// The format --format names (`given`), else the one `path`'s name ends in
// (gpsbabel asked within `timeLimit`); nothing where neither says.
std::optional<formats::FormatChoice> givenFormat(
    const std::optional<formats::FormatChoice>& given, const std::filesystem::path& path,
    std::chrono::milliseconds timeLimit = formats::defaultGpsbabelTimeLimit);
// The same, a usage error naming `choices`, the formats the command takes
// ("gpx, csv, kml or geojson"), where neither says.
formats::FormatChoice formatOf(
    const std::optional<formats::FormatChoice>& given, const std::filesystem::path& path,
    std::string_view choices,
    std::chrono::milliseconds timeLimit = formats::defaultGpsbabelTimeLimit);

// A usage error where --format named a member of a family that the family
// does not read (`reading`) or write; else the member as the family's
// program lists it, nothing for a format of its own.
std::optional<formats::GpsbabelFormat> requireMember(const formats::FormatChoice& choice,
                                                     bool reading,
                                                     std::chrono::milliseconds timeLimit);

// "is a GPX file, not a waypoint file": what a file that begins with text
// where a record's binary time difference would be is (formats::textKindOf),
// as list and an append refuse it.
std::string notAWaypointFile(const formats::TextKind& kind);

// Prints the one line a command reports its success with, unless --quiet.
void reportSuccess(bool quiet, std::ostream& to, const std::string& line);

// Which of the formats a list holds.
using FormatTest = bool (*)(const formats::WaypointFormat& format);
bool anyFormat(const formats::WaypointFormat& format);
bool readable(const formats::WaypointFormat& format);
// A format of its own, not a family that another program reads and writes.
bool ownFormat(const formats::WaypointFormat& format);
bool ownReadable(const formats::WaypointFormat& format);

// The formats `keep` holds, in the table's order, each as `phrase` words
// it, joined by `comma` and the last by `last`: "GPX, CSV, KML or GeoJSON".
std::string formatList(FormatTest keep,
                       std::string (*phrase)(const formats::WaypointFormat& format),
                       std::string_view last, std::string_view comma = ", ");
std::string formatTitle(const formats::WaypointFormat& format);
// The title, or a family's short name ("a plotter's file").
std::string formatShortName(const formats::WaypointFormat& format);
// The name as --format takes it, a family's members after it:
// "gpsbabel:NAME (a format ...)".
std::string nameWithMembers(const formats::WaypointFormat& format);
// The formats' names as --format takes them: "gpx, csv, kml, geojson or
// gpsbabel:NAME".
std::string formatNames(FormatTest keep = anyFormat, std::string_view last = " or ",
                        std::string_view comma = ", ");

// The chains in use: those loaded, else the built-in ones.
const loran::StationTable& stationsOf(const StationOptions& stations);

// The station pair --pair names; nothing without the option. A usage error
// for a pair that is none.
std::optional<loran::StationPair> givenPair(const StationOptions& stations);

// "positions moved from WGS 84 to WGS 72" (`direction`), or that they were
// taken as they are.
std::string datumNote(formats::Datum datum, std::string_view direction);

// The options more than one command takes, each into its own field.
void datumOption(cli::ArgumentParser& parser, formats::Datum& datum);
void formatOption(cli::ArgumentParser& parser, std::optional<formats::FormatChoice>& format);
void quietOption(cli::ArgumentParser& parser, bool& quiet);
void forceOption(cli::ArgumentParser& parser, bool& force);
void acceptPoorOption(cli::ArgumentParser& parser, bool& acceptPoor);
// --pair A,B, which brings --stations with it.
void pairOption(cli::ArgumentParser& parser, StationOptions& stations);
void stationsOption(cli::ArgumentParser& parser, StationOptions& stations);
// --no-wait, which every command that writes a file takes.
void noWaitOption(cli::ArgumentParser& parser, bool& noWait);
// --calibrate KNOWN and --calibration-radius NM; --near LAT,LON.
void calibrationOptions(cli::ArgumentParser& parser, std::optional<std::string_view>& calibrate,
                        double& radiusNm);
void nearOption(cli::ArgumentParser& parser, std::optional<loran::Position>& near);

// The calibration by the known spots of `known` (--calibrate KNOWN), nothing
// without it. Throws base::FatalError naming KNOWN when it cannot be read or
// none of its spots can be used.
std::optional<loran::Calibration> calibrationOf(const std::optional<std::string_view>& known,
                                                double radiusNm, const StationOptions& stations,
                                                const loran::StationPair& pair,
                                                bool westPositive = false,
                                                formats::Datum datum = formats::Datum::wgs84);
// --west-positive for a CSV KNOWN: its longitudes without sign or letter are
// west. calibrationOf then throws cli::UsageError for a KNOWN whose format
// does not take it.
void knownWestPositiveOption(cli::ArgumentParser& parser, bool& westPositive);
// The note on the known spots computed from their own numbers, and a
// warning for each other known spot the calibration left out.
void addDroppedSpots(const loran::Calibration& calibration, std::string_view known,
                     Messages& messages);
// --gpsbabel-timeout S, seconds (fractions too), for the commands that run
// gpsbabel.
void gpsbabelTimeoutOption(cli::ArgumentParser& parser, std::chrono::milliseconds& timeLimit);
// --dry-run: everything a run would say, and nothing written.
void dryRunOption(cli::ArgumentParser& parser, bool& dryRun);
// --verbose: every line of every message, none counted.
void verboseOption(cli::ArgumentParser& parser, bool& verbose);

// The messages more than one command gives.
inline constexpr Messages::Kind sourceNote{Messages::Level::note, "note on the source",
                                           "notes on the source"};
inline constexpr Messages::Kind twoCrossings{Messages::Level::warning, "fix with two crossings",
                                             "fixes with two crossings"};
inline constexpr Messages::Kind poorFixes{Messages::Level::warning, "poor fix", "poor fixes"};
// Every one is named: each is a typo to mend.
inline constexpr Messages::Kind disagreeingReadings{Messages::Level::warning,
                                                    "time difference that disagrees",
                                                    "time differences that disagree", true};
inline constexpr Messages::Kind fixSummary{Messages::Level::note, "summary of fixes",
                                           "summaries of fixes"};

// The lines of a conversion's changes: the summary of its fixes' expected
// errors (expectedErrorSummary, `unit` and `tighten` as it takes them),
// those left as they were as `left`, then the fixes over 1 nm taken all the
// same, then the fixes with two crossings.
void addChanges(RecordChanges& changes, const Messages::Kind& left, Messages& messages,
                std::string_view unit, std::string_view tighten);

}  // namespace qvchart::waypoints
