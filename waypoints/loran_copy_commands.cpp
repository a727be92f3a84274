#include <array>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/fatal_error.h"
#include "formats/number_parsing.h"
#include "formats/number_text.h"
#include "formats/spot_spread.h"
#include "loran/readings.h"
#include "loran/start.h"
#include "waypoints/command_shared.h"
#include "waypoints/help_text.h"
#include "waypoints/loran_records.h"
#include "waypoints/record_files.h"

// from-loran and to-loran: a copy of a waypoint file with positions from
// LORAN-C time differences, or time differences from positions.
namespace qvchart::waypoints {
namespace {

// from-loran's options; to-loran takes them but --near and --accept-poor.
struct LoranCopyOptions {
  StationOptions stations;
  std::optional<loran::Position> near;
  bool all = false;
  bool acceptPoor = false;
  bool noWait = false;
  std::optional<std::string_view> calibrate;  // --calibrate KNOWN
  double calibrationRadiusNm = 30;
  bool westPositive = false;  // of a CSV KNOWN
  formats::Datum knownDatum = formats::Datum::wgs84;
  std::optional<std::string_view> report;  // --report FILE
  bool quiet = false;
  std::vector<std::string_view> files;
};

constexpr Messages::Kind leftAsItWas{Messages::Level::warning, "page left as it was",
                                     "pages left as they were"};

// Every spot left out is named: a user corrects its numbers by them.
constexpr Messages::Kind knownSpotLeftOut{Messages::Level::warning, "known spot left out",
                                          "known spots left out", true};
constexpr Messages::Kind computedSpots{Messages::Level::note, "computed known spots",
                                       "computed known spots"};
constexpr Messages::Kind beyondCalibration{Messages::Level::note, "page not corrected",
                                           "pages not corrected"};
constexpr Messages::Kind nothingToDo{Messages::Level::note, "nothing to do", "nothing to do"};
constexpr Messages::Kind pairMisread{Messages::Level::warning, "pair misread", "pairs misread"};

// The time differences of the records that have them.
std::vector<loran::TimeDifferences> readingsOf(const std::vector<data::WaypointRecord>& records) {
  std::vector<loran::TimeDifferences> readings;
  for (const data::WaypointRecord& record : records) {
    if (holdsTimeDifferences(record)) {
      readings.push_back({record.tdFirst, record.tdSecond});
    }
  }
  return readings;
}

// "all 16 pages with time differences hold positions already; --all
// recomputes them", where a copy without --all changed nothing and there
// was something --all would change.
std::optional<std::string> allHint(const std::vector<data::WaypointRecord>& records,
                                   bool toPositions) {
  std::size_t both = 0;
  std::size_t candidates = 0;
  for (const data::WaypointRecord& record : records) {
    const bool has = toPositions ? holdsTimeDifferences(record) : holdsPosition(record);
    candidates += has ? 1 : 0;
    both += has && holdsPosition(record) && holdsTimeDifferences(record) ? 1 : 0;
  }
  if (both == 0 || both != candidates) {
    return std::nullopt;
  }
  return std::string(both == 1 ? "the page with " : "all ") +
         (both == 1 ? "" : std::to_string(both) + " pages with ") +
         (toPositions ? "time differences" : "a position") + (both == 1 ? " holds " : " hold ") +
         (toPositions ? "a position" : "time differences") + " already; --all recomputes " +
         (both == 1 ? "it" : "them");
}

// The format of a known file: told by its name, else by its content
// (`start`) as import tells it; a file of neither is read as a waypoint
// file.
std::optional<formats::FormatChoice> knownFormatOf(const std::filesystem::path& known,
                                                   std::string_view start) {
  if (std::optional<formats::FormatChoice> choice = formats::formatOfFileName(known)) {
    return choice;
  }
  const std::optional<formats::TextKind> kind =
      formats::textKindOf(start.substr(0, formats::contentStartBytes));
  if (kind && kind->format) {
    return formats::FormatChoice{kind->format, {}};
  }
  return std::nullopt;
}

// The known spots of KNOWN: a file import reads, else a waypoint file. One
// that is no regular file (a pipe, a FIFO) is read once, to its end.
std::vector<loran::KnownSpot> knownSpotsOf(const std::filesystem::path& known,
                                           const loran::StationPair& pair,
                                           const StationOptions& stations, bool westPositive,
                                           formats::Datum datum) {
  const bool regular = isRegularFile(known);
  std::optional<std::string> bytes;
  if (!regular) {
    bytes = readTextFile(known);
  }
  const std::optional<formats::FormatChoice> choice = knownFormatOf(
      known, regular ? readStart(known, formats::contentStartBytes) : std::string_view(*bytes));
  const formats::WaypointFormat* format = choice ? choice->format : nullptr;
  if (westPositive && (!format || !format->reader || !format->reader->takesWestPositive)) {
    throw cli::UsageError{"--west-positive is for a KNOWN file whose format takes it, such as CSV"};
  }
  if (!format || !format->reader) {
    if (!regular && bytes->size() > largestWaypointFileBytes) {
      throw base::FatalError(known.string(),
                             "larger than " + std::to_string(largestWaypointFileBytes) + " bytes");
    }
    const WaypointFileContents contents =
        regular ? readWaypointFile(known) : decodeWaypointFile(*bytes);
    return knownSpotsOfRecords(contents.records);
  }
  formats::ImportNotes notes;
  const std::string name = known.string();
  const formats::SourceSettings settings{.name = name,
                                         .file = regular ? known : std::filesystem::path(),
                                         .member = choice->member,
                                         .encoding = std::nullopt,
                                         .westPositive = westPositive,
                                         .routePoints = false,
                                         .stations = &stationsOf(stations)};
  const std::string text =
      formats::sourceText(*format->reader, settings, regular ? readTextFile(known) : *bytes, notes);
  return knownSpotsOfEntries(format->reader->read(text, settings, notes), pair, name,
                             stationsOf(stations), datum);
}

// "page 1 (TARPON): 40 m", a line for each used spot's leave-one-out miss,
// then their median.
std::string leaveOneOutReport(const loran::Calibration& calibration, loran::Position start) {
  std::string report;
  std::vector<double> misses;
  for (const loran::LeaveOneOut& spot : calibration.leaveOneOut(start)) {
    report += "  " + calibration.spots()[spot.spot].name + ": ";
    if (!spot.missMetres) {
      report += "no fix: " + spot.why + "\n";
      continue;
    }
    misses.push_back(*spot.missMetres);
    char text[64];
    std::snprintf(text, sizeof text, "%.0f m%s\n", *spot.missMetres,
                  spot.corrected ? "" : ", no other known spot within the radius");
    report += text;
  }
  if (!misses.empty()) {
    char text[48];
    std::snprintf(text, sizeof text, "  median %.0f m\n", formats::median(std::move(misses)));
    report += text;
  }
  return report;
}

// A copy of IN with positions or time differences filled in.
int runLoranCopy(const LoranCopyOptions& options, std::ostream& out, std::ostream& err,
                 bool toPositions) {
  requireFiles(options.files, 2);
  const std::filesystem::path source(options.files[0]);
  const std::filesystem::path target(options.files[1]);
  const TargetHold hold(target, !options.noWait, err);
  if (pathTaken(target)) {
    throw base::FatalError(target.string(), "already exists; the copy goes to a new file");
  }
  const bool reportToOutput = options.report == "-";
  std::optional<TargetHold> reportHold;
  if (options.report && !reportToOutput) {
    reportHold.emplace(std::filesystem::path(*options.report), !options.noWait, err);
    if (pathTaken(*options.report)) {
      throw base::FatalError(std::string(*options.report),
                             "already exists; the report goes to a new file");
    }
  }
  const std::optional<loran::StationPair> pair =
      findStationPair(givenPair(options.stations), defaultsFile, stationsOf(options.stations));
  if (!pair) {
    throw cli::UsageError{
        "no station pair: give --pair 7980W,7980Y, or run where DEFAULTS names the stations"};
  }
  const WaypointFileContents contents = readWaypointFile(source);
  if (contents.trailingBytes > 0) {
    throw base::FatalError(source.string(), "ends in " + partialRecordText(contents.trailingBytes));
  }
  std::vector<data::WaypointRecord> records = contents.records;
  const loran::Position start =
      loran::fixStart(options.near, storedPositions(records), *pair->first.chain);
  const std::optional<loran::Calibration> calibration =
      calibrationOf(options.calibrate, options.calibrationRadiusNm, options.stations, *pair,
                    options.westPositive, options.knownDatum);
  const loran::Calibration* using_ = calibration ? &*calibration : nullptr;
  const FixSettings settings{*pair, start, options.acceptPoor, using_};
  RecordChanges changes = toPositions
                              ? positionsFromTimeDifferences(records, settings, options.all)
                              : timeDifferencesFromPositions(records, *pair, using_, options.all);
  writeNewFile(target, encodeRecords(records));
  if (options.report && !reportToOutput) {
    writeNewFile(*options.report, reportText(changes.rows));
  }
  if (reportToOutput) {
    out << reportText(changes.rows);
  }
  Messages messages(options.quiet);
  hold.addNotes(messages);
  if (calibration) {
    addDroppedSpots(*calibration, *options.calibrate, messages);
  }
  const std::vector<loran::TimeDifferences> readings = readingsOf(records);
  if (const std::optional<loran::BetterPair> better = loran::betterPair(*pair, readings)) {
    messages.add(pairMisread, loran::betterPairText(*pair, *better, readings.size()));
  }
  addChanges(changes, leftAsItWas, messages, "page",
             calibration ? "" : "--calibrate KNOWN tightens it");
  if (!changes.uncorrected.empty()) {
    char radius[32];
    std::snprintf(radius, sizeof radius, "%g", options.calibrationRadiusNm);
    messages.add(beyondCalibration,
                 formats::counted(changes.uncorrected.size(), "page") + " beyond " + radius +
                     " nm of every known spot, not corrected: " + pageRanges(changes.uncorrected));
  }
  if (changes.pages.empty() && !options.all) {
    if (const std::optional<std::string> hint = allHint(contents.records, toPositions)) {
      messages.add(nothingToDo, *hint);
    }
  }
  messages.write(err);
  std::string report =
      target.string() + ": " +
      (toPositions ? "positions from the time differences of " : "time differences of ") +
      pair->text() + " for " + formats::counted(changes.pages.size(), "page");
  if (!changes.pages.empty()) {
    report += ": " + pageRanges(changes.pages);
  }
  if (calibration) {
    report += '\n' + std::string(*options.calibrate) + ": " +
              formats::counted(calibration->used().size(), "known spot") +
              " used; each one's miss, fixed with the others' offsets:\n" +
              leaveOneOutReport(*calibration, start);
    report.pop_back();
  }
  // With the report on standard output, the line of success goes with the
  // notes.
  reportSuccess(options.quiet, reportToOutput ? err : out, report);
  return cli::exitSuccess;
}

constexpr char calibrationOptionsText[] =
    "  --calibrate KNOWN\n"
    "                   correct by known spots: the records of waypoint file KNOWN,\n"
    "                   or the entries of a file import reads, with both a position\n"
    "                   and time differences (IN itself may be KNOWN); each spot's\n"
    "                   numbers less the model's are its offsets, taken within the\n"
    "                   radius by kriging, whose variance gives each fix's expected\n"
    "                   error; spots whose numbers are the model's (computed) and\n"
    "                   spots that disagree with their neighbours are named and left\n"
    "                   out, and each spot's miss fixed with the others' offsets is\n"
    "                   printed, with their median\n"
    "  --west-positive  KNOWN's CSV longitudes without sign or letter are west\n"
    "  --datum wgs84|wgs72|nad27\n"
    "                   the datum of KNOWN's positions (WGS 84 unless told; NAD 27,\n"
    "                   as older reef lists give it, moved by PROJ)\n"
    "  --calibration-radius NM\n"
    "                   how far a known spot corrects (30 nm unless told); the pages\n"
    "                   beyond every spot's radius are named in a note\n"
    "  --report FILE    a CSV row for every page of IN (- for standard output):\n"
    "                   page,name,td_first,td_second,latitude,longitude,\n"
    "                   expected_error_m,calibrated,nearest_known_nm,crossing_deg,\n"
    "                   status (WGS 84 degrees, east positive)\n";

constexpr auto fromLoranHelpText = joinedText(
    "usage: qvwaypoints from-loran [--pair 7980W,7980Y] [--near LAT,LON] [--all]\n"
    "                              [--accept-poor] [--no-wait] [--calibrate KNOWN]\n"
    "                              [--west-positive] [--datum wgs84|wgs72|nad27]\n"
    "                              [--calibration-radius NM]\n"
    "                              [--report FILE] [--stations FILE] [--quiet] IN OUT\n"
    "\n"
    "Writes a copy of waypoint file IN as OUT in which every record without a\n"
    "position (latitude and longitude both 0) gets the position its LORAN-C time\n"
    "differences give, stored as WGS 72 dd.mmss the way import stores positions, and\n"
    "lists the pages changed. OUT must not exist yet, so IN is never written over.\n"
    "\n"
    "  --pair A,B       the stations of tdFirst and tdSecond (else station1 and\n"
    "                   station2 of DEFAULTS in the current folder)\n"
    "  --near LAT,LON   start each fix here, decimal degrees, WGS 84, east positive\n"
    "                   (else the centre of the positions IN holds, or without any\n"
    "                   the centre of the chain's stations); where the lines of\n"
    "                   position cross twice the crossing nearer the start is taken,\n"
    "                   and reported\n"
    "  --all            recompute the position of every record with time differences\n"
    "  --accept-poor    give a position even where its expected error is over 1 nm\n"
    "  --no-wait        fail at once while another qvwaypoints writes OUT\n",
    calibrationOptionsText, stationsOptionHelp,
    "  --quiet          nothing on success, only errors\n"
    "\n"
    "The model leaves out the additional secondary factors over land: positions from\n"
    "a receiver's numbers can be off by some hundreds of metres near the coast. Each\n"
    "fix has an expected error, 2drms (the radius that holds 95 per cent of fixes)\n"
    "for a time difference uncertainty of 1.09 us uncalibrated, from the angle at\n"
    "which its lines of position cross; one note sums them up, and over 1 nm a page\n"
    "gets no position (unless --accept-poor) and is left as it was, named in a\n"
    "warning.\n");

constexpr auto toLoranHelpText = joinedText(
    "usage: qvwaypoints to-loran [--pair 7980W,7980Y] [--all] [--no-wait]\n"
    "                            [--calibrate KNOWN] [--west-positive]\n"
    "                            [--datum wgs84|wgs72|nad27]\n"
    "                            [--calibration-radius NM] [--report FILE]\n"
    "                            [--stations FILE] [--quiet] IN OUT\n"
    "\n"
    "Writes a copy of waypoint file IN as OUT in which every record with a position\n"
    "and no time differences (both 0) gets the LORAN-C time differences of its\n"
    "position for the station pair, and lists the pages changed; with --calibrate\n"
    "the known spots' offsets are added to the model's numbers. OUT must not exist\n"
    "yet, so IN is never written over.\n"
    "\n"
    "  --pair A,B       the stations of tdFirst and tdSecond (else station1 and\n"
    "                   station2 of DEFAULTS in the current folder)\n"
    "  --all            recompute the time differences of every record with a\n"
    "                   position\n"
    "  --no-wait        fail at once while another qvwaypoints writes OUT\n",
    calibrationOptionsText, stationsOptionHelp,
    "  --quiet          nothing on success, only errors\n");

void toLoranOptions(cli::ArgumentParser& parser, LoranCopyOptions& options) {
  pairOption(parser, options.stations);
  parser.flag({"--all"}, [&] { options.all = true; });
  noWaitOption(parser, options.noWait);
  calibrationOptions(parser, options.calibrate, options.calibrationRadiusNm);
  knownWestPositiveOption(parser, options.westPositive);
  datumOption(parser, options.knownDatum);
  parser.value({"--report"}, [&](std::string_view value) { options.report = value; });
  quietOption(parser, options.quiet);
}

void fromLoranOptions(cli::ArgumentParser& parser, LoranCopyOptions& options) {
  toLoranOptions(parser, options);
  acceptPoorOption(parser, options.acceptPoor);
  nearOption(parser, options.near);
}

int runFromLoran(const LoranCopyOptions& options, std::ostream& out, std::ostream& err) {
  return runLoranCopy(options, out, err, true);
}

int runToLoran(const LoranCopyOptions& options, std::ostream& out, std::ostream& err) {
  return runLoranCopy(options, out, err, false);
}

constexpr std::string_view fromLoranSummary = "a copy with positions from LORAN-C time differences";
constexpr std::string_view fromLoranHelp = textOf(fromLoranHelpText);
constexpr std::string_view toLoranSummary = "a copy with LORAN-C time differences from positions";
constexpr std::string_view toLoranHelp = textOf(toLoranHelpText);

}  // namespace

void calibrationOptions(cli::ArgumentParser& parser, std::optional<std::string_view>& calibrate,
                        double& radiusNm) {
  parser.value({"--calibrate"}, [&](std::string_view value) { calibrate = value; });
  parser.value({"--calibration-radius"}, [&](std::string_view value) {
    const std::optional<double> nm = formats::parseNumber(value);
    if (!nm || !(*nm > 0) || !(*nm <= 1200)) {
      throw cli::UsageError{
          "--calibration-radius is nautical miles, more than 0 and up to 1200, "
          "not " +
          std::string(value)};
    }
    radiusNm = *nm;
  });
}

void knownWestPositiveOption(cli::ArgumentParser& parser, bool& westPositive) {
  parser.flag({"--west-positive"}, [&] { westPositive = true; });
}

void nearOption(cli::ArgumentParser& parser, std::optional<loran::Position>& near) {
  parser.value({"--near"}, [&](std::string_view value) {
    near = parseNear(value);
    if (!near) {
      throw cli::UsageError{"--near is LAT,LON in decimal degrees, such as 27.9,-82.9, not " +
                            std::string(value)};
    }
  });
}

std::optional<loran::Calibration> calibrationOf(const std::optional<std::string_view>& known,
                                                double radiusNm, const StationOptions& stations,
                                                const loran::StationPair& pair, bool westPositive,
                                                formats::Datum datum) {
  if (!known) {
    return std::nullopt;
  }
  loran::Calibration calibration(pair, knownSpotsOf(*known, pair, stations, westPositive, datum),
                                 radiusNm * 1852.0);
  if (calibration.used().empty()) {
    throw base::FatalError(
        std::string(*known),
        loran::noUsableSpotText(calibration.spots().size(), calibration.dropped(), pair));
  }
  return calibration;
}

void addDroppedSpots(const loran::Calibration& calibration, std::string_view known,
                     Messages& messages) {
  const std::string computed = loran::computedSpotsText(calibration.dropped());
  if (!computed.empty()) {
    messages.add(computedSpots, std::string(known) + ": " + computed + ", left out");
  }
  for (const loran::DroppedSpot& dropped : calibration.dropped()) {
    if (dropped.reason != loran::DropReason::computed) {
      messages.add(
          knownSpotLeftOut,
          std::string(known) + ": " + calibration.spots()[dropped.spot].name + ": " + dropped.why);
    }
  }
}

extern const Command fromLoranCommand{
    "from-loran", "IN OUT", constantText<fromLoranSummary>, constantText<fromLoranHelp>,
    parsedAndRun<LoranCopyOptions, fromLoranOptions, runFromLoran>};
extern const Command toLoranCommand{"to-loran", "IN OUT", constantText<toLoranSummary>,
                                    constantText<toLoranHelp>,
                                    parsedAndRun<LoranCopyOptions, toLoranOptions, runToLoran>};

}  // namespace qvchart::waypoints
