#pragma once

#include <cstddef>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "formats/datum.h"
#include "formats/import_notes.h"
#include "formats/record_mapping.h"
#include "formats/record_source.h"

namespace qvchart::formats {

// KML 2.2 for Google Earth and GeoJSON (RFC 7946) for QGIS and web maps,
// with the fields of the GPX export. The position is the one the
// record's digits say, moved to `datum`, longitude east positive; each format
// is written as its records come. Both throw base::FatalError naming `fileName`
// and the page of a record whose position is not on the earth.
//
// KML: a Document named after the file, a Placemark per record with its name
// (textA as shown), description (textB and textC as shown), a Point and the
// rest as ExtendedData:
//
//   <Placemark>
//     <name>BIG LEDGE</name>
//     <description>grouper</description>
//     <ExtendedData>
//       <Data name="page"><value>1</value></Data>  then name, cmt, desc, sym,
//       ...                                        ddmmss_north, ddmmss_west
//     </ExtendedData>                              (the dd.mmss numbers), code,
//     <Point><coordinates>-82.761512778,27.817815188</coordinates></Point>
//   </Placemark>                                   spotType, tdSecond, tdFirst,
//                                                  textA, textB, textC, wordA, wordB
//
// GeoJSON: a FeatureCollection, one Feature per record on a line of its own,
// a Point [longitude, latitude] and the same properties; texts as in the GPX
// export, a time difference that is not finite as null.
//
// Reading takes each Placemark (anywhere under the kml root) or Feature whose
// geometry is one Point: name -> textA, cmt (else KML's description or a
// GeoJSON description property) -> textB, desc -> textC, sym -> spot type,
// and our own fields above exactly, where they still agree as in GPX
// (chooseTexts); a null tdSecond or tdFirst reads as not a number. KML's
// ExtendedData may hold them as Data/value or SchemaData/SimpleData. Every
// other geometry, a MultiGeometry or MultiPoint with its points too, is
// counted in the notes and left out. Texts are UTF-8 without a byte-order
// mark by then. Both throw
// base::FatalError naming `sourceName` and the line (for GeoJSON, whose
// parser tells no lines past its syntax errors, the feature) of what does
// not read. Where `notes.badLines` is engaged, a placemark or feature that
// gives no waypoint is one of them instead (for GeoJSON, a BadLine that
// counts features), and the reading goes on; an entry of a GeoJSON
// features array that is no Feature still ends it, as it is not counted
// before the reading.
std::vector<WaypointEntry> parseKml(std::string_view text, std::string_view sourceName,
                                    ImportNotes& notes);
std::vector<WaypointEntry> parseGeoJson(std::string_view text, std::string_view sourceName,
                                        ImportNotes& notes);

// The number of waypoints parseKml and parseGeoJson give the source whose
// bytes `bytes` hands over, counted as they come without building a
// document: for KML, in `encoding` where it is given, nothing where the bytes
// are not plainly a KML document (scanXml) or its root no kml element; for
// GeoJSON (UTF-8), nothing where they are not plainly a FeatureCollection
// whose features are all Features, a Feature, or a geometry alone.
std::optional<std::size_t> countKml(std::istream& bytes,
                                    const std::optional<std::string>& encoding);
std::optional<std::size_t> countGeoJson(std::istream& bytes);

// Whether the first bytes of a text are KML (markup that holds a kml element)
// or GeoJSON (JSON whose top is a FeatureCollection, a Feature or a
// geometry, as far as the bytes tell).
bool looksLikeKml(std::string_view start);
bool looksLikeGeoJson(std::string_view start);
// Why the first bytes of a text that looksLikeGeoJson does not take are
// refused all the same: JSON that is not GeoJSON.
std::optional<std::string_view> geoJsonNearMiss(std::string_view start);

void writeKml(const RecordSource& records, Datum datum, std::string_view fileName,
              std::ostream& out);
void writeGeoJson(const RecordSource& records, Datum datum, std::string_view fileName,
                  std::ostream& out);

}  // namespace qvchart::formats
