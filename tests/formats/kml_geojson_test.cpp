#include "formats/kml_geojson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "base/fatal_error.h"
#include "formats/csv.h"
#include "formats/format_table.h"
#include "formats/gpx.h"
#include "formats/text_fields.h"
#include "tests/formats/format_fixtures.h"
#include "tests/support/expect_throw.h"
#include "tests/support/written_export.h"

namespace qvchart::formats {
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
  // gpsbabel's formats too: their GPX is written before gpsbabel is run.
  TargetSettings settings;
  settings.waypointFileName = "LOCATION.DAT";
  for (const WaypointFormat& format : waypointFormats()) {
    std::ostringstream out;
    EXPECT_THROW_MSG(format.write(recordsOf(records), settings, out), base::FatalError,
                     "LOCATION.DAT: page 3: latitude 89.99 longitude 82 is not a position on the "
                     "earth")
        << format.title;
  }
}

// A waypoint as a test expects it: where it is (WGS 72, east positive) and
// its texts without their padding.
struct Spot {
  double latitude;
  double longitude;
  std::string name;
  std::string comment;
  std::int16_t spotType;
};

struct Imported {
  std::vector<Spot> spots;
  ImportNotes notes;
  std::string error;
};

Imported importedFrom(std::string_view format, const std::string& text) {
  Imported result;
  const FormatReader& reader = *formatNamed(format)->format->reader;
  SourceSettings settings;
  settings.name = "SPOTS";
  try {
    const std::string utf8 = sourceText(reader, settings, text, result.notes);
    for (const WaypointEntry& entry : reader.read(utf8, settings, result.notes)) {
      const data::WaypointRecord r =
          entryToRecord(entry, "SPOTS", Datum::wgs72, reader.positionRule, result.notes);
      const GeoPosition at = *recordPosition(r);
      result.spots.push_back({at.latitudeDeg, at.longitudeDeg,
                              std::string(trimTrailingBlanks(r.textA)),
                              std::string(trimTrailingBlanks(r.textB)), r.spotType});
    }
  } catch (const base::FatalError& error) {
    result.error = error.what();
  }
  return result;
}

std::string kml(const std::string& placemarks) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>\n" +
         placemarks + "</Document></kml>\n";
}

std::string features(const std::string& list) {
  return "{\"type\":\"FeatureCollection\",\"features\":[\n" + list + "]}\n";
}

struct ReadCase {
  std::string_view label;
  std::string_view format;
  std::string text;
  std::vector<Spot> spots;
  std::vector<std::string> leftOut = {};
};

TEST(KmlGeoJsonImport, PointsGiveTheseWaypoints) {
  const std::string point = "<Point><coordinates>-82.5,27.25,0</coordinates></Point>";
  const std::string json = "{\"type\":\"Point\",\"coordinates\":[-82.5,27.25]}";
  // clang-format off
  const std::vector<ReadCase> cases = {
      {"Google Earth placemark in a folder", "kml",
       kml("<Folder><Folder><Placemark><name> BIG LEDGE </name><description>grouper</description>"
           "<Point>\n  <coordinates>\n   -82.5,27.25,0\n  </coordinates>\n</Point></Placemark>"
           "</Folder></Folder>\n"),
       {{27.25, -82.5, "BIG LEDGE", "grouper", 1}}},
      {"GDAL's SimpleData, symbol and comment", "kml",
       kml("<Placemark><name>REEF</name><description>not this</description><ExtendedData>"
           "<SchemaData schemaUrl=\"#s\"><SimpleData name=\"sym\">Reef</SimpleData>"
           "<SimpleData name=\"cmt\">hogfish</SimpleData></SchemaData></ExtendedData>" +
           point + "</Placemark>\n"),
       {{27.25, -82.5, "REEF", "hogfish", 3}}},
      {"renamed in Google Earth: the new name, the rest exact", "kml",
       kml("<Placemark><name>NEW</name><ExtendedData><Data name=\"textA\"><value>OLD</value></Data>"
           "<Data name=\"spotType\"><value>7</value></Data></ExtendedData>" + point +
           "</Placemark>\n"),
       {{27.25, -82.5, "NEW", "", 7}}},
      {"lines, areas and a MultiGeometry left out", "kml",
       kml("<Placemark><LineString><coordinates>1,2 3,4</coordinates></LineString></Placemark>"
           "<Placemark><MultiGeometry>" + point + point + "</MultiGeometry></Placemark>"
           "<Placemark><name>no geometry</name></Placemark>"
           "<Placemark><name>EAST</name><Point><coordinates>10.125,-5.5</coordinates></Point>"
           "</Placemark>\n"),
       {{-5.5, 10.125, "EAST", "", 1}},
       {"3 line, area or multi-point geometries were left out"}},
      {"web map features, description as the comment", "geojson",
       features("{\"type\":\"Feature\",\"geometry\":" + json + ",\"properties\":"
                "{\"name\":\"BIG LEDGE\",\"description\":\"grouper\",\"sym\":\"Buoy, White\","
                "\"marker-color\":\"#f00\",\"elevation\":[1,2]}},\n"
                "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":"
                "[10.125,-5.5,3]},\"properties\":null}\n"),
       {{27.25, -82.5, "BIG LEDGE", "grouper", 8}, {-5.5, 10.125, "", "", 1}}},
      {"a lone Feature", "geojson",
       "{\"type\":\"Feature\",\"properties\":{\"name\":\"ONE\"},\"geometry\":" + json + "}",
       {{27.25, -82.5, "ONE", "", 1}}},
      // RFC 7946 allows a geometry alone at the top.
      {"a bare Point", "geojson", json, {{27.25, -82.5, "", "", 1}}},
      {"a bare LineString left out", "geojson",
       "{\"type\":\"LineString\",\"coordinates\":[[1,2],[3,4]]}", {},
       {"1 line, area or multi-point geometry was left out"}},
      {"lines, MultiPoint and no geometry left out", "geojson",
       features("{\"type\":\"Feature\",\"geometry\":null,\"properties\":{}},\n"
                "{\"type\":\"Feature\",\"geometry\":{\"type\":\"MultiPoint\",\"coordinates\":"
                "[[1,2],[3,4]]}},\n{\"type\":\"Feature\",\"geometry\":{\"type\":\"LineString\","
                "\"coordinates\":[[1,2],[3,4]]}}\n"),
       {}, {"3 line, area or multi-point geometries were left out"}},
      // A UTF-8 byte-order mark is dropped before any format reads the text.
      {"CSV after a byte-order mark", "csv", "\xEF\xBB\xBFname,lat,lon\nMARKED,27.25,-82.5\n",
       {{27.25, -82.5, "MARKED", "", 1}}},
      {"GPX after a byte-order mark", "gpx",
       "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<gpx version=\"1.1\"><wpt lat=\"27.25\" lon=\"-82.5\">"
       "<name>MARKED</name></wpt></gpx>\n",
       {{27.25, -82.5, "MARKED", "", 1}}},
      {"KML after a byte-order mark", "kml",
       "\xEF\xBB\xBF" + kml("<Placemark><name>MARKED</name>" + point + "</Placemark>\n"),
       {{27.25, -82.5, "MARKED", "", 1}}},
      {"GeoJSON after a byte-order mark", "geojson",
       "\xEF\xBB\xBF{\"type\":\"Feature\",\"properties\":{\"name\":\"MARKED\"},\"geometry\":" +
           json + "}",
       {{27.25, -82.5, "MARKED", "", 1}}},
  };
  // clang-format on
  for (const ReadCase& c : cases) {
    const Imported result = importedFrom(c.format, c.text);
    ASSERT_EQ(result.error, "") << c.label;
    ASSERT_EQ(result.spots.size(), c.spots.size()) << c.label;
    for (std::size_t i = 0; i < c.spots.size(); ++i) {
      EXPECT_NEAR(result.spots[i].latitude, c.spots[i].latitude, 1e-7) << c.label;
      EXPECT_NEAR(result.spots[i].longitude, c.spots[i].longitude, 1e-7) << c.label;
      EXPECT_EQ(result.spots[i].name, c.spots[i].name) << c.label;
      EXPECT_EQ(result.spots[i].comment, c.spots[i].comment) << c.label;
      EXPECT_EQ(result.spots[i].spotType, c.spots[i].spotType) << c.label;
    }
    EXPECT_EQ(result.notes.leftOut, c.leftOut) << c.label;
  }
}

TEST(GeoJsonImport, NullTimeDifferencesReadBackAsNoNumber) {
  const std::string json = writtenExport(writeGeoJson, {record(27.4904, 82.4542, "A", "", 1)});
  std::string withNull = json;
  withNull.replace(withNull.find("\"tdSecond\":0"), 12, "\"tdSecond\":null");
  ImportNotes notes;
  const auto entries = parseGeoJson(withNull, "SPOTS", notes);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(std::isnan(entries[0].tdSecond.value_or(0)));
  EXPECT_EQ(entries[0].tdFirst, 0.0);
}

// Export writes null for a time difference that is not finite, in KML as in
// GeoJSON, and the reading takes it back as no number.
TEST(KmlImport, AnExportedTimeDifferenceThatIsNoNumberReadsBack) {
  data::WaypointRecord spot = record(27.4904, 82.4542, "A", "", 1);
  spot.tdSecond = std::nan("");
  const std::string exported = writtenExport(writeKml, {spot});
  ASSERT_NE(exported.find("<Data name=\"tdSecond\"><value>null</value></Data>"), std::string::npos);
  ImportNotes notes;
  const auto entries = parseKml(exported, "SPOTS", notes);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(std::isnan(entries[0].tdSecond.value_or(0)));
  EXPECT_EQ(entries[0].tdFirst, 0.0);
}

TEST(KmlGeoJsonImport, BrokenInputGetsAnErrorWithItsPlace) {
  const std::string point = "<Point><coordinates>-82.5,27.25</coordinates></Point>";
  // clang-format off
  const std::vector<std::tuple<std::string_view, std::string, std::string>> cases = {
      {"kml", "<?xml version=\"1.0\"?>\n<gpx/>\n",
       "SPOTS: line 2: not a KML document (the root element is <gpx>)"},
      {"kml", "<!DOCTYPE kml [<!ENTITY a \"b\">]>\n<kml/>",
       "SPOTS: line 1: a DOCTYPE is not accepted (KML declares no entities)"},
      {"kml", kml("<Placemark>\n<Point>\n<coordinates>1,2,3,4</coordinates></Point></Placemark>"),
       "SPOTS: line 5: Point coordinates \"1,2,3,4\" are not longitude,latitude[,altitude]"},
      {"kml", kml("<Placemark><Point><coordinates>east,north</coordinates></Point></Placemark>"),
       "SPOTS: line 3: Point coordinates \"east,north\" are not longitude,latitude[,altitude]"},
      {"kml", kml("<Placemark>\n<Point/></Placemark>"), "SPOTS: line 4: Point has no coordinates"},
      {"kml", kml("<Placemark>" + point + "<ExtendedData>\n<Data name=\"spotType\"><value>2.5"
                  "</value></Data></ExtendedData></Placemark>"),
       "SPOTS: line 4: spotType \"2.5\" is not a whole number from -32768 to 32767"},
      {"kml", kml("<Placemark>\n<Point><coordinates>0,91</coordinates></Point></Placemark>"),
       "SPOTS: line 3: latitude 91 is outside -90..90"},
      {"kml", kml("<Placemark><name>\xC3(</name></Placemark>"), "SPOTS: line 3: not valid UTF-8"
       "; give its encoding with --encoding (windows-1252, macintosh, UTF-16LE, ...)"},
      {"geojson", "{\"type\":\"FeatureCollection\",\n\"features\":[,]}",
       "SPOTS: line 2: JSON error: syntax error while parsing value - unexpected ','; expected "
       "'[', '{', or a literal"},
      {"geojson", "{\"type\":\"FeatureCollection\",\"features\":{}}",
       "SPOTS: line 1: a FeatureCollection needs an array of features"},
      {"geojson", "{\"type\":\"Topology\"}",
       "SPOTS: line 1: not GeoJSON (no FeatureCollection or Feature at the top)"},
      {"geojson", features("{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":"
                           "[0,0]}},{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\","
                           "\"coordinates\":[\"1\",\"2\"]}}"),
       "SPOTS: feature 2: Point coordinates are not [longitude, latitude]"},
      {"geojson", features("3"), "SPOTS: feature 1: not a Feature"},
      {"geojson", features("{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":"
                           "[0,0]},\"properties\":{\"tdFirst\":\"soon\"}}"),
       "SPOTS: feature 1: property tdFirst \"soon\" is not a number"},
      {"geojson", features("{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":"
                           "[200,0]}}"),
       "SPOTS: feature 1: longitude 200 is outside -180..180"},
      {"geojson", features("{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":"
                           "[-81e3085127,0]}}"),
       "SPOTS: JSON error: a number too large for a double"},
      {"geojson", std::string(100, '[') + std::string(100, ']'),
       "SPOTS: JSON nested deeper than 64 levels is not GeoJSON"},
  };
  // clang-format on
  for (const auto& [format, text, message] : cases) {
    EXPECT_EQ(importedFrom(format, text).error, message) << text;
  }
}

// Where the caller asks for them all, every placemark or feature that gives
// no waypoint is named in the order met, with the line (the feature) its
// text names, and the reading goes on past it; a fault of the whole source
// still stops it.
TEST(KmlGeoJsonImport, EveryBadPointIsNamedWhereAllAreAskedFor) {
  const std::string point =
      "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":";
  const struct {
    std::string_view label;
    std::string_view format;
    std::string text;
    std::vector<std::string> names;  // of the waypoints read
    std::vector<std::string> bad;
  } cases[] = {
      {"placemarks",
       "kml",
       kml("<Placemark><name>A</name><Point><coordinates>-82.7,27.5</coordinates></Point>"
           "</Placemark>\n"
           "<Placemark><name>B</name><Point>\n<coordinates>-82.7,abc</coordinates></Point>"
           "</Placemark>\n"
           "<Folder><Placemark><name>C</name><Point/></Placemark></Folder>\n"
           "<Placemark><name>D</name><Point><coordinates>-82.8,27.6</coordinates></Point>"
           "<ExtendedData>\n<Data name=\"tdFirst\"><value>soon</value></Data></ExtendedData>"
           "</Placemark>\n"
           "<Placemark><name>E</name><Point><coordinates>-82.9,27.7</coordinates></Point>"
           "</Placemark>\n"),
       {"A", "E"},
       {"line 5: Point coordinates \"-82.7,abc\" are not longitude,latitude[,altitude]",
        "line 6: Point has no coordinates", "line 8: tdFirst \"soon\" is not a number"}},
      {"features",
       "geojson",
       features(point + "[-82.7,27.5]},\"properties\":{\"name\":\"A\"}},\n" + point +
                "[-82.7]}},\n" + point + "[-82.8,27.6]},\"properties\":{\"spotType\":2.5}},\n" +
                "{\"type\":\"Feature\",\"geometry\":{\"type\":\"LineString\"}},\n" + point +
                "[-82.9,27.7]},\"properties\":{\"name\":\"F\"}}\n"),
       {"A", "F"},
       {"feature 2: Point coordinates are not [longitude, latitude]",
        "feature 3: property spotType \"2.5\" is not a whole number from -32768 to 32767"}},
      {"a Feature alone",
       "geojson",
       point + "[true,1]}}",
       {},
       {"feature 1: Point coordinates are not [longitude, latitude]"}},
      {"a Point alone",
       "geojson",
       "{\"type\":\"Point\",\"coordinates\":[]}",
       {},
       {"feature 1: Point coordinates are not [longitude, latitude]"}},
  };
  for (const auto& c : cases) {
    ImportNotes notes;
    notes.badLines.emplace();
    SourceSettings settings;
    settings.name = "SPOTS";
    const auto entries = formatNamed(c.format)->format->reader->read(c.text, settings, notes);
    std::vector<std::string> names;
    for (const WaypointEntry& entry : entries) {
      names.push_back(entry.textA.value_or(""));
    }
    EXPECT_EQ(names, c.names) << c.label;
    std::vector<std::string> bad;
    for (const BadLine& line : *notes.badLines) {
      bad.push_back(line.text);
      // Where the line's text says it is, which the list is put in order by.
      EXPECT_TRUE(
          line.text.starts_with(std::string(line.place) + " " + std::to_string(line.line) + ": "))
          << c.label << ": " << line.text;
    }
    EXPECT_EQ(bad, c.bad) << c.label;
  }
  const std::pair<std::string_view, std::string> wholeSource[] = {
      {"kml", "<?xml version=\"1.0\"?>\n<gpx><Placemark><Point/></Placemark></gpx>\n"},
      {"geojson", "{\"type\":\"FeatureCollection\",\"features\":{\"a\":3}}"},
      {"geojson", "{\"type\":\"FeatureCollection\",\"features\":[\"B\"]}"},
  };
  for (const auto& [format, text] : wholeSource) {
    ImportNotes notes;
    notes.badLines.emplace();
    SourceSettings settings;
    settings.name = "SPOTS";
    EXPECT_THROW(formatNamed(format)->format->reader->read(text, settings, notes), base::FatalError)
        << format;
    EXPECT_EQ(notes.badLines->size(), 0u) << format;
  }
}

}  // namespace
}  // namespace qvchart::formats
