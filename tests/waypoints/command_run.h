#pragma once

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/fatal_error.h"
#include "cli/command_line.h"
#include "tests/support/temporary_folder.h"
#include "waypoint_fixtures.h"
#include "waypoints/commands.h"
#include "waypoints/record_files.h"

namespace qvchart::waypoints::fixtures {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
  std::string failure;  // what a base::FatalError said
};

inline Outcome run(std::vector<std::string> args, const Environment& environment = {}) {
  const std::vector<std::string_view> views(args.begin(), args.end());
  std::ostringstream out;
  std::ostringstream err;
  Outcome result;
  try {
    result.status = runCommand(views, out, err, environment);
  } catch (const base::FatalError& error) {
    result.status = cli::exitFailure;
    result.failure = error.what();
  }
  result.out = out.str();
  result.err = err.str();
  return result;
}

// Records whose every field a round trip must keep: dd.mmss doubles that
// decode badly (83.1), negative and wrapping positions, bytes XML and CSV
// cannot hold as they are, blanks at either end, odd spot types and words;
// and one without a position, which no export writes.
inline std::vector<data::WaypointRecord> awkwardRecords(bool withoutPosition = true) {
  std::vector<data::WaypointRecord> records;
  data::WaypointRecord a = record(27.4904, 82.4542, "BIG LEDGE", "C1", 2);
  a.tdSecond = 14123.45;
  a.tdFirst = 62510.7;
  a.textB = "grouper & <snapper>, \"north\"  ";
  records.push_back(a);
  data::WaypointRecord b = record(83.1, 83.1, "  LEADING", " C", 8);
  b.textC = std::string("NUL\0BYTE \xE9\xFF %41", 15) + std::string(20, ' ');
  b.wordA = -32768;
  b.wordB = 32767;
  records.push_back(b);
  data::WaypointRecord c = record(-45.305, 200.0, "", "", 0);
  c.code = std::string("\x01\x02\x03\x04\x05", 5);
  c.tdSecond = -1e-300;
  c.tdFirst = 1.7976931348623157e308;
  records.push_back(c);
  if (withoutPosition) {
    records.push_back(record(0.0, 0.0, "", "", 0));
  }
  records.push_back(record(27.2959865, 83.0600554, "PLAIN", "ABCDE", -5));
  return records;
}

inline std::string awkwardFile() {
  return encodeRecords(awkwardRecords());
}

// The awkward file as an export writes it and an import reads it back: all
// but the record without a position.
inline std::string awkwardFileExported() {
  return encodeRecords(awkwardRecords(false));
}

}  // namespace qvchart::waypoints::fixtures
