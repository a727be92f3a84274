#include "formats/xml_source.h"

#include <algorithm>

#include "base/fatal_error.h"
#include "formats/xml_scan.h"

namespace qvchart::formats {

XmlSource::XmlSource(std::string_view text, std::string_view sourceName, std::string_view rootName,
                     std::string_view title)
    : text_(text), sourceName_(sourceName) {
  const pugi::xml_parse_result result = document_.load_buffer(
      text_.data(), text_.size(),
      pugi::parse_default | pugi::parse_doctype | pugi::parse_declaration, pugi::encoding_utf8);
  if (!result) {
    fail(static_cast<std::size_t>(std::max<std::ptrdiff_t>(result.offset, 0)),
         std::string("XML error: ") + result.description());
  }
  hasReturns_ = text_.find('\r') != std::string_view::npos;
  for (const pugi::xml_node node : document_.children()) {
    if (node.type() == pugi::node_doctype) {
      fail(node, "a DOCTYPE is not accepted (" + std::string(title) + " declares no entities)");
    }
  }
  if (localName(root().name()) != rootName) {
    fail(root(), "not a " + std::string(title) + " document (the root element is <" +
                     std::string(root().name()) + ">)");
  }
}

int XmlSource::lineOf(pugi::xml_node node) const {
  const std::size_t offset = std::min(
      static_cast<std::size_t>(std::max<std::ptrdiff_t>(node.offset_debug(), 0)), text_.size());
  if (offset < countedTo_) {
    countedTo_ = 0;
    lineThere_ = 1;
  }
  // A line ends in "\n", "\r\n" or a "\r" alone, as lineOfOffset counts.
  const auto from = text_.begin() + static_cast<std::ptrdiff_t>(countedTo_);
  const auto to = text_.begin() + static_cast<std::ptrdiff_t>(offset);
  std::ptrdiff_t ends = std::count(from, to, '\n');
  if (hasReturns_) {
    for (std::size_t i = countedTo_; i < offset; ++i) {
      ends += text_[i] == '\r' && (i + 1 == text_.size() || text_[i + 1] != '\n') ? 1 : 0;
    }
  }
  countedTo_ = offset;
  lineThere_ += static_cast<int>(ends);
  return lineThere_;
}

void XmlSource::fail(pugi::xml_node node, const std::string& why) const {
  throw base::FatalError(std::string(sourceName_),
                         "line " + std::to_string(lineOf(node)) + ": " + why);
}

void XmlSource::refuse(pugi::xml_node node, const std::string& why) const {
  const int line = lineOf(node);
  throw BadWaypoint{{line, "line " + std::to_string(line) + ": " + why}};
}

void XmlSource::fail(std::size_t offset, const std::string& why) const {
  throw base::FatalError(std::string(sourceName_),
                         "line " + std::to_string(lineOfOffset(text_, offset)) + ": " + why);
}

}  // namespace qvchart::formats
