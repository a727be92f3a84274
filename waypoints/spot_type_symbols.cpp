#include "waypoints/spot_type_symbols.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "data/waypoint_record.h"
#include "waypoints/text_fields.h"

namespace qvchart::waypoints {
namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

struct SymbolSpotType {
  std::string_view symbol;
  std::int16_t spotType;
};

constexpr std::array<SymbolSpotType, 16> symbolTable{{
    {"Waypoint", 1},
    {"Dropoff", 2},
    {"Drop-off", 2},
    {"Ledge", 2},
    {"Reef", 3},
    {"Rocks", 3},
    {"Fishing Area", 3},
    {"Fishing Hot Spot Facility", 4},
    {"Undercut", 4},
    {"Inlet", 5},
    {"Pass", 5},
    {"Scenic Area", 6},
    {"Landmark", 6},
    {"Shipwreck", 7},
    {"Wreck", 7},
    {"Obstruction", 7},
}};

// clang-format off
// Navigation aids in the symbol sets of chart plotters and charting programs,
// lower case; a symbol holding one of these is spot type 8.
constexpr std::array<std::string_view, 6> navigationAidWords{
    "buoy", "bouy", "beacon", "light", "daymark", "navaid"};

// By spot type; the first for the values outside 1..8.
constexpr std::array<std::string_view, data::lastSpotType + 1> writtenSymbols{
    "Waypoint",                   // other values
    "Waypoint",                   // 1
    "Dropoff",                    // 2
    "Reef",                       // 3
    "Fishing Hot Spot Facility",  // 4
    "Inlet",                      // 5
    "Scenic Area",                // 6
    "Shipwreck",                  // 7
    "Buoy, White",                // 8
};

constexpr std::array<std::string_view, data::lastSpotType + 1> spotTypeNames{
    "",                      // other values are named by their number
    "depression",            // 1
    "drop-off or ledge",     // 2
    "mound or rocks",        // 3
    "undercut",              // 4
    "pass or inlet",         // 5
    "landmark",              // 6
    "man-made obstruction",  // 7
    "navigation aid",        // 8
};
// clang-format on

}  // namespace

std::optional<std::int16_t> spotTypeFromSymbol(std::string_view symbol) {
  const std::string_view name = trimWhitespace(symbol);
  for (const auto& entry : symbolTable) {
    if (equalsIgnoringCase(name, entry.symbol)) {
      return entry.spotType;
    }
  }
  const std::string lower = lowerCase(name);
  for (const auto word : navigationAidWords) {
    if (lower.find(word) != std::string::npos) {
      return data::navigationAidSpotType;
    }
  }
  return std::nullopt;
}

std::string_view symbolForSpotType(std::int16_t spotType) {
  if (spotType < data::firstSpotType || spotType > data::lastSpotType) {
    return writtenSymbols[0];
  }
  return writtenSymbols[static_cast<std::size_t>(spotType)];
}

std::string spotTypeName(std::int16_t spotType) {
  if (spotType < data::firstSpotType || spotType > data::lastSpotType) {
    return "type " + std::to_string(spotType);
  }
  return std::string(spotTypeNames[static_cast<std::size_t>(spotType)]);
}

}  // namespace qvchart::waypoints
