// The programs boat owners move waypoints with, run for real: gpsbabel reads
// our GPX and CSV and writes GPX, CSV, KML and GeoJSON that import reads, and
// import and export reach a plotter's own file (Garmin, Lowrance, Humminbird)
// through it, with what they say when it fails or is missing; GDAL's ogrinfo
// reads our CSV, KML and GeoJSON. A test whose program is missing is skipped
// (tests/support/tool_needs.h).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <regex>

#include "command_run.h"
#include "formats/gpx.h"
#include "formats/record_mapping.h"
#include "tests/support/temporary_folder.h"
#include "tests/support/tool_needs.h"
#include "waypoint_fixtures.h"

namespace qvchart::waypoints {
namespace {

using fixtures::awkwardFile;
using fixtures::Outcome;
using fixtures::record;
using fixtures::run;
using testing_support::readFileText;
using testing_support::TemporaryFolder;
using testing_support::writeFile;

std::string quoted(const std::string& word) {
  return "'" + word + "'";
}

// Runs a program found on PATH; its standard output and errors land in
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
    const formats::GeoPosition p = formats::exportPosition(r, formats::Datum::wgs84, "", 1);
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
                      const std::string& label, double precisionDeg = 1e-6) {
  ASSERT_EQ(got.size(), want.size()) << label;
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(got[i].east, want[i].east, precisionDeg) << label << " point " << i + 1;
    EXPECT_NEAR(got[i].north, want[i].north, precisionDeg) << label << " point " << i + 1;
  }
}

// The waypoints gpsbabel reads from `file` in its format `format`, through
// its GPX.
struct ReadBack {
  std::vector<Point> points;
  std::vector<std::string> names;
};
ReadBack readInGpsbabel(const TemporaryFolder& folder, const std::string& format,
                        const std::filesystem::path& file) {
  ReadBack back;
  const int status = runProgram(
      "gpsbabel", {"-i", format, "-f", file.string(), "-o", "gpx", "-F", folder.file("back.gpx")},
      folder / "log");
  EXPECT_EQ(status, 0) << readFileText(folder / "log");
  formats::ImportNotes notes;
  for (const formats::WaypointEntry& entry : formats::parseGpx(
           readFileText(folder / "back.gpx"), "back.gpx", formats::GpxOptions{}, notes)) {
    back.points.push_back({entry.position->longitudeDeg, entry.position->latitudeDeg});
    back.names.push_back(entry.textA.value_or(""));
  }
  return back;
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
  QVCHART_NEEDS(testing_support::missingProgram("gpsbabel", "gpsbabel"));
  const struct {
    std::string original;
    std::string back;
  } cases[] = {{awkwardFile(), fixtures::awkwardFileExported()},
               {encodeRecords(spots()), encodeRecords(spots())}};
  for (const auto& [original, expected] : cases) {
    TemporaryFolder folder;
    writeFile(folder / "LOCATION.DAT", original);
    ASSERT_EQ(
        run({"export", "--quiet", (folder / "LOCATION.DAT").string(), (folder / "A.gpx").string()})
            .status,
        cli::exitSuccess);
    ASSERT_EQ(runProgram("gpsbabel",
                         {"-i", "gpx", "-f", (folder / "A.gpx").string(), "-o", "gpx", "-F",
                          (folder / "B.gpx").string()},
                         folder / "log"),
              0)
        << readFileText(folder / "log");
    const auto back = run({"import", (folder / "B.gpx").string(), (folder / "BACK.DAT").string()});
    ASSERT_EQ(back.status, cli::exitSuccess) << back.failure;
    EXPECT_EQ(readFileText(folder / "BACK.DAT"), expected);
  }
}

TEST(Gpsbabel, UnicsvReadsTheDecimalPositionAndNameOfOurCsv) {
  QVCHART_NEEDS(testing_support::missingProgram("gpsbabel", "gpsbabel"));
  TemporaryFolder folder;
  const auto csv = exported(folder, "OUT.csv");
  const auto [points, names] = readInGpsbabel(folder, "unicsv", csv);
  expectSamePoints(points, exportedPoints(), "gpsbabel unicsv");
  EXPECT_EQ(names, (std::vector<std::string>{"CENTRE", "SOUTH", "NORTH", "EAST"}));
}

TEST(Gpsbabel, ItsGpxUnicsvKmlAndGeoJsonImportAtTheirPositions) {
  QVCHART_NEEDS(testing_support::missingProgram("gpsbabel", "gpsbabel"));
  const auto source = std::filesystem::path(QVWAYPOINTS_FIXTURES) / "babel-source.gpx";
  for (const std::string format : {"gpx", "unicsv", "kml", "geojson"}) {
    TemporaryFolder folder;
    const auto written = folder / ("babel." + (format == "unicsv" ? "csv" : format));
    ASSERT_EQ(runProgram("gpsbabel",
                         {"-i", "gpx", "-f", source.string(), "-o", format, "-F", written.string()},
                         folder / "log"),
              0)
        << readFileText(folder / "log");
    const auto result = run({"import", "--quiet", "--datum", "wgs72", written.string(),
                             (folder / "LOCATION.DAT").string()});
    ASSERT_EQ(result.status, cli::exitSuccess) << format << ": " << result.failure;
    WaypointFileContents contents = readWaypointFile(folder / "LOCATION.DAT");
    ASSERT_EQ(contents.records.size(), 2u) << format;
    const auto ledge = formats::recordPosition(contents.records[0]);
    const auto equator = formats::recordPosition(contents.records[1]);
    EXPECT_NEAR(ledge->latitudeDeg, 27.826117, 1e-6) << format;
    EXPECT_NEAR(ledge->longitudeDeg, -82.954167, 1e-6) << format;
    EXPECT_NEAR(equator->latitudeDeg, -0.5, 1e-6) << format;
    EXPECT_NEAR(equator->longitudeDeg, 10.25, 1e-6) << format;
    EXPECT_EQ(contents.records[0].textA.substr(0, 5), "LEDGE") << format;
  }
}

TEST(Gpsbabel, ItsKmlIsNotListedAsAWaypointFileButImported) {
  QVCHART_NEEDS(testing_support::missingProgram("gpsbabel", "gpsbabel"));
  TemporaryFolder folder;
  const auto source = std::filesystem::path(QVWAYPOINTS_FIXTURES) / "babel-source.gpx";
  const auto kml = folder / "SPOTS.kml";
  ASSERT_EQ(
      runProgram("gpsbabel", {"-i", "gpx", "-f", source.string(), "-o", "kml", "-F", kml.string()},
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

// The plotters' files gpsbabel writes from babel-source.gpx, each imported as
// its name, --format or first bytes say, to the fixture's positions within
// what the format holds: Lowrance and Humminbird store whole metres of a
// Mercator grid (1e-5 degree is about a metre), Garmin's gdb degrees to
// better than 1e-6.
TEST(Gpsbabel, PlottersFilesImportAtTheirPositions) {
  QVCHART_NEEDS(testing_support::missingProgram("gpsbabel", "gpsbabel"));
  const auto source = std::filesystem::path(QVWAYPOINTS_FIXTURES) / "babel-source.gpx";
  const struct {
    std::string written;  // gpsbabel's format
    std::string name;     // the file's name
    std::vector<std::string> options;
    double precisionDeg;
  } cases[] = {
      {"lowranceusr", "SPOTS.usr", {}, 1e-5},
      {"gdb", "SPOTS.GDB", {}, 1e-6},
      {"humminbird", "SPOTS.hwr", {}, 1e-5},
      {"gdb", "garmin.bin", {"--format", "gpsbabel:gdb"}, 1e-6},
      {"lowranceusr,wversion=4", "v4.usr", {}, 1e-5},
      {"gpx", "spots.txt", {}, 1e-6},
      {"gpx", "spots", {}, 1e-6},
      {"unicsv", "spots.unicsv", {}, 1e-6},
  };
  for (const auto& c : cases) {
    TemporaryFolder folder;
    const auto written = folder / c.name;
    ASSERT_EQ(
        runProgram("gpsbabel",
                   {"-i", "gpx", "-f", source.string(), "-o", c.written, "-F", written.string()},
                   folder / "log"),
        0)
        << readFileText(folder / "log");
    std::vector<std::string> args = {"import", "--datum", "wgs72"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {written.string(), (folder / "LOCATION.DAT").string()});
    const auto result = run(args);
    ASSERT_EQ(result.status, cli::exitSuccess) << c.name << ": " << result.failure << result.err;
    WaypointFileContents contents = readWaypointFile(folder / "LOCATION.DAT");
    ASSERT_EQ(contents.records.size(), 2u) << c.name;
    const auto ledge = formats::recordPosition(contents.records[0]);
    const auto equator = formats::recordPosition(contents.records[1]);
    EXPECT_NEAR(ledge->latitudeDeg, 27.826117, c.precisionDeg) << c.name;
    EXPECT_NEAR(ledge->longitudeDeg, -82.954167, c.precisionDeg) << c.name;
    EXPECT_NEAR(equator->latitudeDeg, -0.5, c.precisionDeg) << c.name;
    EXPECT_NEAR(equator->longitudeDeg, 10.25, c.precisionDeg) << c.name;
    EXPECT_EQ(contents.records[1].textA.substr(0, 7), "EQUATOR") << c.name;
  }
}

// What import says of a file it cannot read, or gpsbabel cannot: the likely
// gpsbabel format where a binary file's first bytes tell.
TEST(Gpsbabel, FilesNotReadAreNamedWithTheWayToReadThem) {
  QVCHART_NEEDS(testing_support::missingProgram("gpsbabel", "gpsbabel"));
  const auto source = std::filesystem::path(QVWAYPOINTS_FIXTURES) / "babel-source.gpx";
  TemporaryFolder folder;
  for (const std::string format : {"gdb", "lowranceusr"}) {
    ASSERT_EQ(runProgram("gpsbabel",
                         {"-i", "gpx", "-f", source.string(), "-o", format, "-F",
                          (folder / (format + ".dat")).string()},
                         folder / "log"),
              0);
  }
  writeFile(folder / "noise.dat", std::string("\x7F\x01\x02\x03\x04\x05\x06\x07\x08", 9));
  writeFile(folder / "notes.txt", "a note\nwithout columns\n");
  const std::string gdb = (folder / "gdb.dat").string();
  const struct {
    std::vector<std::string> args;
    int status;
    std::string said;  // the failure, or for a usage error what goes to err
  } cases[] = {
      {{gdb},
       cli::exitFailure,
       gdb + ": not a format qvwaypoints reads; gpsbabel reads it with --format gpsbabel:gdb"},
      {{folder.file("lowranceusr.dat")},
       cli::exitFailure,
       folder.file("lowranceusr.dat") +
           ": not a format qvwaypoints reads; gpsbabel reads it with --format "
           "gpsbabel:lowranceusr"},
      {{folder.file("noise.dat")},
       cli::exitFailure,
       folder.file("noise.dat") +
           ": not a format qvwaypoints reads; gpsbabel reads it with --format gpsbabel:NAME"},
      {{"--format", "gpsbabel:lowranceusr", source.string()},
       cli::exitFailure,
       source.string() + ": gpsbabel -i lowranceusr exited with status 1: Lowrance USR input "
                         "file is a USR format that is not supported"},
      {{folder.file("notes.txt")},
       cli::exitFailure,
       folder.file("notes.txt") +
           ": not a format qvwaypoints reads itself; try --format gpsbabel:NAME (a format "
           "\"gpsbabel -^3\" lists), or gpx, csv, kml or geojson"},
      {{"--format", "gpsbabel:lowrance", gdb},
       cli::exitUsage,
       "qvwaypoints: gpsbabel has no file format lowrance (\"gpsbabel -^3\" lists them)\n"},
      {{"--format", "gpsbabel:gpl", gdb},
       cli::exitUsage,
       "qvwaypoints: gpsbabel reads no waypoints from gpl\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"import"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(folder.file("LOCATION.DAT"));
    const auto result = run(args);
    EXPECT_EQ(result.status, c.status) << c.said;
    if (c.status == cli::exitUsage) {
      EXPECT_EQ(result.err, c.said + "\"qvwaypoints --help\" lists the commands.\n");
    } else {
      EXPECT_EQ(result.failure, c.said);
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "LOCATION.DAT")) << c.said;
  }
}

TEST(Gpsbabel, MissingGpsbabelNamesThePackage) {
  TemporaryFolder folder;
  writeFile(folder / "LOCATION.DAT", encodeRecords(spots()));
  writeFile(folder / "SPOTS.usr", "");
  const std::string path = std::getenv("PATH");
  setenv("PATH", folder.path().c_str(), 1);
  const auto imported = run({"import", folder.file("SPOTS.usr"), folder.file("NEW.DAT")});
  const auto exported = run({"export", folder.file("LOCATION.DAT"), folder.file("SPOTS.gdb")});
  setenv("PATH", path.c_str(), 1);
  for (const Outcome& result : {imported, exported}) {
    EXPECT_EQ(result.status, cli::exitFailure);
    EXPECT_EQ(result.failure,
              "gpsbabel: cannot be run: No such file or directory; install the Debian package "
              "gpsbabel (apt-get install gpsbabel)");
  }
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"LOCATION.DAT", "SPOTS.usr"}));
}

// Export through gpsbabel: the plotter's file reads back in gpsbabel at the
// positions export writes, under the names of the spots.
TEST(Gpsbabel, ExportToAPlottersFileReadsBackInGpsbabel) {
  QVCHART_NEEDS(testing_support::missingProgram("gpsbabel", "gpsbabel"));
  const struct {
    std::string name;
    std::vector<std::string> options;
    std::string readAs;
    double precisionDeg;
  } cases[] = {
      {"OUT.usr", {}, "lowranceusr", 1e-5},
      {"OUT.gdb", {}, "gdb", 1e-6},
      {"garmin", {"--format", "gpsbabel:gdb"}, "gdb", 1e-6},
  };
  for (const auto& c : cases) {
    TemporaryFolder folder;
    writeFile(folder / "LOCATION.DAT", encodeRecords(spots()));
    std::vector<std::string> args = {"export", "--quiet"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {folder.file("LOCATION.DAT"), folder.file(c.name)});
    const auto result = run(args);
    ASSERT_EQ(result.status, cli::exitSuccess) << c.name << ": " << result.failure;
    EXPECT_EQ(result.out + result.err, "") << c.name;
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"LOCATION.DAT", c.name}));
    const auto [points, names] = readInGpsbabel(folder, c.readAs, folder / c.name);
    expectSamePoints(points, exportedPoints(), c.name, c.precisionDeg);
    ASSERT_FALSE(names.empty()) << c.name;
    EXPECT_EQ(names.front(), "CENTRE") << c.name;
  }
}

// Each spot type's symbol through a plotter's file and back. A Garmin file
// keeps Garmin's symbol names only: the one for an inlet, which Garmin does
// not have, comes back as Waypoint, spot type 1. A Lowrance file has icons
// of its own, none of them ours: every spot comes back as type 1.
TEST(Gpsbabel, SpotTypesComeBackFromAPlottersFileByTheirSymbols) {
  QVCHART_NEEDS(testing_support::missingProgram("gpsbabel", "gpsbabel"));
  std::vector<data::WaypointRecord> records;
  for (std::int16_t type = 1; type <= 8; ++type) {
    records.push_back(record(27.4904, 82.4542, "TYPE " + std::to_string(type), "", type));
  }
  const struct {
    std::string name;
    std::vector<std::int16_t> back;
  } cases[] = {
      {"SPOTS.gdb", {1, 2, 3, 4, 1, 6, 7, 8}},
      {"SPOTS.usr", {1, 1, 1, 1, 1, 1, 1, 1}},
  };
  for (const auto& c : cases) {
    TemporaryFolder folder;
    writeFile(folder / "LOCATION.DAT", encodeRecords(records));
    ASSERT_EQ(run({"export", "--quiet", folder.file("LOCATION.DAT"), folder.file(c.name)}).status,
              cli::exitSuccess)
        << c.name;
    const auto back = run({"import", "--quiet", folder.file(c.name), folder.file("BACK.DAT")});
    ASSERT_EQ(back.status, cli::exitSuccess) << c.name << ": " << back.failure;
    std::vector<std::int16_t> types;
    for (const data::WaypointRecord& r : readWaypointFile(folder / "BACK.DAT").records) {
      types.push_back(r.spotType);
    }
    EXPECT_EQ(types, c.back) << c.name;
  }
}

TEST(Gpsbabel, AFailedExportLeavesTheTargetAsItWas) {
  QVCHART_NEEDS(testing_support::missingProgram("gpsbabel", "gpsbabel"));
  TemporaryFolder folder;
  writeFile(folder / "LOCATION.DAT", encodeRecords(spots()));
  writeFile(folder / "OUT.usr", "old");
  // A version of the format gpsbabel does not write makes it fail.
  const auto result = run({"export", "--force", "--format", "gpsbabel:lowranceusr,wversion=9",
                           folder.file("LOCATION.DAT"), folder.file("OUT.usr")});
  EXPECT_EQ(result.status, cli::exitFailure);
  EXPECT_TRUE(result.failure.starts_with(folder.file("OUT.usr") +
                                         ": gpsbabel -o lowranceusr,wversion=9 exited with "
                                         "status 1"))
      << result.failure;
  EXPECT_EQ(readFileText(folder / "OUT.usr"), "old");
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"LOCATION.DAT", "OUT.usr"}));
}

TEST(Gdal, OgrinfoReadsEveryFeatureAtItsPosition) {
  QVCHART_NEEDS(testing_support::missingProgram("ogrinfo", "gdal-bin"));
  for (const std::string name : {"OUT.csv", "OUT.kml", "OUT.geojson"}) {
    TemporaryFolder folder;
    const auto file = exported(folder, name);
    ASSERT_EQ(runProgram("ogrinfo", {"-al", "-q", file.string()}, folder / "listing"), 0)
        << readFileText(folder / "listing");
    const std::string listing = readFileText(folder / "listing");
    expectSamePoints(ogrPoints(listing), exportedPoints(), name);
    EXPECT_NE(listing.find("SOUTH"), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace qvchart::waypoints
