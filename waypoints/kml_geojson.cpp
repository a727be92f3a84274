#include "waypoints/kml_geojson.h"

#include <cmath>
#include <string>
#include <vector>

#include "waypoints/number_text.h"
#include "waypoints/record_mapping.h"
#include "waypoints/spot_type_symbols.h"
#include "waypoints/text_fields.h"

namespace qvchart::waypoints {
namespace {

// One field of the export; `number` fields are written bare in JSON.
struct Field {
  std::string_view name;
  std::string value;
  bool number = false;
};

std::string jsonNumber(double value) {
  return std::isfinite(value) ? exactNumber(value) : "null";
}

std::string description(const data::WaypointRecord& record) {
  const std::string comment = visibleText(record.textB);
  const std::string more = visibleText(record.textC);
  return comment.empty() || more.empty() ? comment + more : comment + "; " + more;
}

// The fields of the GPX export, in its order, after the position.
std::vector<Field> fieldsOf(std::size_t page, const data::WaypointRecord& r) {
  return {
      {"page", std::to_string(page), true},
      {"name", visibleText(r.textA)},
      {"cmt", visibleText(r.textB)},
      {"desc", visibleText(r.textC)},
      {"sym", std::string(symbolForSpotType(r.spotType))},
      // Named as the CSV export names them: a reader that took a property
      // called latitude for decimal degrees would put the spot miles away.
      {"ddmmss_north", jsonNumber(r.latitude), true},
      {"ddmmss_west", jsonNumber(r.longitude), true},
      {"code", escapeText(trimTrailingBlanks(r.code))},
      {"spotType", std::to_string(r.spotType), true},
      {"tdSecond", jsonNumber(r.tdSecond), true},
      {"tdFirst", jsonNumber(r.tdFirst), true},
      {"textA", escapeText(trimTrailingBlanks(r.textA))},
      {"textB", escapeText(trimTrailingBlanks(r.textB))},
      {"textC", escapeText(trimTrailingBlanks(r.textC))},
      {"wordA", std::to_string(r.wordA), true},
      {"wordB", std::to_string(r.wordB), true},
  };
}

}  // namespace

bool looksLikeKml(std::string_view start) {
  return opensAsMarkup(start) && start.find("<kml") != std::string_view::npos;
}

bool looksLikeJson(std::string_view start) {
  return opensAsJson(start);
}

void writeKml(const RecordSource& records, Datum datum, std::string_view fileName,
              std::ostream& out) {
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n"
      << "  <Document>\n"
      << "    <name>" << escapeXml(visibleText(fileName)) << "</name>\n";
  records([&](std::size_t page, const data::WaypointRecord& record) {
    const GeoPosition position = exportPosition(record, datum, fileName, page);
    out << "    <Placemark>\n"
        << "      <name>" << escapeXml(visibleText(record.textA)) << "</name>\n"
        << "      <description>" << escapeXml(description(record)) << "</description>\n"
        << "      <ExtendedData>\n";
    for (const Field& field : fieldsOf(page, record)) {
      out << "        <Data name=\"" << field.name << "\"><value>" << escapeXml(field.value)
          << "</value></Data>\n";
    }
    out << "      </ExtendedData>\n"
        << "      <Point><coordinates>" << degreesText(position.longitudeDeg) << ','
        << degreesText(position.latitudeDeg) << "</coordinates></Point>\n"
        << "    </Placemark>\n";
  });
  out << "  </Document>\n</kml>\n";
}

void writeGeoJson(const RecordSource& records, Datum datum, std::string_view fileName,
                  std::ostream& out) {
  out << "{\"type\":\"FeatureCollection\",\"features\":[";
  const char* separator = "\n";
  records([&](std::size_t page, const data::WaypointRecord& record) {
    const GeoPosition position = exportPosition(record, datum, fileName, page);
    out << separator << "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":["
        << degreesText(position.longitudeDeg) << ',' << degreesText(position.latitudeDeg)
        << "]},\"properties\":{";
    const char* comma = "";
    for (const Field& field : fieldsOf(page, record)) {
      out << comma << '"' << field.name << "\":";
      if (field.number) {
        out << field.value;
      } else {
        out << '"' << escapeJson(field.value) << '"';
      }
      comma = ",";
    }
    out << "}}";
    separator = ",\n";
  });
  out << "\n]}\n";
}

}  // namespace qvchart::waypoints
