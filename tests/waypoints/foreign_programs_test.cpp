// The programs boat owners move waypoints with, run for real: gpsbabel reads
// and writes GPX and CSV, GDAL's ogrinfo reads CSV, KML and GeoJSON. A test
// that cannot find one fails.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <regex>

#include "command_run.h"
#include "tests/support/temporary_folder.h"
#include "waypoint_fixtures.h"
#include "waypoints/gpx.h"
#include "waypoints/record_mapping.h"

namespace qvchart::waypoints {
namespace {

using fixtures::awkwardFile;
using fixtures::record;
using fixtures::run;
using testing_support::readFileText;
using testing_support::TemporaryFolder;
using testing_support::writeFile;

std::string quoted(const std::string& word) {
  return "'" + word + "'";
}

// Runs a program found at configure time; its standard output lands in
// `output`.
int runProgram(const char* program, const std::vector<std::string>& args,
               const std::filesystem::path& output) {
  std::string command = quoted(program);
  for (const std::string& arg : args) {
    command += " " + quoted(arg);
  }
  command += " >" + quoted(output.string()) + " 2>&1";
  return std::system(command.c_str());
}

bool found(const char* program) {
  return std::filesystem::exists(program);
}

// Records whose digits QVCHART reads as they are and others it reads
// otherwise (83.1, 82.57), on both sides of Greenwich and the equator; a
// comment on one, which a reader that misses the name column takes for it.
std::vector<data::WaypointRecord> spots() {
  data::WaypointRecord centre = record(27.4904, 82.4542, "CENTRE", "", 1);
  centre.textB = "grouper";
  return {centre, record(27.2959, 82.57, "SOUTH", "C1", 2), record(83.1, 83.1, "NORTH", "", 7),
          record(-0.3, -10.15, "EAST", "", 3)};
}

struct Point {
  double east;
  double north;
};

// The positions export writes: as the digits say, moved to WGS 84.
std::vector<Point> exportedPoints() {
  std::vector<Point> points;
  for (const data::WaypointRecord& r : spots()) {
    const GeoPosition p = exportPosition(r, Datum::wgs84, "", 1);
    points.push_back({p.longitudeDeg, p.latitudeDeg});
  }
  return points;
}

// The geometry of every feature in ogrinfo's listing, "  POINT (x y)" on a
// line of its own (the CSV's WKT column shows as a field besides).
std::vector<Point> ogrPoints(const std::string& listing) {
  std::vector<Point> points;
  const std::regex point(R"(\n  POINT \(([-0-9.e]+) ([-0-9.e]+)\))");
  for (auto it = std::sregex_iterator(listing.begin(), listing.end(), point);
       it != std::sregex_iterator(); ++it) {
    points.push_back({std::stod((*it)[1]), std::stod((*it)[2])});
  }
  return points;
}

void expectSamePoints(const std::vector<Point>& got, const std::vector<Point>& want,
                      const std::string& label) {
  ASSERT_EQ(got.size(), want.size()) << label;
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(got[i].east, want[i].east, 1e-6) << label << " point " << i + 1;
    EXPECT_NEAR(got[i].north, want[i].north, 1e-6) << label << " point " << i + 1;
  }
}

std::filesystem::path exported(const TemporaryFolder& folder, const std::string& name) {
  writeFile(folder / "LOCATION.DAT", encodeRecords(spots()));
  const auto target = folder / name;
  const auto result =
      run({"export", "--quiet", (folder / "LOCATION.DAT").string(), target.string()});
  EXPECT_EQ(result.status, cli::exitSuccess) << result.failure;
  return target;
}

TEST(Gpsbabel, GpxThroughGpsbabelImportsAsTheOriginalFile) {
  ASSERT_TRUE(found(QVCHART_GPSBABEL)) << "gpsbabel is needed: " << QVCHART_GPSBABEL;
  for (const std::string& original : {awkwardFile(), encodeRecords(spots())}) {
    TemporaryFolder folder;
    writeFile(folder / "LOCATION.DAT", original);
    ASSERT_EQ(
        run({"export", "--quiet", (folder / "LOCATION.DAT").string(), (folder / "A.gpx").string()})
            .status,
        cli::exitSuccess);
    ASSERT_EQ(runProgram(QVCHART_GPSBABEL,
                         {"-i", "gpx", "-f", (folder / "A.gpx").string(), "-o", "gpx", "-F",
                          (folder / "B.gpx").string()},
                         folder / "log"),
              0)
        << readFileText(folder / "log");
    const auto back = run({"import", (folder / "B.gpx").string(), (folder / "BACK.DAT").string()});
    ASSERT_EQ(back.status, cli::exitSuccess) << back.failure;
    EXPECT_EQ(readFileText(folder / "BACK.DAT"), original);
  }
}

TEST(Gpsbabel, UnicsvReadsTheDecimalPositionAndNameOfOurCsv) {
  ASSERT_TRUE(found(QVCHART_GPSBABEL)) << "gpsbabel is needed: " << QVCHART_GPSBABEL;
  TemporaryFolder folder;
  const auto csv = exported(folder, "OUT.csv");
  ASSERT_EQ(runProgram(QVCHART_GPSBABEL,
                       {"-i", "unicsv", "-f", csv.string(), "-o", "gpx", "-F",
                        (folder / "B.gpx").string()},
                       folder / "log"),
            0)
      << readFileText(folder / "log");
  ImportNotes notes;
  std::vector<Point> points;
  std::vector<std::string> names;
  for (const WaypointEntry& entry :
       parseGpx(readFileText(folder / "B.gpx"), "B.gpx", GpxOptions{}, notes)) {
    points.push_back({entry.position->longitudeDeg, entry.position->latitudeDeg});
    names.push_back(entry.textA.value_or(""));
  }
  expectSamePoints(points, exportedPoints(), "gpsbabel unicsv");
  EXPECT_EQ(names, (std::vector<std::string>{"CENTRE", "SOUTH", "NORTH", "EAST"}));
}

TEST(Gpsbabel, ItsGpxUnicsvKmlAndGeoJsonImportAtTheirPositions) {
  ASSERT_TRUE(found(QVCHART_GPSBABEL)) << "gpsbabel is needed: " << QVCHART_GPSBABEL;
  const auto source = std::filesystem::path(QVWAYPOINTS_FIXTURES) / "babel-source.gpx";
  for (const std::string format : {"gpx", "unicsv", "kml", "geojson"}) {
    TemporaryFolder folder;
    const auto written = folder / ("babel." + (format == "unicsv" ? "csv" : format));
    ASSERT_EQ(runProgram(QVCHART_GPSBABEL,
                         {"-i", "gpx", "-f", source.string(), "-o", format, "-F", written.string()},
                         folder / "log"),
              0)
        << readFileText(folder / "log");
    const auto result = run({"import", "--quiet", "--datum", "wgs72", written.string(),
                             (folder / "LOCATION.DAT").string()});
    ASSERT_EQ(result.status, cli::exitSuccess) << format << ": " << result.failure;
    WaypointFileContents contents = readWaypointFile(folder / "LOCATION.DAT");
    ASSERT_EQ(contents.records.size(), 2u) << format;
    const auto ledge = recordPosition(contents.records[0]);
    const auto equator = recordPosition(contents.records[1]);
    EXPECT_NEAR(ledge->latitudeDeg, 27.826117, 1e-6) << format;
    EXPECT_NEAR(ledge->longitudeDeg, -82.954167, 1e-6) << format;
    EXPECT_NEAR(equator->latitudeDeg, -0.5, 1e-6) << format;
    EXPECT_NEAR(equator->longitudeDeg, 10.25, 1e-6) << format;
    EXPECT_EQ(contents.records[0].textA.substr(0, 5), "LEDGE") << format;
  }
}

TEST(Gpsbabel, ItsKmlIsNotListedAsAWaypointFileButImported) {
  ASSERT_TRUE(found(QVCHART_GPSBABEL)) << "gpsbabel is needed: " << QVCHART_GPSBABEL;
  TemporaryFolder folder;
  const auto source = std::filesystem::path(QVWAYPOINTS_FIXTURES) / "babel-source.gpx";
  const auto kml = folder / "SPOTS.kml";
  ASSERT_EQ(runProgram(QVCHART_GPSBABEL,
                       {"-i", "gpx", "-f", source.string(), "-o", "kml", "-F", kml.string()},
                       folder / "log"),
            0);
  const auto refused = run({"list", kml.string()});
  EXPECT_EQ(refused.failure,
            kml.string() +
                ": is a KML file, not a waypoint file; did you mean qvwaypoints import? (--force "
                "lists it anyway)");
  const auto gpx = run({"list", source.string()});
  EXPECT_EQ(gpx.failure, source.string() +
                             ": is a GPX file, not a waypoint file; did you mean qvwaypoints "
                             "import? (--force lists it anyway)");
  EXPECT_EQ(run({"list", "--force", kml.string()}).status, cli::exitSuccess);
}

TEST(Gdal, OgrinfoReadsEveryFeatureAtItsPosition) {
  ASSERT_TRUE(found(QVCHART_OGRINFO)) << "ogrinfo (GDAL) is needed: " << QVCHART_OGRINFO;
  for (const std::string name : {"OUT.csv", "OUT.kml", "OUT.geojson"}) {
    TemporaryFolder folder;
    const auto file = exported(folder, name);
    ASSERT_EQ(runProgram(QVCHART_OGRINFO, {"-al", "-q", file.string()}, folder / "listing"), 0)
        << readFileText(folder / "listing");
    const std::string listing = readFileText(folder / "listing");
    expectSamePoints(ogrPoints(listing), exportedPoints(), name);
    EXPECT_NE(listing.find("SOUTH"), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace qvchart::waypoints
