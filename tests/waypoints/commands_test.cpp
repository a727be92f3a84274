#include "waypoints/commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>

#include "base/fatal_error.h"
#include "command_run.h"
#include "formats/format_table.h"
#include "tests/support/temporary_folder.h"
#include "tests/support/tool_needs.h"
#include "waypoint_fixtures.h"
#include "waypoints/command_shared.h"
#include "waypoints/record_files.h"

namespace qvchart::waypoints {
namespace {

using cli::exitFailure;
using cli::exitSuccess;
using cli::exitUsage;
using fixtures::awkwardFile;
using fixtures::awkwardFileExported;
using fixtures::Outcome;
using fixtures::record;
using fixtures::run;
using testing_support::readFileText;
using testing_support::TemporaryFolder;
using testing_support::writeFile;

// Every format of the table that is read and written by qvwaypoints itself
// (gpsbabel's have their own round trips), by its files' first ending.
std::vector<std::string> formatsReadAndWritten() {
  std::vector<std::string> endings;
  for (const formats::WaypointFormat& format : formats::waypointFormats()) {
    if (ownReadable(format)) {
      endings.emplace_back(format.extensions.front());
    }
  }
  return endings;
}

TEST(RoundTrip, FileToEveryFormatAndBackIsByteIdentical) {
  for (const std::string datum : {"wgs84", "wgs72"}) {
    for (const std::string& format : formatsReadAndWritten()) {
      TemporaryFolder folder;
      writeFile(folder / "LOCATION.DAT", awkwardFile());
      const std::string out = (folder / ("OUT." + format)).string();
      const Outcome exported =
          run({"export", "--datum", datum, (folder / "LOCATION.DAT").string(), out});
      ASSERT_EQ(exported.status, exitSuccess) << exported.failure;
      const Outcome imported =
          run({"import", "--datum", datum, out, (folder / "BACK.DAT").string()});
      ASSERT_EQ(imported.status, exitSuccess) << imported.failure;
      EXPECT_EQ(readFileText(folder / "BACK.DAT"), awkwardFileExported()) << format << " " << datum;
      EXPECT_EQ(imported.err, "") << format << " " << datum;
      EXPECT_EQ(folder.names(),
                (std::vector<std::string>{"BACK.DAT", "LOCATION.DAT", "OUT." + format}))
          << format << " " << datum;
    }
  }
}

TEST(Import, NeverOverwritesWithoutAppend) {
  TemporaryFolder folder;
  writeFile(folder / "LOCATION.DAT", "old");
  writeFile(folder / "a.csv", "lat,lon\n27,-83\n");
  const Outcome result =
      run({"import", (folder / "a.csv").string(), (folder / "LOCATION.DAT").string()});
  EXPECT_EQ(result.failure,
            (folder / "LOCATION.DAT").string() + ": already exists; give --append to add to it");
  EXPECT_EQ(readFileText(folder / "LOCATION.DAT"), "old");
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"LOCATION.DAT", "a.csv"}));
}

TEST(Import, AppendAddsAfterTheLastRecord) {
  TemporaryFolder folder;
  const std::string existing = encodeRecords({record(27.1, 83.1, "OLD", "", 1)});
  writeFile(folder / "LOCATION.DAT", existing);
  writeFile(folder / "a.csv", "lat_ddmmss,lon_ddmmss,name\n27.2,83.2,NEW\n27.3,83.3,NEWER\n");
  const Outcome result =
      run({"import", "--append", (folder / "a.csv").string(), (folder / "LOCATION.DAT").string()});
  ASSERT_EQ(result.status, exitSuccess) << result.failure;
  EXPECT_EQ(result.out, (folder / "LOCATION.DAT").string() +
                            ": 2 waypoints added as pages 2 to 3; positions moved from WGS 84 "
                            "to WGS 72\n");
  EXPECT_EQ(readFileText(folder / "LOCATION.DAT"),
            existing + encodeRecords(
                           {record(27.2, 83.2, "NEW", "", 1), record(27.3, 83.3, "NEWER", "", 1)}));
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"LOCATION.DAT", "a.csv"}));
}

// An append adds records only to a file that reads as a waypoint file, by
// the test list makes: a text file whose length is whole records is refused
// as it is.
TEST(Import, AppendsOnlyToAWaypointFile) {
  const auto padded = [](std::string text) {
    text.resize(2 * data::waypointRecordSize, ' ');
    return text;
  };
  const struct {
    std::string name;
    std::string text;
    std::string what;
  } cases[] = {
      {"my.gpx", padded("<?xml version=\"1.0\"?>\n<gpx version=\"1.1\">"), "a GPX file"},
      {"spots.csv", padded("lat,lon,name\n27.5,-82.75,REEF\n"), "a CSV file"},
      {"notes", padded("some notes of the reefs\n"), "a text file"},
  };
  for (const auto& c : cases) {
    TemporaryFolder folder;
    writeFile(folder / c.name, c.text);
    writeFile(folder / "a.csv", "lat,lon\n27,-83\n");
    const Outcome result = run({"import", "--append", folder.file("a.csv"), folder.file(c.name)});
    EXPECT_EQ(result.status, exitFailure) << c.name;
    EXPECT_EQ(result.failure, folder.file(c.name) + ": is " + c.what +
                                  ", not a waypoint file; --append adds only to a waypoint file");
    EXPECT_EQ(readFileText(folder / c.name), c.text) << c.name;
  }
}

// Every line that gives no waypoint is named in one run, whether the reader
// or the record refuses it, in line order (a GeoJSON source's in feature
// order): the first 20, then a count. A fault of the whole file stops the
// reading at once, naming that alone.
TEST(Import, NamesEveryBadLineAtOnce) {
  // `bad` rows out of range, each before a good one, and what is said of the
  // first 20 of them.
  const auto badRows = [](int bad) {
    std::string rows = "lat,lon,name\n";
    for (int i = 0; i < bad; ++i) {
      rows += "91,-82.7,BAD\n27.5,-82.7,GOOD\n";
    }
    std::string said = "line 2: latitude 91 is outside -90..90";
    for (int line = 4; line <= 40; line += 2) {
      said += "\nSPOTS: line " + std::to_string(line) + ": latitude 91 is outside -90..90";
    }
    return std::pair{rows, said + "\nSPOTS: and "};
  };
  const auto [many, manyFirst] = badRows(25);
  const std::string manySaid =
      manyFirst + "5 more lines that give no waypoint; nothing was written";
  const auto [oneOver, oneOverFirst] = badRows(21);
  const std::string oneOverSaid =
      oneOverFirst + "1 more line that gives no waypoint; nothing was written";
  const auto gpx = [](const std::string& points) {
    return "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" "
           "xmlns=\"http://www.topografix.com/GPX/1/1\">\n" +
           points + "</gpx>\n";
  };
  const auto kml = [](const std::string& placemarks) {
    return "<?xml version=\"1.0\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>\n" +
           placemarks + "</Document></kml>\n";
  };
  const auto features = [](const std::string& list) {
    return "{\"type\":\"FeatureCollection\",\"features\":[\n" + list + "]}\n";
  };
  const auto point = [](const std::string& coordinates) {
    return "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":" + coordinates +
           "}}";
  };
  std::string manyFeatures;
  for (int i = 0; i < 25; ++i) {
    manyFeatures +=
        point("[\"-82.7\",27.5]") + ",\n" + point("[-82.7,27.5]") + (i < 24 ? ",\n" : "\n");
  }
  std::string manyFeaturesSaid = "feature 1: Point coordinates are not [longitude, latitude]";
  for (int feature = 3; feature <= 39; feature += 2) {
    manyFeaturesSaid += "\nSPOTS: feature " + std::to_string(feature) +
                        ": Point coordinates are not [longitude, latitude]";
  }
  manyFeaturesSaid += "\nSPOTS: and 5 more features that give no waypoint; nothing was written";
  const struct {
    const char* label;
    const char* format;
    std::string source;
    std::string said;
  } cases[] = {
      {"one", "csv", "lat,lon\n27.5,-82.7\n27 Q,-83\n", "line 3: latitude \"27 Q\" cannot be read"},
      {"of every kind", "csv",
       "lat,lon,name\n27.5,-82.7,A\n91,-82.7,B\n27 Q,-83,C\n27.6,82.8,D\n27.7,-82.9,E\n",
       "line 3: latitude 91 is outside -90..90\n"
       "SPOTS: line 4: latitude \"27 Q\" cannot be read\n"
       "SPOTS: line 5: longitude \"82.8\" is east and every other row's is west; write its "
       "hemisphere letter where it is so (or give --west-positive where longitudes without a sign "
       "are west); nothing was written"},
      {"more than 20", "csv", many, manySaid},
      {"one more than 20", "csv", oneOver, oneOverSaid},
      {"GPX of every kind", "gpx",
       gpx("<wpt lat=\"27.5\" lon=\"-82.7\"><name>A</name></wpt>\n"
           "<wpt lat=\"abc\" lon=\"-82.7\"><name>B</name></wpt>\n"
           "<wpt lat=\"91\" lon=\"-82.7\"><name>C</name></wpt>\n"
           "<wpt lat=\"27.6\"><name>D</name></wpt>\n"
           "<wpt lat=\"27.7\" lon=\"-82.9\"><extensions>\n"
           "<qv:waypoint xmlns:qv=\"urn:qvchart:gpx-extensions:1\">\n"
           "<qv:spotType>40000</qv:spotType></qv:waypoint></extensions></wpt>\n"
           "<wpt lat=\"27.8\" lon=\"-83\"><name>F</name></wpt>\n"),
       "line 4: wpt lat \"abc\" is not a number\n"
       "SPOTS: line 5: latitude 91 is outside -90..90\n"
       "SPOTS: line 6: wpt has no lon\n"
       "SPOTS: line 9: qv:spotType \"40000\" is not a whole number from -32768 to 32767; nothing "
       "was written"},
      {"KML of every kind", "kml",
       kml("<Placemark><Point><coordinates>-82.7,27.5</coordinates></Point></Placemark>\n"
           "<Placemark><Point><coordinates>-82.7,abc</coordinates></Point></Placemark>\n"
           "<Placemark><Point><coordinates>-82.7,91</coordinates></Point></Placemark>\n"
           "<Placemark><Point/></Placemark>\n"
           "<Placemark><Point><coordinates>-82.8,27.6</coordinates></Point><ExtendedData>\n"
           "<Data name=\"spotType\"><value>2.5</value></Data></ExtendedData></Placemark>\n"
           "<Placemark><Point><coordinates>-82.9,27.7</coordinates></Point></Placemark>\n"),
       "line 4: Point coordinates \"-82.7,abc\" are not longitude,latitude[,altitude]\n"
       "SPOTS: line 5: latitude 91 is outside -90..90\n"
       "SPOTS: line 6: Point has no coordinates\n"
       "SPOTS: line 8: spotType \"2.5\" is not a whole number from -32768 to 32767; nothing was "
       "written"},
      {"GeoJSON of every kind", "geojson",
       features(point("[-82.7,27.5]") + ",\n" + point("[\"-82.7\",27.5]") + ",\n" +
                point("[200,27.5]") + ",\n" +
                "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[-82.8,"
                "27.6]},\"properties\":{\"tdFirst\":\"soon\"}},\n" +
                point("[-82.9,27.7]") + "\n"),
       "feature 2: Point coordinates are not [longitude, latitude]\n"
       "SPOTS: feature 3: longitude 200 is outside -180..180\n"
       "SPOTS: feature 4: property tdFirst \"soon\" is not a number; nothing was written"},
      // An entry that is no Feature is not counted before the reading, so it
      // ends the reading: naming each would take a line for every entry of a
      // file of any length.
      {"an entry that is no Feature after a bad feature", "geojson",
       features(point("[\"-82.7\",27.5]") + ",\n3\n"), "feature 2: not a Feature"},
      {"more than 20 features", "geojson", features(manyFeatures), manyFeaturesSaid},
      {"XML not well-formed after a bad waypoint", "gpx",
       gpx("<wpt lat=\"abc\" lon=\"-82.7\"/>\n<wpt lat=\"27.5\" lon=\"-82.7\">\n"),
       "line 5: XML error: Start-end tags mismatch"},
      {"JSON that does not parse after a bad feature", "geojson",
       features(point("[\"-82.7\",27.5]") + ",\n" + point("[-82.7,27.5]") + ",\n"),
       "line 4: JSON error: syntax error while parsing value - unexpected ']'; expected '[', '{', "
       "or a literal"},
  };
  for (const auto& c : cases) {
    TemporaryFolder folder;
    writeFile(folder / "SPOTS", c.source);
    const Outcome result = run({"import", "--format", c.format, (folder / "SPOTS").string(),
                                (folder / "LOCATION.DAT").string()});
    EXPECT_EQ(result.status, exitFailure) << c.label;
    const std::string path = (folder / "SPOTS").string();
    EXPECT_EQ(result.failure,
              path + ": " + std::regex_replace(c.said, std::regex("SPOTS: "), path + ": "))
        << c.label;
    EXPECT_EQ(folder.names(), std::vector<std::string>{"SPOTS"}) << c.label;
  }
}

// A spot an append brings again (the same name within 1 m of one the file
// holds) is named with both pages, or left out with --skip-duplicates; a
// spot far from the middle of the others is named with its line and page.
TEST(Import, SpotsAgainAndSpotsFarOffAreNamed) {
  const std::string spots = "lat,lon,name\n27.5,-82.7,A\n27.6,-82.8,B\n27.7,-82.9,C\n";
  const struct {
    const char* label;
    std::string existing;  // the source imported first, if anything
    std::string source;
    std::vector<std::string> options;
    std::string err;
    std::size_t records;
  } cases[] = {
      {"appended twice",
       spots,
       spots,
       {"--append"},
       "warning: page 4 is page 1 again (line 2: the same name within 1 m); --skip-duplicates "
       "leaves such spots out\n"
       "warning: page 5 is page 2 again (line 3: the same name within 1 m); --skip-duplicates "
       "leaves such spots out\n"
       "warning: page 6 is page 3 again (line 4: the same name within 1 m); --skip-duplicates "
       "leaves such spots out\n",
       6},
      {"left out",
       spots,
       "lat,lon,name\n27.6,-82.8,B\n27.8,-82.6,D\n",
       {"--append", "--skip-duplicates"},
       "note: line 2 is page 2 again; left out (--skip-duplicates)\n",
       4},
      {"another name is another spot", spots, "lat,lon,name\n27.6,-82.8,B2\n", {"--append"}, "", 4},
      {"far from the others",
       "",
       spots + "27.8,-82.6,D\n-27.7,82.9,FAR\n27.9,-82.5,E\n",
       {},
       "warning: line 6 (page 5): 10046 nm from the middle of the other spots (27 38 59.87 N  "
       "082 39 00.55 W); a digit or a hemisphere wrong?\n",
       6},
  };
  for (const auto& c : cases) {
    TemporaryFolder folder;
    if (!c.existing.empty()) {
      writeFile(folder / "first.csv", c.existing);
      ASSERT_EQ(run({"import", "--quiet", folder.file("first.csv"), folder.file("L.DAT")}).status,
                exitSuccess);
    }
    writeFile(folder / "spots.csv", c.source);
    std::vector<std::string> args = {"import"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {folder.file("spots.csv"), folder.file("L.DAT")});
    const Outcome result = run(args);
    ASSERT_EQ(result.status, exitSuccess) << c.label << ": " << result.failure;
    EXPECT_EQ(result.err, c.err) << c.label;
    EXPECT_EQ(readWaypointFile(folder / "L.DAT").records.size(), c.records) << c.label;
  }
}

// --dry-run says all that the run would say and writes nothing: import and
// export, to a file of its own and to a plotter's file through gpsbabel.
TEST(DryRun, SaysAllARunWouldSayAndWritesNothing) {
  const struct {
    const char* label;
    std::vector<std::string> args;  // files by name in the folder; the target last
  } cases[] = {
      {"import", {"import", "spots.csv", "NEW.DAT"}},
      {"append", {"import", "--append", "spots.csv", "L.DAT"}},
      {"export", {"export", "L.DAT", "OUT.gpx"}},
      {"export over a file", {"export", "--force", "L.DAT", "old.gpx"}},
      {"export to a plotter's file", {"export", "L.DAT", "OUT.hwr"}},
  };
  QVCHART_NEEDS(testing_support::missingProgram("gpsbabel", "gpsbabel"));
  for (const auto& c : cases) {
    std::string err;
    std::string out;
    std::vector<std::string> names;
    for (const bool dryRun : {true, false}) {
      TemporaryFolder folder;
      writeFile(folder / "spots.csv",
                "lat,lon,name\n27.5,-82.7,PINELLAS LEDGE\n27.6,82.8 E,B\n27.7,-82.9,C\n");
      writeFile(folder / "old.gpx", "old");
      ASSERT_EQ(run({"import", "--quiet", folder.file("spots.csv"), folder.file("L.DAT")}).status,
                exitSuccess);
      const std::vector<std::string> before = folder.names();
      std::vector<std::string> args = {c.args.front()};
      if (dryRun) {
        args.push_back("--dry-run");
      }
      for (std::size_t i = 1; i < c.args.size(); ++i) {
        args.push_back(c.args[i].starts_with("--") ? c.args[i] : folder.file(c.args[i]));
      }
      const Outcome result = run(args);
      ASSERT_EQ(result.status, exitSuccess) << c.label << ": " << result.failure;
      const std::string shownOut =
          std::regex_replace(result.out, std::regex(folder.path().string()), "F");
      if (dryRun) {
        err = result.err;
        out = shownOut;
        EXPECT_EQ(folder.names(), before) << c.label;
        EXPECT_EQ(readFileText(folder / "old.gpx"), "old") << c.label;
        continue;
      }
      EXPECT_EQ(err, result.err) << c.label;
      std::string expected =
          std::regex_replace(shownOut, std::regex(" (added|written)( as|;)"), " would be $1$2");
      expected.insert(expected.size() - 1, " (--dry-run: nothing was written)");
      EXPECT_EQ(out, expected) << c.label;
    }
  }
}

TEST(Import, AppendThroughALinkKeepsTheLink) {
  TemporaryFolder folder;
  writeFile(folder / "REAL.DAT", encodeRecords({record(27.1, 83.1, "OLD", "", 1)}));
  std::filesystem::create_symlink("REAL.DAT", folder / "LOCATION.DAT");
  writeFile(folder / "a.csv", "lat_ddmmss,lon_ddmmss\n27.2,83.2\n");
  ASSERT_EQ(
      run({"import", "--append", (folder / "a.csv").string(), (folder / "LOCATION.DAT").string()})
          .status,
      exitSuccess);
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "LOCATION.DAT"));
  EXPECT_EQ(readFileText(folder / "REAL.DAT").size(), 2 * data::waypointRecordSize);
}

TEST(Import, FailureLeavesEveryFileAsItWas) {
  const std::string existing = encodeRecords({record(27.1, 83.1, "OLD", "", 1)});
  const struct {
    const char* label;
    std::string waypointFile;
    std::string source;
    std::string failure;
  } cases[] = {
      {"partial last record", existing + "abc", "lat,lon\n27,-83\n",
       "LOCATION.DAT: ends in a partial record of 3 bytes; nothing was added"},
      {"bad row after good ones", existing, "lat,lon\n27,-83\n27,-83\n27,-83\n91,-83\n",
       "a.csv: line 5: latitude 91 is outside -90..90"},
      {"too many records", existing,
       [] {
         std::string csv = "lat,lon\n";
         for (int i = 0; i < 32767; ++i) {
           csv += "27,-83\n";
         }
         return csv;
       }(),
       "LOCATION.DAT: would hold 32768 records; a waypoint file holds at most 32767"},
  };
  for (const auto& c : cases) {
    TemporaryFolder folder;
    writeFile(folder / "LOCATION.DAT", c.waypointFile);
    writeFile(folder / "a.csv", c.source);
    const Outcome result = run(
        {"import", "--append", (folder / "a.csv").string(), (folder / "LOCATION.DAT").string()});
    EXPECT_EQ(result.status, exitFailure) << c.label;
    EXPECT_TRUE(result.failure.ends_with(c.failure)) << c.label << ": " << result.failure;
    EXPECT_EQ(readFileText(folder / "LOCATION.DAT"), c.waypointFile) << c.label;
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"LOCATION.DAT", "a.csv"})) << c.label;
  }
}

TEST(Import, TwoHundredThousandWaypointsAreRefusedWithoutAFile) {
  TemporaryFolder folder;
  std::string gpx = "<gpx version=\"1.1\">\n";
  for (int i = 0; i < 200000; ++i) {
    gpx += "<wpt lat=\"27.5\" lon=\"-83.1\"><name>W</name></wpt>\n";
  }
  writeFile(folder / "big.gpx", gpx + "</gpx>\n");
  const Outcome result =
      run({"import", (folder / "big.gpx").string(), (folder / "LOCATION.DAT").string()});
  EXPECT_EQ(result.failure, (folder / "big.gpx").string() +
                                ": holds 200000 waypoints; a waypoint file holds at most 32767");
  EXPECT_EQ(folder.names(), std::vector<std::string>{"big.gpx"});
}

// The count before the reading is of the waypoints the reading gives: those
// in comments, CDATA and extensions, and longer names, are not counted.
TEST(Import, AFullFileImportsWhateverElseLooksLikeWaypoints) {
  TemporaryFolder folder;
  std::string gpx = "<gpx version=\"1.1\">\n";
  for (int i = 0; i < 32767; ++i) {
    gpx +=
        "<wpt lat=\"27.5\" lon=\"-83.1\"><desc><![CDATA[<wpt/>]]></desc></wpt>\n"
        "<!-- <wpt lat=\"1\" lon=\"1\"/> --><wptx/>\n";
  }
  writeFile(folder / "full.gpx", gpx + "</gpx>\n");
  const Outcome result = run(
      {"import", "--quiet", (folder / "full.gpx").string(), (folder / "LOCATION.DAT").string()});
  EXPECT_EQ(result.status, exitSuccess) << result.failure;
  EXPECT_EQ(std::filesystem::file_size(folder / "LOCATION.DAT"), 32767u * 128u);
}

// With --append the records already there count too: the refusal is the
// append's, and the file is left as it was.
TEST(Import, AnAppendPastAFullFileIsRefusedFromTheCount) {
  TemporaryFolder folder;
  const std::string existing =
      encodeRecords(std::vector<data::WaypointRecord>(30000, record(27.1, 83.1, "OLD", "", 1)));
  writeFile(folder / "LOCATION.DAT", existing);
  std::string gpx = "<gpx>\n";
  for (int i = 0; i < 3000; ++i) {
    gpx += "<wpt lat=\"27.5\" lon=\"-83.1\"/>\n";
  }
  writeFile(folder / "a.gpx", gpx + "</gpx>\n");
  const Outcome result =
      run({"import", "--append", (folder / "a.gpx").string(), (folder / "LOCATION.DAT").string()});
  EXPECT_EQ(result.failure, (folder / "LOCATION.DAT").string() +
                                ": would hold 33000 records; a waypoint file holds at most 32767");
  EXPECT_EQ(readFileText(folder / "LOCATION.DAT"), existing);
}

TEST(Import, ReportsWhatItChangedOrLeftOut) {
  TemporaryFolder folder;
  writeFile(folder / "a.gpx",
            "<gpx>\n<wpt lat=\"1\" lon=\"1\"><ele>3</ele><time>2001-01-01T00:00:00Z</time></wpt>\n"
            "<wpt lat=\"1\" lon=\"1\"><ele>4</ele></wpt>\n"
            "<wpt lat=\"27\" lon=\"-83\"><name>An extremely long name for a spot</name>"
            "<desc>Caf\xC3\xA9 \xF0\x9F\x90\x9F</desc></wpt>\n<rte><rtept lat=\"1\" "
            "lon=\"1\"/></rte>\n</gpx>\n");
  const Outcome result = run({"import", "--datum", "wgs72", (folder / "a.gpx").string(),
                              (folder / "LOCATION.DAT").string()});
  ASSERT_EQ(result.status, exitSuccess) << result.failure;
  EXPECT_EQ(result.err,
            "warning: line 4: name \"An extremely long name for a spot\" cut to 20 characters\n"
            "note: 1 text with characters outside ASCII written in ASCII letters\n"
            "note: 1 route point was left out (--route-points imports route points)\n"
            "note: <ele> (2 waypoints) and <time> (1 waypoint) were left out: a waypoint file "
            "holds no elevation or time\n"
            "warning: 1 character outside ASCII stored as '?'\n");
  EXPECT_EQ(result.out, (folder / "LOCATION.DAT").string() +
                            ": 3 waypoints written as pages 1 to 3; positions taken as they are "
                            "(--datum wgs72)\n");
}

TEST(Import, NamesOnlyTheKindsOfPointsLeftOut) {
  const std::string waypoint = "<wpt lat=\"27\" lon=\"-83\"/>\n";
  const std::string route =
      "<rte><rtept lat=\"27\" lon=\"-83\"/><rtept lat=\"27\" lon=\"-83\"/></rte>\n";
  const std::string track = "<trk><trkseg><trkpt lat=\"1\" lon=\"1\"/></trkseg></trk>\n";
  const struct {
    const char* label;
    std::string body;
    bool routePoints;
    std::string err;
  } cases[] = {
      {"one track point", waypoint + track, false, "note: 1 track point was left out\n"},
      {"two track points", waypoint + track + track, false, "note: 2 track points were left out\n"},
      {"route points imported", route + track, true, "note: 1 track point was left out\n"},
      {"route and track points", waypoint + route + track, false,
       "note: 2 route points and 1 track point were left out (--route-points imports route "
       "points)\n"},
  };
  for (const auto& c : cases) {
    TemporaryFolder folder;
    writeFile(folder / "a.gpx", "<gpx>\n" + c.body + "</gpx>\n");
    std::vector<std::string> args{"import", "--datum", "wgs72"};
    if (c.routePoints) {
      args.push_back("--route-points");
    }
    args.push_back((folder / "a.gpx").string());
    args.push_back((folder / "LOCATION.DAT").string());
    const Outcome result = run(args);
    ASSERT_EQ(result.status, exitSuccess) << c.label << ": " << result.failure;
    EXPECT_EQ(result.err, c.err) << c.label;
  }
}

TEST(Import, ASourceWithoutWaypointsSaysWhatItHolds) {
  const std::string lines =
      "<Placemark><LineString><coordinates>1,2 3,4</coordinates></LineString></Placemark>\n";
  const struct {
    const char* name;
    std::string text;
    std::string holds;
  } cases[] = {
      {"a.gpx",
       "<gpx>\n<trk><trkseg><trkpt lat=\"1\" lon=\"1\"/><trkpt lat=\"1\" lon=\"2\"/>"
       "</trkseg></trk>\n</gpx>\n",
       "no waypoint, only 2 track points"},
      {"a.kml", "<kml><Document>\n" + lines + lines + lines + "</Document></kml>\n",
       "no waypoint, only 3 line, area or multi-point geometries"},
      {"a.geojson",
       "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\",\"geometry\":null}]}",
       "no waypoint, only 1 line, area or multi-point geometry"},
      {"b.geojson", "{\"type\":\"FeatureCollection\",\"features\":[]}", "no waypoint"},
  };
  for (const auto& c : cases) {
    TemporaryFolder folder;
    writeFile(folder / c.name, c.text);
    const Outcome result =
        run({"import", (folder / c.name).string(), (folder / "LOCATION.DAT").string()});
    EXPECT_EQ(result.failure,
              (folder / c.name).string() + ": holds " + c.holds + "; nothing was written")
        << c.name;
    EXPECT_EQ(folder.names(), std::vector<std::string>{c.name}) << c.name;
  }
}

TEST(Import, TheHintOnEastLongitudesNeverSaysToRemoveEarlierRecords) {
  TemporaryFolder folder;
  writeFile(folder / "a.csv", "name,lat,lon\nX,27.5,82.9\n");
  const std::string target = (folder / "LOCATION.DAT").string();
  const std::string start =
      "warning: the longitude of " + (folder / "a.csv").string() +
      " is positive with no sign or hemisphere, and taken as east; if west is meant, as the "
      "waypoint file writes them, ";
  const Outcome fresh = run({"import", (folder / "a.csv").string(), target});
  EXPECT_EQ(fresh.err, start + "remove " + target + " and import again with --west-positive\n");
  const Outcome appended = run({"import", "--append", (folder / "a.csv").string(), target});
  EXPECT_EQ(appended.err, start + "take the new pages off again (truncate -s 128 " + target +
                              ") and append again with --west-positive\n"
                              "warning: page 2 is page 1 again (line 2: the same name within 1 m); "
                              "--skip-duplicates leaves such spots out\n");
  EXPECT_EQ(readFileText(folder / "LOCATION.DAT").size(), 2 * data::waypointRecordSize);
}

TEST(Commands, APartialRecordOfOneByteIsNamedSo) {
  TemporaryFolder folder;
  const std::string file = encodeRecords({record(27.1, 83.1, "A", "", 1)}) + "x";
  writeFile(folder / "LOCATION.DAT", file);
  writeFile(folder / "a.csv", "lat,lon\n27,-83\n");
  const std::string waypoints = (folder / "LOCATION.DAT").string();
  const std::string ending = waypoints + ": ends in a partial record of 1 byte";
  const struct {
    std::vector<std::string> args;
    std::string failure;
  } refusals[] = {
      {{"export", waypoints, (folder / "OUT.csv").string()}, ending},
      {{"from-loran", "--pair", "7980W,7980Y", waypoints, (folder / "OUT.DAT").string()}, ending},
      {{"import", "--append", (folder / "a.csv").string(), waypoints},
       ending + "; nothing was added"},
  };
  for (const auto& c : refusals) {
    EXPECT_EQ(run(c.args).failure, c.failure) << c.args[0];
  }
  EXPECT_TRUE(run({"list", waypoints})
                  .out.ends_with("\nThe file ends in a partial record of 1 byte (not charted).\n"));
  EXPECT_EQ(run({"mend", waypoints, (folder / "MENDED.DAT").string()}).err,
            "note: " + waypoints + " ends in a partial record of 1 byte, copied as it is\n");
  EXPECT_EQ(readFileText(folder / "LOCATION.DAT"), file);
}

TEST(Export, NeverWritesOverItsOwnWaypointFile) {
  TemporaryFolder folder;
  const std::string file = encodeRecords({record(27.1, 83.1, "A", "", 1)});
  writeFile(folder / "LOCATION.DAT", file);
  std::filesystem::create_symlink("LOCATION.DAT", folder / "SPOTS.csv");
  for (const std::string target : {"LOCATION.DAT", "SPOTS.csv"}) {
    const Outcome result = run({"export", "--force", "--format", "csv",
                                (folder / "LOCATION.DAT").string(), (folder / target).string()});
    EXPECT_EQ(result.failure, (folder / target).string() +
                                  ": is the waypoint file itself; export writes to another file");
    EXPECT_EQ(readFileText(folder / "LOCATION.DAT"), file) << target;
  }
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"LOCATION.DAT", "SPOTS.csv"}));
}

TEST(Export, NeverOverwritesWithoutForce) {
  TemporaryFolder folder;
  writeFile(folder / "LOCATION.DAT", encodeRecords({record(27.1, 83.1, "A", "", 1)}));
  writeFile(folder / "out.csv", "keep");
  const std::string source = (folder / "LOCATION.DAT").string();
  const std::string target = (folder / "out.csv").string();
  EXPECT_EQ(run({"export", source, target}).failure,
            target + ": already exists; give --force to replace it");
  EXPECT_EQ(readFileText(folder / "out.csv"), "keep");
  EXPECT_EQ(run({"export", "--force", source, target}).status, exitSuccess);
  EXPECT_TRUE(readFileText(folder / "out.csv").starts_with("page,latitude,"));
}

TEST(Export, UnwritableRecordsLeaveNoFile) {
  TemporaryFolder folder;
  writeFile(folder / "LOCATION.DAT", encodeRecords({record(27.1, 83.1, "A", "", 1),
                                                    record(std::nan(""), 83.1, "B", "", 1)}));
  writeFile(folder / "PARTIAL.DAT", std::string(130, '\0'));
  EXPECT_EQ(
      run({"export", (folder / "LOCATION.DAT").string(), (folder / "o.gpx").string()}).failure,
      (folder / "LOCATION.DAT").string() +
          ": page 2: latitude nan longitude 83.1 is not a position on the earth");
  EXPECT_EQ(run({"export", (folder / "PARTIAL.DAT").string(), (folder / "o.gpx").string()}).failure,
            (folder / "PARTIAL.DAT").string() + ": ends in a partial record of 2 bytes");
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"LOCATION.DAT", "PARTIAL.DAT"}));
}

// The overview, then each command's help.
std::vector<std::vector<std::string>> everyHelp() {
  std::vector<std::vector<std::string>> helps{{"--help"}};
  for (const Command* command : commandTable()) {
    helps.push_back({std::string(command->name), "--help"});
  }
  return helps;
}

TEST(CommandLine, EveryHelpFitsEightyColumns) {
  for (const std::vector<std::string>& args : everyHelp()) {
    const std::string help = run(args).out;
    ASSERT_FALSE(help.empty()) << args[0];
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_LE(line.size(), 80u) << args[0] << ": " << line;
    }
  }
}

// Runs of blanks and line breaks as one blank, so that a phrase is found
// wherever the text's lines break it.
std::string unwrapped(const std::string& text) {
  std::string flat;
  for (const char c : text) {
    const char blank = c == '\n' ? ' ' : c;
    if (blank != ' ' || flat.empty() || flat.back() != ' ') {
      flat += blank;
    }
  }
  return flat;
}

TEST(CommandLine, OverviewAndHelpListEveryCommandOfTheTable) {
  const std::string overview = run({"--help"}).out;
  for (const Command* command : commandTable()) {
    const std::string name(command->name);
    EXPECT_NE(overview.find("\n  " + name + ' ' + std::string(command->operands) + "  "),
              std::string::npos)
        << name;
    EXPECT_NE(unwrapped(overview).find(command->summary()), std::string::npos) << name;
    EXPECT_TRUE(run({name, "--help"}).out.starts_with("usage: qvwaypoints " + name + ' ')) << name;
    EXPECT_EQ(run({"help", name}).out, run({name, "--help"}).out) << name;
  }
}

// The line of --format's names in a command's usage.
std::string formatUsage(const std::string& help) {
  const std::size_t start = help.find("[--format ");
  return start == std::string::npos ? "" : help.substr(start, help.find(']', start) - start);
}

TEST(CommandLine, HelpTextsNameEveryFormatOfTheTable) {
  const std::string overview = unwrapped(run({"--help"}).out);
  const std::string importHelp = unwrapped(run({"import", "--help"}).out);
  const std::string exportHelp = unwrapped(run({"export", "--help"}).out);
  for (const formats::WaypointFormat& format : formats::waypointFormats()) {
    const std::string name = formats::commandLineName(format);
    const bool read = format.reader.has_value();
    EXPECT_NE(formatUsage(exportHelp).find(name), std::string::npos) << name;
    EXPECT_EQ(formatUsage(importHelp).find(name) != std::string::npos, read) << name;
    EXPECT_NE(exportHelp.find(std::string(format.help.written)), std::string::npos) << name;
    if (read) {
      EXPECT_NE(importHelp.find(std::string(format.help.read)), std::string::npos) << name;
      EXPECT_NE(importHelp.find(unwrapped(std::string(format.help.importParagraph))),
                std::string::npos)
          << name;
    }
    const std::string_view shownAs =
        format.help.overview.empty() ? format.title : format.help.overview;
    EXPECT_NE(overview.find(std::string(shownAs)), std::string::npos) << name;
  }
}

TEST(CommandLine, HelpAndUsageErrors) {
  EXPECT_TRUE(run({"--help"}).out.starts_with("usage: qvwaypoints COMMAND"));
  EXPECT_TRUE(run({"import", "--help"}).out.starts_with("usage: qvwaypoints import"));
  EXPECT_TRUE(run({"help", "export"}).out.starts_with("usage: qvwaypoints export"));
  EXPECT_TRUE(run({"list", "-h"}).out.starts_with("usage: qvwaypoints list"));
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{}, "qvwaypoints: no command given\n"},
      {{"merge"}, "qvwaypoints: unknown command merge\n"},
      {{"import", "a.gpx"}, "qvwaypoints: needs 2 files, got 1\n"},
      {{"list", "--append", "L.DAT"}, "qvwaypoints: unknown option --append\n"},
      {{"import", "--datum", "nad83", "a", "b"},
       "qvwaypoints: --datum is wgs84, wgs72 or nad27, not nad83\n"},
      {{"import", "--format"}, "qvwaypoints: --format needs a value\n"},
      {{"export", "L.DAT", "spots.txt"},
       "qvwaypoints: cannot tell the format of spots.txt from its name; give --format gpx, csv, "
       "kml, geojson or gpsbabel:NAME\n"},
      {{"export", "L.DAT", "-"},
       "qvwaypoints: cannot tell the format of standard output from its name; give --format "
       "gpx, csv, kml, geojson or gpsbabel:NAME\n"},
      {{"export", "--format", "shapefile", "L.DAT", "-"},
       "qvwaypoints: --format is gpx, csv, kml, geojson or gpsbabel:NAME, not shapefile\n"},
      {{"export", "--format", "gpsbabel:", "L.DAT", "-"},
       "qvwaypoints: --format is gpx, csv, kml, geojson or gpsbabel:NAME, not gpsbabel:\n"},
      {{"import", "--west-positive", "--format", "json", "spots", "L.DAT"},
       "qvwaypoints: --west-positive is for CSV sources; GeoJSON longitudes are east positive\n"},
      {{"import", "--west-positive", "spots.json", "L.DAT"},
       "qvwaypoints: --west-positive is for CSV sources; GeoJSON longitudes are east positive\n"},
      {{"import", "--pair", "7980W,9960W", "spots.csv", "L.DAT"},
       "qvwaypoints: --pair: 7980W and 9960W are stations of two chains\n"},
      {{"import", "--west-positive", "spots.kml", "L.DAT"},
       "qvwaypoints: --west-positive is for CSV sources; KML longitudes are east positive\n"},
      {{"import", "--west-positive", "spots.gpx", "L.DAT"},
       "qvwaypoints: --west-positive is for CSV sources; GPX longitudes are east positive\n"},
      {{"import", "--column", "Remarks", "spots.csv", "L.DAT"},
       "qvwaypoints: --column is FIELD=HEADER (comment=Remarks), not Remarks\n"},
      {{"import", "--column", "comment=Remarks", "spots.gpx", "L.DAT"},
       "qvwaypoints: --column is for CSV sources\n"},
      {{"export", "--name-length", "21", "L.DAT", "OUT.hwr"},
       "qvwaypoints: --name-length is a number of characters from 1 to 20, not 21\n"},
      {{"export", "--gpsbabel-timeout", "0", "L.DAT", "OUT.gdb"},
       "qvwaypoints: --gpsbabel-timeout is seconds, more than 0 and at most 86400, not 0\n"},
      {{"mend", "L.DAT"}, "qvwaypoints: needs 2 files, got 1\n"},
      {{"list", "--wide", "--csv", "L.DAT"},
       "qvwaypoints: --wide and --csv are two layouts; give one\n"},
  };
  for (const auto& c : cases) {
    const Outcome result = run(c.args);
    EXPECT_EQ(result.status, exitUsage) << c.err;
    EXPECT_EQ(result.err, c.err + "\"qvwaypoints --help\" lists the commands.\n");
  }
}

TEST(CommandLine, MissingSourceIsNamed) {
  TemporaryFolder folder;
  const std::string missing = (folder / "none.gpx").string();
  EXPECT_EQ(run({"import", missing, (folder / "L.DAT").string()}).failure,
            missing + ": No such file or directory");
  EXPECT_EQ(folder.names(), std::vector<std::string>{});
}

// Pages 2 and 3 hold numbers QVCHART reads otherwise than their digits say.
std::string misreadFile() {
  data::WaypointRecord misread = record(27.4904, 82.57, "MISREAD", "", 1);
  misread.tdSecond = 14123.45;
  return encodeRecords(
      {record(27.4904, 82.4542, "CENTRE", "", 1), misread, record(83.1, 83.1, "BOTH", "", 2)});
}

TEST(Export, NamesEachPageQvchartReadsOtherwise) {
  TemporaryFolder folder;
  writeFile(folder / "LOCATION.DAT", misreadFile());
  const Outcome result = run({"export", "--datum", "wgs72", (folder / "LOCATION.DAT").string(),
                              (folder / "OUT.csv").string()});
  ASSERT_EQ(result.status, exitSuccess) << result.failure;
  EXPECT_EQ(result.err,
            "warning: page 2: QVCHART reads 27 49 04.00 N  082 57 40.00 W, its digits say 27 49 "
            "04.00 N  082 57 00.00 W, 1094.7 m apart\n"
            "warning: page 3: QVCHART reads 83 10 40.00 N  083 10 40.00 W, its digits say 83 10 "
            "00.00 N  083 10 00.00 W, 1249.6 m apart\n"
            "note: positions are written as their digits say; \"qvwaypoints mend\" writes a "
            "copy that QVCHART reads so too\n");
  EXPECT_NE(readFileText(folder / "OUT.csv").find("\n2,27.817777778,-82.950000000,27.4904,82.57,"),
            std::string::npos);
  EXPECT_EQ(run({"export", "--quiet", "--datum", "wgs72", (folder / "LOCATION.DAT").string(),
                 (folder / "QUIET.csv").string()})
                .err,
            "");
}

TEST(Mend, ReplacesOnlyThePositionsQvchartReadsOtherwise) {
  TemporaryFolder folder;
  const std::string before = misreadFile() + "tail";  // and a partial record
  writeFile(folder / "LOCATION.DAT", before);
  const std::string copy = (folder / "MENDED.DAT").string();
  const Outcome result = run({"mend", (folder / "LOCATION.DAT").string(), copy});
  ASSERT_EQ(result.status, exitSuccess) << result.failure;
  EXPECT_EQ(result.out,
            "page 2: 27.4904 82.57 -> 27.4904 82.57000000000001 (27 49 04.00 N  082 57 00.00 W)\n"
            "page 3: 83.1 83.1 -> 83.10000000000001 83.10000000000001 (83 10 00.00 N  083 10 "
            "00.00 W)\n" +
                copy + ": 3 pages, 2 mended; nothing else changed\n");
  EXPECT_EQ(result.err, "note: " + (folder / "LOCATION.DAT").string() +
                            " ends in a partial record of 4 bytes, copied as it is\n");
  EXPECT_EQ(readFileText(folder / "LOCATION.DAT"), before);
  const std::string after = readFileText(copy);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    const std::size_t inRecord = i % data::waypointRecordSize;
    const bool position = inRecord >= data::record_field::latitude.offset &&
                          inRecord < data::record_field::longitude.offset + 8 &&
                          i / data::waypointRecordSize > 0 && i < 3 * data::waypointRecordSize;
    if (!position) {
      EXPECT_EQ(after[i], before[i]) << "byte " << i;
    }
  }
  const Outcome again = run({"mend", copy, (folder / "AGAIN.DAT").string()});
  EXPECT_TRUE(again.out.ends_with(": 3 pages, none mended; nothing else changed\n")) << again.out;
  EXPECT_EQ(run({"mend", copy, (folder / "LOCATION.DAT").string()}).failure,
            (folder / "LOCATION.DAT").string() + ": already exists; mend writes a new file");
}

TEST(List, RefusesTextFilesUnlessForced) {
  const struct {
    const char* name;
    std::string text;
    std::string failure;
  } cases[] = {
      {"SPOTS.csv", "name,lat,lon\nA,27,-83\n",
       "is a CSV file, not a waypoint file; did you mean qvwaypoints import? (--force lists it "
       "anyway)"},
      {"NOTES.TXT", "Grouper holes off the pass\n",
       "is a text file, not a waypoint file (--force lists it anyway)"},
      {"SPOTS.json", "{\"type\":\"FeatureCollection\"}\n",
       "is a GeoJSON file, not a waypoint file; did you mean qvwaypoints import? (--force lists "
       "it anyway)"},
      {"TOPO.json", "{\"type\":\"Topology\",\"objects\":{}}\n",
       "is a JSON file, not a waypoint file (--force lists it anyway)"},
  };
  for (const auto& c : cases) {
    TemporaryFolder folder;
    writeFile(folder / c.name, c.text);
    EXPECT_EQ(run({"list", (folder / c.name).string()}).failure,
              (folder / c.name).string() + ": " + c.failure)
        << c.name;
    EXPECT_EQ(run({"list", "--force", (folder / c.name).string()}).status, exitSuccess) << c.name;
  }
}

// JSON is taken for GeoJSON only where its top is a FeatureCollection or a
// Feature; any other JSON is named so, never read as GeoJSON.
TEST(Import, JsonIsGeoJsonOnlyWithAFeatureCollectionOrAFeatureAtTheTop) {
  const std::string point =
      "{\"type\":\"Feature\",\"properties\":{\"name\":\"LEDGE\"},"
      "\"geometry\":{\"type\":\"Point\",\"coordinates\":[-82.5,27.25]}}";
  const std::string notGeoJson =
      ": JSON, but not GeoJSON (no FeatureCollection or Feature at the top)";
  const struct {
    const char* what;
    std::string text;
    std::string failure;  // nothing where it imports
  } cases[] = {
      {"a FeatureCollection", "{\"type\":\"FeatureCollection\",\"features\":[" + point + "]}", ""},
      {"its features before its type",
       "\xEF\xBB\xBF {\"features\":[" + point + "],\"type\":\"FeatureCollection\"}", ""},
      {"a lone Feature", point, ""},
      {"TopoJSON", "{\"type\":\"Topology\",\"objects\":{\"features\":[]}}", notGeoJson},
      {"a type that is no text", "{\"type\":7,\"features\":[]}", notGeoJson},
      {"an array", "[" + point + "]", notGeoJson},
      {"settings", "{\"units\":\"nm\",\"depth\":{\"type\":\"Feature\"}}", notGeoJson},
  };
  for (const auto& c : cases) {
    TemporaryFolder folder;
    writeFile(folder / "spots.txt", c.text);
    const Outcome result =
        run({"import", "--quiet", folder.file("spots.txt"), folder.file("LOCATION.DAT")});
    if (c.failure.empty()) {
      ASSERT_EQ(result.status, exitSuccess) << c.what << ": " << result.failure << result.err;
      EXPECT_EQ(readWaypointFile(folder / "LOCATION.DAT").records.at(0).textA,
                "LEDGE" + std::string(15, ' '))
          << c.what;
    } else {
      EXPECT_EQ(result.status, exitFailure) << c.what;
      EXPECT_EQ(result.failure, folder.file("spots.txt") + c.failure) << c.what;
      EXPECT_FALSE(std::filesystem::exists(folder / "LOCATION.DAT")) << c.what;
    }
  }
}

TEST(Import, SummarisesWarningsOfAKindAndDropsThemWhenQuiet) {
  TemporaryFolder folder;
  std::string csv = "lat,lon,name,sym\n";
  for (int i = 0; i < 7; ++i) {
    csv += "27,-83,NAME NUMBER " + std::to_string(i) + " IS FAR TOO LONG,\"Flag, Blue\"\n";
  }
  csv += "27,-83,SHORT,Anchor\n";
  writeFile(folder / "a.csv", csv);
  const Outcome result = run({"import", "--datum", "wgs72", (folder / "a.csv").string(),
                              (folder / "LOCATION.DAT").string()});
  ASSERT_EQ(result.status, exitSuccess) << result.failure;
  std::string expected;
  for (int i = 0; i < 5; ++i) {
    expected += "warning: line " + std::to_string(i + 2) + ": name \"NAME NUMBER " +
                std::to_string(i) + " IS FAR TOO LONG\" cut to 20 characters\n";
  }
  expected +=
      "warning: and 2 more texts cut\n"
      "note: symbol \"Flag, Blue\" (7 waypoints) is no known spot type; stored as 1, depression\n"
      "note: symbol \"Anchor\" (1 waypoint) is no known spot type; stored as 1, depression\n";
  EXPECT_EQ(result.err, expected);
  const Outcome quiet = run({"import", "--quiet", "--datum", "wgs72", (folder / "a.csv").string(),
                             (folder / "QUIET.DAT").string()});
  EXPECT_EQ(quiet.status, exitSuccess) << quiet.failure;
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(quiet.out, "");
}

// A message quotes at most 40 characters of a text from the input, however
// long the text: an error and a warning from a field of a megabyte.
TEST(Import, AMessageQuotesAtMostFortyCharactersOfAField) {
  TemporaryFolder folder;
  const std::string huge(1000000, '7');
  writeFile(folder / "lat.csv", "lat,lon,name\n" + huge + "x,-82.5,A\n");
  writeFile(folder / "name.csv", "lat,lon,name\n27.5,-82.5," + huge + "\n");
  const Outcome refused =
      run({"import", (folder / "lat.csv").string(), (folder / "A.DAT").string()});
  EXPECT_EQ(refused.failure, (folder / "lat.csv").string() + ": line 2: latitude \"" +
                                 std::string(40, '7') + "...\" cannot be read");
  const Outcome cut = run({"import", (folder / "name.csv").string(), (folder / "B.DAT").string()});
  ASSERT_EQ(cut.status, exitSuccess) << cut.failure;
  EXPECT_EQ(cut.err,
            "warning: line 2: name \"" + std::string(40, '7') + "...\" cut to 20 characters\n");
}

}  // namespace
}  // namespace qvchart::waypoints
