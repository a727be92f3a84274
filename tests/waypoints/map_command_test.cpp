// qvwaypoints map as main runs it: the command line, what it writes where,
// what it refuses, and the package it names when the coastline is missing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../map/image.h"
#include "../map/map_fixtures.h"
#include "command_run.h"
#include "tests/support/hidden_coastline.h"
#include "tests/support/tool_needs.h"

namespace qvchart::waypoints {
namespace {

using fixtures::Outcome;
using fixtures::run;
using testing_support::TemporaryFolder;

// Three spots of the sample (pages 1 to 3) and the published reefs with
// their numbers (pages 4 to 9).
class MapCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<data::WaypointRecord> records = {
        fixtures::record(27.4934, 82.5229, "PINELLAS LEDGE", "GL", 2),
        fixtures::record(27.4704, 82.5553, "SOUTH WEST WRECK", "W1", 7),
        fixtures::record(27.4404, 82.5916, "DEEP HOLE", "H", 1)};
    for (const data::WaypointRecord& reef : map::fixtures::reefRecords()) {
      records.push_back(reef);
    }
    testing_support::writeFile(folder_ / "LOCATION.DAT", encodeRecords(records));
  }

  std::string file(const std::string& name) const { return folder_.file(name); }

  TemporaryFolder folder_;
};

TEST_F(MapCommand, CommandLinesItRefuses) {
  const std::string in = file("LOCATION.DAT");
  // clang-format off
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
    {{"map", in, file("map.txt")},
     file("map.txt") + ": a map is .html, .pdf, .png or .svg; give --format to choose"},
    {{"map", in, "-"}, "a map to standard output needs --format html, pdf, png or svg"},
    {{"map", "--format", "jpeg", in, "-"}, "--format is html, pdf, png or svg, not jpeg"},
    {{"map", "--paper", "legal", in, file("a.pdf")}, "--paper is letter or a4, not legal"},
    {{"map", "--dpi", "5", in, file("a.png")}, "--dpi is a whole number from 10 to 1200, not 5"},
    {{"map", "--dpi", "150dpi", in, file("a.png")},
     "--dpi is a whole number from 10 to 1200, not 150dpi"},
    {{"map", "--area", "27,-83,28", in, file("a.pdf")},
     "--area 27,-83,28: an area is four numbers, south,west,north,east; this is 3"},
    {{"map", "--pages", "3-1", in, file("a.pdf")},
     "--pages is pages and ranges such as 2,4-6,9, not 3-1"},
    {{"map", "--pages", "0", in, file("a.pdf")},
     "--pages is pages and ranges such as 2,4-6,9, not 0"},
    {{"map", "--title", "\xff", in, file("a.pdf")}, "--title must be UTF-8 text"},
    {{"map", "--calibrate", in, in, file("a.pdf")},
     "--calibrate needs a station pair: give --pair 7980W,7980Y, or run where DEFAULTS "
     "names the stations"},
    {{"map", in}, ""},
  };
  // clang-format on
  for (const auto& [args, message] : cases) {
    const Outcome outcome = run(args);
    EXPECT_EQ(outcome.status, cli::exitUsage) << args.back();
    if (!message.empty()) {
      EXPECT_NE(outcome.err.find("qvwaypoints: " + message + "\n"), std::string::npos)
          << outcome.err;
    }
    EXPECT_FALSE(std::filesystem::exists(file("a.pdf")));
  }
}

TEST_F(MapCommand, FilesItRefuses) {
  const std::string in = file("LOCATION.DAT");
  testing_support::writeFile(folder_ / "old.pdf", "kept");
  testing_support::writeFile(folder_ / "EMPTY.DAT", std::string(128, '\0'));
  // clang-format off
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
    {{"map", in, file("old.pdf")}, file("old.pdf") + ": already exists; give --force to replace it"},
    {{"map", "--force", "--format", "pdf", in, in},
     in + ": is the waypoint file itself; the map goes to another file"},
    {{"map", "--pages", "12", in, file("a.pdf")}, in + ": holds 9 pages, not page 12"},
    {{"map", file("EMPTY.DAT"), file("a.pdf")},
     file("EMPTY.DAT") + ": holds no page with a position to draw; give --area to draw a map "
                         "of the coastline alone"},
    {{"map", file("MISSING.DAT"), file("a.pdf")}, file("MISSING.DAT") + ": "},
  };
  // clang-format on
  for (const auto& [args, message] : cases) {
    const Outcome outcome = run(args);
    EXPECT_EQ(outcome.status, cli::exitFailure) << args.back();
    EXPECT_TRUE(outcome.failure.starts_with(message)) << outcome.failure;
  }
  EXPECT_EQ(testing_support::readFileText(folder_ / "old.pdf"), "kept");
  EXPECT_FALSE(std::filesystem::exists(file("a.pdf")));
  EXPECT_EQ(testing_support::readFileText(folder_ / "LOCATION.DAT").size(), 9u * 128);
}

// Where a coastline is read, the package must be there: tests that draw a
// map carry the gmt label.
class MapDrawn : public MapCommand {
 protected:
  void SetUp() override {
    MapCommand::SetUp();
    const Outcome probe = run({"map", "--quiet", file("LOCATION.DAT"), file("probe.svg")});
    if (probe.status == cli::exitFailure &&
        probe.failure.find("gmt-gshhg-full") != std::string::npos) {
      QVCHART_NEEDS(probe.failure);
    }
  }
};

TEST_F(MapDrawn, EachFormatByItsNameWithTheReportLine) {
  for (const std::string name : {"map.html", "map.pdf", "map.png", "map.svg", "map.HTM"}) {
    const Outcome outcome = run({"map", "--pair", "7980W,7980Y", file("LOCATION.DAT"), file(name)});
    ASSERT_EQ(outcome.status, cli::exitSuccess) << name << outcome.failure << outcome.err;
    EXPECT_EQ(outcome.out, file(name) +
                               ": map of 9 spots and 6 LORAN fixes on "
                               "27.6942,-83.0422,28.1778,-82.8557\n")
        << name;
    EXPECT_EQ(outcome.err, "") << name;
  }
  EXPECT_TRUE(testing_support::readFileText(folder_ / "map.pdf").starts_with("%PDF-"));
  EXPECT_TRUE(testing_support::readFileText(folder_ / "map.svg").starts_with("<?xml"));
  EXPECT_TRUE(testing_support::readFileText(folder_ / "map.html").starts_with("<!DOCTYPE html>"));
  EXPECT_TRUE(testing_support::readFileText(folder_ / "map.HTM").starts_with("<!DOCTYPE html>"));
}

TEST_F(MapDrawn, StandardOutputGetsTheMapAloneAndTheReportGoesToErrors) {
  const Outcome outcome = run({"map", "--format", "svg", file("LOCATION.DAT"), "-"});
  ASSERT_EQ(outcome.status, cli::exitSuccess) << outcome.failure;
  EXPECT_TRUE(outcome.out.starts_with("<?xml")) << outcome.out.substr(0, 40);
  // Page 8, numbers without a position, cannot be drawn without its fix.
  EXPECT_NE(outcome.err.find("standard output: map of 8 spots and 0 LORAN fixes on "),
            std::string::npos)
      << outcome.err;
  // Without a pair the pages with time differences are drawn where their
  // positions are, and a note says why their fixes are not.
  EXPECT_NE(outcome.err.find("6 pages with time differences drawn without their fixes: name "
                             "the station pair with --pair or in DEFAULTS"),
            std::string::npos)
      << outcome.err;
}

TEST_F(MapDrawn, PagesAreaTitleAndForce) {
  testing_support::writeFile(folder_ / "map.png", "old");
  const Outcome outcome =
      run({"map", "--force", "--pages", "1-3,5", "--area", "27.6,-83.1,27.9,-82.7", "--dpi", "72",
           "--title", "Three spots and Dunedin", file("LOCATION.DAT"), file("map.png")});
  ASSERT_EQ(outcome.status, cli::exitSuccess) << outcome.failure;
  EXPECT_EQ(outcome.out, file("map.png") +
                             ": map of 4 spots and 0 LORAN fixes on "
                             "27.6000,-83.1000,27.9000,-82.7000\n");
  const map::testing::Image png(testing_support::readFileText(folder_ / "map.png"));
  // A little wider than tall, yet upright letter draws it the larger (the
  // title and legend take a turned page's height), at 72 dots to the inch.
  EXPECT_EQ(png.width(), 612);
  EXPECT_EQ(png.height(), 792);
}

TEST_F(MapDrawn, TheFileAsKnownDrawsTheSpotsItUsed) {
  const Outcome outcome = run({"map", "--pair", "7980W,7980Y", "--calibrate", file("LOCATION.DAT"),
                               file("LOCATION.DAT"), file("map.html")});
  ASSERT_EQ(outcome.status, cli::exitSuccess) << outcome.failure;
  const std::string page = testing_support::readFileText(folder_ / "map.html");
  // The known spots used, in the page's data: the three reefs whose numbers
  // agree. The typo and Clearwater's numbers (another buoy's) disagree with
  // their neighbours: each is named and left out.
  for (const char* used :
       {"page 4 (TARPON SPRINGS REEF)", "page 5 (DUNEDIN REEF)", "page 7 (RUBE ALLYN REEF)"}) {
    EXPECT_NE(page.find("\"" + std::string(used) + "\""), std::string::npos) << used;
  }
  for (const char* leftOut : {"page 6 (CLEARWATER REEF)", "page 9 (TARPON TYPO)"}) {
    EXPECT_EQ(page.find("\"" + std::string(leftOut) + "\""), std::string::npos) << leftOut;
    EXPECT_NE(outcome.err.find(std::string(leftOut) + ": its offsets"), std::string::npos)
        << outcome.err;
  }
}

// Where the coastline is not installed, the command fails with status 1
// naming the package, and writes nothing.
TEST_F(MapCommand, MissingCoastlineNamesThePackage) {
  const testing_support::HiddenCoastlineRun hidden = testing_support::withoutCoastline([&] {
    const Outcome outcome = run({"map", file("LOCATION.DAT"), file("map.pdf")});
    return std::to_string(outcome.status) + " " + outcome.failure +
           (std::filesystem::exists(file("map.pdf")) ? " and wrote the map" : "");
  });
  QVCHART_NEEDS(hidden.cannotHide);
  EXPECT_EQ(hidden.said,
            "1 coastline: the full-resolution coastline is not installed; install Debian's "
            "gmt-gshhg-full");
}

}  // namespace
}  // namespace qvchart::waypoints
