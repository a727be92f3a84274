#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The LORAN-C stations of the North American chains: where each transmitter
// stood and how long each secondary waited after its master.
//
// Source of the built-in table: U.S. Coast Guard, "Loran-C User Handbook",
// COMDTPUB P16562.6, 1992, its chain data (station positions on WGS 84,
// emission delays, coding delays). Every emission delay is the coding delay
// plus the baseline length, the master's signal travel time to the
// secondary; the table's test checks each row by that rule against the
// forward model (loran/time_difference.h), which gives the Handbook's
// baseline lengths to 0.05 us. Havre's longitude (8290 M) is the one the
// chain's three emission delays give together (to 0.002 us): the figure read
// for it disagreed with all three by up to 3 us, while every other station
// agrees with its chains.
//
// Built in: 5930 (X, Y), 5990, 7980, 8290, 8970, 9940, 9960. Not built in, for
// want of figures that could be checked: 5930 Z, 7270, 7960, 9610. A station
// file (loran/station_file.h) adds a chain or replaces one.

namespace qvchart::loran {

// A point on the WGS 84 ellipsoid in decimal degrees, latitude north
// positive, longitude east positive (the way GPS tools and GeographicLib give
// them).
struct Position {
  double latitudeDeg = 0;
  double longitudeDeg = 0;

  // Both numbers equal, so that a NaN equals nothing: a cache of the stations'
  // positions starts from one.
  friend bool operator==(const Position&, const Position&) = default;
};

// Finite, with a latitude of -90 to 90 degrees.
bool isPosition(Position p);

struct Station {
  std::string name;  // "Malone, FL"
  Position position;
};

struct Secondary {
  char letter = 'W';  // V, W, X, Y or Z
  Station station;
  double emissionDelayUs = 0;  // after the master's transmission, microseconds
  double codingDelayUs = 0;    // the emission delay less the baseline length
};

struct Chain {
  int gri = 0;  // group repetition interval in tens of microseconds, 1000 to 9999
  Station master;
  std::vector<Secondary> secondaries;  // by letter
};

// One row of a station table as the station file and `stations` give it: the
// master (letter M, emission delay 0, no coding delay) or a secondary.
struct StationRow {
  int gri = 0;
  char letter = 'M';
  std::string name;
  Position position;
  double emissionDelayUs = 0;
  std::optional<double> codingDelayUs;
};

// What is wrong with a set of rows, and the row (0-based, in the order given)
// it was found at.
struct RowError {
  std::size_t row = 0;
  std::string message;
};

// The chains the rows describe, by rising GRI, each secondary by letter. A
// chain needs one master and at least one secondary; a letter is M or V to Z,
// once a chain; a master has emission delay 0 and no coding delay, a
// secondary both delays. The positions must be positions; the delays finite,
// 0 or more and less than the GRI's period.
std::variant<std::vector<Chain>, RowError> chainsFromRows(std::span<const StationRow> rows);

// The chains as rows, each chain's master first.
std::vector<StationRow> rowsOf(std::span<const Chain> chains);

class StationTable;

// A secondary of a chain, named the way receivers and the suite's DEFAULTS
// name it: the GRI followed by the secondary's letter ("7980W"). It points
// into its table, which must outlive it.
struct StationId {
  const Chain* chain;
  const Secondary* secondary;

  std::string text() const;  // "7980W"
};

// Chains by GRI. Not copied (the identifiers point into it); moving it keeps
// them valid.
class StationTable {
 public:
  explicit StationTable(std::vector<Chain> chains);
  StationTable(const StationTable&) = delete;
  StationTable& operator=(const StationTable&) = delete;
  StationTable(StationTable&&) = default;
  StationTable& operator=(StationTable&&) = default;

  // By rising GRI.
  std::span<const Chain> chains() const { return chains_; }
  const Chain* chain(int gri) const;

  // A table of this one's chains, each chain of `added` added in its place
  // or replacing the chain of the same GRI whole.
  StationTable with(std::vector<Chain> added) const;

 private:
  std::vector<Chain> chains_;
};

// The chains built in (the Handbook's, above).
const StationTable& builtInStations();

// Reads "7980W" (letter in either case, blanks around it ignored). Nothing for
// another form, a chain the table lacks, or a letter the chain has no
// secondary for (the master, M, gives no time difference of its own).
std::optional<StationId> parseStationId(std::string_view text,
                                        const StationTable& table = builtInStations());

}  // namespace qvchart::loran
