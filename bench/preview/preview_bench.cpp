// A whole chart page through the preview: the stream's interpretation alone,
// then the interpreted page drawn to a PNG at the default 240 dpi and to a
// PDF, whose size is reported as the pdfBytes counter, each against the least
// any program must do for the same file (dotFloor). Then 50 pages as
// qvpreview writes them, and streams that print over their own ink or fill
// page after page, whose interpretation must take memory by the pages and
// time by the bytes.
#include <benchmark/benchmark.h>
#include <png.h>
#include <sched.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <span>
#include <sstream>
#include <string>

#include "preview/dot_font.h"
#include "preview/dot_raster.h"
#include "preview/page_renderer.h"
#include "preview/preview_command_line.h"
#include "preview/printer_stream.h"
#include "tests/support/allocation_meter.h"
#include "tests/support/fixture_chart_page.h"
#include "tests/support/processors.h"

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

// What the floors draw: the page's dots as the renderer takes them, each
// run of the bit image and each dot of the text, rows and columns.
struct PageDots {
  std::vector<DotRun> runs;
  std::vector<TextDot> textDots;
};

PageDots pageDots(const Page& page) {
  const DotFont font;
  PageDots dots{page.dots.runs(), {}};
  for (const TextRun& run : page.text) {
    font.appendDots(run, dots.textDots);
  }
  return dots;
}

// A coordinate of the page content to the thousandth of a point, as few
// characters as it takes.
void appendNumber(std::string& out, double value) {
  std::array<char, 32> text{};
  char* end =
      std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, 3).ptr;
  while (end[-1] == '0') {
    --end;
  }
  if (end[-1] == '.') {
    --end;
  }
  out.append(text.data(), end);
}

void appendPoint(std::string& out, double column, double row, const char* operators) {
  appendNumber(out, dotCentreX(column));
  out += ' ';
  appendNumber(out, letterPaper.heightPoints - dotCentreY(row));
  out += operators;
}

// The least a PDF of the page's dots can be: one page whose content is a
// single stroke, with round caps 1 point wide, of every run (move to its
// first dot, line to its last) and every lone dot (move to it, close the
// path), each number to the thousandth of a point, as qvpreview's PDF has
// them; the content deflated at zlib's default level, as qvpreview's is,
// and the four objects and their cross-reference table around it. No
// correct program can do less for the same PDF: every number must be
// written and compressed, and the objects are the least a page takes.
std::string minimalPdf(const PageDots& dots) {
  std::string content = "1 w 1 J\n";
  for (const DotRun& run : dots.runs) {
    appendPoint(content, run.column, run.row, " m\n");
    if (run.length == 1) {
      content += "h\n";
    } else {
      appendPoint(content, run.column + run.length - 1, run.row, " l\n");
    }
  }
  for (const TextDot& dot : dots.textDots) {
    appendPoint(content, dot.column, dot.halfRow / 2.0, " m h\n");
  }
  content += "S\n";
  uLongf packedSize = compressBound(content.size());
  std::string packed(packedSize, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
            reinterpret_cast<const Bytef*>(content.data()), content.size(), Z_DEFAULT_COMPRESSION);
  packed.resize(packedSize);
  std::string pdf = "%PDF-1.5\n";
  std::array<std::size_t, 4> offsets{};
  const auto object = [&](std::size_t number, const std::string& body) {
    offsets[number - 1] = pdf.size();
    pdf += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
  };
  object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
  object(4, "<< /Length " + std::to_string(packed.size()) + " /Filter /FlateDecode >>\nstream\n" +
                packed + "\nendstream");
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 5\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    std::array<char, 24> entry{};
    std::snprintf(entry.data(), entry.size(), "%010zu 00000 n \n", offset);
    pdf += entry.data();
  }
  pdf += "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

void pngBytes(png_structp png, png_bytep /*data*/, std::size_t length) {
  *static_cast<std::size_t*>(png_get_io_ptr(png)) += length;
}
void flushNothing(png_structp /*png*/) {}

// The page's pixels, as qvpreview draws them, written as a PNG by libpng at
// the compression qvpreview chooses (zlib's level 6, every row unfiltered),
// the rows ready in memory beforehand: no program can write this page as
// this PNG without at least compressing every one of its rows so.
std::size_t writtenPng(const std::vector<std::uint8_t>& grey, int width, int height) {
  std::size_t size = 0;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &size, pngBytes, flushNothing);
  png_set_compression_level(png, 6);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, grey.data() + static_cast<std::ptrdiff_t>(y) * width);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return size;
}

enum class Surface { pdf, png };

void dotFloor(benchmark::State& state, Surface kind) {
  const Page page = interpretPrinterStream(fixture::chartPageStream()).pages.at(0);
  const PageDots dots = pageDots(page);
  std::vector<std::uint8_t> grey;
  DotRaster raster(letterPaper, 240);
  const DotFont font;
  raster.draw(page, &font, [&grey](std::span<const std::uint8_t> row) {
    for (std::uint8_t ink : row) {
      grey.push_back(static_cast<std::uint8_t>(255 - ink));
    }
  });
  std::size_t size = 0;
  for (auto _ : state) {
    size = kind == Surface::pdf ? minimalPdf(dots).size()
                                : writtenPng(grey, raster.width(), raster.height());
  }
  state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK_CAPTURE(dotFloor, pdf, Surface::pdf)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(dotFloor, png, Surface::png)->Unit(benchmark::kMillisecond);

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

// 50 chart pages as `qvpreview STREAM -o chart.png` writes them on four
// processors (or as many as there are, when fewer): one PNG a page, rendered
// side by side, each staged beside its name and renamed into place.
void fiftyPagesToPng(benchmark::State& state) {
  std::string folder = "/tmp/preview_bench.XXXXXX";
  if (mkdtemp(folder.data()) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  cpu_set_t usable;
  CPU_ZERO(&usable);
  sched_getaffinity(0, sizeof usable, &usable);
  const cpu_set_t four = qvchart::testing_support::firstProcessors(4);
  sched_setaffinity(0, sizeof four, &four);
  const std::string stream = folder + "/PRINTER.PRN";
  {
    const fixture::Bytes page = fixture::chartPageStream();
    std::ofstream out(stream, std::ios::binary);
    for (int i = 0; i < 50; ++i) {
      out.write(reinterpret_cast<const char*>(page.data()),
                static_cast<std::streamsize>(page.size()));
    }
  }
  PreviewOptions options;
  options.input = stream;
  options.outputs = {folder + "/chart.png"};
  for (auto _ : state) {
    std::ostringstream out;
    std::ostringstream err;
    if (runPreview(options, out, err) != 0) {
      state.SkipWithError(err.str().c_str());
      break;
    }
  }
  std::filesystem::remove_all(folder);
  sched_setaffinity(0, sizeof usable, &usable);
  state.counters["processors"] = static_cast<double>(CPU_COUNT(&four));
}
BENCHMARK(fiftyPagesToPng)->Unit(benchmark::kMillisecond)->UseRealTime();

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
    std::printf("times dotFloor:");
    ratio("chartPageToPdf", "chartPageToPdf/clean:0", "dotFloor/pdf");
    ratio("chartPageToPng", "chartPageToPng/clean:0", "dotFloor/png");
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
