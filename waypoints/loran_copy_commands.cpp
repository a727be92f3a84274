#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/fatal_error.h"
#include "loran/start.h"
#include "waypoints/command_shared.h"
#include "waypoints/loran_records.h"
#include "waypoints/record_files.h"

// from-loran and to-loran: a copy of a waypoint file with positions from
// LORAN-C time differences, or time differences from positions.
namespace qvchart::waypoints {
namespace {

constexpr Messages::Kind leftAsItWas{Messages::Level::warning, "page left as it was",
                                     "pages left as they were"};

// A copy of IN with positions or time differences filled in.
int runLoranCopy(const CommandOptions& options, std::ostream& out, std::ostream& err,
                 bool toPositions) {
  requireFiles(options, 2);
  const std::filesystem::path source(options.files[0]);
  const std::filesystem::path target(options.files[1]);
  const TargetHold hold(target, !options.noWait);
  if (pathTaken(target)) {
    throw base::FatalError(target.string(), "already exists; the copy goes to a new file");
  }
  const std::optional<loran::StationPair> pair =
      findStationPair(givenPair(options), defaultsFile, stationsOf(options));
  if (!pair) {
    throw cli::UsageError{
        "no station pair: give --pair 7980W,7980Y, or run where DEFAULTS names the stations"};
  }
  const WaypointFileContents contents = readWaypointFile(source);
  if (contents.trailingBytes > 0) {
    throw base::FatalError(source.string(), "ends in " + partialRecordText(contents.trailingBytes));
  }
  std::vector<data::WaypointRecord> records = contents.records;
  const FixSettings settings{
      *pair, loran::fixStart(options.near, storedPositions(records), *pair->first.chain),
      options.acceptPoor};
  RecordChanges changes = toPositions ? positionsFromTimeDifferences(records, settings, options.all)
                                      : timeDifferencesFromPositions(records, *pair, options.all);
  writeNewFile(target, encodeRecords(records));
  Messages messages(options.quiet);
  hold.addNotes(messages);
  addChanges(changes, leftAsItWas, messages);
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

}  // namespace

const std::string_view fromLoranHelp =
    "usage: qvwaypoints from-loran [--pair 7980W,7980Y] [--near LAT,LON] [--all]\n"
    "                              [--accept-poor] [--no-wait] [--quiet] IN OUT\n"
    "\n"
    "Writes a copy of waypoint file IN as OUT in which every record without a position\n"
    "(latitude and longitude both 0) gets the position its LORAN-C time differences give,\n"
    "stored as WGS 72 dd.mmss the way import stores positions, and lists the pages\n"
    "changed. OUT must not exist yet, so IN is never written over.\n"
    "\n"
    "  --pair A,B       the stations of tdFirst and tdSecond (else station1 and station2\n"
    "                   of DEFAULTS in the current folder)\n"
    "  --near LAT,LON   start each fix here, decimal degrees, WGS 84, east positive\n"
    "                   (else the centre of the positions IN holds, or without any the\n"
    "                   centre of the chain's stations); where the lines of position\n"
    "                   cross twice the crossing nearer the start is taken, and reported\n"
    "  --all            recompute the position of every record with time differences\n"
    "  --accept-poor    give a position even where its expected error is over 1 nm\n"
    "  --no-wait        fail at once while another qvwaypoints writes OUT\n"
    "  --quiet          no warnings, only errors\n"
    "\n"
    "The model leaves out the additional secondary factors over land: positions from a\n"
    "receiver's numbers can be off by some hundreds of metres near the coast. Each fix\n"
    "has an expected error, 2drms (the radius that holds 95 per cent of fixes) for a\n"
    "time difference uncertainty of 0.65 us, from the angle at which its lines of\n"
    "position cross: a page whose expected error is over 0.25 nm is named in a warning,\n"
    "and over 1 nm it gets no position (unless --accept-poor) and is left as it was.\n";

const std::string_view toLoranHelp =
    "usage: qvwaypoints to-loran [--pair 7980W,7980Y] [--all] [--no-wait] [--quiet] IN OUT\n"
    "\n"
    "Writes a copy of waypoint file IN as OUT in which every record with a position and\n"
    "no time differences (both 0) gets the LORAN-C time differences of its position for\n"
    "the station pair, and lists the pages changed. OUT must not exist yet, so IN is\n"
    "never written over.\n"
    "\n"
    "  --pair A,B       the stations of tdFirst and tdSecond (else station1 and station2\n"
    "                   of DEFAULTS in the current folder)\n"
    "  --all            recompute the time differences of every record with a position\n"
    "  --no-wait        fail at once while another qvwaypoints writes OUT\n"
    "  --quiet          no warnings, only errors\n";

void toLoranOptions(cli::ArgumentParser& parser, CommandOptions& options) {
  pairOption(parser, options);
  parser.flag({"--all"}, [&] { options.all = true; });
  noWaitOption(parser, options);
  quietOption(parser, options);
}

void fromLoranOptions(cli::ArgumentParser& parser, CommandOptions& options) {
  toLoranOptions(parser, options);
  acceptPoorOption(parser, options);
  parser.value({"--near"}, [&](std::string_view value) {
    options.near = parseNear(value);
    if (!options.near) {
      throw cli::UsageError{"--near is LAT,LON in decimal degrees, such as 27.9,-82.9, not " +
                            std::string(value)};
    }
  });
}

int runFromLoran(const CommandOptions& options, std::ostream& out, std::ostream& err) {
  return runLoranCopy(options, out, err, true);
}

int runToLoran(const CommandOptions& options, std::ostream& out, std::ostream& err) {
  return runLoranCopy(options, out, err, false);
}

}  // namespace qvchart::waypoints
