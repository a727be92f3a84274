// The real full-resolution coastline around Tampa Bay, read through GMT: the
// places every chart of the bay shows on land or in the water, and the
// package named when the data is missing.
#include "map/gshhg_coastline.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../loran/published_reefs.h"
#include "land_probe.h"
#include "tests/support/hidden_coastline.h"
#include "tests/support/temporary_folder.h"
#include "tests/support/tool_needs.h"

namespace qvchart::map {
namespace {

using testing::onLand;
using testing::vertexCount;

// The sample's waters: Tampa Bay, the Pinellas peninsula and the Gulf west of
// them to the reefs.
const Area tampaBay{27.3, -83.2, 28.2, -82.3};

#define READ_OR_SKIP(coastline, area)                           \
  const auto read = readGshhgCoastline(area);                   \
  if (const auto* error = std::get_if<CoastlineError>(&read)) { \
    QVCHART_NEEDS(error->missingPackage ? error->message : ""); \
    FAIL() << error->message;                                   \
  }                                                             \
  const Coastline& coastline = std::get<Coastline>(read)

struct Place {
  const char* name;
  Position position;
  bool land;
};

TEST(GshhgCoastline, PlacesOnLandAndInTheWaterAroundTampaBay) {
  READ_OR_SKIP(coastline, tampaBay);
  using loran::fixtures::northWest;
  // clang-format off
  const std::vector<Place> places = {
    // Published reefs (St. Petersburg Times, 26 April 1997), in the Gulf.
    {"Tarpon Springs Reef", loran::fixtures::tarpon.position, false},
    {"Dunedin Reef", loran::fixtures::dunedin.position, false},
    {"Clearwater Reef", loran::fixtures::clearwater.position, false},
    {"Rube Allyn Reef", loran::fixtures::rubeAllyn.position, false},
    // The chart centre, 27 49' 04" N 82 45' 42" W, lies in Long Bayou, the
    // north arm of Boca Ciega Bay, some 150 m off its east shore (its 16 m
    // from WGS 72 to WGS 84 are nothing here), with Seminole on land east
    // of it.
    {"chart centre, in Long Bayou", northWest(27, 49, 4.0, 82, 45, 42.0), false},
    {"Seminole, east of Long Bayou", northWest(27, 49, 4.0, 82, 45, 18.0), true},
    {"Egmont Key", {27.6010, -82.7610}, true},
    {"the Gulf west of Egmont Key", {27.6010, -82.8200}, false},
    {"Old Tampa Bay", {27.9500, -82.6300}, false},
    {"Tampa", {27.9600, -82.4600}, true},
    {"Tampa Bay off Ruskin", {27.7200, -82.5300}, false},
  };
  // clang-format on
  for (const Place& place : places) {
    EXPECT_EQ(onLand(coastline, place.position), place.land) << place.name;
  }
}

// GMT's own verdict on each place of a grid over the bay (its select module
// keeps the land points) against the land the rings fill: the same GSHHG
// polygons, so that every place must agree.
TEST(GshhgCoastline, AgreesWithGmtSelectOnAGridOverTheBay) {
  QVCHART_NEEDS(testing_support::missingProgram("gmt", "gmt"));
  READ_OR_SKIP(coastline, tampaBay);
  const testing_support::TemporaryFolder folder;
  std::string points;
  std::vector<Position> grid;
  constexpr int steps = 60;
  for (int i = 0; i < steps; ++i) {
    for (int j = 0; j < steps; ++j) {
      const Position p{tampaBay.south + (i + 0.5) * (tampaBay.north - tampaBay.south) / steps,
                       tampaBay.west + (j + 0.5) * (tampaBay.east - tampaBay.west) / steps};
      grid.push_back(p);
      points += std::to_string(p.longitudeDeg) + " " + std::to_string(p.latitudeDeg) + "\n";
    }
  }
  testing_support::writeFile(folder / "grid.txt", points);
  // Run in the temporary folder, where the program leaves its gmt.history.
  const std::string command = "cd '" + folder.path().string() + "' && gmt select '" +
                              folder.file("grid.txt") +
                              "' -R-83.2/-82.3/27.3/28.2 -Df -Ns/k -fg --GMT_HISTORY=false"
                              " --FORMAT_FLOAT_OUT=%.6f > '" +
                              folder.file("land.txt") + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::string land = testing_support::readFileText(folder / "land.txt");
  std::size_t landCount = 0;
  std::size_t disagreements = 0;
  for (const Position& p : grid) {
    char line[64];
    std::snprintf(line, sizeof line, "%.6f\t%.6f\n", p.longitudeDeg, p.latitudeDeg);
    const bool gmtLand = land.find(line) != std::string::npos;
    landCount += gmtLand;
    if (gmtLand != onLand(coastline, p)) {
      ++disagreements;
      ADD_FAILURE() << p.latitudeDeg << ", " << p.longitudeDeg << ": GMT says "
                    << (gmtLand ? "land" : "water");
    }
  }
  // Both land and water in plenty, so that the comparison means something.
  EXPECT_GT(landCount, grid.size() / 5);
  EXPECT_LT(landCount, grid.size() * 4 / 5);
  EXPECT_EQ(disagreements, 0u);
}

TEST(GshhgCoastline, FullResolutionDrawsTheBayInThousandsOfPoints) {
  READ_OR_SKIP(coastline, tampaBay);
  EXPECT_GT(vertexCount(coastline.shore), 5000u);
  for (const Line& line : coastline.shore) {
    for (const Position& p : line) {
      // GMT's region edges are within a rounding of the area's.
      constexpr double slack = 1e-9;
      ASSERT_TRUE(contains({tampaBay.south - slack, tampaBay.west - slack, tampaBay.north + slack,
                            tampaBay.east + slack},
                           p))
          << p.latitudeDeg << ", " << p.longitudeDeg;
    }
  }
}

TEST(GshhgCoastline, AnAreaNoShoreCrossesIsSeaOrLandAsItLies) {
  {
    READ_OR_SKIP(coastline, (Area{26.0, -86.0, 26.1, -85.9}));  // the open Gulf
    EXPECT_TRUE(coastline.shore.empty());
    EXPECT_FALSE(onLand(coastline, {26.05, -85.95}));
  }
  {
    READ_OR_SKIP(coastline, (Area{28.40, -82.10, 28.42, -82.08}));  // inland Florida
    EXPECT_TRUE(coastline.shore.empty());
    EXPECT_TRUE(onLand(coastline, {28.41, -82.09}));
  }
}

// GMT keeps a history of a session's options in the current folder unless
// told not to: reading a coastline leaves the user's folder as it was.
TEST(GshhgCoastline, LeavesNothingInTheCurrentFolder) {
  const testing_support::TemporaryFolder folder;
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  const auto withShore = readGshhgCoastline(tampaBay);
  const auto withoutShore = readGshhgCoastline({26.0, -86.0, 26.1, -85.9});
  std::filesystem::current_path(before);
  if (const auto* error = std::get_if<CoastlineError>(&withShore)) {
    QVCHART_NEEDS(error->missingPackage ? error->message : "");
  }
  EXPECT_TRUE(std::holds_alternative<Coastline>(withoutShore));
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

// Where the GSHHG files are not installed, the reader must name the package
// rather than fetch anything.
TEST(GshhgCoastline, MissingDataNamesThePackage) {
  const testing_support::HiddenCoastlineRun hidden = testing_support::withoutCoastline([] {
    const auto read = readGshhgCoastline(tampaBay);
    const auto* error = std::get_if<CoastlineError>(&read);
    return error ? (error->missingPackage ? "missing: " : "error: ") + error->message : "read";
  });
  QVCHART_NEEDS(hidden.cannotHide);
  EXPECT_EQ(hidden.said,
            "missing: the full-resolution coastline is not installed; install Debian's "
            "gmt-gshhg-full");
}

}  // namespace
}  // namespace qvchart::map
