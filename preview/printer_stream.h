#pragma once

// The printer stream and what it puts on paper.
//
// The stream is the raw byte sequence sent to an Epson-compatible 9-pin
// printer (a PRINTER.PRN file). The interpreter plays it through a printer in
// its power-on state and returns the pages it would print, as exact positions
// in printer units, plus a diagnostic for every byte it could not take.
//
// Units: a column is 1/120 inch (one bit-image column), a dot row 1/72 inch
// (the pitch of the 9 pins). Column 0 is the left margin; dot row 0 is the
// top-of-form line of the page, the one the top pin prints on after a form
// feed. A line holds 960 columns (8 inches, 80 characters at 10 cpi).
//
// Bytes understood (hexadecimal; a byte 80-9F outside a command's parameters
// acts as the control code 00-1F, so 8C is a form feed and 9B an ESC):
//   20-7E            a character at 10 cpi: 12 columns wide, 9 dot rows tall
//                    from the line's top pin; a character that would pass the
//                    right margin first ends the line (CR LF)
//   A0-FE            the same characters through the upper code page
//                    (printed upright, as 20-7E)
//   00               NUL: prints nothing, moves nothing
//   0D               CR: back to the left margin
//   0A               LF: down by the line spacing, back to the left margin
//   0C               FF: to the top-of-form line of the next page
//   1B 4C n1 n2 d... ESC L: n1 + 256 * n2 bit-image columns follow, one byte
//                    each; bit 7 is the top pin, bit 0 the eighth; columns
//                    past the right margin are dropped
//   1B 53 n          ESC S: n = 1 or 31 subscript, n = 0 or 30 superscript
//                    (half-height characters in the lower or upper half)
//   1B 54            ESC T: back to full-height characters
//   1B 35            ESC 5: italic off (characters are upright anyway)
//   1B 41 n          ESC A: line spacing n/72 inch, n from 0 to 85
// Power-on state: line spacing 12/72 inch (1/6), full-height characters, at
// the left margin of the top-of-form line of page 1.
//
// Anything else is reported and skipped: an unknown control code or ESC
// command (the ESC and its command byte), an out-of-range parameter. A stream
// that ends inside a command, and an ESC L whose count runs past the end of
// the stream, are errors; the columns that are there still print.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace qvchart::preview {

inline constexpr std::int32_t columnsPerInch = 120;
inline constexpr std::int32_t dotRowsPerInch = 72;
inline constexpr std::int32_t columnsPerCharacter = 12;
inline constexpr std::int32_t lineWidthColumns = 960;
inline constexpr std::int32_t characterHeightDotRows = 9;

inline constexpr std::int32_t pinsPerColumn = 8;  // of a bit-image column
// The longest form the printer takes, 22 inches; a longer one is taken as it.
inline constexpr std::int32_t maxFormLengthRows = 22 * dotRowsPerInch;

// Columns column .. column + length - 1 of one dot row all carry a dot.
struct DotRun {
  std::int32_t row = 0;
  std::int32_t column = 0;
  std::int32_t length = 0;
  friend bool operator==(const DotRun&, const DotRun&) = default;
};

// The bit-image dots of one page at the printer's resolution: a bit for each
// column of each dot row, so that a dot printed again where one stands costs
// nothing. A row takes memory (120 bytes) once a dot lands on it, so a page
// holds at most its rows' worth: those of the longest form, plus the pins of
// a line that starts on its last row.
class DotBitmap {
 public:
  static constexpr std::int32_t rowCount = maxFormLengthRows + pinsPerColumn - 1;

  DotBitmap() = default;
  DotBitmap(std::initializer_list<DotRun> runs);

  // A dot at column 0 .. lineWidthColumns - 1 of row 0 .. rowCount - 1;
  // one anywhere else is not on the page and is left out.
  void set(std::int32_t row, std::int32_t column);
  void addRun(const DotRun& run);

  bool empty() const { return rows_.empty(); }
  // The dots as the longest runs along each row, by row, then column; runs
  // never touch.
  std::vector<DotRun> runs() const;

  friend bool operator==(const DotBitmap& a, const DotBitmap& b);

 private:
  static constexpr std::size_t wordsPerRow = (lineWidthColumns + 63) / 64;
  using Row = std::array<std::uint64_t, wordsPerRow>;
  const Row* row(std::int32_t index) const;

  std::vector<std::uint16_t> slots_;  // by row: 1 + its index in rows_, 0 while it has no dot
  std::vector<Row> rows_;
};

enum class TextForm { full, subscript, superscript };

// Characters printed one after the other from column on, 12 columns apart,
// on the line whose top pin is at row. Spaces are kept: they are printed too.
struct TextRun {
  std::int32_t row = 0;
  std::int32_t column = 0;
  TextForm form = TextForm::full;
  std::string text;
  friend bool operator==(const TextRun&, const TextRun&) = default;
};

struct Page {
  DotBitmap dots;
  std::vector<TextRun> text;  // in the order printed; a character printed
                              // again where it stands is not repeated
  bool blank() const;
};

enum class Severity { warning, error };

struct Diagnostic {
  std::size_t offset = 0;  // byte offset of the command or byte concerned
  Severity severity = Severity::warning;
  std::string message;
};

// Whether any of the diagnostics is an error, not only a warning.
bool anyError(std::span<const Diagnostic> diagnostics);

struct PrintedStream {
  std::vector<Page> pages;
  std::vector<Diagnostic> diagnostics;  // in stream order, at most maxDiagnostics
  std::size_t diagnosticsLeftOut = 0;
  bool hasErrors() const { return anyError(diagnostics); }
};

// The paper's form length in dot rows, 1 to maxFormLengthRows: a line feed
// that passes it goes on to the next page, as continuous paper does.
//
// startAtTop: a line feed on a page with no ink on it yet moves no paper
// (the carriage still goes back to the left margin), so that whatever is
// printed first on a page, such as a chart's title line, stands on its
// top-of-form line however many empty lines came before it. Blanks are no
// ink.
struct FormSetup {
  std::int32_t formLengthRows = 792;  // 11 inches
  bool startAtTop = false;
};

inline constexpr std::size_t maxDiagnostics = 1000;
inline constexpr std::size_t maxPages = 10000;

// The stream played as it arrives, as a printer takes it from its cable: each
// page is handed out as soon as it is fed out (by a form feed, or by line
// feeds past the form length), and at the end of the stream the page under
// the print head. The stream may come in pieces of any size, even pieces that
// split a command; a command is played once all its bytes are there, so the
// pages and diagnostics are those of the whole stream played at once.
// Diagnostics give offsets from the start of the whole stream. Bounded as
// interpretPrinterStream is; holds no more than the page being printed, the
// pages and diagnostics not yet taken, and one unfinished command.
class PagePrinter {
 public:
  explicit PagePrinter(const FormSetup& form = {});
  ~PagePrinter();
  PagePrinter(PagePrinter&&) noexcept;
  PagePrinter& operator=(PagePrinter&&) noexcept;

  // The next bytes of the stream.
  void feed(std::span<const std::uint8_t> bytes);
  // The end of the stream: a command it cuts off is reported, and the page
  // under the head is fed out, blank or not. Nothing is played after it.
  void finish();

  // The pages fed out since the last call, in stream order, blank ones too.
  std::vector<Page> takePages();
  // The diagnostics reported since the last call, in stream order; at most
  // maxDiagnostics over the whole stream.
  std::vector<Diagnostic> takeDiagnostics();
  // The diagnostics left out past maxDiagnostics so far.
  std::size_t diagnosticsLeftOut() const;

 private:
  class Printer;
  std::unique_ptr<Printer> printer_;
};

// Pages run from the first to the last one fed out by a form feed or a line
// feed, plus the page under the print head at the end if anything is printed
// on it. Pure and bounded: linear in the stream's length, never throws.
PrintedStream interpretPrinterStream(std::span<const std::uint8_t> bytes,
                                     const FormSetup& form = {});

}  // namespace qvchart::preview
