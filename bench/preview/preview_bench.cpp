// A whole chart page through the preview: the stream's interpretation alone,
// then the interpreted page drawn to a PNG at the default 240 dpi and to a
// PDF, whose size is reported as the pdfBytes counter. Then streams that
// print over their own ink or fill page after page, whose interpretation
// must take memory by the pages and time by the bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <span>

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

}  // namespace
