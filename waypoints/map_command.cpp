#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "base/fatal_error.h"
#include "formats/number_text.h"
#include "formats/text_fields.h"
#include "loran/start.h"
#include "map/gshhg_coastline.h"
#include "map/html_page.h"
#include "map/page_drawing.h"
#include "map/record_map.h"
#include "waypoints/command_shared.h"
#include "waypoints/help_text.h"
#include "waypoints/loran_records.h"
#include "waypoints/record_files.h"
#include "waypoints/standard_output.h"

// map: the spots of a waypoint file on a map of the full-resolution
// coastline, as one HTML page or a PDF, PNG or SVG page.
namespace qvchart::waypoints {
namespace {

struct MapOptions {
  StationOptions stations;
  std::optional<std::string_view> calibrate;  // --calibrate KNOWN
  double calibrationRadiusNm = 30;
  std::optional<loran::Position> near;
  std::optional<std::string_view> pages;
  std::optional<std::string_view> area;
  std::optional<std::string_view> title;
  std::string_view paper = "letter";
  std::optional<std::string_view> dpi;
  std::optional<std::string_view> format;
  bool force = false;
  bool noWait = false;
  bool quiet = false;
  std::vector<std::string_view> files;
};

constexpr Messages::Kind notDrawn{Messages::Level::warning, "page not drawn", "pages not drawn"};
constexpr Messages::Kind mapNote{Messages::Level::note, "note", "notes"};

// What OUT becomes: the page, or one of the drawn pages.
struct MapFormat {
  bool html = false;
  map::PageFormat page = map::PageFormat::pdf;
};

// clang-format off
const cli::FormatName<MapFormat> mapFormats[] = {
  {"html", {true, map::PageFormat::pdf}},
  {"htm", {true, map::PageFormat::pdf}},
  {"pdf", {false, map::PageFormat::pdf}},
  {"png", {false, map::PageFormat::png}},
  {"svg", {false, map::PageFormat::svg}},
};
// clang-format on

MapFormat mapFormatOf(const MapOptions& options, const std::filesystem::path& target) {
  if (options.format) {
    const auto named = cli::formatNamed<MapFormat>(*options.format, mapFormats);
    if (!named) {
      throw cli::UsageError{"--format is html, pdf, png or svg, not " +
                            std::string(*options.format)};
    }
    return *named;
  }
  if (writesStandardOutput(target)) {
    throw cli::UsageError{"a map to standard output needs --format html, pdf, png or svg"};
  }
  const auto told = cli::formatOfName<MapFormat>(target, mapFormats);
  if (!told) {
    throw cli::UsageError{target.string() +
                          ": a map is .html, .pdf, .png or .svg; give --format to choose"};
  }
  return *told;
}

map::Paper paperOf(const MapOptions& options) {
  if (options.paper == "letter") {
    return map::Paper::letter;
  }
  if (options.paper == "a4") {
    return map::Paper::a4;
  }
  throw cli::UsageError{"--paper is letter or a4, not " + std::string(options.paper)};
}

int dpiOf(const MapOptions& options) {
  if (!options.dpi) {
    return map::defaultDpi;
  }
  const std::optional<long> dpi = cli::wholeNumber(*options.dpi);
  if (!dpi || *dpi < map::fewestDpi || *dpi > map::mostDpi) {
    throw cli::UsageError{"--dpi is a whole number from 10 to 1200, not " +
                          std::string(*options.dpi)};
  }
  return static_cast<int>(*dpi);
}

std::optional<map::Area> areaOf(const MapOptions& options) {
  if (!options.area) {
    return std::nullopt;
  }
  auto area = map::parseArea(*options.area);
  if (const auto* why = std::get_if<std::string>(&area)) {
    throw cli::UsageError{"--area " + std::string(*options.area) + ": " + *why};
  }
  return std::get<map::Area>(area);
}

// "2, 4-6, 9": pages and ranges of pages, as the messages list them.
std::set<std::size_t> pagesOf(std::string_view list) {
  std::set<std::size_t> pages;
  auto wrong = [&] {
    return cli::UsageError{"--pages is pages and ranges such as 2,4-6,9, not " + std::string(list)};
  };
  for (std::size_t start = 0; start <= list.size();) {
    const std::size_t comma = std::min(list.find(',', start), list.size());
    const std::string_view part = formats::trimBlanks(list.substr(start, comma - start));
    const std::size_t dash = part.find('-');
    const std::optional<long> first = cli::wholeNumber(part.substr(0, dash));
    const std::optional<long> last =
        dash == std::string_view::npos ? first : cli::wholeNumber(part.substr(dash + 1));
    if (!first || !last || *first < 1 || *last < *first || *last > data::highestPage) {
      throw wrong();
    }
    for (long page = *first; page <= *last; ++page) {
      pages.insert(static_cast<std::size_t>(page));
    }
    start = comma + 1;
  }
  return pages;
}

// The day the file was last written, as the map names it.
std::string fileDate(const std::filesystem::path& file) {
  struct stat status {};
  if (stat(file.c_str(), &status) != 0) {
    return "";
  }
  std::tm local{};
  localtime_r(&status.st_mtime, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

constexpr auto mapHelpText = joinedText(
    "usage: qvwaypoints map [--pair 7980W,7980Y] [--calibrate KNOWN]\n"
    "                       [--calibration-radius NM] [--near LAT,LON]\n"
    "                       [--stations FILE] [--pages LIST] [--area S,W,N,E]\n"
    "                       [--title TEXT] [--paper letter|a4] [--dpi N]\n"
    "                       [--format html|pdf|png|svg] [--force] [--no-wait]\n"
    "                       [--quiet] WAYPOINTFILE OUT\n"
    "\n"
    "Draws the spots of WAYPOINTFILE on a map of the full-resolution GSHHG\n"
    "coastline (Debian's gmt-gshhg-full, read through GMT): each spot with a\n"
    "position as the symbol of its spot type with its page and name, each LORAN\n"
    "fix with its 95 per cent error ellipse (its 2drms the expected error\n"
    "from-loran states) and a second crossing where there is one, a record with\n"
    "time differences and no position at its fix, a ring on each page that list\n"
    "marks TYPO?, the known spots of a calibration, a graticule, a scale bar in\n"
    "nautical miles, a north arrow, a legend, and the chart centre with the\n"
    "sector the printed chart covers. OUT is one HTML page that opens in a\n"
    "browser with no network (Leaflet from Debian's libjs-leaflet inlined; pan\n"
    "and zoom, click a spot for its page, texts, position and time differences;\n"
    "more than 2,000 spots in view are drawn as clusters), or one page of PDF,\n"
    "PNG or SVG to print or mail, told by its name's ending or --format. OUT -\n"
    "is standard output (give --format).\n"
    "\n"
    "  --pair A,B       the stations of tdFirst and tdSecond (else station1 and\n"
    "                   station2 of DEFAULTS in the current folder)\n"
    "  --calibrate KNOWN\n"
    "                   fix the time differences corrected by known spots, as\n"
    "                   from-loran does; the spots used are drawn apart\n"
    "  --calibration-radius NM\n"
    "                   how far a known spot corrects (30 nm unless told)\n"
    "  --near LAT,LON   start the fixes of pages without a position here, as\n"
    "                   from-loran does\n",
    stationsOptionHelp,
    "  --pages LIST     draw only these pages: 2,4-6,9\n"
    "  --area S,W,N,E   the view: south, west, north, east in decimal degrees,\n"
    "                   east positive (else the spots' extent with a margin)\n"
    "  --title TEXT     the map's title (else the file's name)\n"
    "  --paper letter|a4\n"
    "                   the page of a PDF, PNG or SVG (letter unless told)\n"
    "  --dpi N          a PNG's resolution, 10 to 1200 (150 unless told)\n"
    "  --format F       html, pdf, png or svg whatever OUT's name ends with\n"
    "  --force          replace OUT if it is a file that exists\n"
    "  --no-wait        fail at once while another qvwaypoints writes OUT\n"
    "  --quiet          nothing on success, only errors\n");

constexpr std::string_view summary =
    "the spots on a map of the coastline, as HTML, PDF, PNG or SVG";
constexpr std::string_view help = textOf(mapHelpText);

void declareOptions(cli::ArgumentParser& parser, MapOptions& options) {
  pairOption(parser, options.stations);
  calibrationOptions(parser, options.calibrate, options.calibrationRadiusNm);
  nearOption(parser, options.near);
  parser.value({"--pages"}, [&](std::string_view value) { options.pages = value; });
  parser.value({"--area"}, [&](std::string_view value) { options.area = value; });
  parser.value({"--title"}, [&](std::string_view value) {
    if (formats::firstInvalidUtf8(value)) {
      throw cli::UsageError{"--title must be UTF-8 text"};
    }
    options.title = value;
  });
  parser.value({"--paper"}, [&](std::string_view value) { options.paper = value; });
  parser.value({"--dpi"}, [&](std::string_view value) { options.dpi = value; });
  parser.value({"--format"}, [&](std::string_view value) { options.format = value; });
  forceOption(parser, options.force);
  noWaitOption(parser, options.noWait);
  quietOption(parser, options.quiet);
}

int runMap(const MapOptions& options, std::ostream& out, std::ostream& err) {
  requireFiles(options.files, 2);
  const std::filesystem::path source(options.files[0]);
  const std::filesystem::path target(options.files[1]);
  const MapFormat format = mapFormatOf(options, target);
  const map::PageSettings page{format.page, paperOf(options), dpiOf(options)};
  const std::optional<map::Area> askedArea = areaOf(options);
  const std::optional<std::set<std::size_t>> pages =
      options.pages ? std::optional(pagesOf(*options.pages)) : std::nullopt;
  const std::optional<loran::StationPair> pair =
      findStationPair(givenPair(options.stations), defaultsFile, stationsOf(options.stations));
  if (options.calibrate && !pair) {
    throw cli::UsageError{
        "--calibrate needs a station pair: give --pair 7980W,7980Y, or run where DEFAULTS "
        "names the stations"};
  }
  const std::optional<TargetHold> hold = holdReplacedTarget(
      source, target, options.force, !options.noWait, "the map goes to another file", err);
  const bool toStandardOutput = !hold;
  const bool targetExists = hold && pathTaken(target);
  const WaypointFileContents contents = readWaypointFile(source);
  if (contents.trailingBytes > 0) {
    throw base::FatalError(source.string(), "ends in " + partialRecordText(contents.trailingBytes));
  }
  if (pages && !pages->empty() && *pages->rbegin() > contents.records.size()) {
    throw base::FatalError(source.string(), "holds " +
                                                formats::counted(contents.records.size(), "page") +
                                                ", not page " + std::to_string(*pages->rbegin()));
  }
  std::vector<map::MapRecord> records;
  for (std::size_t i = 0; i < contents.records.size(); ++i) {
    if (!pages || pages->contains(i + 1)) {
      const data::WaypointRecord& record = contents.records[i];
      records.push_back({i + 1, record, holdsPosition(record), holdsTimeDifferences(record)});
    }
  }
  const std::optional<loran::Calibration> calibration =
      pair ? calibrationOf(options.calibrate, options.calibrationRadiusNm, options.stations, *pair)
           : std::nullopt;
  std::optional<map::LoranSettings> loran;
  if (pair) {
    loran = map::LoranSettings{
        *pair, loran::fixStart(options.near, storedPositions(contents.records), *pair->first.chain),
        calibration ? &*calibration : nullptr};
  }
  const std::string fileName = source.filename().string();
  const map::RecordMap drawn = map::mapOfRecords(
      records, loran,
      {options.title ? std::string(*options.title) : fileName, fileName, fileDate(source)});
  std::vector<map::Position> positions;
  for (const map::Spot& spot : drawn.content.spots) {
    positions.push_back(spot.position);
  }
  const std::optional<map::Area> area = askedArea ? askedArea : map::extentWithMargin(positions);
  if (!area) {
    throw base::FatalError(source.string(),
                           "holds no page with a position to draw; give --area to draw a map "
                           "of the coastline alone");
  }
  const map::Area surroundings = format.html ? map::grownBy(*area, map::pageSurroundings) : *area;
  auto coastline = map::readGshhgCoastline(surroundings);
  if (const auto* error = std::get_if<map::CoastlineError>(&coastline)) {
    throw base::FatalError("coastline", error->message);
  }
  std::string bytes;
  map::PageReport report;
  if (format.html) {
    auto leaflet = map::readLeafletFiles(map::leafletFolder);
    if (const auto* why = std::get_if<std::string>(&leaflet)) {
      throw base::FatalError("Leaflet", *why);
    }
    bytes = map::htmlPage(drawn.content, *area, surroundings, std::get<map::Coastline>(coastline),
                          std::get<map::LeafletFiles>(leaflet));
  } else {
    const auto drawnPage =
        map::drawMapPage(drawn.content, *area, std::get<map::Coastline>(coastline), page, bytes);
    if (const auto* why = std::get_if<std::string>(&drawnPage)) {
      throw base::FatalError(shownName(target, false), *why);
    }
    report = std::get<map::PageReport>(drawnPage);
  }
  if (toStandardOutput) {
    out << bytes;
    requireWritten(out);
  } else if (targetExists) {
    replaceFile(target, bytes);
  } else {
    writeNewFile(target, bytes);
  }
  Messages messages(options.quiet);
  if (hold) {
    hold->addNotes(messages);
  }
  if (calibration) {
    addDroppedSpots(*calibration, *options.calibrate, messages);
  }
  for (const std::string& line : drawn.notDrawn) {
    messages.add(notDrawn, line);
  }
  if (drawn.withoutPair > 0) {
    messages.add(mapNote, formats::counted(drawn.withoutPair, "page") +
                              " with time differences drawn without their fixes: name the "
                              "station pair with --pair or in DEFAULTS");
  }
  if (report.labelsLeftOut > 0) {
    messages.add(mapNote, formats::counted(report.labelsLeftOut, "label") +
                              " left out for room on the page; the HTML map shows every one");
  }
  messages.write(err);
  char view[96];
  std::snprintf(view, sizeof view, "%.4f,%.4f,%.4f,%.4f", area->south, area->west, area->north,
                area->east);
  reportSuccess(options.quiet, toStandardOutput ? err : out,
                shownName(target, false) + ": map of " +
                    formats::counted(drawn.content.spots.size(), "spot") + " and " +
                    formats::counted(drawn.content.fixes.size(), "LORAN fix", "LORAN fixes") +
                    " on " + view);
  return cli::exitSuccess;
}

}  // namespace

extern const Command mapCommand{"map", "WAYPOINTFILE OUT", constantText<summary>,
                                constantText<help>,
                                parsedAndRun<MapOptions, declareOptions, runMap>};

}  // namespace qvchart::waypoints
