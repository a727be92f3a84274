#include "preview/preview_command_line.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <numeric>
#include <optional>
#include <ostream>

#include "base/fatal_error.h"
#include "cli/command_line.h"
#include "files/staged_file.h"
#include "files/target_lock.h"
#include "preview/page_command.h"
#include "preview/png_pages.h"
#include "preview/stream_source.h"

namespace qvchart::preview {

namespace {

constexpr std::size_t maxPageBytes = 512u << 20;

enum class OutputKind { pdf, png };

constexpr cli::FormatName<OutputKind> outputKinds[] = {{"pdf", OutputKind::pdf},
                                                       {"png", OutputKind::png}};

std::optional<OutputKind> outputKind(std::string_view path) {
  if (path == standardStream) {
    return OutputKind::pdf;
  }
  return cli::formatOfName<OutputKind>(path, outputKinds);
}

[[noreturn]] void fail(std::string message) {
  throw cli::UsageError{std::move(message)};
}

void addOutput(PreviewOptions& options, std::string_view path) {
  if (!outputKind(path)) {
    fail("output " + std::string(path) + " ends neither in .pdf nor in .png");
  }
  if (path == standardStream &&
      std::count(options.outputs.begin(), options.outputs.end(), path) > 0) {
    fail("standard output (-o -) named twice");
  }
  options.outputs.emplace_back(path);
}

std::string pageCommand(std::string_view command) {
  if (command.find_first_not_of(' ') == std::string_view::npos) {
    fail("--each-page needs a command");
  }
  return std::string(command);
}

// The stream comes from standard input unless a file is named; the pages go
// to the command only.
void checkEachPage(PreviewOptions& options) {
  if (!options.outputs.empty()) {
    fail("--each-page pipes the pages into its command: no -o with it");
  }
  if (options.page) {
    fail("--each-page pipes every page: no --page with it");
  }
  if (options.noWait) {
    fail("--each-page writes no files to wait for: no --no-wait with it");
  }
  if (options.input.empty()) {
    options.input = std::string(standardStream);
  }
}

int dotsPerInch(std::string_view text) {
  const std::optional<long> n = cli::wholeNumber(text);
  if (!n || *n < minDotsPerInch || *n > maxDotsPerInch) {
    fail("--dpi takes a whole number from " + std::to_string(minDotsPerInch) + " to " +
         std::to_string(maxDotsPerInch));
  }
  return static_cast<int>(*n);
}

std::size_t pageNumber(std::string_view text) {
  const std::optional<long> n = cli::wholeNumber(text);
  if (!n || *n < 1 || static_cast<unsigned long>(*n) > maxPages) {
    fail("--page takes a page number from 1 to " + std::to_string(maxPages));
  }
  return static_cast<std::size_t>(*n);
}

Paper paperNamed(std::string_view name) {
  if (name == letterPaper.name) {
    return letterPaper;
  }
  if (name == a4Paper.name) {
    return a4Paper;
  }
  fail("--paper takes letter or a4");
}

TextFace faceNamed(std::string_view name) {
  if (name == "dots") {
    return TextFace::dots;
  }
  if (name == "clean") {
    return TextFace::clean;
  }
  fail("--font takes dots or clean");
}

PreviewOptions parseOptions(std::span<const std::string_view> arguments) {
  PreviewOptions options;
  std::optional<bool> chartAtTop;  // as the command line asks, if it does
  const auto feed = [&chartAtTop](bool atTop) {
    if (chartAtTop && *chartAtTop != atTop) {
      fail("--chart-at-top and --as-sent: give one of them");
    }
    chartAtTop = atTop;
  };
  cli::ArgumentParser parser;
  parser.flag({"-h", "--help"}, [&] { options.help = true; })
      .flag({"--version"}, [&] { options.version = true; })
      .flag({"--chart-at-top"}, [&] { feed(true); })
      .flag({"--as-sent"}, [&] { feed(false); })
      .flag({"--no-wait"}, [&] { options.noWait = true; })
      .value({"-o", "--output"}, [&](std::string_view path) { addOutput(options, path); })
      .value({"--dpi"}, [&](std::string_view n) { options.dotsPerInch = dotsPerInch(n); })
      .value({"--page"}, [&](std::string_view n) { options.page = pageNumber(n); })
      .value({"--paper"}, [&](std::string_view name) { options.paper = paperNamed(name); })
      .value({"--font"}, [&](std::string_view name) { options.face = faceNamed(name); })
      .value({"--each-page"},
             [&](std::string_view command) { options.eachPage = pageCommand(command); })
      .operands([&](std::string_view input) {
        if (!options.input.empty()) {
          fail("more than one printer stream named");
        }
        options.input = std::string(input);
      });
  parser.parse(arguments);
  if (options.help || options.version) {
    return options;
  }
  options.chartAtTop = chartAtTop.value_or(options.eachPage.has_value());
  if (options.eachPage) {
    checkEachPage(options);
    return options;
  }
  if (options.input.empty()) {
    fail("no printer stream named");
  }
  if (options.outputs.empty()) {
    fail("no output named (-o FILE.pdf or -o FILE.png)");
  }
  return options;
}

void reportDiagnostics(const std::string& input, std::span<const Diagnostic> diagnostics,
                       std::ostream& err) {
  for (const Diagnostic& d : diagnostics) {
    err << "qvpreview: " << input << ": byte offset " << d.offset << ": "
        << (d.severity == Severity::error ? "error: " : "warning: ") << d.message << '\n';
  }
}

// The stream's pages, each as soon as it is fed out, with the diagnostics
// reported on err as they come; the page under the print head at the end of
// the stream is one only if something is printed on it. Holds the page being
// printed and those fed out and not yet taken, whatever the stream's length.
class PageStream {
 public:
  PageStream(const PreviewOptions& options, std::ostream& err)
      : source_(options.input),
        printer_(FormSetup{options.paper.formLengthRows, options.chartAtTop}),
        err_(err) {}

  // The next page; nothing once the stream has ended.
  std::optional<Page> next() {
    while (ready_.empty() && !ended_) {
      const std::span<const std::uint8_t> chunk = source_.next();
      if (chunk.empty()) {
        printer_.finish();
        ended_ = true;
      } else {
        // A page's memory is bounded by its paper, the bytes that make it
        // are not: a page that never ends is refused.
        bytesOfPage_ += chunk.size();
        if (bytesOfPage_ > maxPageBytes) {
          throw base::FatalError(source_.name(), "has a page of more than 512 MiB");
        }
        printer_.feed(chunk);
      }
      takeFromPrinter();
    }
    if (ready_.empty()) {
      return std::nullopt;
    }
    Page page = std::move(ready_.front());
    ready_.pop_front();
    return page;
  }

  // Once the stream has ended: how many diagnostics were left out is
  // reported; whether any diagnostic was an error.
  bool reportEnd() const {
    if (const std::size_t leftOut = printer_.diagnosticsLeftOut(); leftOut > 0) {
      err_ << "qvpreview: " << source_.name() << ": " << leftOut << " more diagnostics not shown\n";
    }
    return errors_;
  }

  const StreamSource& source() const { return source_; }

 private:
  void takeFromPrinter() {
    const std::vector<Diagnostic> diagnostics = printer_.takeDiagnostics();
    reportDiagnostics(source_.name(), diagnostics, err_);
    errors_ = errors_ || anyError(diagnostics);
    std::vector<Page> pages = printer_.takePages();
    if (ended_ && pages.back().blank()) {
      pages.pop_back();
    }
    if (!pages.empty()) {
      bytesOfPage_ = 0;
    }
    for (Page& page : pages) {
      ready_.push_back(std::move(page));
    }
  }

  StreamSource source_;
  PagePrinter printer_;
  std::ostream& err_;
  std::deque<Page> ready_;
  std::size_t bytesOfPage_ = 0;
  bool ended_ = false;
  bool errors_ = false;
};

// Every file output named held, from before they are checked to after the
// last is in place, so that two runs into the same files write one after
// the other: the files of the first page (the PDFs and the first page of
// each PNG set) together, then each later page's files of the PNG sets
// together as the page comes. Each run takes the locks in the same order, by
// page and, within a page, as holdTargets orders them, so that two runs
// into the same files never each hold a lock the other waits for. With
// noWait, a file another run holds fails the run instead.
void holdOutputs(const std::vector<std::string>& names, bool noWait,
                 std::vector<files::HeldTarget>& held, std::ostream& err) {
  std::vector<std::filesystem::path> targets;
  for (const std::string& name : names) {
    // A file held already for an earlier page, by this name or through a
    // link, is not taken again: the flock would wait for itself.
    if (!files::holdsLock(name)) {
      targets.emplace_back(name);
    }
  }
  const files::TargetLock::Notice notice{
      .tell = [&err](const std::string& note) { err << "qvpreview: " << note << '\n'; }};
  auto taken = files::holdTargets(
      targets, noWait ? files::TargetLock::Wait::no : files::TargetLock::Wait::untilFree, &notice);
  if (const auto* busy = std::get_if<files::Busy>(&taken)) {
    throw base::FatalError(busy->target.string(), busy->text());
  }
  for (files::HeldTarget& target : std::get<std::vector<files::HeldTarget>>(taken)) {
    for (const std::filesystem::path& restored : target.lock.restored()) {
      err << "qvpreview: note: " << files::restoredNote(restored) << '\n';
    }
    for (const std::filesystem::path& removed : target.removed) {
      err << "qvpreview: note: " << files::leftoverNote(removed) << '\n';
    }
    held.push_back(std::move(target));
  }
}

// A file output refused before anything is written: one that is the file
// the stream was read from, by whatever name or link.
void refuseTheInput(const std::string& output, const StreamSource& source) {
  const std::optional<files::FileIdentity> input = source.identity();
  if (input && files::identityOf(output) == input) {
    throw base::FatalError(output, "is the same file as " + source.name() +
                                       ": the printer stream is not written over");
  }
}

// Plays the stream as it comes and hands each printed page to the command.
class PagePipe {
 public:
  PagePipe(const PreviewOptions& options, std::ostream& out, std::ostream& err)
      : command_(*options.eachPage),
        stream_(options, err),
        renderer_(options.paper, options.face),
        out_(out),
        err_(err) {}

  int run() {
    std::size_t pageNumber = 0;
    while (const std::optional<Page> page = stream_.next()) {
      ++pageNumber;
      if (!page->blank()) {
        print(*page, pageNumber);
      }
    }
    const bool streamErrors = stream_.reportEnd();
    return failedPages_ > 0 || streamErrors ? cli::exitFailure : cli::exitSuccess;
  }

 private:
  void print(const Page& page, std::size_t pageNumber) {
    const std::vector<std::uint8_t> pdf = renderer_.pdf(std::span<const Page>(&page, 1));
    const CommandOutcome outcome =
        pipeInto(command_, pdf, {{"QVPREVIEW_PAGE", std::to_string(pageNumber)}}, out_);
    if (!outcome.succeeded) {
      err_ << "qvpreview: page " << pageNumber << ": command \"" << command_ << "\" " << outcome.why
           << '\n';
      ++failedPages_;
    }
  }

  std::string command_;
  PageStream stream_;
  PageRenderer renderer_;
  std::ostream& out_;
  std::ostream& err_;
  std::size_t failedPages_ = 0;
};

// The outputs of a run, written page by page as the pages come: each page
// is added to the PDF, which is written out as it grows, and rendered as a
// PNG of each set, side by side with the next pages; its files are held
// (holdOutputs) before anything of them is written. Every file is written
// beside its target, and commit() puts them in place only once all are
// written, so that a run that fails leaves the old outputs as they were.
class Outputs {
 public:
  Outputs(const PreviewOptions& options, const StreamSource& source, std::ostream& out,
          std::ostream& err)
      : options_(options),
        source_(source),
        out_(out),
        err_(err),
        renderer_(options.paper, options.face) {
    for (std::size_t i = 0; i < options.outputs.size(); ++i) {
      const std::string& output = options.outputs[i];
      if (output == standardStream) {
        pdfOnOut_ = true;
        spool_.reset(std::tmpfile());
        if (!spool_) {
          throw base::FatalError("a temporary file", "cannot be made");
        }
      } else if (outputKind(output) == OutputKind::pdf) {
        pdfFiles_.push_back(i);
      } else {
        pngSets_.push_back(i);
      }
    }
    if (!pngSets_.empty()) {
      pngPages_.emplace(options.paper, options.face, options.dotsPerInch, usableProcessors());
    }
  }

  // `first`, page `number` of the stream, then the pages `next` gives, one
  // after the other, until it gives none.
  void write(Page first, std::size_t number, const std::function<std::optional<Page>()>& next) {
    std::vector<std::string> names;
    for (std::size_t output : pdfFiles_) {
      names.push_back(options_.outputs[output]);
    }
    hold(names, number);
    stagePdfs(0, [&] {
      add(std::move(first), number);
      for (std::optional<Page> page = next(); page; page = next()) {
        hold({}, ++number);
        add(std::move(*page), number);
      }
      while (!rendering_.empty()) {
        stageNextPng();
      }
      if (pdf_) {
        pdf_->finish();
      }
    });
    if (pdfOnOut_) {
      copyOut();
    }
  }

  // Every file in its target's place, in the order of the outputs and
  // pages, or, where one fails, every one as it was (files::commitTogether);
  // each named on out unless the PDF went there.
  void commit() {
    std::vector<std::size_t> order(staged_.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [this](std::size_t a, std::size_t b) { return staged_[a].order < staged_[b].order; });
    std::vector<files::StagedFile> inOrder;
    inOrder.reserve(staged_.size());
    for (std::size_t index : order) {
      inOrder.push_back(std::move(staged_[index].file));
    }
    files::commitTogether(inOrder);
    for (const files::StagedFile& file : inOrder) {
      if (!pdfOnOut_) {
        out_ << file.target().string() << '\n';
      }
    }
  }

 private:
  using Order = std::pair<std::size_t, std::size_t>;  // the output, the page
  struct Staged {
    Order order;
    files::StagedFile file;
  };
  struct Rendering {
    Order order;
    std::string name;
    std::future<std::vector<std::uint8_t>> png;
  };

  // The PDF files, and the page files of the PNG sets, of page `number`.
  void hold(std::vector<std::string> names, std::size_t number) {
    for (std::size_t output : pngSets_) {
      names.push_back(pngPageName(options_.outputs[output], number));
    }
    holdOutputs(names, options_.noWait, held_, err_);
    for (const std::string& name : names) {
      refuseTheInput(name, source_);
    }
  }

  // The PDF files staged one inside the other, the last around `body`,
  // each taking the PDF as it is written.
  void stagePdfs(std::size_t index, const std::function<void()>& body) {
    if (index == pdfFiles_.size()) {
      if (!pdfFiles_.empty() || pdfOnOut_) {
        pdf_ = renderer_.pdfPages([this](std::string_view bytes) { writePdf(bytes); });
      }
      body();
      return;
    }
    const std::size_t output = pdfFiles_[index];
    files::StagedFile file(options_.outputs[output], [&](std::ostream& out) {
      pdfSinks_.push_back(&out);
      stagePdfs(index + 1, body);
    });
    staged_.push_back({{output, 0}, std::move(file)});
  }

  void writePdf(std::string_view bytes) {
    for (std::ostream* sink : pdfSinks_) {
      sink->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    if (pdfOnOut_ && std::fwrite(bytes.data(), 1, bytes.size(), spool_.get()) != bytes.size()) {
      throw base::FatalError("a temporary file", "cannot be written");
    }
  }

  // The PDF for standard output, once the whole run has been written: a run
  // that fails half way sends none of it.
  void copyOut() {
    std::rewind(spool_.get());
    std::array<char, 1 << 16> chunk{};
    for (std::size_t got = 0;
         (got = std::fread(chunk.data(), 1, chunk.size(), spool_.get())) > 0;) {
      out_.write(chunk.data(), static_cast<std::streamsize>(got));
    }
    out_.flush();
    if (std::ferror(spool_.get()) != 0) {
      throw base::FatalError("a temporary file", "cannot be read");
    }
    if (!out_) {
      throw base::FatalError("standard output", "cannot be written");
    }
  }

  void add(Page page, std::size_t number) {
    if (pdf_) {
      pdf_->add(page);
    }
    for (std::size_t output : pngSets_) {
      rendering_.push_back({{output, number},
                            pngPageName(options_.outputs[output], number),
                            pngPages_->render(page)});
    }
    // A few pages ahead of the one staged, no more: the pages in hand stay few.
    while (rendering_.size() > 2 * pngPages_->maxThreads() * pngSets_.size()) {
      stageNextPng();
    }
  }

  void stageNextPng() {
    Rendering next = std::move(rendering_.front());
    rendering_.pop_front();
    files::StagedFile file(next.name, next.png.get());
    staged_.push_back({next.order, std::move(file)});
  }

  const PreviewOptions& options_;
  const StreamSource& source_;
  std::ostream& out_;
  std::ostream& err_;
  PageRenderer renderer_;
  std::vector<std::size_t> pdfFiles_;  // by their index in options.outputs
  std::vector<std::size_t> pngSets_;
  bool pdfOnOut_ = false;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> spool_{nullptr, std::fclose};
  std::optional<PngPages> pngPages_;
  std::vector<files::HeldTarget> held_;
  std::vector<std::ostream*> pdfSinks_;
  std::unique_ptr<PdfPages> pdf_;
  std::deque<Rendering> rendering_;
  std::vector<Staged> staged_;
};

}  // namespace

std::variant<PreviewOptions, cli::UsageError> parseArguments(
    std::span<const std::string_view> arguments) {
  try {
    return parseOptions(arguments);
  } catch (const cli::UsageError& error) {
    return error;
  }
}

std::string pngPageName(const std::string& output, std::size_t pageNumber) {
  std::filesystem::path path(output);
  std::filesystem::path name =
      path.stem().string() + "-" + std::to_string(pageNumber) + path.extension().string();
  return (path.parent_path() / name).string();
}

std::string helpText() {
  return R"(Usage: qvpreview PRINTER.PRN|- -o OUTPUT.pdf|OUTPUT.png|- [options]
       qvpreview --each-page COMMAND [PRINTER.PRN|-] [options]

Renders the bytes QVCHART sent to its 9-pin printer as the printer would put
them on paper: a multi-page PDF, or one PNG a page (chart.png gives
chart-1.png, chart-2.png, ...). -o may be given more than once. The printer
stream "-" is standard input; the output "-" is the PDF on standard output.

With --each-page, the stream is read as it arrives (standard input unless a
file is named), and each page, once it is fed out by a form feed or by the
end of the stream, is rendered as a one-page PDF and piped into COMMAND, run
by /bin/sh, which is waited for; the page's number is in the environment
variable QVPREVIEW_PAGE. Ctrl-C, SIGTERM or SIGHUP while the command runs
ends the whole command first, so that a spooler never gets part of a page. Pages with nothing printed on them (the empty lines
of QVCHART's menu) are not sent, and each page starts at its top: the empty
lines before the first thing printed on a page move no paper, so that a
chart's title line stands on the top-of-form line however often the menu was
drawn before it (--as-sent keeps them). So that QVCHART prints on any
printer:
  qvchart --printer '|qvpreview --each-page "lp" -'

Options:
  -o, --output FILE   write FILE.pdf (all pages), FILE.png (a file a page),
                      or - (the PDF on standard output)
  --each-page COMMAND pipe each page into COMMAND as a PDF, in place of -o
  --chart-at-top      line feeds on a page with nothing printed on it yet
                      move no paper, so that each chart starts at the top
                      of its sheet (the default with --each-page)
  --as-sent           every line feed moves the paper, as the stream has it
                      (the default with -o)
  --dpi N             PNG resolution, 24 to 600 (default 240)
  --page N            render page N only
  --paper letter|a4   the paper in the tractor (default letter); its length
                      is the form length that form feeds go by
  --font dots|clean   text as printer dots of the 6x9 misc-fixed face
                      (default), or as DejaVu Sans Mono text that a PDF
                      reader can search and copy
  --no-wait           fail at once where another qvpreview writes one of
                      the outputs (it waits for it otherwise, and says who
                      holds it after 2 seconds)
  -h, --help          show this text
  --version           show the version

The paper is loaded as on a tractor-feed printer: the top pin's first line
(top-of-form) is 1/4 inch below the sheet's top edge, and the left margin
1/4 inch in from its left edge, so the 8-inch line is centred on letter
paper. Dots are 1/72 inch across; bit-image columns are 1/120 inch apart,
text is 10 characters an inch, the line spacing starts at 1/6 inch.

Unknown commands (warnings) and a stream cut off inside a command (errors)
are reported on standard error with their byte offsets; the rest still
renders. Exit status: 0 when all is well, 1 when the stream had errors (the
pages are still written), held no printed page (not with --each-page), a
page's command failed (reported with the page number and its exit status),
a file could not be read or written (the old outputs are then left as they
were), an output is the stream's own file, or another qvpreview writes an
output (with --no-wait), 2 for wrong arguments.
)";
}

int runPreview(const PreviewOptions& options, std::ostream& out, std::ostream& err) {
  if (options.eachPage) {
    return PagePipe(options, out, err).run();
  }
  PageStream stream(options, err);
  const std::string& input = stream.source().name();
  std::optional<Page> first;
  std::size_t firstNumber = 1;
  if (options.page) {
    // Only that page goes out, once the stream has shown it is there.
    std::size_t pages = 0;
    while (std::optional<Page> page = stream.next()) {
      if (++pages == *options.page) {
        first = std::move(page);
      }
    }
    firstNumber = *options.page;
    if (pages > 0 && !first) {
      stream.reportEnd();
      err << "qvpreview: " << input << ": has " << pages << " pages, no page " << *options.page
          << '\n';
      return cli::exitFailure;
    }
  } else {
    first = stream.next();
  }
  if (!first) {
    stream.reportEnd();
    err << "qvpreview: " << input << ": nothing is printed on any page\n";
    return cli::exitFailure;
  }
  Outputs outputs(options, stream.source(), out, err);
  outputs.write(std::move(*first), firstNumber, [&]() -> std::optional<Page> {
    return options.page ? std::nullopt : stream.next();
  });
  const bool errors = stream.reportEnd();
  outputs.commit();
  return errors ? cli::exitFailure : cli::exitSuccess;
}

}  // namespace qvchart::preview
