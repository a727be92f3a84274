// The export of a full waypoint file (32767 records) to Garmin's gdb through
// gpsbabel, beside gpsbabel alone writing the same file from the plain GPX
// of the same records. Each run is a process of its own, so that its peak
// memory (ru_maxrss) is its own: the export's is qvwaypoints' and that of
// the largest gpsbabel it ran, whichever is more.
//
// Two lines of ratios close the report. "times BM_GpsbabelGdbAlone:" sets
// the export against the floor of any export to gdb through gpsbabel:
// gpsbabel reading the records' plain GPX and writing the gdb, which no such
// export can do without. "times BM_GpsbabelGdbAndReadBack:" adds gpsbabel
// reading the gdb back, which an export that takes the file only once it
// reads back with every record cannot do without either. A line of memory
// ratios follows them, set against the same two floors: gpsbabel reading a
// full gdb back takes more memory (some 46 MiB) than writing it (some
// 38 MiB), so that against the write alone no export that checks its file
// can come under about 1.22x.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/ratio_reporter.h"
#include "formats/gpx.h"
#include "full_file.h"
#include "waypoints/commands.h"
#include "waypoints/record_files.h"

namespace qvchart::formats {
namespace {

// The files every benchmark works on, made once.
struct Files {
  std::filesystem::path folder;
  std::filesystem::path waypointFile;  // the full file
  std::filesystem::path plainGpx;      // its records as plain GPX, as the export hands them over
};

const Files& files() {
  static const Files made = [] {
    Files f;
    f.folder = std::filesystem::temp_directory_path() /
               ("plotter_export_bench." + std::to_string(::getpid()));
    std::filesystem::create_directories(f.folder);
    f.waypointFile = f.folder / "LOCATION.DAT";
    f.plainGpx = f.folder / "plain.gpx";
    const std::vector<data::WaypointRecord> records = bench::fullFile(true);
    std::ofstream(f.waypointFile, std::ios::binary) << waypoints::encodeRecords(records);
    std::ofstream gpx(f.plainGpx, std::ios::binary);
    writePlainGpx(recordsOf(records), Datum::wgs84, "LOCATION.DAT", gpx);
    return f;
  }();
  return made;
}

// The peak memory, in MiB, of each benchmark's last run.
std::map<std::string, double>& peaks() {
  static std::map<std::string, double> kept;
  return kept;
}

// Runs `work` in a process of its own; false where it failed. `peakMiB` is
// the largest resident set of that process and those it waited for.
template <typename Work>
bool inOwnProcess(const Work& work, double& peakMiB) {
  int report[2];
  if (::pipe(report) != 0) {
    return false;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    const bool ok = work();
    rusage self{};
    rusage children{};
    ::getrusage(RUSAGE_SELF, &self);
    ::getrusage(RUSAGE_CHILDREN, &children);
    const long kib = std::max(self.ru_maxrss, children.ru_maxrss);
    if (::write(report[1], &kib, sizeof kib) != sizeof kib) {
      ::_exit(2);
    }
    ::_exit(ok ? 0 : 1);
  }
  ::close(report[1]);
  long kib = 0;
  const bool reported = ::read(report[0], &kib, sizeof kib) == sizeof kib;
  ::close(report[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  peakMiB = static_cast<double>(kib) / 1024.0;
  return reported && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool shell(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

template <typename Work>
void measured(benchmark::State& state, const char* name, const Work& work) {
  for (auto _ : state) {
    double peak = 0;
    if (!inOwnProcess(work, peak)) {
      state.SkipWithError("the run failed (scripts/setup.sh installs gpsbabel)");
      break;
    }
    peaks()[name] = peak;
    state.counters["peak_MiB"] = peak;
  }
}

std::string quoted(const std::filesystem::path& path) {
  return "'" + path.string() + "'";
}

void BM_GpsbabelGdbAlone(benchmark::State& state) {
  const Files& f = files();
  measured(state, "BM_GpsbabelGdbAlone", [&] {
    return shell("gpsbabel -i gpx -f " + quoted(f.plainGpx) + " -o gdb -F " +
                 quoted(f.folder / "alone.gdb"));
  });
}
BENCHMARK(BM_GpsbabelGdbAlone)->UseRealTime()->Unit(benchmark::kSecond);

void BM_GpsbabelGdbAndReadBack(benchmark::State& state) {
  const Files& f = files();
  measured(state, "BM_GpsbabelGdbAndReadBack", [&] {
    return shell("gpsbabel -i gpx -f " + quoted(f.plainGpx) + " -o gdb -F " +
                 quoted(f.folder / "back.gdb")) &&
           shell("gpsbabel -i gdb -f " + quoted(f.folder / "back.gdb") + " -o gpx -F - >/dev/null");
  });
}
BENCHMARK(BM_GpsbabelGdbAndReadBack)->UseRealTime()->Unit(benchmark::kSecond);

// The whole export as qvwaypoints runs it: the records read, the probe
// written and read back, the plain GPX handed over, the gdb written, read
// back and set beside the records, and put in place.
void BM_ExportGdb(benchmark::State& state) {
  const Files& f = files();
  measured(state, "BM_ExportGdb", [&] {
    const std::string source = f.waypointFile.string();
    const std::string target = (f.folder / "export.gdb").string();
    const std::vector<std::string_view> args = {"export", "--quiet", "--force", source, target};
    std::ostringstream out;
    std::ostringstream err;
    return waypoints::runCommand(args, out, err) == 0;
  });
}
BENCHMARK(BM_ExportGdb)->UseRealTime()->Unit(benchmark::kSecond);

void printMemoryRatios() {
  const auto& kept = peaks();
  for (const char* floor : {"BM_GpsbabelGdbAlone", "BM_GpsbabelGdbAndReadBack"}) {
    const auto reference = kept.find(floor);
    const auto measured = kept.find("BM_ExportGdb");
    if (reference != kept.end() && measured != kept.end()) {
      std::printf("memory times %s: BM_ExportGdb %.2fx (%.1f MiB against %.1f MiB)\n", floor,
                  measured->second / reference->second, measured->second, reference->second);
    }
  }
}

}  // namespace
}  // namespace qvchart::formats

int main(int argc, char** argv) {
  const int status = qvchart::bench::runWithRatios(
      argc, argv, std::vector<std::string>{"BM_GpsbabelGdbAlone", "BM_GpsbabelGdbAndReadBack"});
  qvchart::formats::printMemoryRatios();
  std::filesystem::remove_all(qvchart::formats::files().folder);
  return status;
}
