// The preview's printer-stream interpreter on any bytes. The first byte
// chooses the paper (bit 0: letter or A4 form length) and, in its other bits,
// the size of the pieces the stream is also fed in; the rest is the stream. The run must end within
// libFuzzer's timeout (the interpreter is linear), and:
//   - every dot run lies across the line: columns 0..959, length >= 1, its
//     row from the page's top-of-form down to the lowest pin of a line that
//     starts on the page;
//   - a page's runs are sorted by row, then column, and never touch;
//   - every text run starts on the page and ends by the right margin;
//   - every diagnostic names a byte of the stream, in stream order, and
//     there are at most maxDiagnostics of them, and at most maxPages pages;
//   - the stream fed in pieces prints the same pages and diagnostics.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "invariant.h"
#include "preview/page_renderer.h"
#include "preview/printer_stream.h"

namespace {

using namespace qvchart::preview;
using qvchart::fuzz::require;

// A bit-image line's top pin is on the page; its eighth pin, and a
// character's ninth dot row, may lie up to this far below.
constexpr std::int32_t lowestPinBelowLine = characterHeightDotRows - 1;

void checkDots(const Page& page, std::int32_t formLength) {
  const DotRun* previous = nullptr;
  for (const DotRun& run : page.dots.runs()) {
    require(run.length >= 1, "a dot run is empty");
    require(run.column >= 0 && run.column + run.length <= lineWidthColumns,
            "a dot run passes the margins");
    require(run.row >= 0 && run.row < formLength + lowestPinBelowLine, "a dot run is off its page");
    if (previous != nullptr) {
      const bool after =
          run.row > previous->row ||
          (run.row == previous->row && run.column > previous->column + previous->length);
      require(after, "dot runs out of order or touching");
    }
    previous = &run;
  }
}

void checkText(const Page& page, std::int32_t formLength) {
  for (const TextRun& run : page.text) {
    const auto width = static_cast<std::int64_t>(run.text.size()) * columnsPerCharacter;
    require(!run.text.empty(), "a text run is empty");
    require(run.column >= 0 && run.column + width <= lineWidthColumns,
            "a text run passes the margins");
    require(run.row >= 0 && run.row < formLength, "a text run is off its page");
  }
}

void checkDiagnostics(const PrintedStream& printed, std::size_t streamSize) {
  require(printed.diagnostics.size() <= maxDiagnostics, "too many diagnostics");
  std::size_t previous = 0;
  for (const Diagnostic& diagnostic : printed.diagnostics) {
    require(diagnostic.offset < streamSize, "a diagnostic's offset is outside the stream");
    require(diagnostic.offset >= previous, "diagnostics out of stream order");
    require(!diagnostic.message.empty(), "a diagnostic says nothing");
    previous = diagnostic.offset;
  }
}

bool samePage(const Page& a, const Page& b) {
  return a.dots == b.dots && a.text == b.text;
}

bool sameDiagnostic(const Diagnostic& a, const Diagnostic& b) {
  return a.offset == b.offset && a.severity == b.severity && a.message == b.message;
}

void checkInPieces(const PrintedStream& whole, std::span<const std::uint8_t> stream,
                   const FormSetup& form, std::size_t pieceSize) {
  PagePrinter printer(form);
  std::vector<Page> pages;
  for (std::size_t at = 0; at < stream.size(); at += pieceSize) {
    printer.feed(stream.subspan(at, std::min(pieceSize, stream.size() - at)));
    for (Page& page : printer.takePages()) {
      pages.push_back(std::move(page));
    }
  }
  printer.finish();
  for (Page& page : printer.takePages()) {
    pages.push_back(std::move(page));
  }
  if (pages.back().blank()) {
    pages.pop_back();
  }
  const std::vector<Diagnostic> diagnostics = printer.takeDiagnostics();
  require(std::equal(pages.begin(), pages.end(), whole.pages.begin(), whole.pages.end(), samePage),
          "the stream in pieces prints other pages");
  require(std::equal(diagnostics.begin(), diagnostics.end(), whole.diagnostics.begin(),
                     whole.diagnostics.end(), sameDiagnostic) &&
              printer.diagnosticsLeftOut() == whole.diagnosticsLeftOut,
          "the stream in pieces has other diagnostics");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::int32_t formLength =
      (data[0] & 1) == 0 ? letterPaper.formLengthRows : a4Paper.formLengthRows;
  const std::span<const std::uint8_t> stream(data + 1, size - 1);
  const PrintedStream printed = interpretPrinterStream(stream, FormSetup{formLength});

  require(printed.pages.size() <= maxPages, "too many pages");
  for (const Page& page : printed.pages) {
    checkDots(page, formLength);
    checkText(page, formLength);
  }
  checkDiagnostics(printed, stream.size());
  if (stream.empty()) {
    require(printed.pages.empty() && printed.diagnostics.empty(), "an empty stream printed");
  }
  checkInPieces(printed, stream, FormSetup{formLength}, 1u + (data[0] >> 1));
  return 0;
}
