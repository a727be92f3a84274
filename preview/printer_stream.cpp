#include "preview/printer_stream.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <utility>

namespace qvchart::preview {

bool Page::blank() const {
  return dots.empty() && std::all_of(text.begin(), text.end(), [](const TextRun& run) {
           return run.text.find_first_not_of(' ') == std::string::npos;
         });
}

bool PrintedStream::hasErrors() const {
  return std::any_of(diagnostics.begin(), diagnostics.end(),
                     [](const Diagnostic& d) { return d.severity == Severity::error; });
}

namespace {

constexpr std::uint8_t nul = 0x00;
constexpr std::uint8_t lineFeed = 0x0a;
constexpr std::uint8_t formFeed = 0x0c;
constexpr std::uint8_t carriageReturn = 0x0d;
constexpr std::uint8_t escape = 0x1b;
constexpr std::int32_t defaultLineSpacing = 12;
constexpr std::int32_t maxLineSpacing = 85;
constexpr int pinsPerColumn = 8;

std::string hexByte(std::uint8_t value) {
  std::array<char, 4> text{};
  std::snprintf(text.data(), text.size(), "%02X", value);
  return text.data();
}

// Joins the dots of one bit-image line into runs as the columns arrive; a
// run stays open while each new column carries the same pin.
class DotRunBuilder {
 public:
  void column(std::int32_t lineRow, std::int32_t x, std::uint8_t pins, std::vector<DotRun>& out) {
    if (pins == 0) {
      return;
    }
    for (int pin = 0; pin < pinsPerColumn; ++pin) {
      if ((pins & (0x80 >> pin)) == 0) {
        continue;
      }
      std::int32_t row = lineRow + pin;
      std::optional<DotRun>& run = open_[static_cast<std::size_t>(pin)];
      if (run && run->row == row && run->column + run->length == x) {
        ++run->length;
        continue;
      }
      if (run) {
        out.push_back(*run);
      }
      run = DotRun{row, x, 1};
    }
  }

  void flush(std::vector<DotRun>& out) {
    for (std::optional<DotRun>& run : open_) {
      if (run) {
        out.push_back(*run);
        run.reset();
      }
    }
  }

 private:
  std::array<std::optional<DotRun>, pinsPerColumn> open_;
};

class Printer {
 public:
  Printer(std::span<const std::uint8_t> bytes, const FormSetup& form)
      : bytes_(bytes), formLength_(std::max<std::int32_t>(form.formLengthRows, 1)) {
    result_.pages.emplace_back();
  }

  PrintedStream run() {
    while (at_ < bytes_.size() && !stopped_) {
      step();
    }
    finishPage();
    if (result_.pages.back().blank()) {
      result_.pages.pop_back();
    }
    return std::move(result_);
  }

 private:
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
      dots_.column(row_, x_, pins, page().dots);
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
    std::vector<TextRun>& text = page().text;
    bool continues = !text.empty() && text.back().row == row_ && text.back().form == form_ &&
                     text.back().column + columnsPerCharacter *
                                              static_cast<std::int32_t>(text.back().text.size()) ==
                         x_;
    if (!continues) {
      text.push_back(TextRun{row_, x_, form_, {}});
    }
    text.back().text.push_back(static_cast<char>(code));
    x_ += columnsPerCharacter;
  }

  void lineFeedBy(std::int32_t rows) {
    dots_.flush(page().dots);
    x_ = 0;
    row_ += rows;
    while (row_ >= formLength_ && !stopped_) {
      row_ -= formLength_;
      startPage();
    }
  }

  void nextPage() {
    dots_.flush(page().dots);
    x_ = 0;
    row_ = 0;
    startPage();
  }

  void startPage() {
    finishPage();
    if (result_.pages.size() >= maxPages) {
      report(at_ - 1, Severity::error,
             "more than " + std::to_string(maxPages) + " pages: the rest is not printed");
      stopped_ = true;
      return;
    }
    result_.pages.emplace_back();
  }

  void finishPage() {
    dots_.flush(page().dots);
    page().dots = joinedRuns(std::move(page().dots));
  }

  // Overprinted or abutting runs of one row become one run, so that a page's
  // dots have a single description however the stream laid them down.
  static std::vector<DotRun> joinedRuns(std::vector<DotRun> runs) {
    std::sort(runs.begin(), runs.end(), [](const DotRun& a, const DotRun& b) {
      return std::pair(a.row, a.column) < std::pair(b.row, b.column);
    });
    std::vector<DotRun> joined;
    for (const DotRun& run : runs) {
      if (!joined.empty() && joined.back().row == run.row &&
          run.column <= joined.back().column + joined.back().length) {
        DotRun& last = joined.back();
        last.length = std::max(last.length, run.column + run.length - last.column);
        continue;
      }
      joined.push_back(run);
    }
    return joined;
  }

  Page& page() { return result_.pages.back(); }

  void report(std::size_t offset, Severity severity, std::string message) {
    if (result_.diagnostics.size() >= maxDiagnostics) {
      ++result_.diagnosticsLeftOut;
      return;
    }
    result_.diagnostics.push_back(Diagnostic{offset, severity, std::move(message)});
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
  std::int32_t formLength_;
  std::int32_t row_ = 0;
  std::int32_t x_ = 0;
  std::int32_t lineSpacing_ = defaultLineSpacing;
  TextForm form_ = TextForm::full;
  DotRunBuilder dots_;
  PrintedStream result_;
  bool stopped_ = false;
};

}  // namespace

PrintedStream interpretPrinterStream(std::span<const std::uint8_t> bytes, const FormSetup& form) {
  return Printer(bytes, form).run();
}

}  // namespace qvchart::preview
