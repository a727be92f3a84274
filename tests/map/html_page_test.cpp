// The HTML page without a browser: everything inlined and nothing to load
// from elsewhere, texts of the data kept as text, the coastline's points
// coded and decoded back, and the page's data byte for byte for a small map.
#include "map/html_page.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "map_fixtures.h"
#include "tests/support/temporary_folder.h"
#include "tests/support/tool_needs.h"

namespace qvchart::map {
namespace {

using nlohmann::json;

const Area view{27.9, -83.1, 28.2, -82.8};

// Leaflet as a stand-in: the tests of the real one open the page in a
// browser.
LeafletFiles fakeLeaflet() {
  return {"window.L = {};",
          ".leaflet-control-layers-toggle{background-image:url(images/layers.png)}",
          {{"images/layers.png", std::string("\x89PNG\r\n", 6)}}};
}

std::string dataOfPage(const std::string& page) {
  const std::string open = "<script type=\"application/json\" id=\"qv-data\">";
  const std::size_t start = page.find(open);
  const std::size_t end = page.find("</script>", start);
  return page.substr(start + open.size(), end - start - open.size());
}

TEST(HtmlPage, LoadsNothingFromElsewhere) {
  const std::string page = htmlPage(fixtures::reefContent(), view, view, {}, fakeLeaflet());
  EXPECT_NE(page.find("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                      "script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data:\">"),
            std::string::npos);
  for (const char* reference : {"src=", "href=", "url(images", "@import", "https://"}) {
    EXPECT_EQ(page.find(reference), std::string::npos) << reference;
  }
  // The one address in the page names SVG's namespace, which nothing loads.
  std::size_t addresses = 0;
  std::size_t namespaces = 0;
  for (std::size_t at = page.find("http://"); at != std::string::npos;
       at = page.find("http://", at + 1)) {
    ++addresses;
    namespaces += page.compare(at, 26, "http://www.w3.org/2000/svg") == 0;
  }
  EXPECT_EQ(addresses, namespaces);
  // The style sheet's image, inlined: "\x89PNG\r\n" in base64.
  EXPECT_NE(page.find("url(data:image/png;base64,iVBORw0K)"), std::string::npos);
}

TEST(HtmlPage, TextsOfTheDataStayText) {
  MapContent content;
  Spot spot;
  spot.page = 1;
  spot.name = "</script><script>alert(1)</script>";
  spot.textB = "<img src=x onerror=alert(2)>";
  spot.spotType = 1;
  spot.position = {28.0, -82.9};
  content.spots.push_back(spot);
  content.title = "<b>bold</b> & \"quoted\"";
  const std::string page = htmlPage(content, view, view, {}, fakeLeaflet());
  EXPECT_EQ(page.find("</script><script>alert"), std::string::npos);
  EXPECT_EQ(page.find("<img"), std::string::npos);
  EXPECT_NE(page.find("<title>&lt;b&gt;bold&lt;/b&gt; &amp; &quot;quoted&quot;</title>"),
            std::string::npos);
  const json data = json::parse(dataOfPage(page));
  EXPECT_EQ(data["spots"][0][4], "1 </script><script>alert(1)</script>");
  EXPECT_EQ(data["spots"][0][5][1], "<img src=x onerror=alert(2)>");
}

TEST(HtmlPage, CoastlinePointsComeBackWithinAMetre) {
  const Coastline coastline =
      assembleCoastline({{{27.95, -83.0}, {28.0, -82.951234567}, {28.1, -82.9}}}, view, false);
  const json data = json::parse(dataOfPage(htmlPage({}, view, view, coastline, fakeLeaflet())));
  for (const char* kind : {"land", "shore"}) {
    const auto& lines = kind == std::string("land") ? coastline.land : coastline.shore;
    ASSERT_EQ(data[kind].size(), lines.size()) << kind;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      double latitude = 0;
      double longitude = 0;
      for (std::size_t k = 0; k < lines[i].size(); ++k) {
        latitude += data[kind][i][2 * k].get<double>() / 1e5;
        longitude += data[kind][i][2 * k + 1].get<double>() / 1e5;
        EXPECT_NEAR(latitude, lines[i][k].latitudeDeg, 0.5e-5 + 1e-12) << kind;
        EXPECT_NEAR(longitude, lines[i][k].longitudeDeg, 0.5e-5 + 1e-12) << kind;
      }
    }
  }
}

// The data of the reefs' page, kept: what the page's script draws from.
TEST(HtmlPage, ReefsDataByteForByte) {
  const std::string data =
      dataOfPage(htmlPage(fixtures::reefContent(), view, view, {}, fakeLeaflet()));
  const std::filesystem::path kept =
      std::filesystem::path(QVCHART_MAP_FIXTURES) / "reefs_data.json";
  if (std::getenv("QVCHART_WRITE_FIXTURES")) {
    testing_support::writeFile(kept, data);
  }
  EXPECT_EQ(data, testing_support::readFileText(kept));
}

TEST(HtmlPage, LeafletMissingNamesThePackage) {
  const testing_support::TemporaryFolder folder;
  const auto read = readLeafletFiles(folder.path());
  ASSERT_TRUE(std::holds_alternative<std::string>(read));
  EXPECT_EQ(std::get<std::string>(read),
            folder.file("leaflet.min.js") + " is missing; install Debian's libjs-leaflet");
}

TEST(HtmlPage, DebiansLeafletIsInlinedWithoutItsSourceMap) {
  const auto read = readLeafletFiles(leafletFolder);
  QVCHART_NEEDS(std::holds_alternative<LeafletFiles>(read) ? "" : std::get<std::string>(read));
  const LeafletFiles& leaflet = std::get<LeafletFiles>(read);
  EXPECT_EQ(leaflet.script.find("sourceMappingURL"), std::string::npos);
  const std::string page = htmlPage({}, view, view, {}, leaflet);
  EXPECT_EQ(page.find("url(images/"), std::string::npos);
  EXPECT_NE(page.find("url(data:image/png;base64,"), std::string::npos);
}

}  // namespace
}  // namespace qvchart::map
