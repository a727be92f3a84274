#include "formats/gpx.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/fatal_error.h"
#include "formats/spot_type_symbols.h"
#include "geo/dms.h"
#include "tests/formats/format_fixtures.h"
#include "tests/support/written_export.h"

namespace qvchart::formats {
namespace {

using fixtures::fixture;
using fixtures::record;
using testing_support::writtenExport;

const fixtures::Importer importer("gpx");

std::string wrapped(const std::string& waypoints) {
  return "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" "
         "xmlns=\"http://www.topografix.com/GPX/1/1\">\n" +
         waypoints + "</gpx>\n";
}

TEST(GpxImport, PlotterFileGivesTheseRecords) {
  ImportNotes notes;
  const auto records = importer.imported(fixture("plotter.gpx"), Datum::wgs72, notes);

  data::WaypointRecord ledge = record(27.3, std::nextafter(83.1, 90.0), "Ten Mile Ledge", "", 2);
  ledge.textB = "grouper on the north end      ";
  ledge.textC = "found 1998" + std::string(25, ' ');
  const data::WaypointRecord wreck =
      record(std::nextafter(27.15, 90.0), 82.54, "Epave du remorqueur ", "", 7);
  const data::WaypointRecord buoy = record(-0.3, -10.15, "Channel marker", "", 8);
  const data::WaypointRecord bare = record(27.0, 83.0, "", "", 1);
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0], ledge);
  EXPECT_EQ(records[1], wreck);
  EXPECT_EQ(records[2], buoy);
  EXPECT_EQ(records[3], bare);

  EXPECT_EQ(notes.leftOut,
            std::vector<std::string>{
                "2 route points and 3 track points were left out (--route-points imports route "
                "points)"});
  EXPECT_EQ(notes.replacedCharacters, 0);
  EXPECT_EQ(notes.transliteratedTexts, 1);
  ASSERT_EQ(notes.cutTexts.size(), 1u);
  EXPECT_EQ(notes.cutTexts[0], "line 10: name \"Epave du remorqueur cotier\" cut to 20 characters");
}

TEST(GpxImport, Wgs84PositionsAreMovedToWgs72) {
  ImportNotes notes;
  const auto records = importer.imported(wrapped("<wpt lat=\"27.817911\" lon=\"-82.761515\"/>\n"),
                                         Datum::wgs84, notes);
  ASSERT_EQ(records.size(), 1u);
  // 27 49' 4.4796" N 82 45' 41.454" W moves 0.1347" south and 0.554" west
  // (0.0001 in dd.mmss is one second).
  EXPECT_NEAR(records[0].latitude, 27.4904345, 2e-7);
  EXPECT_NEAR(records[0].longitude, 82.4542008, 2e-7);
}

TEST(GpxImport, SymbolsAndTypesGiveSpotTypes) {
  const struct {
    const char* element;
    std::int16_t spotType;
  } cases[] = {
      {"<sym>Dropoff</sym>", 2},
      {"<sym>ledge</sym>", 2},
      {"<sym>Reef</sym>", 3},
      {"<sym>Fishing Area</sym>", 3},
      {"<sym>Shipwreck</sym>", 7},
      {"<type>Obstruction</type>", 7},
      {"<sym>Buoy, White</sym>", 8},
      {"<sym>Light</sym>", 8},
      {"<sym>Navaid, Red</sym>", 8},
      {"<sym>navaid, white/red</sym>", 8},
      {"<sym>bouy1</sym>", 8},
      {"<sym>Ultralight Area</sym>", 1},
      {"<sym>Lighthouse Point Marina</sym>", 1},
      {"<sym>Flag, Blue</sym>", 1},
      {"<sym>Inlet</sym>", 5},
      {"<sym>Scenic Area</sym>", 6},
      {"<sym>Reef</sym><type>Buoy</type>", 3},
  };
  for (const auto& c : cases) {
    ImportNotes notes;
    const auto records = importer.imported(
        wrapped(std::string("<wpt lat=\"27\" lon=\"-83\">") + c.element + "</wpt>\n"), Datum::wgs72,
        notes);
    ASSERT_EQ(records.size(), 1u) << c.element;
    EXPECT_EQ(records[0].spotType, c.spotType) << c.element;
  }
  for (std::int16_t type = 1; type <= 8; ++type) {
    EXPECT_EQ(spotTypeFromSymbol(symbolForSpotType(type)), type) << type;
  }
}

std::string lineEnds(std::string text, std::string_view end) {
  std::string ended;
  for (const char c : text) {
    ended += c == '\n' ? std::string(end) : std::string(1, c);
  }
  return ended;
}

TEST(GpxImport, HostileOrBrokenInputGetsAnErrorWithItsLine) {
  const struct {
    const char* label;
    std::string gpx;
    std::string error;
  } cases[] = {
      {"entity expansion",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE gpx [\n <!ENTITY a \"aaaaaaaaaa\">\n"
       " <!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n]>\n"
       "<gpx><wpt lat=\"1\" lon=\"1\"><name>&b;</name></wpt></gpx>\n",
       "SPOTS.gpx: line 2: a DOCTYPE is not accepted (GPX declares no entities)"},
      {"truncated", wrapped("<wpt lat=\"27\" lon=\"-83\">\n<name>Ledge</na").substr(0, 110),
       "SPOTS.gpx: line 4: XML error: "},
      {"invalid UTF-8", wrapped("<wpt lat=\"27\" lon=\"-83\">\n<name>Caf\xE9</name></wpt>\n"),
       "SPOTS.gpx: line 4: not valid UTF-8"
       "; give its encoding with --encoding (windows-1252, macintosh, UTF-16LE, ...)"},
      {"latitude 91", wrapped("<wpt lat=\"27\" lon=\"-83\"/>\n<wpt lat=\"91\" lon=\"-83\"/>\n"),
       "SPOTS.gpx: line 4: latitude 91 is outside -90..90"},
      {"longitude 400", wrapped("<wpt lat=\"27\" lon=\"400\"/>\n"),
       "SPOTS.gpx: line 3: longitude 400 is outside -180..180"},
      {"not a number", wrapped("<wpt lat=\"nan\" lon=\"-83\"/>\n"),
       "SPOTS.gpx: line 3: latitude nan is outside -90..90"},
      {"no lat", wrapped("<wpt lon=\"-83\"/>\n"), "SPOTS.gpx: line 3: wpt has no lat"},
      {"text for lat", wrapped("<wpt lat=\"27N\" lon=\"-83\"/>\n"),
       "SPOTS.gpx: line 3: wpt lat \"27N\" is not a number"},
      {"another root", "<?xml version=\"1.0\"?>\n<kml><wpt/></kml>\n",
       "SPOTS.gpx: line 2: not a GPX document (the root element is <kml>)"},
      {"empty", "", "SPOTS.gpx: line 1: XML error: "},
      {"spot type beyond 16 bits",
       wrapped("<wpt lat=\"27\" lon=\"-83\"><extensions>\n"
               "<qv:waypoint xmlns:qv=\"urn:qvchart:gpx-extensions:1\">\n"
               "<qv:spotType>40000</qv:spotType></qv:waypoint></extensions></wpt>\n"),
       "SPOTS.gpx: line 5: qv:spotType \"40000\" is not a whole number from -32768 to 32767"},
      {"lines in CR LF",
       lineEnds(wrapped("<wpt lat=\"27\" lon=\"-83\"/>\n<wpt lat=\"91\" lon=\"-83\"/>\n"), "\r\n"),
       "SPOTS.gpx: line 4: latitude 91 is outside -90..90"},
      {"lines in CR",
       lineEnds(wrapped("<wpt lat=\"27\" lon=\"-83\"><extensions>\n"
                        "<qv:waypoint xmlns:qv=\"urn:qvchart:gpx-extensions:1\">\n"
                        "<qv:spotType>40000</qv:spotType></qv:waypoint></extensions></wpt>\n"),
                "\r"),
       "SPOTS.gpx: line 5: qv:spotType \"40000\" is not a whole number from -32768 to 32767"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(importer.error(c.gpx, Datum::wgs84).starts_with(c.error))
        << c.label << ": " << importer.error(c.gpx, Datum::wgs84);
  }
}

// Where the caller asks for them all, every waypoint (and route point)
// whose numbers do not read is named in document order with its line, and
// the reading goes on past it; a fault of the whole document still stops it.
TEST(GpxImport, EveryBadWaypointIsNamedWhereAllAreAskedFor) {
  ImportNotes notes;
  notes.badLines.emplace();
  const auto entries = parseGpx(
      wrapped("<wpt lat=\"27.5\" lon=\"-82.7\"><name>A</name></wpt>\n"
              "<wpt lat=\"abc\" lon=\"-82.7\"><name>B</name></wpt>\n"
              "<wpt lon=\"-82.7\"><name>C</name></wpt>\n"
              "<wpt lat=\"27.6\" lon=\"-82.8\"><name>D</name></wpt>\n"
              "<wpt lat=\"27.7\" lon=\"-82.9\"><name>E</name><extensions>\n"
              "<qv:waypoint xmlns:qv=\"urn:qvchart:gpx-extensions:1\">\n"
              "<qv:tdFirst>soon</qv:tdFirst></qv:waypoint></extensions></wpt>\n"
              "<rte><rtept lat=\"27.8\" lon=\"\"/><rtept lat=\"27.8\" lon=\"-83\"><name>G</name>"
              "</rtept></rte>\n"
              "<wpt lat=\"27.9\" lon=\"-83.1\"><name>H</name></wpt>\n"),
      "SPOTS.gpx", GpxOptions{.routePoints = true}, notes);
  std::vector<std::string> names;
  for (const WaypointEntry& entry : entries) {
    names.push_back(entry.textA.value_or(""));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"A", "D", "G", "H"}));
  std::vector<std::pair<int, std::string>> bad;
  for (const BadLine& line : *notes.badLines) {
    bad.emplace_back(line.line, line.text);
  }
  EXPECT_EQ(bad, (std::vector<std::pair<int, std::string>>{
                     {4, "line 4: wpt lat \"abc\" is not a number"},
                     {5, "line 5: wpt has no lat"},
                     {9, "line 9: qv:tdFirst \"soon\" is not a number"},
                     {10, "line 10: wpt lon \"\" is not a number"}}));

  ImportNotes whole;
  whole.badLines.emplace();
  EXPECT_THROW(parseGpx("<?xml version=\"1.0\"?>\n<kml><wpt lat=\"x\"/></kml>\n", "SPOTS.gpx",
                        GpxOptions{}, whole),
               base::FatalError);
  EXPECT_EQ(whole.badLines->size(), 0u);
}

std::string withExtension(const std::string& wpt, const std::string& fields) {
  return wrapped(wpt + "<extensions><qv:waypoint xmlns:qv=\"urn:qvchart:gpx-extensions:1\">" +
                 fields + "</qv:waypoint></extensions></wpt>\n");
}

TEST(GpxImport, ExtensionGivesExactFieldsWhereTheyStillAgree) {
  const std::string fields =
      "<qv:latitude>27.4904</qv:latitude><qv:longitude>82.4542</qv:longitude>"
      "<qv:code>C%E91</qv:code><qv:spotType>4</qv:spotType><qv:tdSecond>14123.45</qv:tdSecond>"
      "<qv:tdFirst>-1e-300</qv:tdFirst><qv:textA>BIG%E9 LEDGE</qv:textA>"
      "<qv:textB>  two blanks</qv:textB><qv:textC>50%25</qv:textC>"
      "<qv:wordA>-7</qv:wordA><qv:wordB>32767</qv:wordB>";
  ImportNotes notes;
  const auto same = importer.imported(withExtension("<wpt lat=\"27.817778\" lon=\"-82.761667\">"
                                                    "<name>BIG? LEDGE</name><cmt>two blanks</cmt>"
                                                    "<desc>50%</desc><sym>Reef</sym>",
                                                    fields),
                                      Datum::wgs72, notes);
  data::WaypointRecord expected = record(27.4904, 82.4542, "BIG\xE9 LEDGE",
                                         "C\xE9"
                                         "1",
                                         4);
  expected.tdSecond = 14123.45;
  expected.tdFirst = -1e-300;
  expected.textB = "  two blanks" + std::string(18, ' ');
  expected.textC = "50%" + std::string(32, ' ');
  expected.wordA = -7;
  expected.wordB = 32767;
  ASSERT_EQ(same.size(), 1u);
  EXPECT_EQ(same[0], expected);

  // Moved 0.001 degree and renamed in another program: those changes win.
  const auto moved = importer.imported(withExtension("<wpt lat=\"27.818778\" lon=\"-82.761667\">"
                                                     "<name>NEW NAME</name><cmt>two blanks</cmt>",
                                                     fields),
                                       Datum::wgs72, notes);
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_NEAR(geo::dmsToDegrees(moved[0].latitude), 27.818778, 1e-9);
  EXPECT_NEAR(geo::dmsToDegrees(moved[0].longitude), 82.761667, 1e-9);
  EXPECT_EQ(moved[0].textA, "NEW NAME" + std::string(12, ' '));
  EXPECT_EQ(moved[0].textB, expected.textB);
  EXPECT_EQ(moved[0].textC, std::string(35, ' '));
  EXPECT_EQ(moved[0].code, expected.code);
}

TEST(GpxImport, ExtensionsOfOtherNamespacesAreLeftAlone) {
  ImportNotes notes;
  const auto records = importer.imported(
      wrapped("<wpt lat=\"27\" lon=\"-83\"><name>A</name><extensions>"
              "<qv:waypoint xmlns:qv=\"http://example.com/other\"><qv:code>XX</qv:code>"
              "<qv:spotType>5</qv:spotType></qv:waypoint></extensions></wpt>\n"),
      Datum::wgs72, notes);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].code, "     ");
  EXPECT_EQ(records[0].spotType, 1);
}

TEST(GpxExport, WritesThisDocument) {
  EXPECT_EQ(writtenExport(writeGpx, fixtures::exportedRecords()), fixture("exported.gpx"));
}

}  // namespace
}  // namespace qvchart::formats
