// Import and export of a full waypoint file (32767 records) through GPX and
// CSV, with parsing alone beside each import, and the export to KML and
// GeoJSON. Files stay in memory, so the figures leave the disk out; the
// streamed exports write into a stream that keeps nothing, as into a file.
//
// Two lines of ratios close the report. "times BM_LoadGpxDocument:" sets
// everything against pugixml building the full file's GPX document alone, a
// fixed floor under any GPX import (BM_ImportGpx is the import). "times
// BM_ParseOversizedGpx:" sets everything against reading a GPX of ten full
// files' waypoints whole, as an import did before it refused it;
// BM_CountOversizedGpx is the count that refuses it now, as the bytes come.
// "times BM_Ogr2ogrGeoJson:" sets everything against GDAL converting the
// full file's GeoJSON, which BM_ImportGeoJson imports.
#include <benchmark/benchmark.h>

#include <pugixml.hpp>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "bench/support/ratio_reporter.h"
#include "formats/csv.h"
#include "formats/gpx.h"
#include "formats/kml_geojson.h"
#include "formats/record_mapping.h"
#include "full_file.h"
#include "tests/support/written_export.h"
#include "waypoints/record_files.h"

namespace qvchart::formats {
namespace {

using testing_support::WaypointWriter;
using testing_support::writtenExport;

const std::vector<data::WaypointRecord>& records() {
  static const std::vector<data::WaypointRecord> all = bench::fullFile(false);
  return all;
}

void importAll(const std::vector<WaypointEntry>& entries, PositionRule rule) {
  ImportNotes notes;
  std::vector<data::WaypointRecord> imported;
  imported.reserve(entries.size());
  for (const WaypointEntry& entry : entries) {
    imported.push_back(entryToRecord(entry, "bench", Datum::wgs84, rule, notes));
  }
  benchmark::DoNotOptimize(waypoints::encodeRecords(imported));
}

// The full file as `write` exports it, written once.
template <WaypointWriter write>
const std::string& fullText() {
  static const std::string text = writtenExport(write, records(), Datum::wgs84, "bench");
  return text;
}

// The parse of each text format, as import calls it.
std::vector<WaypointEntry> gpxEntries(std::string_view text, ImportNotes& notes) {
  return parseGpx(text, "bench", GpxOptions{}, notes);
}
std::vector<WaypointEntry> csvEntries(std::string_view text, ImportNotes& notes) {
  return parseCsv(text, "bench", CsvOptions{}, notes);
}
std::vector<WaypointEntry> geoJsonEntries(std::string_view text, ImportNotes& notes) {
  return parseGeoJson(text, "bench", notes);
}
using Parser = std::vector<WaypointEntry> (*)(std::string_view, ImportNotes&);

// Ten full files' waypoints in one document.
const std::string& oversizedGpx() {
  static const std::string gpx = [] {
    const std::string& full = fullText<writeGpx>();
    const std::size_t first = full.find("  <wpt");
    const std::size_t last = full.rfind("</gpx>");
    const std::string_view waypoints(full.data() + first, last - first);
    std::string text = full.substr(0, first);
    for (int i = 0; i < 10; ++i) {
      text += waypoints;
    }
    return text + "</gpx>\n";
  }();
  return gpx;
}

// A text format's export of the full file, the parse of a text alone, and
// its whole import with the format's position rule.
template <WaypointWriter write>
void BM_Export(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(writtenExport(write, records(), Datum::wgs84, "bench"));
  }
}

template <const std::string& (*text)(), Parser parse>
void BM_Parse(benchmark::State& state) {
  const std::string& source = text();
  for (auto _ : state) {
    ImportNotes notes;
    benchmark::DoNotOptimize(parse(source, notes));
  }
}

template <const std::string& (*text)(), Parser parse, PositionRule rule>
void BM_Import(benchmark::State& state) {
  const std::string& source = text();
  for (auto _ : state) {
    ImportNotes notes;
    importAll(parse(source, notes), rule);
  }
}

void BM_LoadGpxDocument(benchmark::State& state) {
  const std::string& gpx = fullText<writeGpx>();
  for (auto _ : state) {
    pugi::xml_document document;
    benchmark::DoNotOptimize(
        document.load_buffer(gpx.data(), gpx.size(), pugi::parse_default, pugi::encoding_utf8));
  }
}
BENCHMARK(BM_LoadGpxDocument)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_Parse<oversizedGpx, gpxEntries>)
    ->Name("BM_ParseOversizedGpx")
    ->Unit(benchmark::kMillisecond);

void BM_CountOversizedGpx(benchmark::State& state) {
  const std::string& gpx = oversizedGpx();
  for (auto _ : state) {
    std::istringstream bytes(gpx);
    benchmark::DoNotOptimize(countGpx(bytes, std::nullopt, GpxOptions{}));
  }
}
BENCHMARK(BM_CountOversizedGpx)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_Export<writeGpx>)->Name("BM_ExportGpx")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse<fullText<writeGpx>, gpxEntries>)
    ->Name("BM_ParseGpx")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Import<fullText<writeGpx>, gpxEntries, PositionRule::preferDecimal>)
    ->Name("BM_ImportGpx")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Export<writeCsv>)->Name("BM_ExportCsv")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse<fullText<writeCsv>, csvEntries>)
    ->Name("BM_ParseCsv")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Import<fullText<writeCsv>, csvEntries, PositionRule::mustAgree>)
    ->Name("BM_ImportCsv")
    ->Unit(benchmark::kMillisecond);

// GeoJSON's import is linear in its features: the whole import of the
// export of the first n records (the fit of their times is printed as
// BigO), and of the full file, set against GDAL's ogr2ogr converting that
// same file to CSV, a well-kept reader of GeoJSON as a floor of comparison.
void BM_ImportGeoJsonOf(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const std::vector<data::WaypointRecord> first(records().begin(),
                                                records().begin() + static_cast<long>(count));
  const std::string text = writtenExport(writeGeoJson, first, Datum::wgs84, "bench");
  for (auto _ : state) {
    ImportNotes notes;
    importAll(geoJsonEntries(text, notes), PositionRule::preferDecimal);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ImportGeoJsonOf)
    ->Arg(4096)
    ->Arg(8192)
    ->Arg(16384)
    ->Arg(32767)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_Import<fullText<writeGeoJson>, geoJsonEntries, PositionRule::preferDecimal>)
    ->Name("BM_ImportGeoJson")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_Ogr2ogrGeoJson(benchmark::State& state) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("waypoints_bench." + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  { std::ofstream(folder / "full.geojson", std::ios::binary) << fullText<writeGeoJson>(); }
  const std::string command =
      "ogr2ogr -f CSV /vsistdout/ '" + (folder / "full.geojson").string() + "' >/dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("ogr2ogr failed or is missing (scripts/setup.sh --test installs GDAL)");
      break;
    }
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_Ogr2ogrGeoJson)->UseRealTime()->Unit(benchmark::kMillisecond);

// An output stream that counts what it is given and keeps none of it.
class DiscardingBuffer : public std::streambuf {
 public:
  std::size_t written = 0;

 protected:
  std::streamsize xsputn(const char*, std::streamsize count) override {
    written += static_cast<std::size_t>(count);
    return count;
  }
  int_type overflow(int_type c) override {
    ++written;
    return traits_type::not_eof(c);
  }
};

template <WaypointWriter write>
void BM_ExportStreamed(benchmark::State& state) {
  for (auto _ : state) {
    DiscardingBuffer buffer;
    std::ostream out(&buffer);
    write(recordsOf(records()), Datum::wgs84, "bench", out);
    benchmark::DoNotOptimize(buffer.written);
  }
}
BENCHMARK(BM_ExportStreamed<writeGpx>)->Name("BM_ExportGpxStreamed")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportStreamed<writeCsv>)->Name("BM_ExportCsvStreamed")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportStreamed<writeKml>)->Name("BM_ExportKml")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportStreamed<writeGeoJson>)->Name("BM_ExportGeoJson")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qvchart::formats

int main(int argc, char** argv) {
  return qvchart::bench::runWithRatios(
      argc, argv,
      std::vector<std::string>{"BM_LoadGpxDocument", "BM_ParseOversizedGpx", "BM_Ogr2ogrGeoJson"});
}
