// Plotters' files written and read through the real gpsbabel: what reaches
// the file is what was sent, every page it holds otherwise is named, a
// waypoint it would lose fails the export, and no record without a position
// is written as one. Skipped where gpsbabel is missing
// (tests/support/tool_needs.h).
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

#include "command_run.h"
#include "formats/text_fields.h"
#include "tests/support/environment_setting.h"
#include "tests/support/small_disk.h"
#include "tests/support/temporary_folder.h"
#include "tests/support/tool_needs.h"
#include "waypoint_fixtures.h"

namespace qvchart::waypoints {
namespace {

using fixtures::record;
using fixtures::run;
using testing_support::EnvironmentSetting;
using testing_support::readFileText;
using testing_support::TemporaryFolder;
using testing_support::writeFile;

data::WaypointRecord withComment(data::WaypointRecord r, std::string comment) {
  r.textB = std::move(comment);
  return r;
}

// `count` records a second of latitude apart, each of its own name.
std::string spotsFile(int count) {
  std::vector<data::WaypointRecord> records;
  for (int i = 0; i < count; ++i) {
    records.push_back(record(27.0 + (i / 60) * 0.01 + (i % 60) * 0.0001, 82.4500,
                             "SPOT " + std::to_string(i + 1), "", 1));
  }
  return encodeRecords(records);
}

// The names the target holds, as import reads them back.
std::vector<std::string> namesReadBack(const TemporaryFolder& folder, const std::string& target) {
  const auto back =
      run({"import", "--quiet", "--datum", "wgs72", folder.file(target), folder.file("BACK.DAT")});
  EXPECT_EQ(back.status, cli::exitSuccess) << target << ": " << back.failure;
  std::vector<std::string> names;
  for (const data::WaypointRecord& r : readWaypointFile(folder / "BACK.DAT").records) {
    names.push_back(std::string(formats::trimTrailingBlanks(r.textA)));
  }
  std::filesystem::remove(folder / "BACK.DAT");
  return names;
}

// Two spots of one name at one place and a third elsewhere: the formats
// that merge the two get names made unique. Two without a name at one
// place, which gpsbabel names by their comment, would still merge into
// one, and fail the export.
TEST(PlotterExport, NoWaypointIsLostAndEveryNameChangedIsNamed) {
  QVCHART_NEEDS(testing_support::missingProgram("gpsbabel", "gpsbabel"));
  const std::vector<data::WaypointRecord> columbus = {
      withComment(record(27.3600, 82.5100, "COLUMBUS", "", 1), "ONE"),
      withComment(record(27.3600, 82.5100, "COLUMBUS", "", 1), "TWO"),
      record(27.4800, 82.3900, "COLUMBUS", "", 1)};
  const std::vector<data::WaypointRecord> unnamed = {
      withComment(record(27.3000, 82.4500, "", "", 1), "SAME"),
      withComment(record(27.3000, 82.4500, "", "", 1), "SAME"),
      record(27.3100, 82.4500, "X", "", 1)};
  const std::vector<data::WaypointRecord> bigReef = {
      record(27.3000, 82.4500, "BIG REEF NORTH ONE", "", 1),
      record(27.3000, 82.4500, "BIG REEF NORTH TWO", "", 1)};
  const auto unique = [](const std::string& format, int page, const std::string& name) {
    return "note: page " + std::to_string(page) + ": name \"COLUMBUS\" is \"" + name +
           "\", made unique, as " + format + " merges waypoints of one name at one place\n";
  };
  const struct {
    const char* label;
    std::vector<data::WaypointRecord> records;
    std::string target;
    std::vector<std::string> options;
    std::string err;
    std::string failure;  // empty where the export succeeds
    std::vector<std::string> back;
  } cases[] = {
      {"Garmin",
       columbus,
       "OUT.gdb",
       {},
       unique("Garmin .gdb", 2, "COLUMBUS2") + unique("Garmin .gdb", 3, "COLUMBUS3"),
       "",
       {"COLUMBUS", "COLUMBUS2", "COLUMBUS3"}},
      {"Humminbird",
       columbus,
       "OUT.hwr",
       {},
       unique("Humminbird .hwr", 2, "COLUMBUS2") + unique("Humminbird .hwr", 3, "COLUMBUS3") +
           "note: comment is not kept by Humminbird .hwr\n",
       "",
       {"COLUMBUS", "COLUMBUS2", "COLUMBUS3"}},
      {"Lowrance version 4, which merges where the default version does not",
       columbus,
       "OUT.usr",
       {"--format", "gpsbabel:lowranceusr,wversion=4"},
       unique("Lowrance .usr", 2, "COLUMBUS2") + unique("Lowrance .usr", 3, "COLUMBUS3"),
       "",
       {"COLUMBUS", "COLUMBUS2", "COLUMBUS3"}},
      {"Lowrance, which keeps every one",
       columbus,
       "OUT.usr",
       {},
       "",
       "",
       {"COLUMBUS", "COLUMBUS", "COLUMBUS"}},
      {"OziExplorer, whose writer puts .wpt on the name",
       columbus,
       "OUT.wpt",
       {},
       "",
       "",
       {"COLUMBUS", "COLUMBUS", "COLUMBUS"}},
      {"two without a name at one place",
       unnamed,
       "OUT.gdb",
       {},
       "",
       "OUT.gdb: 1 of 3 waypoints would be lost in Garmin .gdb: page 2 is not in the file "
       "gpsbabel wrote; nothing was written (Garmin .gdb merges waypoints of one name at one "
       "place; give each a name of its own)",
       {}},
      {"names Humminbird abbreviates",
       bigReef,
       "OUT.hwr",
       {},
       "note: page 1: name \"BIG REEF NORTH ONE\" is \"BIG RF NRTH\" in Humminbird .hwr's 11 "
       "characters\n"
       "note: page 2: name \"BIG REEF NORTH TWO\" is \"BIG RF NRTH\" in Humminbird .hwr's 11 "
       "characters\n",
       "",
       {"BIG RF NRTH", "BIG RF NRTH"}},
      {"the same, shortened the owner's way by --name-length",
       bigReef,
       "OUT.hwr",
       {"--name-length", "11"},
       "note: page 1: name \"BIG REEF NORTH ONE\" is \"BI RE NO ON\", by --name-length 11\n"
       "note: page 2: name \"BIG REEF NORTH TWO\" is \"BI RE NO TW\", by --name-length 11\n",
       "",
       {"BI RE NO ON", "BI RE NO TW"}},
  };
  for (const auto& c : cases) {
    TemporaryFolder folder;
    writeFile(folder / "LOCATION.DAT", encodeRecords(c.records));
    std::vector<std::string> args = {"export", "--datum", "wgs72"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {folder.file("LOCATION.DAT"), folder.file(c.target)});
    const auto result = run(args);
    // Messages name the target as given.
    std::string failure = result.failure;
    if (const auto at = failure.find(folder.file("")); at != std::string::npos) {
      failure.erase(at, folder.file("").size());
    }
    EXPECT_EQ(failure, c.failure) << c.label;
    EXPECT_EQ(result.err, c.err) << c.label;
    if (!c.failure.empty()) {
      EXPECT_EQ(result.status, cli::exitFailure) << c.label;
      EXPECT_EQ(folder.names(), std::vector<std::string>{"LOCATION.DAT"}) << c.label;
      continue;
    }
    ASSERT_EQ(result.status, cli::exitSuccess) << c.label << ": " << result.failure;
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"LOCATION.DAT", c.target})) << c.label;
    EXPECT_EQ(namesReadBack(folder, c.target), c.back) << c.label;
  }
}

// The sample as its owner would send it to a Humminbird: each of the 18
// names the plotter abbreviates to its 11 characters is named with its page,
// and what it keeps of no waypoint in one line.
TEST(PlotterExport, TheSampleToHumminbirdNamesEveryNameChanged) {
  QVCHART_NEEDS(testing_support::missingProgram("gpsbabel", "gpsbabel"));
  TemporaryFolder folder;
  ASSERT_EQ(run({"import", "--quiet", "--datum", "wgs72",
                 QVCHART_SOURCE_DIR "/sample/waypoints.csv", folder.file("LOCATION.DAT")})
                .status,
            cli::exitSuccess);
  const auto result =
      run({"export", "--datum", "wgs72", folder.file("LOCATION.DAT"), folder.file("SAMPLE.hwr")});
  ASSERT_EQ(result.status, cli::exitSuccess) << result.failure;
  const auto name = [](int page, const char* from, const char* to) {
    return "note: page " + std::to_string(page) + ": name \"" + from + "\" is \"" + to +
           "\" in Humminbird .hwr's 11 characters\n";
  };
  EXPECT_EQ(
      result.err.substr(result.err.find("note: page 1:")),
      name(1, "PINELLAS LEDGE", "PINELLS LDG") + name(2, "SOUTH WEST WRECK", "SOTH WST WR") +
          name(9, "TWENTY TWO", "TWENTY 2") + name(10, "OFFSHORE BOTTOM", "OFFSHR BTTM") +
          name(11, "NORTHWEST ROCKS", "NORTHWST RC") + name(12, "CLEARWATER SPOT", "CLERWTR SPT") +
          name(13, "FAR NORTHWEST", "FAR NRTHWST") + name(15, "WEST OF WEST", "WEST OF WST") +
          name(17, "CHANNEL MARKER", "CHANNL MRKR") + name(20, "SMALL C SPOT", "SMALL C SPT") +
          name(21, "TOO FAR SOUTH", "TOO FAR STH") + name(25, "DEEP HOLE TWO", "DEEP HOLE 2") +
          name(26, "DEEP HOLE THREE", "DEEP HOLE 3") + name(27, "ARTIFICIAL REEF", "ARTIFICL RF") +
          name(28, "HONEYMOON HOLE", "HONEYMON HL") + name(29, "SHIP CHANNEL", "SHIP CHANNL") +
          name(30, "MIDDLE GROUNDS", "MIDDL GRNDS") + name(32, "EDGE NORTHWEST", "EDG NRTHWST") +
          "note: comment, description, spot type and code are not kept by Humminbird .hwr\n");
  EXPECT_EQ(result.out,
            folder.file("SAMPLE.hwr") +
                ": 32 waypoints written; positions taken as they are (--datum wgs72)\n");
}

// A record without a position (a LORAN page without a fix, a record never
// given one) is written as a position in no format: it is left out, and a
// note names its page.
TEST(PlotterExport, ARecordWithoutAPositionIsLeftOutOfEveryFormat) {
  QVCHART_NEEDS(testing_support::missingProgram("gpsbabel", "gpsbabel"));
  data::WaypointRecord noFix = record(0, 0, "NO FIX", "", 1);
  noFix.tdFirst = 15760.6;
  noFix.tdSecond = 26887.6;
  const std::string file =
      encodeRecords({record(27.3000, 82.4500, "REEF", "", 3), noFix, record(0, 0, "NEVER", "", 1),
                     record(27.4904, 82.4542, "WRECK", "", 7)});
  for (const std::string target :
       {"OUT.gpx", "OUT.csv", "OUT.kml", "OUT.geojson", "OUT.gdb", "OUT.hwr", "OUT.usr"}) {
    TemporaryFolder folder;
    writeFile(folder / "LOCATION.DAT", file);
    const auto result =
        run({"export", "--datum", "wgs72", folder.file("LOCATION.DAT"), folder.file(target)});
    ASSERT_EQ(result.status, cli::exitSuccess) << target << ": " << result.failure;
    EXPECT_TRUE(result.err.starts_with(
        "note: page 2: no position, left out; from-loran --accept-poor or --calibrate gives it "
        "one\nnote: page 3: no position, left out\n"))
        << target << ": " << result.err;
    EXPECT_EQ(result.out,
              folder.file(target) +
                  ": 2 waypoints written; positions taken as they are (--datum wgs72)\n")
        << target;
    EXPECT_EQ(namesReadBack(folder, target), (std::vector<std::string>{"REEF", "WRECK"})) << target;
  }
}

// Past 20 pages changed, a count says how many more; --verbose names them
// all.
TEST(PlotterExport, PagesChangedPastTwentyAreCountedUnlessVerbose) {
  QVCHART_NEEDS(testing_support::missingProgram("gpsbabel", "gpsbabel"));
  std::vector<data::WaypointRecord> records;
  for (int i = 0; i < 25; ++i) {
    records.push_back(
        record(27.3000 + i * 0.0001, 82.4500, "LONG NAMED SPOT " + std::to_string(10 + i), "", 1));
  }
  for (const bool verbose : {false, true}) {
    TemporaryFolder folder;
    writeFile(folder / "LOCATION.DAT", encodeRecords(records));
    std::vector<std::string> args = {"export", folder.file("LOCATION.DAT"), folder.file("OUT.hwr")};
    if (verbose) {
      args.insert(args.begin() + 1, "--verbose");
    }
    const auto result = run(args);
    ASSERT_EQ(result.status, cli::exitSuccess) << result.failure;
    std::size_t named = 0;
    for (std::size_t at = 0; (at = result.err.find("note: page ", at)) != std::string::npos; ++at) {
      ++named;
    }
    EXPECT_EQ(named, verbose ? 25u : 20u) << result.err;
    EXPECT_EQ(
        result.err.find("note: and 5 more pages changed in the target\n") != std::string::npos,
        !verbose)
        << result.err;
  }
}

// A gpsbabel that runs past its time limit is ended with what it started,
// and its private folder removed: the target stays as it was. A folder
// that a run killed outright left is removed by the next, which says so.
TEST(PlotterExport, AGpsbabelPastItsTimeLimitIsEndedAndLeavesNothing) {
  QVCHART_NEEDS(testing_support::missingProgram("gpsbabel", "gpsbabel"));
  TemporaryFolder folder;
  std::filesystem::create_directory(folder / "tmp");
  // TMPDIR, where gpsbabel's private folders go.
  const EnvironmentSetting tmp("TMPDIR", (folder / "tmp").string());
  // Garmin's gdb takes gpsbabel many seconds for a full waypoint file.
  writeFile(folder / "LOCATION.DAT", spotsFile(data::highestPage));
  writeFile(folder / "OUT.gdb", "old");
  const auto ended = run({"export", "--force", "--gpsbabel-timeout", "0.5",
                          folder.file("LOCATION.DAT"), folder.file("OUT.gdb")});
  EXPECT_EQ(ended.status, cli::exitFailure);
  EXPECT_EQ(ended.failure, folder.file("OUT.gdb") +
                               ": gpsbabel -o gdb took longer than 0.5 s and was ended "
                               "(--gpsbabel-timeout gives it longer)");
  EXPECT_EQ(readFileText(folder / "OUT.gdb"), "old");
  EXPECT_EQ(testing_support::sortedNames(folder / "tmp"), std::vector<std::string>{});

  const std::filesystem::path left = folder / "tmp" / "qvwaypoints.Ab12Cd.qvchart-scratch";
  std::filesystem::create_directory(left);
  writeFile(left / "records.gpx", "left");
  writeFile(folder / "LOCATION.DAT", spotsFile(2));
  const auto next = run({"export", "--force", "--datum", "wgs72", folder.file("LOCATION.DAT"),
                         folder.file("OUT.gdb")});
  ASSERT_EQ(next.status, cli::exitSuccess) << next.failure;
  EXPECT_EQ(next.err,
            "note: removed " + left.string() + ", left by a gpsbabel run that was stopped\n");
  EXPECT_EQ(testing_support::sortedNames(folder / "tmp"), std::vector<std::string>{});
}

// gpsbabel's KML writer exits 0 when its write fails on a full disk: the
// file it leaves does not read back, and the target stays as it was.
TEST(PlotterExport, AFileGpsbabelCannotReadBackLeavesTheTargetAsItWas) {
  QVCHART_NEEDS(testing_support::missingProgram("gpsbabel", "gpsbabel"));
  TemporaryFolder folder;
  const testing_support::SmallDisk disk(folder / "tmp");
  QVCHART_NEEDS(disk.missing());
  const EnvironmentSetting tmp("TMPDIR", disk.path().string());
  // Some 42 KiB of GPX, which gpsbabel writes as some 68 KiB of KML.
  writeFile(folder / "LOCATION.DAT", spotsFile(400));
  writeFile(folder / "OUT.kml", "old");
  const auto result = run({"export", "--force", "--format", "gpsbabel:kml",
                           folder.file("LOCATION.DAT"), folder.file("OUT.kml")});
  EXPECT_EQ(result.status, cli::exitFailure);
  EXPECT_TRUE(result.failure.starts_with(
      folder.file("OUT.kml") +
      ": gpsbabel wrote a file it cannot read back (gpsbabel -i kml exited with status 1: "))
      << result.failure;
  EXPECT_TRUE(result.failure.ends_with("; nothing was written")) << result.failure;
  EXPECT_TRUE(readFileText(folder / "OUT.kml") == "old");
  EXPECT_EQ(testing_support::sortedNames(disk.path()), std::vector<std::string>{});
}

// Runs gpsbabel with `args`; its status.
int gpsbabel(const std::vector<std::string>& args, const std::filesystem::path& log) {
  std::string command = "gpsbabel";
  for (const std::string& arg : args) {
    command += " '" + arg + "'";
  }
  return std::system((command + " >'" + log.string() + "' 2>&1").c_str());
}

// gpsbabel fills the texts a plotter's file lacks: the name as comment and
// description, one text as both, WPT and digits as a name. Those are not the
// owner's texts, and are left empty.
TEST(PlotterImport, GpsbabelsFillInsAreLeftEmpty) {
  QVCHART_NEEDS(testing_support::missingProgram("gpsbabel", "gpsbabel"));
  TemporaryFolder folder;
  writeFile(folder / "spots.gpx",
            "<?xml version=\"1.0\"?>\n"
            "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
            "<wpt lat=\"27.5\" lon=\"-82.75\"><name>LEDGE</name></wpt>\n"
            "<wpt lat=\"27.6\" lon=\"-82.75\"><name>WRECK</name><cmt>BARGE</cmt></wpt>\n"
            "<wpt lat=\"27.8\" lon=\"-82.75\"><name>REEF</name><desc>NORTH</desc></wpt>\n"
            "<wpt lat=\"27.9\" lon=\"-82.75\"></wpt>\n"
            "</gpx>\n");
  using Texts = std::vector<std::array<std::string, 3>>;
  const struct {
    std::string format;
    Texts texts;
  } cases[] = {
      // Humminbird keeps names alone: every text but the name is a fill-in.
      {"humminbird", {{"LEDGE", "", ""}, {"WRECK", "", ""}, {"REEF", "", ""}, {"", "", ""}}},
      // Garmin's gdb keeps one text, which gpsbabel gives as both.
      {"gdb", {{"LEDGE", "", ""}, {"WRECK", "BARGE", ""}, {"REEF", "NORTH", ""}, {"", "", ""}}},
  };
  for (const auto& c : cases) {
    const auto file = folder / ("spots." + c.format);
    ASSERT_EQ(gpsbabel({"-i", "gpx", "-f", folder.file("spots.gpx"), "-o", c.format, "-F",
                        file.string()},
                       folder / "log"),
              0)
        << readFileText(folder / "log");
    const auto imported =
        run({"import", "--quiet", "--format", "gpsbabel:" + c.format, file.string(),
             folder.file(c.format + ".DAT")});
    ASSERT_EQ(imported.status, cli::exitSuccess) << c.format << ": " << imported.failure;
    Texts texts;
    for (const data::WaypointRecord& r : readWaypointFile(folder / (c.format + ".DAT")).records) {
      texts.push_back({std::string(formats::trimTrailingBlanks(r.textA)),
                       std::string(formats::trimTrailingBlanks(r.textB)),
                       std::string(formats::trimTrailingBlanks(r.textC))});
    }
    EXPECT_EQ(texts, c.texts) << c.format;
  }
}

// Two spots as a plotter's own file of `format`, written by gpsbabel.
std::filesystem::path plotterFile(const TemporaryFolder& folder, const std::string& format,
                                  const std::string& name) {
  writeFile(folder / "two.gpx",
            "<?xml version=\"1.0\"?>\n"
            "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
            "<wpt lat=\"27.5\" lon=\"-82.75\"><name>LEDGE</name><cmt>GROUPER</cmt></wpt>\n"
            "<wpt lat=\"27.6\" lon=\"-82.85\"><name>WRECK</name></wpt>\n"
            "</gpx>\n");
  const std::filesystem::path file = folder / name;
  EXPECT_EQ(
      gpsbabel({"-i", "gpx", "-f", folder.file("two.gpx"), "-o", format, "-F", file.string()},
               folder / "log"),
      0)
      << readFileText(folder / "log");
  return file;
}

// The endings gpsbabel lists stand for their formats, and OziExplorer's
// .wpt for it; a plotter's text file whose name says nothing is named with
// the format its content is likely in, and imports with it.
TEST(PlotterImport, PlottersFilesAreFoundByTheirEndingsOrNamedByTheirContent) {
  QVCHART_NEEDS(testing_support::missingProgram("gpsbabel", "gpsbabel"));
  const struct {
    std::string format;
    std::string name;       // the file's name
    std::string likely;     // what import says without --format, empty where it imports
  } cases[] = {
      {"raymarine", "spots.rwf", ""},
      {"mmo", "spots.mmo", ""},
      {"garmin_gpi", "spots.gpi", ""},
      {"magellanx", "spots.upt", ""},
      {"ozi", "spots.wpt", ""},
      {"geo", "spots.loc", ""},
      {"tomtom", "spots.ov2", ""},
      {"raymarine", "spots.txt", "raymarine"},
      {"magellan", "spots.txt", "magellan"},
      {"mxf", "spots.txt", "mxf"},
      {"fugawi", "spots.txt", "fugawi"},
      {"geo", "spots.xml", "geo"},
      {"garmin_txt", "spots.txt", "garmin_txt"},
  };
  for (const auto& c : cases) {
    TemporaryFolder folder;
    const auto file = plotterFile(folder, c.format, c.name);
    const auto plain = run({"import", "--quiet", file.string(), folder.file("A.DAT")});
    if (c.likely.empty()) {
      ASSERT_EQ(plain.status, cli::exitSuccess) << c.name << ": " << plain.failure;
    } else {
      EXPECT_EQ(plain.failure, file.string() +
                                   ": not a format qvwaypoints reads itself; try --format "
                                   "gpsbabel:" +
                                   c.likely)
          << c.format;
      ASSERT_EQ(run({"import", "--quiet", "--format", "gpsbabel:" + c.likely, file.string(),
                     folder.file("A.DAT")})
                    .status,
                cli::exitSuccess)
          << c.format;
    }
    const WaypointFileContents contents = readWaypointFile(folder / "A.DAT");
    ASSERT_EQ(contents.records.size(), 2u) << c.format;
    EXPECT_EQ(std::string(formats::trimTrailingBlanks(contents.records[1].textA)), "WRECK")
        << c.format;
  }
}

// OziExplorer's writer puts .wpt on the name it is told: the export takes
// the file under that name, puts it in place of the target, and reads it
// back with every waypoint.
TEST(PlotterExport, OziExplorersFileIsTakenUnderTheTargetsName) {
  QVCHART_NEEDS(testing_support::missingProgram("gpsbabel", "gpsbabel"));
  TemporaryFolder folder;
  writeFile(folder / "LOCATION.DAT", spotsFile(3));
  const auto result = run({"export", "--quiet", "--format", "gpsbabel:ozi",
                           folder.file("LOCATION.DAT"), folder.file("spots.oz")});
  ASSERT_EQ(result.status, cli::exitSuccess) << result.failure;
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"LOCATION.DAT", "spots.oz"}));
  EXPECT_TRUE(readFileText(folder / "spots.oz").starts_with("OziExplorer Waypoint File"));
}

}  // namespace
}  // namespace qvchart::waypoints
