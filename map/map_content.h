#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "map/area.h"
#include "map/fix_ellipse.h"

// What a map shows, the same on the page and in the browser: the spots with
// a position, each LORAN fix with its error, the known spots a calibration
// used, the chart centre and the sector the printed chart covers, and what
// names the map (its title, the file's name and its date).

namespace qvchart::map {

struct Spot {
  int page = 0;
  std::string name;  // the texts trimmed of their blanks
  std::string textB;
  std::string textC;
  std::int16_t spotType = 0;
  std::string typeName;  // "drop-off or ledge"
  // Where it is drawn: its stored position, or the fix of its time
  // differences where it has none (`atFix`).
  Position position;
  bool atFix = false;
  // Its time differences as messages name them ("7980W 14259.30 and 7980Y
  // 44935.60"); empty where it has none.
  std::string readings;
  std::optional<double> expectedErrorMetres;  // its fix's 2drms
  // The stored position lies farther from the fix of its time differences
  // than the fix's expected error explains, as `list` marks it.
  bool typo = false;
};

struct FixMark {
  int page = 0;
  Position position;
  FixError error;
  // The other place the two lines of position cross, where they cross twice.
  std::optional<Position> otherCrossing;
  bool calibrated = false;
};

struct KnownMark {
  std::string name;  // "page 3 (TARPON REEF)"
  Position position;
};

struct MapContent {
  std::string title;
  std::string fileName;
  std::string dateText;
  std::vector<Spot> spots;
  std::vector<FixMark> fixes;
  std::vector<KnownMark> known;
  Position chartCentre;
};

// "27°49.067′N 82°45.700′W": degrees and minutes to a thousandth, as a
// chart plotter shows them.
std::string degreesMinutesText(Position position);

// What clicking a spot shows, a line each: "page 12: PINELLAS LEDGE", its
// texts, position, time differences and expected error where it has them,
// and whether it was drawn at its fix or marked as a likely typo.
std::vector<std::string> spotDetails(const Spot& spot);

// The label beside a spot: its page and name.
std::string spotLabel(const Spot& spot);

// The legend's spot types: the first spot's type and its name for each
// symbol the spots show, in the order of their numbers.
struct LegendSpotType {
  std::int16_t spotType = 0;
  std::string name;
};
std::vector<LegendSpotType> legendSpotTypes(const std::vector<Spot>& spots);

}  // namespace qvchart::map
