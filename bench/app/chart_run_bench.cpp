// The chart of all waypoints over a file of 32767 records, in-process with a
// scripted terminal and a memory printer, beside the floor it cannot beat:
// one read of the whole file, the heading and distance of every record that
// is not left out (side by side, the fastest way that gives the same bits),
// and the page's bytes written into the same kind of sink. Beside both, the
// floor of reading record by record that the run had before. The last lines
// give every time as a multiple of each floor's.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/chart_runs.h"
#include "app/session.h"
#include "bench/app/chart_of_all_setting.h"
#include "bench/support/ratio_reporter.h"
#include "data/waypoint_file.h"
#include "tests/support/memory_sink.h"
#include "tests/support/scripted_terminal.h"

namespace qvchart::app {
namespace {

// A whole session's chart run, printing into `sink`.
struct Run {
  Run() { startUp(session, setting().folder.path(), CalendarDate{2024, 3, 15}); }

  testing_support::ScriptedTerminal terminal;
  console::Console console{terminal};
  testing_support::MemorySink sink;
  printer::PrinterPort printer{sink};
  Session session{console, printer};
};

void chartOfAllWaypoints(benchmark::State& state) {
  Run run;
  for (auto _ : state) {
    run.sink.clear();
    chartAllWaypoints(run.session);
  }
  state.counters["pageBytes"] = static_cast<double>(run.sink.bytes().size());
}
BENCHMARK(chartOfAllWaypoints)->Unit(benchmark::kMillisecond);

// The bytes a chart of all waypoints prints, in as many writes as it has
// printed lines.
std::vector<std::vector<std::uint8_t>> pageWrites() {
  Run run;
  chartAllWaypoints(run.session);
  const std::vector<std::uint8_t>& page = run.sink.bytes();
  constexpr std::size_t writes = 303;
  std::vector<std::vector<std::uint8_t>> parts;
  for (std::size_t i = 0; i < writes; ++i) {
    parts.emplace_back(page.begin() + static_cast<std::ptrdiff_t>(page.size() * i / writes),
                       page.begin() + static_cast<std::ptrdiff_t>(page.size() * (i + 1) / writes));
  }
  return parts;
}

void floor(benchmark::State& state) {
  const int fd = ::open((setting().folder / "LOCATION.DAT").c_str(), O_RDONLY);
  const std::vector<std::vector<std::uint8_t>> page = pageWrites();
  testing_support::MemorySink sink;
  std::vector<data::RecordBytes> records(recordCount);
  FloorMeasure geodesy;
  for (auto _ : state) {
    sink.clear();
    benchmark::DoNotOptimize(::pread(fd, records.data(), records.size() * sizeof records[0], 0));
    geodesy.measure(records);
    benchmark::DoNotOptimize(geodesy.measured());
    for (const std::vector<std::uint8_t>& part : page) {
      sink.write(part);
    }
  }
  ::close(fd);
}
BENCHMARK(floor)->Unit(benchmark::kMillisecond);

void recordByRecordFloor(benchmark::State& state) {
  const int fd = ::open((setting().folder / "LOCATION.DAT").c_str(), O_RDONLY);
  testing_support::MemorySink sink;
  const std::vector<std::uint8_t> row(1000, 3);
  data::RecordBytes record{};
  for (auto _ : state) {
    sink.clear();
    for (int page = 0; page < recordCount; ++page) {
      benchmark::DoNotOptimize(::pread(fd, record.data(), record.size(),
                                       static_cast<off_t>(page * data::waypointRecordSize)));
    }
    for (int r = 0; r < 300; ++r) {
      sink.write(row);
    }
  }
  ::close(fd);
}
BENCHMARK(recordByRecordFloor)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qvchart::app

int main(int argc, char** argv) {
  return qvchart::bench::runWithRatios(argc, argv,
                                       std::vector<std::string>{"floor", "recordByRecordFloor"});
}
