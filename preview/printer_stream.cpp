#include "preview/printer_stream.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <unordered_set>
#include <utility>

namespace qvchart::preview {

bool Page::blank() const {
  return dots.empty() && std::all_of(text.begin(), text.end(), [](const TextRun& run) {
           return run.text.find_first_not_of(' ') == std::string::npos;
         });
}

bool anyError(std::span<const Diagnostic> diagnostics) {
  return std::any_of(diagnostics.begin(), diagnostics.end(),
                     [](const Diagnostic& d) { return d.severity == Severity::error; });
}

DotBitmap::DotBitmap(std::initializer_list<DotRun> runs) {
  for (const DotRun& run : runs) {
    addRun(run);
  }
}

void DotBitmap::set(std::int32_t row, std::int32_t column) {
  if (row < 0 || row >= rowCount || column < 0 || column >= lineWidthColumns) {
    return;
  }
  const auto index = static_cast<std::size_t>(row);
  if (slots_.size() <= index) {
    slots_.resize(index + 1, 0);
  }
  if (slots_[index] == 0) {
    rows_.emplace_back();
    slots_[index] = static_cast<std::uint16_t>(rows_.size());
  }
  const auto bit = static_cast<std::size_t>(column);
  rows_[slots_[index] - 1u][bit / 64] |= std::uint64_t{1} << (bit % 64);
}

void DotBitmap::addRun(const DotRun& run) {
  for (std::int32_t column = run.column; column < run.column + run.length; ++column) {
    set(run.row, column);
  }
}

const DotBitmap::Row* DotBitmap::row(std::int32_t index) const {
  const auto at = static_cast<std::size_t>(index);
  return at < slots_.size() && slots_[at] != 0 ? &rows_[slots_[at] - 1u] : nullptr;
}

std::vector<DotRun> DotBitmap::runs() const {
  std::vector<DotRun> found;
  for (std::int32_t index = 0; index < static_cast<std::int32_t>(slots_.size()); ++index) {
    const Row* bits = row(index);
    if (bits == nullptr) {
      continue;
    }
    const auto dot = [bits](std::int32_t column) {
      const auto bit = static_cast<std::size_t>(column);
      return ((*bits)[bit / 64] >> (bit % 64) & 1u) != 0;
    };
    for (std::int32_t column = 0; column < lineWidthColumns;) {
      if (!dot(column)) {
        ++column;
        continue;
      }
      const std::int32_t start = column;
      while (column < lineWidthColumns && dot(column)) {
        ++column;
      }
      found.push_back(DotRun{index, start, column - start});
    }
  }
  return found;
}

bool operator==(const DotBitmap& a, const DotBitmap& b) {
  static constexpr DotBitmap::Row none{};
  const auto rows = static_cast<std::int32_t>(std::max(a.slots_.size(), b.slots_.size()));
  for (std::int32_t index = 0; index < rows; ++index) {
    const DotBitmap::Row* inA = a.row(index);
    const DotBitmap::Row* inB = b.row(index);
    if ((inA != nullptr ? *inA : none) != (inB != nullptr ? *inB : none)) {
      return false;
    }
  }
  return true;
}

namespace {

constexpr std::uint8_t nul = 0x00;
constexpr std::uint8_t lineFeed = 0x0a;
constexpr std::uint8_t formFeed = 0x0c;
constexpr std::uint8_t carriageReturn = 0x0d;
constexpr std::uint8_t escape = 0x1b;
constexpr std::int32_t defaultLineSpacing = 12;
constexpr std::int32_t maxLineSpacing = 85;

std::string hexByte(std::uint8_t value) {
  std::array<char, 4> text{};
  std::snprintf(text.data(), text.size(), "%02X", value);
  return text.data();
}

}  // namespace

// The printer itself. It takes the stream in pieces: a piece is played up to
// the last command whose bytes are all there, and the rest waits for the
// next piece, so a piece may end anywhere, even inside a command. Only at the
// end of the stream is a command cut off reported as one.
class PagePrinter::Printer {
 public:
  explicit Printer(const FormSetup& form)
      : formLength_(std::clamp<std::int32_t>(form.formLengthRows, 1, maxFormLengthRows)),
        startAtTop_(form.startAtTop) {}

  void feed(std::span<const std::uint8_t> bytes) {
    if (stopped_) {
      return;
    }
    if (waiting_.empty()) {
      play(bytes, false);
      return;
    }
    // A long command that trickles in is only appended to until it is
    // whole, not copied again with every piece.
    waiting_.insert(waiting_.end(), bytes.begin(), bytes.end());
    bytes_ = waiting_;
    const bool whole = wholeCommandAt(0);
    bytes_ = {};
    if (!whole) {
      return;
    }
    std::vector<std::uint8_t> joined = std::move(waiting_);
    waiting_.clear();
    play(joined, false);
  }

  void finish() {
    if (finished_) {
      return;
    }
    if (!stopped_) {
      std::vector<std::uint8_t> rest = std::move(waiting_);
      waiting_.clear();
      play(rest, true);
    }
    feedOut();
    finished_ = true;
  }

  std::vector<Page> takePages() { return std::exchange(done_, {}); }
  std::vector<Diagnostic> takeDiagnostics() { return std::exchange(diagnostics_, {}); }
  std::size_t diagnosticsLeftOut() const { return diagnosticsLeftOut_; }

 private:
  // Plays the bytes from the start of `bytes`; unless this is the end of the
  // stream, a command that is not yet whole is kept back for the next piece.
  void play(std::span<const std::uint8_t> bytes, bool endOfStream) {
    bytes_ = bytes;
    while (at_ < bytes_.size() && !stopped_) {
      if (!endOfStream && !wholeCommandAt(at_)) {
        break;
      }
      step();
    }
    if (!stopped_) {
      waiting_.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), bytes_.end());
    }
    streamOffset_ += at_;
    bytes_ = {};
    at_ = 0;
  }

  // Whether every byte of the command starting at `start` is there.
  bool wholeCommandAt(std::size_t start) const {
    const std::size_t available = bytes_.size() - start;
    std::uint8_t code = bytes_[start];
    if (code >= 0x80 && code <= 0x9f) {
      code = static_cast<std::uint8_t>(code - 0x80);
    }
    if (code != escape) {
      return true;
    }
    if (available < 2) {
      return false;
    }
    switch (bytes_[start + 1]) {
      case 'L':
        return available >= 4 && available - 4 >= bytes_[start + 2] + 256u * bytes_[start + 3];
      case 'S':
      case 'A':
        return available >= 3;
      default:
        return true;
    }
  }

  void step() {
    std::size_t start = at_;
    std::uint8_t byte = bytes_[at_++];
    if (byte >= 0x20 && byte <= 0x7e) {
      character(byte);
    } else if (byte >= 0xa0 && byte <= 0xfe) {
      character(static_cast<std::uint8_t>(byte - 0x80));
    } else if (byte >= 0x80 && byte <= 0x9f) {
      control(static_cast<std::uint8_t>(byte - 0x80), start);
    } else {
      control(byte, start);
    }
  }

  void control(std::uint8_t code, std::size_t start) {
    switch (code) {
      case nul:
        return;
      case carriageReturn:
        x_ = 0;
        return;
      case lineFeed:
        lineFeedBy(lineSpacing_);
        return;
      case formFeed:
        nextPage();
        return;
      case escape:
        command(start);
        return;
      default:
        report(start, Severity::warning, "unknown control code " + hexByte(bytes_[start]));
    }
  }

  void command(std::size_t start) {
    std::optional<std::uint8_t> name = next(start);
    if (!name) {
      return;
    }
    switch (*name) {
      case 'L':
        bitImage(start);
        return;
      case 'S':
        scriptForm(start);
        return;
      case 'T':
        form_ = TextForm::full;
        return;
      case '5':
        return;
      case 'A':
        lineSpacing(start);
        return;
      default:
        report(start, Severity::warning, "unknown command ESC " + hexByte(*name));
    }
  }

  // The next parameter byte of the command that starts at start, or nothing
  // (and an error) when the stream ends first.
  std::optional<std::uint8_t> next(std::size_t start) {
    if (at_ >= bytes_.size()) {
      report(start, Severity::error, "the stream ends inside the command starting here");
      return std::nullopt;
    }
    return bytes_[at_++];
  }

  void bitImage(std::size_t start) {
    std::optional<std::uint8_t> low = next(start);
    std::optional<std::uint8_t> high = low ? next(start) : std::nullopt;
    if (!high) {
      return;
    }
    std::size_t count = *low + 256u * *high;
    std::size_t available = std::min(count, bytes_.size() - at_);
    if (available < count) {
      report(start, Severity::error,
             "ESC L announces " + std::to_string(count) + " columns but only " +
                 std::to_string(available) + " bytes follow");
    }
    std::span<const std::uint8_t> columns = bytes_.subspan(at_, available);
    at_ += available;
    std::size_t dropped = 0;
    for (std::uint8_t pins : columns) {
      if (x_ >= lineWidthColumns) {
        ++dropped;
        continue;
      }
      for (std::int32_t pin = 0; pin < pinsPerColumn; ++pin) {
        if ((pins & (0x80 >> pin)) != 0) {
          page_.dots.set(row_ + pin, x_);
        }
      }
      inked_ = inked_ || pins != 0;
      ++x_;
    }
    if (dropped > 0) {
      report(start, Severity::warning,
             "ESC L runs past the right margin: " + std::to_string(dropped) + " columns dropped");
    }
  }

  void scriptForm(std::size_t start) {
    std::optional<std::uint8_t> n = next(start);
    if (!n) {
      return;
    }
    if (*n == 0x01 || *n == '1') {
      form_ = TextForm::subscript;
    } else if (*n == 0x00 || *n == '0') {
      form_ = TextForm::superscript;
    } else {
      report(start, Severity::warning, "ESC S with parameter " + hexByte(*n) + " ignored");
    }
  }

  void lineSpacing(std::size_t start) {
    std::optional<std::uint8_t> n = next(start);
    if (!n) {
      return;
    }
    if (*n > maxLineSpacing) {
      report(start, Severity::warning, "ESC A with parameter " + hexByte(*n) + " ignored");
      return;
    }
    lineSpacing_ = *n;
  }

  void character(std::uint8_t code) {
    if (x_ + columnsPerCharacter > lineWidthColumns) {
      lineFeedBy(lineSpacing_);
      if (stopped_) {
        return;
      }
    }
    // The same character again where it stands adds no ink.
    const std::uint64_t spot =
        ((static_cast<std::uint64_t>(row_) * lineWidthColumns + static_cast<std::uint64_t>(x_)) *
             3 +
         static_cast<std::uint64_t>(form_)) *
            128 +
        code;
    if (!printedCharacters_.insert(spot).second) {
      x_ += columnsPerCharacter;
      return;
    }
    std::vector<TextRun>& text = page_.text;
    bool continues = !text.empty() && text.back().row == row_ && text.back().form == form_ &&
                     text.back().column + columnsPerCharacter *
                                              static_cast<std::int32_t>(text.back().text.size()) ==
                         x_;
    if (!continues) {
      text.push_back(TextRun{row_, x_, form_, {}});
    }
    text.back().text.push_back(static_cast<char>(code));
    inked_ = inked_ || code != ' ';
    x_ += columnsPerCharacter;
  }

  void lineFeedBy(std::int32_t rows) {
    x_ = 0;
    if (startAtTop_ && !inked_) {
      return;
    }
    row_ += rows;
    while (row_ >= formLength_ && !stopped_) {
      row_ -= formLength_;
      startPage();
    }
  }

  void nextPage() {
    x_ = 0;
    row_ = 0;
    startPage();
  }

  void startPage() {
    if (pagesStarted_ >= maxPages) {
      report(at_ - 1, Severity::error,
             "more than " + std::to_string(maxPages) + " pages: the rest is not printed");
      stopped_ = true;
      return;
    }
    feedOut();
    ++pagesStarted_;
  }

  // The page under the print head is done: it joins the pages not yet taken.
  void feedOut() {
    done_.push_back(std::exchange(page_, Page{}));
    // A fresh set: clearing would keep the buckets of the fullest page yet
    // for every page after it.
    std::unordered_set<std::uint64_t>().swap(printedCharacters_);
    inked_ = false;
  }

  // `offset` counts from the start of the bytes being played.
  void report(std::size_t offset, Severity severity, std::string message) {
    if (diagnosticsReported_ >= maxDiagnostics) {
      ++diagnosticsLeftOut_;
      return;
    }
    ++diagnosticsReported_;
    diagnostics_.push_back(Diagnostic{streamOffset_ + offset, severity, std::move(message)});
  }

  std::span<const std::uint8_t> bytes_;  // the bytes being played
  std::size_t at_ = 0;                   // the next of them, 0 between pieces
  std::size_t streamOffset_ = 0;         // the stream offset of bytes_[0]
  std::vector<std::uint8_t> waiting_;    // the start of a command not yet whole
  std::int32_t formLength_;
  bool startAtTop_;
  bool inked_ = false;  // something printed on the page under the head
  std::int32_t row_ = 0;
  std::int32_t x_ = 0;
  std::int32_t lineSpacing_ = defaultLineSpacing;
  TextForm form_ = TextForm::full;
  Page page_;
  // Each character on page_ by its row, column, form and code.
  std::unordered_set<std::uint64_t> printedCharacters_;
  std::vector<Page> done_;  // fed out, not yet taken
  std::size_t pagesStarted_ = 1;
  std::vector<Diagnostic> diagnostics_;  // reported, not yet taken
  std::size_t diagnosticsReported_ = 0;
  std::size_t diagnosticsLeftOut_ = 0;
  bool stopped_ = false;
  bool finished_ = false;
};

PagePrinter::PagePrinter(const FormSetup& form) : printer_(std::make_unique<Printer>(form)) {}
PagePrinter::~PagePrinter() = default;
PagePrinter::PagePrinter(PagePrinter&&) noexcept = default;
PagePrinter& PagePrinter::operator=(PagePrinter&&) noexcept = default;

void PagePrinter::feed(std::span<const std::uint8_t> bytes) {
  printer_->feed(bytes);
}

void PagePrinter::finish() {
  printer_->finish();
}

std::vector<Page> PagePrinter::takePages() {
  return printer_->takePages();
}

std::vector<Diagnostic> PagePrinter::takeDiagnostics() {
  return printer_->takeDiagnostics();
}

std::size_t PagePrinter::diagnosticsLeftOut() const {
  return printer_->diagnosticsLeftOut();
}

PrintedStream interpretPrinterStream(std::span<const std::uint8_t> bytes, const FormSetup& form) {
  PagePrinter printer(form);
  printer.feed(bytes);
  printer.finish();
  PrintedStream printed{printer.takePages(), printer.takeDiagnostics(),
                        printer.diagnosticsLeftOut()};
  if (printed.pages.back().blank()) {
    printed.pages.pop_back();
  }
  return printed;
}

}  // namespace qvchart::preview
