#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/fatal_error.h"
#include "waypoints/command_shared.h"
#include "waypoints/listing.h"
#include "waypoints/loran_records.h"
#include "waypoints/record_files.h"

// list: a line per page of a waypoint file, then its LORAN-C check.
namespace qvchart::waypoints {
namespace {

std::string notAWaypointFile(const TextKind& kind) {
  const bool importable = kind.format && kind.format->reader;
  return "is " + std::string(kind.name == "XML" ? "an " : "a ") + std::string(kind.name) +
         " file, not a waypoint file" + (importable ? "; did you mean qvwaypoints import?" : "") +
         " (--force lists it anyway)";
}

}  // namespace

const std::string_view listHelp =
    "usage: qvwaypoints list [--force] [--pair 7980W,7980Y] WAYPOINTFILE\n"
    "\n"
    "Shows a line per page: the position in degrees, minutes and seconds and in decimal\n"
    "degrees (as QVCHART reads it, WGS 72), the code, the spot type, the heading and\n"
    "distance from the chart centre, what the chart of all waypoints would do with it\n"
    "(its row, off the west edge, no free row, outside the sector, left out by code or\n"
    "type) and the texts. A page QVCHART reads otherwise than its digits say is marked.\n"
    "Then, for each page with both a position and LORAN-C time differences, the distance\n"
    "from the position to the fix of the time differences (DIST NM) beside the fix's\n"
    "expected error (EXP NM, 2drms: the radius that holds 95 per cent of fixes, from the\n"
    "angle at which the lines of position cross there). A page is marked TYPO? only\n"
    "where the distance is more than the expected error: then the fix's geometry does\n"
    "not explain it, and a typo in the position or the numbers usually does.\n"
    "\n"
    "  --force          list a file that looks like text (GPX, CSV) all the same\n"
    "  --pair A,B       the stations of the time differences (else DEFAULTS here)\n";

void listOptions(cli::ArgumentParser& parser, CommandOptions& options) {
  forceOption(parser, options);
  pairOption(parser, options);
}

int runList(const CommandOptions& options, std::ostream& out, std::ostream&) {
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
    pair = findStationPair(given, defaultsFile, stationsOf(options));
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

}  // namespace qvchart::waypoints
