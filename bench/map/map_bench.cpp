// A map of 32767 spots, the most a waypoint file holds, around Tampa Bay:
// what it shows of the records (with and without fixing every page's LORAN
// numbers), the whole HTML page and the whole PDF page, each against the
// coastline's read alone (coastlineFloor): every map of the view must read
// its full-resolution coastline, and nothing can draw it for less. Then the
// page opening in headless Chromium (where it is installed) against a page
// of Leaflet alone (leafletFloor), the least any page drawn by Leaflet costs
// the browser. Each time is the whole of one map or one opening; the claim
// is that a map of 32767 spots takes at most 2 s and its page opens in at
// most 3 s on this machine.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "bench/support/ratio_reporter.h"
#include "loran/fix.h"
#include "map/gshhg_coastline.h"
#include "map/html_page.h"
#include "map/page_drawing.h"
#include "map/record_map.h"
#include "tests/support/stored_record.h"

namespace {

using namespace qvchart;

// The sample's view: Tampa Bay and the Gulf to 50 nm west.
const map::Area view{27.3, -83.6, 28.2, -82.5};
constexpr std::size_t spotCount = 32767;

loran::StationPair pair() {
  return std::get<loran::StationPair>(loran::parseStationPair("7980W,7980Y"));
}

// Spots spread over the view by a fixed sequence, each with the numbers its
// position reads.
std::vector<map::MapRecord> records() {
  std::vector<map::MapRecord> mapped;
  unsigned long long state = 12345;
  auto next = [&] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  for (std::size_t page = 1; page <= spotCount; ++page) {
    const double latitude = view.south + next() * (view.north - view.south);
    const double longitude = view.west + next() * (view.east - view.west);
    const auto tds = loran::timeDifferencesAt(pair(), {latitude, longitude});
    mapped.push_back(
        {page,
         testing_support::recordAt("SPOT " + std::to_string(page), {latitude, longitude},
                                   static_cast<std::int16_t>(1 + page % 8), *tds),
         true, true});
  }
  return mapped;
}

const std::vector<map::MapRecord>& theRecords() {
  static const std::vector<map::MapRecord> made = records();
  return made;
}

const map::MapTitle title{"32767 spots", "LOCATION.DAT", "2027-01-04"};

map::Coastline coastline() {
  auto read = map::readGshhgCoastline(view);
  if (const auto* error = std::get_if<map::CoastlineError>(&read)) {
    std::fprintf(stderr, "%s\n", error->message.c_str());
    std::exit(1);
  }
  return std::get<map::Coastline>(read);
}

void coastlineFloor(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(coastline());
  }
}
BENCHMARK(coastlineFloor)->Unit(benchmark::kMillisecond);

void contentWithoutFixes(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(map::mapOfRecords(theRecords(), std::nullopt, title));
  }
}
BENCHMARK(contentWithoutFixes)->Unit(benchmark::kMillisecond);

void contentFixingEveryPage(benchmark::State& state) {
  const map::LoranSettings loran{pair(), {27.75, -83.0}, nullptr};
  for (auto _ : state) {
    benchmark::DoNotOptimize(map::mapOfRecords(theRecords(), loran, title));
  }
}
BENCHMARK(contentFixingEveryPage)->Unit(benchmark::kMillisecond);

map::LeafletFiles leaflet() {
  auto read = map::readLeafletFiles(map::leafletFolder);
  if (const auto* why = std::get_if<std::string>(&read)) {
    std::fprintf(stderr, "%s\n", why->c_str());
    std::exit(1);
  }
  return std::get<map::LeafletFiles>(read);
}

std::string wholeHtml() {
  const map::LoranSettings loran{pair(), {27.75, -83.0}, nullptr};
  const map::RecordMap drawn = map::mapOfRecords(theRecords(), loran, title);
  const map::Area around = map::grownBy(view, map::pageSurroundings);
  auto read = map::readGshhgCoastline(around);
  return map::htmlPage(drawn.content, view, around, std::get<map::Coastline>(read), leaflet());
}

void wholeHtmlMap(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = wholeHtml().size();
  }
  state.counters["pageBytes"] = static_cast<double>(bytes);
}
BENCHMARK(wholeHtmlMap)->Unit(benchmark::kMillisecond);

void wholePdfMap(benchmark::State& state) {
  const map::LoranSettings loran{pair(), {27.75, -83.0}, nullptr};
  std::size_t bytes = 0;
  for (auto _ : state) {
    const map::RecordMap drawn = map::mapOfRecords(theRecords(), loran, title);
    std::string pdf;
    map::drawMapPage(drawn.content, view, coastline(),
                     {map::PageFormat::pdf, map::Paper::letter, 150}, pdf);
    bytes = pdf.size();
  }
  state.counters["pdfBytes"] = static_cast<double>(bytes);
}
BENCHMARK(wholePdfMap)->Unit(benchmark::kMillisecond);

// The browser: one opening of a page from its file to the end of its
// script, as --dump-dom waits for it.
std::string chromiumProgram() {
  for (const char* candidate : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
    if (std::filesystem::exists(candidate)) {
      return candidate;
    }
  }
  return "";
}

void openInChromium(benchmark::State& state, const std::string& page) {
  const std::string chromium = chromiumProgram();
  if (chromium.empty()) {
    state.SkipWithError("chromium is not installed");
    return;
  }
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("qvchart-map-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  { std::ofstream(folder / "page.html") << page; }
  const std::string command =
      chromium +
      " --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking"
      " --disable-component-update --disable-sync --window-size=1200,900 --user-data-dir='" +
      (folder / "profile").string() + "'" + (geteuid() == 0 ? " --no-sandbox" : "") +
      " --dump-dom 'file://" + (folder / "page.html").string() + "' > /dev/null 2>&1";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("chromium failed");
      break;
    }
  }
  std::filesystem::remove_all(folder);
}

void leafletFloor(benchmark::State& state) {
  openInChromium(state,
                 "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>"
                 "<div id=\"map\" style=\"height:100%\"></div><script>" +
                     leaflet().script +
                     "</script><script>L.map('map').setView([27.75, -83.0], 9);"
                     "</script></body></html>");
}
BENCHMARK(leafletFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

void pageOf32767SpotsInChromium(benchmark::State& state) {
  openInChromium(state, wholeHtml());
}
BENCHMARK(pageOf32767SpotsInChromium)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  return qvchart::bench::runWithRatios(argc, argv,
                                       std::vector<std::string>{"coastlineFloor", "leafletFloor"});
}
