#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "preview/dot_font.h"
#include "preview/page_renderer.h"
#include "preview/printer_stream.h"

namespace qvchart::preview {

// A PDF of pages printed in dots, written page by page as they come: each
// page's content is one stroke, with round caps a dot wide, of its dot runs
// (move to the first dot, line to the last) and its lone dots (move to the
// dot, close the path), deflated. The numbers are those cairo writes for the
// same strokes, each coordinate taken to 1/256 point and written to the
// thousandth, so the page draws as cairo's own PDF of it; what cairo adds
// around them (its graphics state, a transparency group) changes nothing
// drawn and is left out. A PDF of DejaVu text needs cairo's font embedding:
// PageRenderer draws that one.
//
// Holds no more than the object offsets and one page's content. The same
// pages give the same bytes: there is no date.
class DotPdf {
 public:
  DotPdf(const Paper& paper, PdfOutput output);
  DotPdf(const DotPdf&) = delete;
  DotPdf& operator=(const DotPdf&) = delete;

  // The page's dots, and its text as dots of `font` where that is given.
  void addPage(const Page& page, const DotFont* font);
  // The page tree, catalogue and cross-reference table; nothing after it.
  void finish();

 private:
  std::size_t beginObject();
  void write(std::string_view bytes);
  void appendPoint(double column, double row, std::string_view operators);

  Paper paper_;
  PdfOutput output_;
  std::size_t written_ = 0;
  std::vector<std::size_t> offsets_;  // of object 1, 2, ...; 0 until written
  std::vector<std::size_t> pageObjects_;
  std::string content_;
  std::vector<TextDot> textDots_;
};

}  // namespace qvchart::preview
