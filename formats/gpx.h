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

// GPX 1.1 (and 1.0) waypoints. Element names are matched without their
// namespace prefix. A `wpt` carries lat and lon (decimal degrees, east
// positive) and name -> textA, cmt -> textB, desc -> textC, sym or type ->
// spot type; `trk` points are counted and left alone, and so are `rte`
// points unless they are asked for. The text is UTF-8 without a byte-order
// mark by then (encoding.h converts what a declaration names).
//
// Our own extension keeps every field of the record exactly, so that export
// then import gives the same file byte for byte:
//
//   <extensions>
//     <qv:waypoint xmlns:qv="urn:qvchart:gpx-extensions:1">
//       <qv:latitude>27.4904</qv:latitude>    the record's dd.mmss numbers
//       <qv:longitude>82.4542</qv:longitude>  (WGS 72, west positive)
//       <qv:code>C12</qv:code>                texts with %XX for bytes that are
//       <qv:spotType>2</qv:spotType>          not printable ASCII and for '%';
//       <qv:tdSecond>14123.4</qv:tdSecond>    numbers in their shortest exact
//       <qv:tdFirst>62510.7</qv:tdFirst>      form; texts lose trailing blanks
//       <qv:textA>..</qv:textA> <qv:textB>..</qv:textB> <qv:textC>..</qv:textC>
//       <qv:wordA>0</qv:wordA> <qv:wordB>0</qv:wordB>
//     </qv:waypoint>
//   </extensions>
//
// Our element is read wherever it stands under the `wpt`: gpsbabel passes it
// through but drops the <extensions> wrapper. On import the extension's
// position and texts are used only where they still agree with lat/lon and
// name/cmt/desc, so that a waypoint moved or renamed in another program keeps
// that change. Where our text is empty, so that export wrote no element, an
// element that repeats another text of the waypoint or a made-up name
// ("WPT003") is taken as another program's fill-in, not as a change: gpsbabel
// fills an empty name, cmt or desc so.
inline constexpr std::string_view extensionNamespace = "urn:qvchart:gpx-extensions:1";

// Whether the first bytes of a text are GPX: markup that holds a gpx element.
bool looksLikeGpx(std::string_view start);

// The waypoints of a GPX document in document order. Throws base::FatalError
// naming `sourceName` and the line for XML that does not parse, a DOCTYPE
// (no entity declarations are accepted), another root than gpx, and numbers
// that do not read; route and track points and replaced characters are added
// to `notes`. Where `notes.badLines` is engaged, a waypoint whose numbers do
// not read is one of them instead, and the reading goes on.
struct GpxOptions {
  bool routePoints = false;  // route points become waypoints, in document order
  // The document is gpsbabel's of another format: where the waypoint has
  // none of our exact texts, a cmt that repeats the name, a desc that
  // repeats the name or the cmt, and a made-up name ("WPT003") are
  // gpsbabel's fill-ins, and left empty.
  bool withoutFillIns = false;
};

std::vector<WaypointEntry> parseGpx(std::string_view text, std::string_view sourceName,
                                    const GpxOptions& options, ImportNotes& notes);

// The number of waypoints parseGpx gives the document whose bytes `bytes`
// hands over, in `encoding` where it is given, counted as they come without
// building the document; nothing where they are not plainly a GPX document
// (scanXml), or its root is no gpx element.
std::optional<std::size_t> countGpx(std::istream& bytes, const std::optional<std::string>& encoding,
                                    const GpxOptions& options);

// The records as a GPX document, positions moved to `datum`, written as they
// come. Throws base::FatalError naming `fileName` and the page of a record
// whose position is not on the earth.
void writeGpx(const RecordSource& records, Datum datum, std::string_view fileName,
              std::ostream& out);
// The same without our extension: a position, name, cmt, desc and sym, all a
// program that does not keep the extension reads.
void writePlainGpx(const RecordSource& records, Datum datum, std::string_view fileName,
                   std::ostream& out);

}  // namespace qvchart::formats
