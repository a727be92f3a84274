/*
 * Turns GPX text into waypoint entries, counts the waypoints of a byte stream, and writes records
 * out as GPX. Reading works on a parsed tree: one pass over the root's children builds entries and
 * tallies what is passed over, and the tallies become notes once the pass is done. Counting
 * follows scan events by depth instead and builds no tree. Writing streams each record as it
 * comes, through one routine that serves the documents with and without the extension. ExactField
 * ties the sides together, giving each text its plain GPX element and its exact one.
 */
#include "formats/gpx.h"

#include <pugixml.hpp>

#include <algorithm>
#include <optional>

#include "base/quoted.h"
#include "formats/number_parsing.h"
#include "formats/number_text.h"
#include "formats/record_fields.h"
#include "formats/spot_type_symbols.h"
#include "formats/text_fields.h"
#include "formats/xml_scan.h"
#include "formats/xml_source.h"

namespace qvchart::formats {
namespace {

// Only written, never compared: reading matches elements by local name, so GPX 1.0 documents pass
// as well.
constexpr std::string_view gpxNamespace = "http://www.topografix.com/GPX/1/1";

// Good for one read(), as the counters are never reset. It keeps references to the options and the
// notes, so both must outlive it.
class GpxReader {
 public:
  GpxReader(std::string_view text, std::string_view sourceName, const GpxOptions& options,
            ImportNotes& notes)
      : source_(text, sourceName, "gpx", "GPX"), options_(options), notes_(notes) {}

  std::vector<WaypointEntry> read() {
    std::vector<WaypointEntry> entries;
    for (const pugi::xml_node child : source_.root().children()) {
      const std::string_view name = localName(child.name());
      if (name == "wpt") {
        take(child, entries);
      } else if (name == "rte") {
        routePoints(child, entries);
      } else if (name == "trk") {
        // Track points sit one level deeper than route points, inside segments; segments of 40 and
        // 60 points add 100.
        for (const pugi::xml_node segment : child.children()) {
          if (localName(segment.name()) == "trkseg") {
            trackPoints_ += countChildren(segment, "trkpt");
          }
        }
      }
    }
    // Must follow the loop, since the notes state totals for the whole document.
    addLeftOut();
    return entries;
  }

 private:
  // The notes on the route and track points left out, and on the elements
  // no record holds.
  void addLeftOut() {
    // routePoints_ also counts points that were imported, so they are taken out here: 12 route
    // points count as 0 left out when the option is on.
    const std::size_t routePointsLeftOut = options_.routePoints ? 0 : routePoints_;
    std::vector<std::string> points;
    if (routePointsLeftOut > 0) {
      points.push_back(counted(routePointsLeftOut, "route point"));
    }
    if (trackPoints_ > 0) {
      points.push_back(counted(trackPoints_, "track point"));
    }
    if (!points.empty()) {
      notes_.leftOut.push_back(
          leftOutNote(points, routePointsLeftOut + trackPoints_) +
          (routePointsLeftOut > 0 ? " (--route-points imports route points)" : ""));
    }
    std::vector<std::string> elements;
    if (elevations_ > 0) {
      elements.push_back("<ele> (" + counted(elevations_, "waypoint") + ")");
    }
    if (times_ > 0) {
      elements.push_back("<time> (" + counted(times_, "waypoint") + ")");
    }
    if (!elements.empty()) {
      // The number passed is that of element names, 1 or 2, not of the waypoints that carried
      // them.
      notes_.leftOut.push_back(leftOutNote(elements, elements.size()) +
                               ": a waypoint file holds no elevation or time");
    }
    // Set without looking at the entries, so it can be filled even where waypoints were read.
    // Route points come before track points because an option can import them.
    if (routePoints_ > 0) {
      notes_.insteadOfWaypoints = "no waypoint, but " + counted(routePoints_, "route point") +
                                  " (--route-points imports them)";
    } else if (trackPoints_ > 0) {
      notes_.insteadOfWaypoints = "no waypoint, only " + counted(trackPoints_, "track point");
    }
  }

  void routePoints(pugi::xml_node route, std::vector<WaypointEntry>& entries) {
    // Counted before the option is looked at, so that the notes can give the number of points that
    // were not imported.
    routePoints_ += countChildren(route, "rtept");
    if (!options_.routePoints) {
      return;
    }
    for (const pugi::xml_node child : route.children()) {
      if (localName(child.name()) == "rtept") {
        take(child, entries);
      }
    }
  }

  // The namespace URI of an element, from the xmlns attributes in scope.
  static std::string_view namespaceOf(pugi::xml_node node) {
    // For "qv:waypoint" the attribute sought is "xmlns:qv", for a bare "waypoint" it is "xmlns".
    // The search climbs from the element itself, so the nearest declaration wins, as XML scoping
    // demands; with none the result is empty. The view returned points into the parsed document.
    const std::string_view name = node.name();
    const auto colon = name.find(':');
    const std::string attribute =
        colon == std::string_view::npos ? "xmlns" : "xmlns:" + std::string(name.substr(0, colon));
    for (pugi::xml_node scope = node; scope; scope = scope.parent()) {
      if (const pugi::xml_attribute declared = scope.attribute(attribute.c_str())) {
        return declared.value();
      }
    }
    return {};
  }

  static std::size_t countChildren(pugi::xml_node node, std::string_view name) {
    std::size_t count = 0;
    for (const pugi::xml_node child : node.children()) {
      count += localName(child.name()) == name ? 1 : 0;
    }
    return count;
  }

  // The waypoint of a wpt (or rtept), or a bad line where it gives none.
  void take(pugi::xml_node wpt, std::vector<WaypointEntry>& entries) {
    // waypoint() fills an entry of its own, so a refusal part way leaves no half-filled one in
    // entries.
    takeWaypoint(notes_, source_.sourceName(), entries,
                 [&] { return std::optional(waypoint(wpt)); });
  }

  WaypointEntry waypoint(pugi::xml_node wpt) {
    WaypointEntry entry;
    entry.line = lineOf(wpt);
    entry.position = GeoPosition{coordinate(wpt, "lat"), coordinate(wpt, "lon")};
    WaypointEntry shown;  // the texts as other programs show them
    for (const pugi::xml_node child : wpt.children()) {
      const std::string_view element = localName(child.name());
      if (const ExactField* field = fieldShownAs(element)) {
        setText(*field, text(child), shown);
      } else if (element == "sym" || (element == "type" && !entry.symbol)) {
        // sym wins over type in either order: type is taken only while no symbol is set, and sym
        // overwrites it. Type "Wreck" followed by sym "Buoy" gives "Buoy".
        entry.symbol = std::string(trimWhitespace(child.text().get()));
      } else if (element == "ele") {
        ++elevations_;
      } else if (element == "time") {
        ++times_;
      }
    }
    // Must come before textsOf(entry), which would otherwise find none of the exact texts. The
    // shown texts stay in an entry of their own until chooseTexts has both sets to weigh.
    readExtension(wpt, entry);
    const EntryTexts exact = textsOf(entry);
    EntryTexts standard = textsOf(shown);
    // A single exact text is enough to keep the shown ones untouched here, as the document then
    // carries our own element.
    if (options_.withoutFillIns &&
        std::none_of(exact.begin(), exact.end(), [](const auto& text) { return text; })) {
      dropFillIns(standard);
    }
    chooseTexts(exact, standard, entry, notes_);
    return entry;
  }

  // name, cmt and desc, in that order.
  static void dropFillIns(EntryTexts& texts) {
    // The comparisons use copies, so clearing one text does not hide a repeat in the next.
    // "WPT003" in all three leaves nothing: the comment and the description go as repeats, then
    // the name as made up. "Wreck" in all three leaves just the name.
    const std::string name = texts[0].value_or("");
    const std::string comment = texts[1].value_or("");
    if (!name.empty() && comment == name) {
      texts[1].reset();
    }
    const std::string description = texts[2].value_or("");
    if (!description.empty() && (description == name || description == comment)) {
      texts[2].reset();
    }
    if (madeUpName(name)) {
      texts[0].reset();
    }
  }

  // Our element anywhere under the waypoint: inside <extensions>, or right
  // under it as gpsbabel writes it back. Its texts are the exact ones,
  // which chooseTexts weighs against those shown.
  void readExtension(pugi::xml_node wpt, WaypointEntry& entry) {
    // Matched by namespace URI, so a prefix other than qv works too. Where there is no such
    // element the node is null and has no children, and the loop below does nothing.
    const pugi::xml_node ours = wpt.find_node([](pugi::xml_node node) {
      return node.type() == pugi::node_element && localName(node.name()) == "waypoint" &&
             namespaceOf(node) == extensionNamespace;
    });
    for (const pugi::xml_node node : ours.children()) {
      if (const ExactField* field = fieldWithElement(localName(node.name()))) {
        // The value is handed over untrimmed, unlike the shown texts, because it is meant to be
        // exact. Elements that match no field are skipped.
        if (const auto why = readValue(*field, node.text().get(), entry)) {
          refuse(node, std::string(node.name()) + " " + base::quotedInput(node.text().get()) + " " +
                           std::string(*why));
        }
      }
    }
  }

  static std::string text(pugi::xml_node node) {
    return std::string(trimWhitespace(node.text().get()));
  }

  // Tells a missing attribute from one that is not a number, as in lat="north". No range is
  // checked here.
  double coordinate(pugi::xml_node wpt, const char* attribute) {
    const pugi::xml_attribute value = wpt.attribute(attribute);
    if (!value) {
      refuse(wpt, std::string("wpt has no ") + attribute);
    }
    const auto parsed = parseNumber(value.value());
    if (!parsed) {
      refuse(wpt, std::string("wpt ") + attribute + " " + base::quotedInput(value.value()) +
                      " is not a number");
    }
    return *parsed;
  }

  int lineOf(pugi::xml_node node) const { return source_.lineOf(node); }

  // Being noreturn is what lets coordinate() dereference its parsed value after the check.
  [[noreturn]] void refuse(pugi::xml_node node, const std::string& why) const {
    source_.refuse(node, why);
  }

  XmlSource source_;
  const GpxOptions& options_;
  ImportNotes& notes_;
  // What became no waypoint, and the waypoints' elements no record holds.
  std::size_t routePoints_ = 0;
  std::size_t trackPoints_ = 0;
  std::size_t elevations_ = 0;
  std::size_t times_ = 0;
};

// Written line by line in the form pugixml's indented output gives, so that
// the bytes stay those of the documents exported so far.
void writeElement(std::ostream& out, std::string_view indent, std::string_view name,
                  std::string_view text) {
  // Only the text is escaped; the name goes out as it is and must already be a valid element name.
  out << indent << '<' << name << '>' << escapeXml(text) << "</" << name << ">\n";
}

// A text with nothing to show gets no element at all, which import can tell from a changed text.
void writeVisible(std::ostream& out, std::string_view name, std::string_view bytes) {
  const std::string shown = visibleText(bytes);
  if (!shown.empty()) {
    writeElement(out, "    ", name, shown);
  }
}

// Writes every field, empty ones included. The qv prefix is declared on the root element, so this
// may run only where that declaration was written.
void writeExtension(std::ostream& out, const data::WaypointRecord& record) {
  constexpr std::string_view indent = "        ";
  out << "    <extensions>\n      <qv:waypoint>\n";
  for (const ExactField& field : exactFields()) {
    writeElement(out, indent, "qv:" + std::string(field.element), writtenValue(field, record));
  }
  out << "      </qv:waypoint>\n    </extensions>\n";
}

void writeGpxDocument(const RecordSource& records, Datum datum, std::string_view fileName,
                      std::ostream& out, bool withExtension) {
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<gpx version=\"1.1\" creator=\"qvwaypoints\" xmlns=\"" << gpxNamespace << '"';
  if (withExtension) {
    out << " xmlns:qv=\"" << extensionNamespace << '"';
  }
  bool empty = true;
  records([&](std::size_t page, const data::WaypointRecord& record) {
    // Worked out before any byte of this record is written, so a position that is refused leaves
    // no half-written wpt. The root tag and earlier records are already out by then.
    const GeoPosition position = exportPosition(record, datum, fileName, page);
    // The root tag stays open until the first record arrives, because only then is it known
    // whether the element has content. Without records it is closed as " />" at the end.
    if (empty) {
      out << ">\n";
      empty = false;
    }
    out << "  <wpt lat=\"" << degreesText(position.latitudeDeg) << "\" lon=\""
        << degreesText(position.longitudeDeg) << "\">\n";
    for (const ExactField& field : exactFields()) {
      if (!field.shownAs.empty()) {
        writeVisible(out, field.shownAs, textIn(field, record));
      }
    }
    // The GPX schema orders a waypoint's children: name, cmt and desc, then sym, with extensions
    // last. The first three follow the order of exactFields().
    writeElement(out, "    ", "sym", symbolForSpotType(record.spotType));
    if (withExtension) {
      writeExtension(out, record);
    }
    out << "  </wpt>\n";
  });
  out << (empty ? " />\n" : "</gpx>\n");
}

}  // namespace

// The gpx tag has to stand within the bytes handed over, however long the prolog before it is.
bool looksLikeGpx(std::string_view start) {
  return opensAsMarkup(start) && start.find("<gpx") != std::string_view::npos;
}

std::vector<WaypointEntry> parseGpx(std::string_view text, std::string_view sourceName,
                                    const GpxOptions& options, ImportNotes& notes) {
  return GpxReader(text, sourceName, options, notes).read();
}

// With two wpt and a route of three rtept the count is 5 when route points are asked for, else 2.
// A result of 0 means a GPX document without waypoints, which differs from no result.
std::optional<std::size_t> countGpx(std::istream& bytes, const std::optional<std::string>& encoding,
                                    const GpxOptions& options) {
  std::size_t count = 0;
  bool rootIsGpx = false;
  bool inRoute = false;
  const bool plain = scanXml(bytes, encoding, [&](int depth, std::string_view name, bool start) {
    if (depth == 1) {
      // Once set it stays, so the root's end event does not clear it.
      rootIsGpx = rootIsGpx || (start && name == "gpx");
    } else if (depth == 2) {
      count += start && name == "wpt" ? 1 : 0;
      // Every event at this depth sets it anew: the start of a rte turns it on, and its end, or
      // any other element, turns it off.
      inRoute = start && name == "rte";
    } else if (depth == 3 && start && inRoute && options.routePoints) {
      count += name == "rtept" ? 1 : 0;
    }
  });
  if (!plain || !rootIsGpx) {
    return std::nullopt;
  }
  return count;
}

void writeGpx(const RecordSource& records, Datum datum, std::string_view fileName,
              std::ostream& out) {
  writeGpxDocument(records, datum, fileName, out, true);
}

void writePlainGpx(const RecordSource& records, Datum datum, std::string_view fileName,
                   std::ostream& out) {
  writeGpxDocument(records, datum, fileName, out, false);
}

}  // namespace qvchart::formats
