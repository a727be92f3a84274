#include "waypoints/kml_geojson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "base/fatal_error.h"
#include "tests/support/written_export.h"
#include "waypoint_fixtures.h"
#include "waypoints/csv.h"
#include "waypoints/gpx.h"

namespace qvchart::waypoints {
namespace {

using fixtures::fixture;
using fixtures::record;
using testing_support::writtenExport;

TEST(KmlExport, WritesThisDocument) {
  EXPECT_EQ(writtenExport(writeKml, fixtures::exportedRecords()), fixture("exported.kml"));
}

TEST(GeoJsonExport, WritesThisDocument) {
  EXPECT_EQ(writtenExport(writeGeoJson, fixtures::exportedRecords()), fixture("exported.geojson"));
}

TEST(GeoJsonExport, TimeDifferencesThatAreNoNumberAreNull) {
  data::WaypointRecord r = record(27.4904, 82.4542, "A \"QUOTED\" \\ NAME", "", 1);
  r.tdSecond = std::nan("");
  r.tdFirst = -INFINITY;
  const std::string json = writtenExport(writeGeoJson, {r});
  EXPECT_NE(json.find("\"name\":\"A \\\"QUOTED\\\" \\\\ NAME\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"tdSecond\":null,\"tdFirst\":null,"), std::string::npos) << json;
}

TEST(Export, EveryFormatNamesThePageNotOnTheEarth) {
  std::vector<data::WaypointRecord> records = fixtures::exportedRecords();
  records.push_back(record(89.99, 82.0, "", "", 1));
  using testing_support::WaypointWriter;
  for (const WaypointWriter write : {WaypointWriter{writeGpx}, WaypointWriter{writeCsv},
                                     WaypointWriter{writeKml}, WaypointWriter{writeGeoJson}}) {
    try {
      writtenExport(write, records);
      ADD_FAILURE() << "no error";
    } catch (const base::FatalError& error) {
      EXPECT_STREQ(error.what(),
                   "LOCATION.DAT: page 3: latitude 89.99 longitude 82 is not a position on the "
                   "earth");
    }
  }
}

}  // namespace
}  // namespace qvchart::waypoints
