#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// The symbol of each spot type and of the map's other marks, one table for
// the page and the browser: each an outline in units of its radius (x east,
// y north), a fill colour and a stroke colour. Colours are "#rrggbb".

namespace qvchart::map {

struct Point2 {
  double x = 0;
  double y = 0;
};

struct Symbol {
  std::string_view key;  // as the page's script names it
  std::span<const Point2> outline;
  std::string_view fill;
  std::string_view stroke;
};

// The spot types 1 to 8 by their number; any other number the plain spot.
const Symbol& symbolForSpotType(std::int16_t spotType);

// Every symbol a spot can have, in the order of their spot types (the plain
// spot, for numbers outside 1 to 8, last).
std::span<const Symbol> spotSymbols();

// Where a spot type's symbol stands in spotSymbols().
std::size_t symbolIndex(std::int16_t spotType);

// The colours of everything else a map draws.
namespace colour {
inline constexpr std::string_view sea = "#d5e8f3";
inline constexpr std::string_view land = "#efe6cf";
inline constexpr std::string_view shore = "#5b6b73";
inline constexpr std::string_view graticule = "#8aa0ad";
inline constexpr std::string_view ellipse = "#c0392b";
inline constexpr std::string_view otherCrossing = "#e67e22";
inline constexpr std::string_view known = "#1e8449";
inline constexpr std::string_view sector = "#6c3483";
inline constexpr std::string_view text = "#1b2631";
inline constexpr std::string_view typo = "#c0392b";
}  // namespace colour

}  // namespace qvchart::map
