#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "loran/stations.h"

// A station table as CSV (RFC 4180: a field holding a comma, a quote or a
// line end is quoted, a quote inside doubled), the form `qvwaypoints
// stations` prints and --stations reads:
//
//   chain,station,name,latitude,longitude,emission_delay_us,coding_delay_us
//   7980,M,"Malone, FL",30.994130556,-85.169097500,0.00,
//   7980,W,"Grangeville, LA",30.725874722,-90.828623889,12809.54,11000.00
//
// chain is the GRI, station the letter (M for the master, V to Z for a
// secondary), latitude and longitude decimal degrees on WGS 84, east
// positive (9 decimals written), the delays microseconds (2 decimals
// written); the master's emission delay is 0 and its coding delay empty.
// Lines end in LF or CR LF; blank lines are skipped.

namespace qvchart::loran {

// The header line, without its line end.
inline constexpr std::string_view stationFileHeader =
    "chain,station,name,latitude,longitude,emission_delay_us,coding_delay_us";

// How far a secondary's emission delay less its coding delay may be from the
// baseline length the forward model gives (loran/time_difference.h): the
// figures a user copies may be rounded, and a wrong digit in a position or a
// delay shows as more.
inline constexpr double baselineToleranceUs = 1.0;

struct StationFileError {
  int line = 0;  // 1-based
  std::string message;
};

// The chains of a station file: every row read as above and every secondary
// within baselineToleranceUs of its baseline. The error names the line, the
// station and, for the baseline rule, both figures.
std::variant<std::vector<Chain>, StationFileError> readStationFile(std::string_view text);

// The chains as a station file, header first, each chain's master first.
std::string stationFileText(std::span<const Chain> chains);

}  // namespace qvchart::loran
