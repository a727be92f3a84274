#pragma once

#include <variant>

#include "loran/calibration.h"
#include "loran/fix.h"

namespace qvchart::loran::fixtures {

// A pair the test names, such as "7980W,7980Y".
inline StationPair pair(const char* text) {
  return std::get<StationPair>(parseStationPair(text));
}

inline Position northWest(int latDeg, int latMin, double latSec, int lonDeg, int lonMin,
                          double lonSec) {
  return {latDeg + latMin / 60.0 + latSec / 3600.0, -(lonDeg + lonMin / 60.0 + lonSec / 3600.0)};
}

// Reefs published with both their LORAN numbers (7980W, 7980Y) and their
// positions, all within 30 nm of each other: St. Petersburg Times, "Fishing
// map: artificial reef text", 26 April 1997. The published positions are GPS
// (WGS 84) buoy positions; the numbers were read by receivers, so they carry
// the additional secondary factors over Florida's land that the model leaves
// out, and a tenth of a microsecond of rounding. Clearwater's numbers belong
// to its north-east buoy and its position to its centre buoy.
inline const KnownSpot tarpon{
    "Tarpon Springs Reef", northWest(28, 8, 15.0, 82, 55, 51.0), {14259.3, 44935.6}};
inline const KnownSpot dunedin{
    "Dunedin Reef", northWest(28, 3, 12.0, 82, 54, 33.0), {14248.1, 44887.6}};
inline const KnownSpot clearwater{
    "Clearwater Reef", northWest(28, 0, 57.0, 82, 53, 42.0), {14243.5, 44859.4}};
inline const KnownSpot rubeAllyn{
    "Rube Allyn Reef", northWest(27, 55, 36.0, 83, 1, 24.0), {14212.3, 44886.6}};

}  // namespace qvchart::loran::fixtures
