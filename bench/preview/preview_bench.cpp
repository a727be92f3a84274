// A whole chart page through the preview: the stream's interpretation alone,
// then the interpreted page drawn to a PNG at the default 240 dpi and to a
// PDF, whose size is reported as the pdfBytes counter, each against the least
// cairo can do for the same ink (cairoFloor). Then streams that print over
// their own ink or fill page after page, whose interpretation must take
// memory by the pages and time by the bytes.
#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <span>
#include <string>

#include "preview/dot_font.h"
#include "preview/page_renderer.h"
#include "preview/printer_stream.h"
#include "tests/support/allocation_meter.h"
#include "tests/support/fixture_chart_page.h"

namespace {

using namespace qvchart::preview;

void interpretChartPage(benchmark::State& state) {
  fixture::Bytes stream = fixture::chartPageStream();
  for (auto _ : state) {
    benchmark::DoNotOptimize(interpretPrinterStream(stream));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(interpretChartPage)->Unit(benchmark::kMicrosecond);

// The same page as it arrives through a pipe, in pieces of range(0) bytes;
// one byte at a time is the worst case for a bit image that waits to be
// whole. Against interpretChartPage, the cost of playing a stream in pieces.
void interpretChartPageInPieces(benchmark::State& state) {
  fixture::Bytes stream = fixture::chartPageStream();
  const auto pieceSize = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    PagePrinter printer;
    for (std::size_t at = 0; at < stream.size(); at += pieceSize) {
      printer.feed(std::span<const std::uint8_t>(stream).subspan(
          at, std::min(pieceSize, stream.size() - at)));
    }
    printer.finish();
    benchmark::DoNotOptimize(printer.takePages());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(interpretChartPageInPieces)
    ->ArgName("pieceBytes")
    ->Arg(1)
    ->Arg(512)
    ->Arg(65536)
    ->Unit(benchmark::kMicrosecond);

void chartPageToPng(benchmark::State& state) {
  PrintedStream printed = interpretPrinterStream(fixture::chartPageStream());
  PageRenderer renderer(letterPaper, static_cast<TextFace>(state.range(0)));
  std::size_t size = 0;
  for (auto _ : state) {
    size = renderer.png(printed.pages.at(0), 240).size();
  }
  state.counters["pngBytes"] = static_cast<double>(size);
}
BENCHMARK(chartPageToPng)
    ->ArgName("clean")
    ->Arg(static_cast<int>(TextFace::dots))
    ->Arg(static_cast<int>(TextFace::clean))
    ->Unit(benchmark::kMillisecond);

void chartPageToPdf(benchmark::State& state) {
  PrintedStream printed = interpretPrinterStream(fixture::chartPageStream());
  PageRenderer renderer(letterPaper, static_cast<TextFace>(state.range(0)));
  std::size_t size = 0;
  for (auto _ : state) {
    size = renderer.pdf(printed.pages).size();
  }
  state.counters["pdfBytes"] = static_cast<double>(size);
}
BENCHMARK(chartPageToPdf)
    ->ArgName("clean")
    ->Arg(static_cast<int>(TextFace::dots))
    ->Arg(static_cast<int>(TextFace::clean))
    ->Unit(benchmark::kMillisecond);

// The page's ink with nothing but cairo and the page's own bitmap: every pin
// dot of the bit images and of the text as the longest horizontal runs, one
// stroke, to the same surface the preview draws on. A text pixel is taken as
// the full two columns it stands for, so the pixels of a glyph's row join into
// one run: no drawing of the same ink takes fewer sub-paths.
DotBitmap pagePins(const Page& page) {
  const DotFont font;
  DotBitmap pins = page.dots;
  constexpr std::int32_t columnsPerPixel = 2;
  for (const TextRun& run : page.text) {
    for (std::size_t i = 0; i < run.text.size(); ++i) {
      const auto cell = run.column + static_cast<std::int32_t>(i) * columnsPerCharacter;
      for (const GlyphDot& dot : font.glyph(run.text[i])) {
        std::int32_t row = run.row + dot.y;
        if (run.form != TextForm::full) {
          row = run.row + (run.form == TextForm::subscript ? 4 : 0) + dot.y / 2;
        }
        pins.addRun({row, cell + dot.x * columnsPerPixel, columnsPerPixel});
      }
    }
  }
  return pins;
}

cairo_status_t countBytes(void* closure, const unsigned char* /*data*/, unsigned int length) {
  *static_cast<std::size_t*>(closure) += length;
  return CAIRO_STATUS_SUCCESS;
}

void strokeRuns(cairo_t* context, const std::vector<DotRun>& runs) {
  cairo_set_line_width(context, dotDiameterPoints);
  cairo_set_line_cap(context, CAIRO_LINE_CAP_ROUND);
  for (const DotRun& run : runs) {
    const double y = topOfFormPoints + run.row + 0.5;
    cairo_move_to(context, leftMarginPoints + (run.column + 0.5) * 0.6, y);
    cairo_line_to(context, leftMarginPoints + (run.column + run.length - 0.5) * 0.6, y);
  }
  cairo_stroke(context);
}

enum class Surface { pdf, png };

void cairoFloor(benchmark::State& state, Surface kind) {
  const PrintedStream printed = interpretPrinterStream(fixture::chartPageStream());
  const std::vector<DotRun> runs = pagePins(printed.pages.at(0)).runs();
  std::size_t size = 0;
  for (auto _ : state) {
    size = 0;
    cairo_surface_t* surface = nullptr;
    if (kind == Surface::pdf) {
      surface = cairo_pdf_surface_create_for_stream(countBytes, &size, letterPaper.widthPoints,
                                                    letterPaper.heightPoints);
    } else {
      const double scale = 240 / 72.0;
      surface = cairo_image_surface_create(
          CAIRO_FORMAT_A8, static_cast<int>(std::lround(letterPaper.widthPoints * scale)),
          static_cast<int>(std::lround(letterPaper.heightPoints * scale)));
    }
    cairo_t* context = cairo_create(surface);
    if (kind == Surface::png) {
      cairo_scale(context, 240 / 72.0, 240 / 72.0);
    }
    strokeRuns(context, runs);
    cairo_show_page(context);
    cairo_destroy(context);
    if (kind == Surface::png) {
      cairo_surface_write_to_png_stream(surface, countBytes, &size);
    }
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
  }
  state.counters["runs"] = static_cast<double>(runs.size());
  state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK_CAPTURE(cairoFloor, pdf, Surface::pdf)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(cairoFloor, png, Surface::png)->Unit(benchmark::kMillisecond);

// The whole tool's work for one page, from bytes to PNG.
void chartStreamToPng(benchmark::State& state) {
  fixture::Bytes stream = fixture::chartPageStream();
  PageRenderer renderer(letterPaper, TextFace::dots);
  for (auto _ : state) {
    PrintedStream printed = interpretPrinterStream(stream);
    benchmark::DoNotOptimize(renderer.png(printed.pages.at(0), 240));
  }
}
BENCHMARK(chartStreamToPng)->Unit(benchmark::kMillisecond);

// range(0) bytes of a stream that prints over its own ink or fills page
// after page (fixture::overdrawnStream), interpreted whole as qvpreview -o
// does. peakBytes is the most the interpretation held beyond the stream: a
// page's worth for the overprinted streams whatever their length, a page's
// worth a page for the others. Each fits O(N) over the lengths.
void interpretOverdrawnStream(benchmark::State& state, fixture::Overdraw kind) {
  const fixture::Bytes stream =
      fixture::overdrawnStream(kind, static_cast<std::size_t>(state.range(0)));
  std::size_t peak = 0;
  std::size_t pages = 0;
  for (auto _ : state) {
    qvchart::testing_support::AllocationMeter meter;
    PrintedStream printed = interpretPrinterStream(stream);
    pages = printed.pages.size();
    benchmark::DoNotOptimize(printed);
    peak = std::max(peak, meter.peakBytes());
  }
  state.counters["peakBytes"] = static_cast<double>(peak);
  state.counters["pages"] = static_cast<double>(pages);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
  state.SetComplexityN(state.range(0));
}
BENCHMARK_CAPTURE(interpretOverdrawnStream, overprintedImages, fixture::Overdraw::overprintedImages)
    ->RangeMultiplier(4)
    ->Range(1 << 20, 16 << 20)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(interpretOverdrawnStream, overprintedText, fixture::Overdraw::overprintedText)
    ->RangeMultiplier(4)
    ->Range(1 << 20, 16 << 20)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(interpretOverdrawnStream, imageLineAfterLine,
                  fixture::Overdraw::imageLineAfterLine)
    ->RangeMultiplier(4)
    ->Range(1 << 20, 16 << 20)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// The console report, then the preview's time for the page in dots as a
// multiple of the floor on the same surface, the best run of each.
class FloorReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration) {
        const auto [kept, added] =
            best_.try_emplace(run.benchmark_name(), run.GetAdjustedRealTime());
        kept->second = std::min(kept->second, run.GetAdjustedRealTime());
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void printRatios() const {
    std::printf("times cairoFloor:");
    ratio("chartPageToPdf", "chartPageToPdf/clean:0", "cairoFloor/pdf");
    ratio("chartPageToPng", "chartPageToPng/clean:0", "cairoFloor/png");
    std::printf("\n");
  }

 private:
  void ratio(const char* label, const std::string& name, const std::string& floor) const {
    const auto time = best_.find(name);
    const auto reference = best_.find(floor);
    if (time != best_.end() && reference != best_.end()) {
      std::printf(" %s %.2fx", label, time->second / reference->second);
    }
  }

  std::map<std::string, double> best_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  FloorReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios();
  benchmark::Shutdown();
  return 0;
}
