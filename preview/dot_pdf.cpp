#include "preview/dot_pdf.h"

#include <zlib.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/fatal_error.h"

namespace qvchart::preview {

namespace {

constexpr std::size_t pageTreeObject = 1;

// A number as cairo writes a coordinate: taken to its fixed point of 1/256,
// then to the thousandth, with no trailing zeros.
void appendNumber(std::string& out, double value) {
  const double fixed = std::nearbyint(value * 256.0) / 256.0;
  std::array<char, 32> text{};
  char* end =
      std::to_chars(text.data(), text.data() + text.size(), fixed, std::chars_format::fixed, 3).ptr;
  while (end[-1] == '0') {
    --end;
  }
  if (end[-1] == '.') {
    --end;
  }
  out.append(text.data(), end);
}

std::string deflated(const std::string& content) {
  uLongf size = compressBound(static_cast<uLong>(content.size()));
  std::string packed(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                reinterpret_cast<const Bytef*>(content.data()), static_cast<uLong>(content.size()),
                Z_DEFAULT_COMPRESSION) != Z_OK) {
    throw base::FatalError("PDF", "zlib could not compress a page");
  }
  packed.resize(size);
  return packed;
}

}  // namespace

DotPdf::DotPdf(const Paper& paper, PdfOutput output) : paper_(paper), output_(std::move(output)) {
  write("%PDF-1.5\n%\xb5\xed\xae\xfb\n");
  offsets_.push_back(0);  // the page tree, written last
}

void DotPdf::write(std::string_view bytes) {
  output_(bytes);
  written_ += bytes.size();
}

std::size_t DotPdf::beginObject() {
  offsets_.push_back(written_);
  const std::size_t number = offsets_.size();
  write(std::to_string(number) + " 0 obj\n");
  return number;
}

void DotPdf::appendPoint(double column, double row, std::string_view operators) {
  appendNumber(content_, dotCentreX(column));
  content_ += ' ';
  appendNumber(content_, dotCentreY(row));
  content_ += operators;
}

void DotPdf::addPage(const Page& page, const DotFont* font) {
  // Rows run down the sheet, as they do for cairo.
  content_ = "1 0 0 -1 0 ";
  appendNumber(content_, paper_.heightPoints);
  content_ += " cm\n1 w\n1 J\n";
  const std::size_t before = content_.size();
  for (const DotRun& run : page.dots.runs()) {
    if (!onSheet(paper_, run.row)) {
      continue;
    }
    appendPoint(run.column, run.row, " m ");
    if (run.length == 1) {
      content_ += "h\n";
    } else {
      appendPoint(run.column + run.length - 1, run.row, " l\n");
    }
  }
  if (font != nullptr) {
    for (const TextRun& run : page.text) {
      textDots_.clear();
      font->appendDots(run, textDots_);
      for (const TextDot& dot : textDots_) {
        if (onSheet(paper_, dot.halfRow / 2.0)) {
          appendPoint(dot.column, dot.halfRow / 2.0, " m h\n");
        }
      }
    }
  }
  if (content_.size() > before) {
    content_ += "S\n";
  }
  const std::string packed = deflated(content_);
  const std::size_t contents = beginObject();
  write("<< /Length " + std::to_string(packed.size()) + " /Filter /FlateDecode >>\nstream\n");
  write(packed);
  write("\nendstream\nendobj\n");
  std::string box;
  appendNumber(box, paper_.widthPoints);
  box += ' ';
  appendNumber(box, paper_.heightPoints);
  pageObjects_.push_back(beginObject());
  write("<< /Type /Page /Parent 1 0 R /MediaBox [ 0 0 " + box + " ] /Contents " +
        std::to_string(contents) + " 0 R /Resources << >> >>\nendobj\n");
}

void DotPdf::finish() {
  offsets_[pageTreeObject - 1] = written_;
  std::string tree = "1 0 obj\n<< /Type /Pages\n   /Kids [";
  for (std::size_t page : pageObjects_) {
    tree += ' ' + std::to_string(page) + " 0 R";
  }
  write(tree + " ]\n   /Count " + std::to_string(pageObjects_.size()) + "\n>>\nendobj\n");
  const std::size_t info = beginObject();
  write("<< /Creator (qvpreview) /Producer (qvpreview) >>\nendobj\n");
  const std::size_t catalogue = beginObject();
  write("<< /Type /Catalog /Pages 1 0 R >>\nendobj\n");
  const std::size_t table = written_;
  std::string xref = "xref\n0 " + std::to_string(offsets_.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets_) {
    std::array<char, 24> entry{};
    std::snprintf(entry.data(), entry.size(), "%010zu 00000 n \n", offset);
    xref += entry.data();
  }
  write(xref + "trailer\n<< /Size " + std::to_string(offsets_.size() + 1) + " /Root " +
        std::to_string(catalogue) + " 0 R /Info " + std::to_string(info) + " 0 R >>\nstartxref\n" +
        std::to_string(table) + "\n%%EOF\n");
}

}  // namespace qvchart::preview
