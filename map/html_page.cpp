#include "map/html_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string_view>

#include "map/chart_sector.h"
#include "map/fix_ellipse.h"
#include "map/label_placement.h"
#include "map/map_frame.h"
#include "map/symbols.h"

namespace qvchart::map {
namespace {

using nlohmann::json;

// The page's own script, kept beside this file as map_page.js.
constexpr std::string_view pageScript =
#include "map_page_js.inc"
    ;

// Coastline coordinates in units of 1e-5 degree (about a metre, finer than
// the coastline itself), each point after the first as its difference from
// the one before: the page's script adds them up again.
constexpr double coastUnitsPerDegree = 1e5;

json deltaCoded(const Line& line) {
  json numbers = json::array();
  long long lastLatitude = 0;
  long long lastLongitude = 0;
  for (const Position& p : line) {
    const long long latitude = std::llround(p.latitudeDeg * coastUnitsPerDegree);
    const long long longitude = std::llround(p.longitudeDeg * coastUnitsPerDegree);
    numbers.push_back(latitude - lastLatitude);
    numbers.push_back(longitude - lastLongitude);
    lastLatitude = latitude;
    lastLongitude = longitude;
  }
  return numbers;
}

json linesOf(const std::vector<Line>& lines) {
  json all = json::array();
  for (const Line& line : lines) {
    all.push_back(deltaCoded(line));
  }
  return all;
}

json positionOf(Position p) {
  return json::array({p.latitudeDeg, p.longitudeDeg});
}

std::string twoDrmsText(double metres) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", metres);
  return text;
}

json symbolsJson() {
  json symbols = json::array();
  for (const Symbol& symbol : spotSymbols()) {
    json outline = json::array();
    for (const Point2& p : symbol.outline) {
      outline.push_back(json::array({p.x, p.y}));
    }
    symbols.push_back({{"key", symbol.key},
                       {"outline", outline},
                       {"fill", symbol.fill},
                       {"stroke", symbol.stroke}});
  }
  return symbols;
}

// Every step's lines over the area, each step with no more than this many
// lines across it: finer steps than that would show only when zoomed in
// past any use.
constexpr double mostGraticuleLines = 1200;

json graticuleJson(const Area& area) {
  json steps = json::array();
  const double span = std::max(area.north - area.south, area.east - area.west);
  for (const double step : graticuleStepsMinutes) {
    if (span * 60 / step > mostGraticuleLines) {
      continue;
    }
    json parallels = json::array();
    for (const GraticuleLine& line : graticuleLines(area.south, area.north, step, true)) {
      parallels.push_back(json::array({line.degrees, line.label}));
    }
    json meridians = json::array();
    for (const GraticuleLine& line : graticuleLines(area.west, area.east, step, false)) {
      meridians.push_back(json::array({line.degrees, line.label}));
    }
    steps.push_back({{"minutes", step}, {"parallels", parallels}, {"meridians", meridians}});
  }
  return steps;
}

json dataOf(const MapContent& content, const Area& view, const Area& reach,
            const Coastline& coastline) {
  json spots = json::array();
  for (const Spot& spot : content.spots) {
    spots.push_back(json::array({spot.position.latitudeDeg, spot.position.longitudeDeg, spot.page,
                                 symbolIndex(spot.spotType), spotLabel(spot), spotDetails(spot),
                                 spot.typo ? 1 : 0}));
  }
  json legendTypes = json::array();
  for (const auto& [type, name] : legendSpotTypes(content.spots)) {
    legendTypes.push_back(json::array({type, symbolIndex(type), name}));
  }
  json fixes = json::array();
  for (const FixMark& fix : content.fixes) {
    const EllipseAxes axes = ellipseAxesInDegrees(fix.error, fix.position.latitudeDeg);
    fixes.push_back(
        json::array({fix.page, fix.position.latitudeDeg, fix.position.longitudeDeg, axes[0][0],
                     axes[0][1], axes[1][0], axes[1][1], twoDrmsText(fix.error.twoDrmsMetres),
                     fix.otherCrossing ? positionOf(*fix.otherCrossing) : json(nullptr),
                     fix.calibrated ? 1 : 0}));
  }
  json known = json::array();
  for (const KnownMark& mark : content.known) {
    known.push_back(
        json::array({mark.position.latitudeDeg, mark.position.longitudeDeg, mark.name}));
  }
  json sector = json::array();
  for (const Position& p : chartSectorOutline(content.chartCentre)) {
    sector.push_back(positionOf(p));
  }
  json labelRingsJson = json::array();
  for (const double ring : labelRings) {
    labelRingsJson.push_back(ring);
  }
  json scales = json::array();
  for (const double nm : scaleBarLengthsNm) {
    scales.push_back(nm);
  }
  json colours = {{"sea", colour::sea},         {"land", colour::land},
                  {"shore", colour::shore},     {"graticule", colour::graticule},
                  {"ellipse", colour::ellipse}, {"otherCrossing", colour::otherCrossing},
                  {"known", colour::known},     {"sector", colour::sector},
                  {"text", colour::text},       {"typo", colour::typo}};
  return {{"title", content.title},
          {"fileName", content.fileName},
          {"dateText", content.dateText},
          {"area", json::array({view.south, view.west, view.north, view.east})},
          {"reach", json::array({reach.south, reach.west, reach.north, reach.east})},
          {"coastUnitsPerDegree", coastUnitsPerDegree},
          {"land", linesOf(coastline.land)},
          {"shore", linesOf(coastline.shore)},
          {"sector", sector},
          {"centre", positionOf(content.chartCentre)},
          {"symbols", symbolsJson()},
          {"legendTypes", legendTypes},
          {"colours", colours},
          {"spots", spots},
          {"fixes", fixes},
          {"known", known},
          {"graticule", graticuleJson(reach)},
          {"scales", scales},
          {"labelRings", labelRingsJson},
          {"labelGap", labelGapFactor},
          {"clusterAbove", clusterAbove}};
}

// The data as JSON inside the page: '<' written as its escape, so that no
// text of the data can close the element it stands in.
std::string pageData(const json& data) {
  const std::string text = data.dump();
  std::string safe;
  safe.reserve(text.size());
  for (const char c : text) {
    if (c == '<') {
      safe += "\\u003c";
    } else {
      safe += c;
    }
  }
  return safe;
}

std::string escapeHtml(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string base64(std::string_view bytes) {
  static constexpr char digits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                       static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    text += {digits[v >> 18 & 63], digits[v >> 12 & 63], digits[v >> 6 & 63], digits[v & 63]};
  }
  if (i + 1 == bytes.size()) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    text += {digits[v >> 18 & 63], digits[v >> 12 & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    const unsigned v =
        static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8;
    text += {digits[v >> 18 & 63], digits[v >> 12 & 63], digits[v >> 6 & 63], '='};
  }
  return text;
}

// Leaflet's style sheet with its images inlined.
std::string inlinedStyle(const LeafletFiles& leaflet) {
  std::string style = leaflet.style;
  for (const auto& [name, bytes] : leaflet.images) {
    const std::string reference = "url(" + name + ")";
    const std::string data = "url(data:image/png;base64," + base64(bytes) + ")";
    for (std::size_t at = style.find(reference); at != std::string::npos;
         at = style.find(reference, at + data.size())) {
      style.replace(at, reference.size(), data);
    }
  }
  return style;
}

// A script without the comment that points browser tools at a source map,
// which would be a file beside the page.
std::string withoutSourceMap(std::string script) {
  const std::size_t at = script.rfind("//# sourceMappingURL=");
  if (at != std::string::npos) {
    script.erase(at, script.find('\n', at) - at);
  }
  return script;
}

std::optional<std::string> readWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  std::string text((std::istreambuf_iterator<char>(in)), {});
  if (in.bad()) {
    return std::nullopt;
  }
  return text;
}

constexpr const char* pageStyle = R"css(
html, body { margin: 0; height: 100%; }
#map { position: absolute; inset: 0; }
.qv-spot, .qv-crossing { background: none; border: none; }
.qv-label { background: none; border: none; white-space: nowrap; font: 11px/13px sans-serif;
  color: #1b2631; text-shadow: 0 0 2px #fff, 0 0 2px #fff; pointer-events: none; }
.qv-cluster { background: rgba(46, 134, 193, 0.85); color: #fff; border: 2px solid #fff;
  border-radius: 50%; font: bold 11px/1 sans-serif; display: flex; align-items: center;
  justify-content: center; box-shadow: 0 0 3px rgba(0, 0, 0, 0.5); }
.qv-graticule-label { background: rgba(255, 255, 255, 0.75); border: none; font: 10px/12px sans-serif;
  color: #34495e; white-space: nowrap; padding: 0 2px; pointer-events: none; }
.qv-panel { background: rgba(255, 255, 255, 0.9); padding: 6px 8px; border-radius: 4px;
  font: 12px/1.35 sans-serif; color: #1b2631; box-shadow: 0 1px 4px rgba(0, 0, 0, 0.3); }
.qv-panel h1 { font-size: 15px; margin: 0 0 2px; }
.qv-legend-row { display: flex; align-items: center; gap: 6px; }
.qv-scale-bar { height: 6px; border: 1px solid #1b2631; background: linear-gradient(90deg,
  #1b2631 50%, #fff 50%); }
.qv-details div:first-child { font-weight: bold; }
)css";

}  // namespace

std::variant<LeafletFiles, std::string> readLeafletFiles(const std::filesystem::path& folder) {
  LeafletFiles files;
  auto missing = [&](const std::string& name) {
    return (folder / name).string() + " is missing; install Debian's " + leafletPackage;
  };
  const auto script = readWhole(folder / "leaflet.min.js");
  if (!script) {
    return missing("leaflet.min.js");
  }
  const auto style = readWhole(folder / "leaflet.css");
  if (!style) {
    return missing("leaflet.css");
  }
  files.script = withoutSourceMap(*script);
  files.style = *style;
  for (const char* image : {"layers.png", "layers-2x.png", "marker-icon.png"}) {
    const std::string name = std::string("images/") + image;
    if (const auto bytes = readWhole(folder / name)) {
      files.images.emplace_back(name, *bytes);
    }
  }
  return files;
}

std::string htmlPage(const MapContent& content, const Area& view, const Area& surroundings,
                     const Coastline& coastline, const LeafletFiles& leaflet) {
  std::string page;
  page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  page +=
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data:\">\n";
  page += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  page += "<title>" + escapeHtml(content.title) + "</title>\n";
  page += "<style>\n" + inlinedStyle(leaflet) + "\n</style>\n";
  page += std::string("<style>") + pageStyle + "</style>\n";
  page += "</head>\n<body>\n<div id=\"map\"></div>\n";
  page += "<script>\n" + leaflet.script + "\n</script>\n";
  page += "<script type=\"application/json\" id=\"qv-data\">" +
          pageData(dataOf(content, view, surroundings, coastline)) + "</script>\n";
  page += "<script>\n" + std::string(pageScript) + "\n</script>\n";
  page += "</body>\n</html>\n";
  return page;
}

}  // namespace qvchart::map
