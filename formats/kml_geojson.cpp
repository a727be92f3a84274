#include "formats/kml_geojson.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "base/fatal_error.h"
#include "base/quoted.h"
#include "formats/number_parsing.h"
#include "formats/number_text.h"
#include "formats/record_fields.h"
#include "formats/record_mapping.h"
#include "formats/spot_type_symbols.h"
#include "formats/text_fields.h"
#include "formats/xml_scan.h"
#include "formats/xml_source.h"

namespace qvchart::formats {
namespace {

// KML's geometries: a Placemark is a waypoint where the last of them among
// its children is a Point.
bool isGeometry(std::string_view name) {
  return name == "Point" || name == "LineString" || name == "LinearRing" || name == "Polygon" ||
         name == "MultiGeometry" || name == "Model" || name == "Track" || name == "MultiTrack";
}

// One field of the export; `number` fields are written bare in JSON.
struct Field {
  std::string_view name;
  std::string value;
  bool number = false;
};

std::string description(const data::WaypointRecord& record) {
  const std::string comment = visibleText(record.textB);
  const std::string more = visibleText(record.textC);
  return comment.empty() || more.empty() ? comment + more : comment + "; " + more;
}

// The fields of a placemark's ExtendedData or a feature's properties: the
// page, the texts as other programs show them, the symbol, then every field
// exactly.
std::vector<Field> fieldsOf(std::size_t page, const data::WaypointRecord& record) {
  std::vector<Field> fields{{"page", std::to_string(page), true}};
  for (const ExactField& field : exactFields()) {
    if (!field.shownAs.empty()) {
      fields.push_back({field.shownAs, visibleText(textIn(field, record))});
    }
  }
  fields.push_back({"sym", std::string(symbolForSpotType(record.spotType))});
  for (const ExactField& field : exactFields()) {
    fields.push_back({field.property,
                      holdsNoFiniteNumber(field, record) ? "null" : writtenValue(field, record),
                      field.value != FieldValue::text});
  }
  return fields;
}

// What the named fields of one placemark or feature give its waypoint: the
// exact fields in `entry`, the texts as other programs show them beside.
struct PointFields {
  WaypointEntry entry;
  WaypointEntry shown;                     // name, cmt, desc
  std::optional<std::string> title;        // KML's <name>
  std::optional<std::string> description;  // KML's <description>, a description property

  // One field; `value` is nothing for JSON's null. Nothing, or why the value
  // does not read.
  std::optional<std::string> read(std::string_view name, const std::optional<std::string>& value) {
    const ExactField* exact = fieldWithProperty(name);
    if (!value) {
      if (exact) {
        readNull(*exact, entry);
      }
      return std::nullopt;
    }
    const std::string& v = *value;
    if (const ExactField* text = fieldShownAs(name)) {
      setText(*text, std::string(trimWhitespace(v)), shown);
    } else if (name == "description") {
      description = std::string(trimWhitespace(v));
    } else if (name == "sym") {
      entry.symbol = std::string(trimWhitespace(v));
    } else if (exact) {
      if (const auto why = readValue(*exact, v, entry)) {
        return std::string(name) + " " + base::quotedInput(v) + " " + std::string(*why);
      }
    }
    return std::nullopt;
  }

  WaypointEntry finish(ImportNotes& notes) {
    EntryTexts shownTexts = textsOf(shown);
    if (title) {
      shownTexts[0] = title;
    }
    if (!shownTexts[1] && description) {
      shownTexts[1] = description;
    }
    chooseTexts(textsOf(entry), shownTexts, entry, notes);
    return std::move(entry);
  }
};

// The note on the lines, areas and points of a MultiGeometry or MultiPoint
// left out: placemarks and features without a point of their own.
void addOtherGeometries(std::size_t count, ImportNotes& notes) {
  if (count == 0) {
    return;
  }
  const std::string geometries =
      counted(count, "line, area or multi-point geometry", "line, area or multi-point geometries");
  notes.leftOut.push_back(leftOutNote({geometries}, count));
  notes.insteadOfWaypoints = "no waypoint, only " + geometries;
}

class KmlReader {
 public:
  KmlReader(std::string_view text, std::string_view sourceName, ImportNotes& notes)
      : source_(text, sourceName, "kml", "KML"), notes_(notes) {}

  std::vector<WaypointEntry> read() {
    std::vector<WaypointEntry> entries;
    // pugixml's own traversal, without recursion however deep the folders.
    struct Walker : pugi::xml_tree_walker {
      KmlReader* reader;
      std::vector<WaypointEntry>* entries;
      bool for_each(pugi::xml_node& node) override {
        if (node.type() == pugi::node_element && localName(node.name()) == "Placemark") {
          reader->placemark(node, *entries);
        }
        return true;
      }
    } walker;
    walker.reader = this;
    walker.entries = &entries;
    source_.root().traverse(walker);
    addOtherGeometries(otherGeometries_, notes_);
    return entries;
  }

 private:
  void placemark(pugi::xml_node placemark, std::vector<WaypointEntry>& entries) {
    pugi::xml_node point;
    for (const pugi::xml_node child : placemark.children()) {
      if (isGeometry(localName(child.name()))) {
        point = localName(child.name()) == "Point" ? child : pugi::xml_node();
      }
    }
    if (!point) {
      ++otherGeometries_;
      return;
    }
    takeWaypoint(notes_, source_.sourceName(), entries,
                 [&] { return std::optional(waypoint(placemark, point)); });
  }

  WaypointEntry waypoint(pugi::xml_node placemark, pugi::xml_node point) {
    PointFields fields;
    fields.entry.line = source_.lineOf(placemark);
    fields.entry.position = coordinates(point);
    for (const pugi::xml_node child : placemark.children()) {
      const std::string_view name = localName(child.name());
      if (name == "name") {
        fields.title = std::string(trimWhitespace(child.text().get()));
      } else if (name == "description") {
        fields.description = std::string(trimWhitespace(child.text().get()));
      } else if (name == "ExtendedData") {
        extendedData(child, fields);
      }
    }
    return fields.finish(notes_);
  }

  void extendedData(pugi::xml_node data, PointFields& fields) {
    const auto readOne = [&](pugi::xml_node field, std::string_view value) {
      const std::string_view name = field.attribute("name").value();
      // Export writes a number that is not finite as null, as GeoJSON holds it.
      const ExactField* exact = fieldWithProperty(name);
      const bool null = exact && exact->value != FieldValue::text && value == "null";
      if (const auto why =
              fields.read(name, null ? std::nullopt : std::optional<std::string>(value))) {
        source_.refuse(field, *why);
      }
    };
    for (const pugi::xml_node child : data.children()) {
      const std::string_view name = localName(child.name());
      if (name == "Data") {
        pugi::xml_node value;
        for (const pugi::xml_node part : child.children()) {
          value = localName(part.name()) == "value" ? part : value;
        }
        readOne(child, value.text().get());
      } else if (name == "SchemaData") {
        for (const pugi::xml_node simple : child.children()) {
          if (localName(simple.name()) == "SimpleData") {
            readOne(simple, simple.text().get());
          }
        }
      }
    }
  }

  // "longitude,latitude[,altitude]", the one tuple of a Point.
  GeoPosition coordinates(pugi::xml_node point) {
    pugi::xml_node element;
    for (const pugi::xml_node child : point.children()) {
      element = localName(child.name()) == "coordinates" ? child : element;
    }
    if (!element) {
      source_.refuse(point, "Point has no coordinates");
    }
    const std::string_view text = trimWhitespace(element.text().get());
    std::vector<std::optional<double>> numbers;
    std::size_t start = 0;
    while (numbers.size() <= 3) {
      const std::size_t comma = text.find(',', start);
      numbers.push_back(parseNumber(text.substr(start, comma - start)));
      if (comma == std::string_view::npos) {
        break;
      }
      start = comma + 1;
    }
    if (numbers.size() < 2 || numbers.size() > 3 ||
        std::any_of(numbers.begin(), numbers.end(), [](const auto& n) { return !n; })) {
      source_.refuse(element, "Point coordinates " + base::quotedInput(text) +
                                  " are not longitude,latitude[,altitude]");
    }
    return GeoPosition{*numbers[1], *numbers[0]};
  }

  XmlSource source_;
  ImportNotes& notes_;
  std::size_t otherGeometries_ = 0;  // placemarks without a point of their own
};

// JSON deeper than this is no GeoJSON a program writes; refused before it
// costs memory.
constexpr std::size_t deepestJson = 64;

// Follows the events of parsing a JSON text up to the first value or key
// inside more than deepestJson open objects and arrays, or the first error.
class DepthLimit : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool tooDeep = false;

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  bool string(string_t&) override { return value(); }
  bool key(string_t&) override { return value(); }
  bool start_object(std::size_t) override { return open(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  bool value() {
    tooDeep = depth_ > deepestJson;
    return !tooDeep;
  }
  bool open() {
    const bool fits = value();
    ++depth_;
    return fits;
  }
  bool close() {
    --depth_;
    return true;
  }

  std::size_t depth_ = 0;
};

// The types of RFC 7946's geometry objects.
bool isGeometryType(std::string_view type) {
  // clang-format off
  static constexpr std::string_view geometries[] = {
      "Point", "MultiPoint", "LineString", "MultiLineString", "Polygon", "MultiPolygon",
      "GeometryCollection"};
  // clang-format on
  return std::find(std::begin(geometries), std::end(geometries), type) != std::end(geometries);
}

// What a GeoJSON source's places count, its parser telling no lines past
// its syntax errors.
constexpr std::string_view featurePlace = "feature";

class GeoJsonReader {
 public:
  GeoJsonReader(std::string_view text, std::string_view sourceName, ImportNotes& notes)
      : text_(text), sourceName_(sourceName), notes_(notes) {}

  std::vector<WaypointEntry> read() {
    const nlohmann::json document = parse();
    std::vector<WaypointEntry> entries;
    const std::string type = typeOf(document);
    if (type == "FeatureCollection") {
      const auto features = document.find("features");
      if (features == document.end() || !features->is_array()) {
        failAt(0, "a FeatureCollection needs an array of features");
      }
      for (std::size_t i = 0; i < features->size(); ++i) {
        feature((*features)[i], static_cast<int>(i + 1), entries);
      }
    } else if (type == "Feature") {
      feature(document, 1, entries);
    } else if (type == "Point") {
      // A bare geometry (RFC 7946, 3.1): a waypoint of a position alone.
      takeWaypoint(notes_, sourceName_, entries, [&] { return point(document); });
    } else if (isGeometryType(type)) {
      ++otherGeometries_;
    } else {
      failAt(0, "not GeoJSON (no FeatureCollection or Feature at the top)");
    }
    addOtherGeometries(otherGeometries_, notes_);
    return entries;
  }

 private:
  nlohmann::json parse() {
    // The depth is judged by events first: nlohmann's parser with a
    // callback goes over the parent array again after every element, which
    // makes a FeatureCollection's reading quadratic in its features.
    DepthLimit depth;
    if (!nlohmann::json::sax_parse(text_.begin(), text_.end(), &depth) && depth.tooDeep) {
      throw base::FatalError(
          std::string(sourceName_),
          "JSON nested deeper than " + std::to_string(deepestJson) + " levels is not GeoJSON");
    }
    try {
      return nlohmann::json::parse(text_.begin(), text_.end());
    } catch (const nlohmann::json::parse_error& error) {
      // "[json.exception.parse_error.101] parse error at line 1, column 5:
      // syntax error ...; last read: '...'": the syntax error alone.
      std::string why = error.what();
      const auto colon = why.find(": ", why.find("column"));
      why = colon == std::string::npos ? why : why.substr(colon + 2);
      why = why.substr(0, why.find("; last read"));
      failAt(error.byte > 0 ? error.byte - 1 : 0, "JSON error: " + why);
    } catch (const nlohmann::json::out_of_range&) {
      // The one such error of parsing; the parser tells no place for it.
      throw base::FatalError(std::string(sourceName_),
                             "JSON error: a number too large for a double");
    }
  }

  static std::string typeOf(const nlohmann::json& object) {
    if (!object.is_object()) {
      return {};
    }
    const auto type = object.find("type");
    return type != object.end() && type->is_string() ? type->get<std::string>() : std::string();
  }

  void feature(const nlohmann::json& feature, int number, std::vector<WaypointEntry>& entries) {
    takeWaypoint(notes_, sourceName_, entries, [&] { return waypoint(feature, number); });
  }

  // Nothing for a feature whose geometry is no Point.
  std::optional<WaypointEntry> waypoint(const nlohmann::json& feature, int number) {
    PointFields fields;
    fields.entry.place = featurePlace;
    fields.entry.line = number;
    // An entry that is no Feature is not counted before the reading, so
    // it ends the reading: naming every one would hold a line for each
    // entry of a file of any length.
    if (typeOf(feature) != "Feature") {
      throw base::FatalError(
          std::string(sourceName_),
          std::string(featurePlace) + " " + std::to_string(number) + ": not a Feature");
    }
    const auto geometry = feature.find("geometry");
    if (geometry == feature.end() || typeOf(*geometry) != "Point") {
      ++otherGeometries_;
      return std::nullopt;
    }
    fields.entry.position = coordinates(*geometry, number);
    const auto properties = feature.find("properties");
    if (properties != feature.end() && properties->is_object()) {
      for (const auto& [name, value] : properties->items()) {
        if (const auto why = fields.read(name, textOf(value))) {
          refuse(number, "property " + *why);
        }
      }
    }
    return fields.finish(notes_);
  }

  // A Point alone, as the one feature of its text.
  std::optional<WaypointEntry> point(const nlohmann::json& geometry) {
    PointFields fields;
    fields.entry.place = featurePlace;
    fields.entry.line = 1;
    fields.entry.position = coordinates(geometry, 1);
    return fields.finish(notes_);
  }

  GeoPosition coordinates(const nlohmann::json& point, int number) const {
    const auto coordinates = point.find("coordinates");
    if (coordinates == point.end() || !coordinates->is_array() || coordinates->size() < 2 ||
        coordinates->size() > 3 || !(*coordinates)[0].is_number() ||
        !(*coordinates)[1].is_number()) {
      refuse(number, "Point coordinates are not [longitude, latitude]");
    }
    return GeoPosition{(*coordinates)[1].get<double>(), (*coordinates)[0].get<double>()};
  }

  // A property as text: a string as it is, null as nothing, anything else as
  // its JSON (numbers in their shortest exact form).
  static std::optional<std::string> textOf(const nlohmann::json& value) {
    if (value.is_null()) {
      return std::nullopt;
    }
    return value.is_string() ? value.get<std::string>() : value.dump();
  }

  [[noreturn]] static void refuse(int feature, const std::string& why) {
    throw BadWaypoint{{feature,
                       std::string(featurePlace) + " " + std::to_string(feature) + ": " + why,
                       featurePlace}};
  }

  [[noreturn]] void failAt(std::size_t offset, const std::string& why) const {
    throw base::FatalError(std::string(sourceName_),
                           "line " + std::to_string(lineOfOffset(text_, offset)) + ": " + why);
  }

  std::string_view text_;
  std::string_view sourceName_;
  ImportNotes& notes_;
  std::size_t otherGeometries_ = 0;  // features without a point of their own
};

}  // namespace

std::vector<WaypointEntry> parseKml(std::string_view text, std::string_view sourceName,
                                    ImportNotes& notes) {
  return KmlReader(text, sourceName, notes).read();
}

std::vector<WaypointEntry> parseGeoJson(std::string_view text, std::string_view sourceName,
                                        ImportNotes& notes) {
  return GeoJsonReader(text, sourceName, notes).read();
}

std::optional<std::size_t> countKml(std::istream& bytes,
                                    const std::optional<std::string>& encoding) {
  // The open Placemarks, innermost last: the depth of each, and whether the
  // last geometry among its children so far is a Point.
  struct Open {
    int depth;
    bool point;
  };
  std::vector<Open> placemarks;
  std::size_t count = 0;
  bool rootIsKml = false;
  const bool plain = scanXml(bytes, encoding, [&](int depth, std::string_view name, bool start) {
    rootIsKml = rootIsKml || (depth == 1 && start && name == "kml");
    if (start && !placemarks.empty() && placemarks.back().depth == depth - 1 && isGeometry(name)) {
      placemarks.back().point = name == "Point";
    }
    if (name != "Placemark" || depth == 1) {
      return;
    }
    if (start) {
      placemarks.push_back({depth, false});
    } else if (!placemarks.empty() && placemarks.back().depth == depth) {
      count += placemarks.back().point ? 1 : 0;
      placemarks.pop_back();
    }
  });
  if (!plain || !rootIsKml) {
    return std::nullopt;
  }
  return count;
}

namespace {

// Follows the events of parsing a GeoJSON text to count what the reading
// takes from it: the features whose geometry is a Point, of a
// FeatureCollection whose features are all Features, or the one Feature at
// the top. A member named twice counts by its last value, as in the
// reading.
class GeoJsonCount : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::optional<std::size_t> count() const {
    if (topType_ == "FeatureCollection" && featuresArray_ && !otherThanFeatures_) {
      return points_;
    }
    if (topType_ == "Feature") {
      return topGeometry_ == "Point" ? 1 : 0;
    }
    if (isGeometryType(topType_)) {
      return topType_ == "Point" ? 1 : 0;
    }
    return std::nullopt;
  }

  bool null() override { return scalar(nullptr); }
  bool boolean(bool) override { return scalar(nullptr); }
  bool number_integer(number_integer_t) override { return scalar(nullptr); }
  bool number_unsigned(number_unsigned_t) override { return scalar(nullptr); }
  bool number_float(number_float_t, const string_t&) override { return scalar(nullptr); }
  bool binary(binary_t&) override { return scalar(nullptr); }
  bool string(string_t& value) override { return scalar(&value); }
  bool key(string_t& key) override {
    open_.back().key = key;
    return true;
  }
  bool start_object(std::size_t) override { return start(false); }
  bool start_array(std::size_t) override { return start(true); }
  bool end_object() override { return end(); }
  bool end_array() override { return end(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    topType_.clear();
    return false;
  }

 private:
  struct Open {
    bool array;
    std::string key;  // the member being read, in an object
  };

  // What a value at the place the open containers give stands for.
  enum class Place { other, top, topMember, feature, featureMember, geometryMember };

  Place place() const {
    const auto in = [&](std::size_t i, bool array, std::string_view key = {}) {
      return open_[i].array == array && (array || key.empty() || open_[i].key == key);
    };
    switch (open_.size()) {
      case 0:
        return Place::top;
      case 1:
        return in(0, false) ? Place::topMember : Place::other;
      case 2:
        return in(0, false, "features") && in(1, true)    ? Place::feature
               : in(0, false, "geometry") && in(1, false) ? Place::geometryMember
                                                          : Place::other;
      case 3:
        return in(0, false, "features") && in(1, true) && in(2, false) ? Place::featureMember
                                                                       : Place::other;
      case 4:
        return in(0, false, "features") && in(1, true) && in(2, false, "geometry") && in(3, false)
                   ? Place::geometryMember
                   : Place::other;
      default:
        return Place::other;
    }
  }

  // A value that starts at the current place: a scalar (`text` for a
  // string) or a container. The top's type, its features and the type of
  // each feature and geometry are taken as they come.
  bool value(const string_t* text, bool container, bool array) {
    const Place at = place();
    const std::string_view key = open_.empty() ? std::string_view() : open_.back().key;
    const std::string given = text ? *text : std::string();
    if (at == Place::top) {
      return container && !array;
    }
    if (at == Place::topMember && key == "type") {
      topType_ = given;
    } else if (at == Place::topMember && key == "features") {
      featuresArray_ = array;
      points_ = 0;
      otherThanFeatures_ = false;
    } else if (at == Place::topMember && key == "geometry") {
      topGeometry_.clear();
    } else if (at == Place::feature) {
      otherThanFeatures_ = otherThanFeatures_ || !container || array;
      featureType_.clear();
      featureGeometry_.clear();
    } else if (at == Place::featureMember && key == "type") {
      featureType_ = given;
    } else if (at == Place::featureMember && key == "geometry") {
      featureGeometry_.clear();
    } else if (at == Place::geometryMember && key == "type") {
      (open_.size() == 2 ? topGeometry_ : featureGeometry_) = given;
    }
    return true;
  }

  bool scalar(const string_t* text) {
    return open_.size() <= deepestJson && value(text, false, false);
  }

  bool start(bool array) {
    if (open_.size() > deepestJson || !value(nullptr, true, array)) {
      return false;
    }
    open_.push_back({array, {}});
    return true;
  }

  bool end() {
    open_.pop_back();
    if (place() == Place::feature) {
      otherThanFeatures_ = otherThanFeatures_ || featureType_ != "Feature";
      points_ += featureType_ == "Feature" && featureGeometry_ == "Point" ? 1 : 0;
    }
    return true;
  }

  std::vector<Open> open_;
  std::string topType_;
  std::string topGeometry_;
  bool featuresArray_ = false;
  bool otherThanFeatures_ = false;
  std::size_t points_ = 0;
  std::string featureType_;
  std::string featureGeometry_;
};

}  // namespace

std::optional<std::size_t> countGeoJson(std::istream& bytes) {
  GeoJsonCount count;
  if (!nlohmann::json::sax_parse(bytes, &count)) {
    return std::nullopt;
  }
  return count.count();
}

bool looksLikeKml(std::string_view start) {
  return opensAsMarkup(start) && start.find("<kml") != std::string_view::npos;
}

namespace {

// Follows the events of parsing the first bytes of a JSON text as far as
// they tell whether its top is a FeatureCollection or a Feature: its "type"
// member where the bytes reach it, else whether a "features" member came
// first. Parsing stops as soon as that is known, or at the end of the bytes,
// which need not be the end of the text.
class GeoJsonTop : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool isGeoJson() const { return verdict_.value_or(sawFeatures_); }

  bool null() override { return scalar(); }
  bool boolean(bool) override { return scalar(); }
  bool number_integer(number_integer_t) override { return scalar(); }
  bool number_unsigned(number_unsigned_t) override { return scalar(); }
  bool number_float(number_float_t, const string_t&) override { return scalar(); }
  bool binary(binary_t&) override { return scalar(); }
  bool string(string_t& value) override {
    if (depth_ == 1 && key_ == "type") {
      return decided(value == "FeatureCollection" || value == "Feature" || isGeometryType(value));
    }
    return depth_ > 0 || decided(false);
  }
  bool start_object(std::size_t) override {
    ++depth_;
    return true;
  }
  bool end_object() override {
    --depth_;
    return depth_ > 0;
  }
  bool start_array(std::size_t) override {
    ++depth_;
    return depth_ > 1 || decided(false);
  }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool key(string_t& key) override {
    if (depth_ == 1) {
      key_ = key;
      sawFeatures_ = sawFeatures_ || key == "features";
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  bool scalar() { return depth_ > 1 || (depth_ == 1 && key_ != "type") || decided(false); }
  bool decided(bool geoJson) {
    verdict_ = geoJson;
    return false;
  }

  int depth_ = 0;
  std::string key_;
  bool sawFeatures_ = false;
  std::optional<bool> verdict_;
};

}  // namespace

bool looksLikeGeoJson(std::string_view start) {
  if (!opensAsJson(start)) {
    return false;
  }
  GeoJsonTop top;
  nlohmann::json::sax_parse(start.begin(), start.end(), &top);
  return top.isGeoJson();
}

std::optional<std::string_view> geoJsonNearMiss(std::string_view start) {
  if (!opensAsJson(start)) {
    return std::nullopt;
  }
  return "JSON, but not GeoJSON (no FeatureCollection or Feature at the top)";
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

}  // namespace qvchart::formats
