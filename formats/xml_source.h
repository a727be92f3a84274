#pragma once

#include <pugixml.hpp>
#include <string>
#include <string_view>

#include "formats/import_notes.h"
#include "formats/text_fields.h"

namespace qvchart::formats {

// An XML source (GPX, KML) parsed, with its errors worded the one way: each
// names the line, and fail throws base::FatalError naming the source too.
// The text is UTF-8 without a byte-order mark (a reader's toUtf8 makes it
// so); XML that does not parse and a DOCTYPE (no entity declarations are
// accepted) are refused, and so is another root element than `rootName`.
class XmlSource {
 public:
  XmlSource(std::string_view text, std::string_view sourceName, std::string_view rootName,
            std::string_view title);
  XmlSource(const XmlSource&) = delete;
  XmlSource& operator=(const XmlSource&) = delete;

  pugi::xml_node root() const { return document_.document_element(); }
  int lineOf(pugi::xml_node node) const;
  [[noreturn]] void fail(pugi::xml_node node, const std::string& why) const;
  // A fault of one waypoint, at `node`: thrown as a BadWaypoint, which the
  // reader catches where it skips the waypoint and hands to takeBadLine.
  [[noreturn]] void refuse(pugi::xml_node node, const std::string& why) const;
  std::string_view sourceName() const { return sourceName_; }

 private:
  [[noreturn]] void fail(std::size_t offset, const std::string& why) const;

  std::string_view text_;
  std::string_view sourceName_;
  pugi::xml_document document_;
  // Lines are counted only as far as a line number is asked for, on from
  // the last one asked for where the next comes later, as the elements of
  // a document are asked for in order.
  mutable std::size_t countedTo_ = 0;
  mutable int lineThere_ = 1;
  bool hasReturns_ = false;
};

}  // namespace qvchart::formats
