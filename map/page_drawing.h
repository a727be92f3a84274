#pragma once

#include <string>
#include <variant>

#include "map/coastline.h"
#include "map/map_content.h"

// The map on one printed page, drawn by cairo: PDF and SVG (vector, the
// same drawing) or PNG at a resolution. The page holds the title, the map
// in its frame (sea, land and shore, the graticule with degree-minute
// labels, the printed chart's sector and centre, the fixes' 95 per cent
// ellipses and second crossings, the known spots, each spot's symbol and
// label, marks on the likely typos joined to their fixes, a scale bar in nautical miles and a
// north arrow) and under it a legend and the file's name and date. The page
// is turned to landscape where the area is wider than it is tall.

namespace qvchart::map {

enum class PageFormat { pdf, png, svg };
enum class Paper { letter, a4 };

struct PageSettings {
  PageFormat format = PageFormat::pdf;
  Paper paper = Paper::letter;
  int dpi = 150;  // PNG only; 10 to 1200
};

inline constexpr int defaultDpi = 150;
inline constexpr int fewestDpi = 10;
inline constexpr int mostDpi = 1200;

// What a page says beside its map: how many labels it left out for want of
// room (each spot's page and name are in the HTML page all the same).
struct PageReport {
  std::size_t labelsLeftOut = 0;
};

// The page's bytes in `out`, or why cairo could not make them ("cannot draw
// the page: out of memory"); then `out` is empty.
std::variant<PageReport, std::string> drawMapPage(const MapContent& content, const Area& area,
                                                  const Coastline& coastline,
                                                  const PageSettings& settings, std::string& out);

}  // namespace qvchart::map
