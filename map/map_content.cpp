#include "map/map_content.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>

#include "map/symbols.h"

namespace qvchart::map {
namespace {

constexpr double metresPerNauticalMile = 1852.0;

// "27°49.067′N" for one angle; the hemisphere letters by sign.
std::string angleText(double degrees, char positive, char negative, int degreeDigits) {
  const char hemisphere = degrees < 0 ? negative : positive;
  // Thousandths of a minute, rounded once, so that 59.9996' becomes the next
  // whole degree and never 60.000'.
  const long long thousandths = std::llround(std::abs(degrees) * 60000);
  char text[48];
  std::snprintf(text, sizeof text, "%0*lld\u00b0%02lld.%03lld\u2032%c", degreeDigits,
                thousandths / 60000, thousandths % 60000 / 1000, thousandths % 1000, hemisphere);
  return text;
}

}  // namespace

std::string degreesMinutesText(Position p) {
  if (!std::isfinite(p.latitudeDeg) || !std::isfinite(p.longitudeDeg)) {
    return "no position";
  }
  return angleText(p.latitudeDeg, 'N', 'S', 2) + " " + angleText(p.longitudeDeg, 'E', 'W', 3);
}

std::string spotLabel(const Spot& spot) {
  return spot.name.empty() ? std::to_string(spot.page)
                           : std::to_string(spot.page) + " " + spot.name;
}

std::vector<LegendSpotType> legendSpotTypes(const std::vector<Spot>& spots) {
  std::vector<bool> typeShown(spotSymbols().size(), false);
  std::vector<LegendSpotType> types;
  for (const Spot& spot : spots) {
    const std::size_t index = symbolIndex(spot.spotType);
    if (!typeShown[index]) {
      typeShown[index] = true;
      types.push_back({spot.spotType, spot.typeName});
    }
  }
  std::sort(types.begin(), types.end(), [](const LegendSpotType& a, const LegendSpotType& b) {
    return std::tie(a.spotType, a.name) < std::tie(b.spotType, b.name);
  });
  return types;
}

std::vector<std::string> spotDetails(const Spot& spot) {
  std::vector<std::string> lines;
  lines.push_back("page " + std::to_string(spot.page) +
                  (spot.name.empty() ? "" : ": " + spot.name));
  for (const std::string* text : {&spot.textB, &spot.textC}) {
    if (!text->empty()) {
      lines.push_back(*text);
    }
  }
  lines.push_back(spot.typeName);
  lines.push_back(degreesMinutesText(spot.position) + (spot.atFix ? " (the fix)" : ""));
  if (!spot.readings.empty()) {
    lines.push_back("LORAN " + spot.readings);
  }
  if (spot.expectedErrorMetres) {
    char text[64];
    std::snprintf(text, sizeof text, "expected error %.0f m (%.2f nm)", *spot.expectedErrorMetres,
                  *spot.expectedErrorMetres / metresPerNauticalMile);
    lines.push_back(text);
  }
  if (spot.typo) {
    lines.push_back("TYPO? its position is farther from its fix than the expected error");
  }
  return lines;
}

}  // namespace qvchart::map
