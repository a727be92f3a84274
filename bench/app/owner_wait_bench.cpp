// The chart of all waypoints over a file of 32767 records as its owner waits
// for it: from the key pressed at the menu to the last byte of the page
// written, with the program's own session (app::runSession) on a real
// terminal (a pseudo-terminal, drained as a terminal emulator would) and a
// real printer file. Beside it the floor no correct program can beat: the
// file read at once, the heading and distance of every record that is not
// left out (side by side, the fastest way that gives the same bits), the
// page's bytes in one write to a real file, and the two screens the chart
// must show (its notice while the file is read, and its listing with the
// last row's status once the page is out) painted once each to the same
// terminal. Fewer writes cannot carry the page or the screens, and the
// file and the geodesy are the same for any program that prints the same
// chart. The last line gives the run as a multiple of the floor.
//
// Each chart keeps its listing on the screen for 3 seconds after its page,
// which the owner does not wait for and the time leaves out; the run takes
// that long a chart all the same. Both are run seven times and the best
// counts (the ratio reporter's rule), as other work on the machine only
// ever adds to a time.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "app/chart_runs.h"
#include "app/run_session.h"
#include "app/session.h"
#include "bench/app/chart_of_all_setting.h"
#include "bench/app/drained_terminal.h"
#include "bench/support/ratio_reporter.h"
#include "console/screen_painter.h"
#include "data/waypoint_file.h"
#include "printer/byte_sink.h"
#include "terminal/terminfo_codes.h"
#include "terminal/tty_terminal.h"
#include "tests/support/memory_sink.h"

namespace qvchart::app {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint8_t pageEject = 0x8C;
constexpr const char* terminalType = "xterm-256color";

// The printer file of the session, telling when the menu has sent its empty
// line (it then waits for a key) and when a page has gone out whole (its
// last write ends with the page eject).
class WatchedSink : public printer::ByteSink {
 public:
  explicit WatchedSink(std::unique_ptr<printer::ByteSink> file) : file_(std::move(file)) {}

  void write(std::span<const std::uint8_t> bytes) override {
    file_->write(bytes);
    const std::lock_guard lock(mutex_);
    if (!bytes.empty() && bytes.back() == pageEject) {
      pageOut_ = Clock::now();
    } else if (std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()) ==
               "\r\n") {
      ++menus_;
    }
    changed_.notify_all();
  }
  void close() override { file_->close(); }

  // Waits for the menu drawn for the `count`th time.
  void waitForMenu(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this, count] { return menus_ >= count; });
  }
  // Waits for a page to go out; when it did.
  Clock::time_point waitForPage() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return pageOut_.has_value(); });
    const Clock::time_point out = *pageOut_;
    pageOut_.reset();
    return out;
  }

 private:
  std::unique_ptr<printer::ByteSink> file_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int menus_ = 0;
  std::optional<Clock::time_point> pageOut_;
};

void type(const DrainedTerminal& pty, char key) {
  if (::write(pty.near(), &key, 1) != 1) {
    throw std::runtime_error("the key could not be typed");
  }
}

void chartOfAllAsWaited(benchmark::State& state) {
  DrainedTerminal pty;
  const std::filesystem::path printerFile = setting().folder / "PRINTER.PRN";
  std::atomic<WatchedSink*> watched{nullptr};
  const SessionPrinter printer{printerFile.string(), [&](std::function<void()> whileBlocked) {
                                 auto sink =
                                     std::make_unique<WatchedSink>(printer::openPrinterDestination(
                                         printerFile.string(), std::move(whileBlocked)));
                                 watched = sink.get();
                                 return sink;
                               }};
  std::thread session([&pty, &printer] {
    terminal::TtyTerminal terminal(terminal::TtyTerminal::Options{pty.name(), terminalType});
    SessionReport report;
    runSession(terminal, setting().folder.path(), CalendarDate{2024, 3, 15}, printer, report);
    terminal.restore();
  });
  while (watched == nullptr) {
    std::this_thread::yield();
  }
  int menus = 1;
  for (auto _ : state) {
    watched.load()->waitForMenu(menus++);
    const Clock::time_point pressed = Clock::now();
    type(pty, '2');
    const Clock::time_point pageOut = watched.load()->waitForPage();
    state.SetIterationTime(std::chrono::duration<double>(pageOut - pressed).count());
  }
  watched.load()->waitForMenu(menus);
  type(pty, '5');
  session.join();
}
BENCHMARK(chartOfAllAsWaited)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(7);

// A terminal that keeps every screen it is shown, for the floor's screens.
class ScreenKeeper : public console::Terminal {
 public:
  void present(const console::Screen& screen) override { shown.push_back(screen); }
  void presentIfDue(const console::Screen&) override {}
  std::optional<console::KeyPress> pollKey() override { return std::nullopt; }
  console::KeyPress waitKey(const console::Screen&) override { return {}; }
  void beep() override {}
  void pause(std::chrono::milliseconds, const console::Screen&) override {}
  void setWaitTask(std::function<void()>) override {}

  std::vector<console::Screen> shown;
};

// What the floor writes: the page, and the bytes that bring a terminal from
// the menu to each screen the chart must show.
struct FloorOutput {
  std::vector<std::uint8_t> page;
  std::string toNotice;
  std::string toLastStatus;
};

FloorOutput floorOutput(int terminalFd) {
  ScreenKeeper terminal;
  console::Console console(terminal);
  testing_support::MemorySink sink;
  printer::PrinterPort port(sink);
  Session session(console, port);
  startUp(session, setting().folder.path(), CalendarDate{2024, 3, 15});
  const console::Screen menu = console.screen();
  terminal.shown.clear();
  chartAllWaypoints(session);
  auto codes = terminal::loadTerminfoCodes(terminalType, terminalFd);
  console::ScreenPainter painter(std::get<terminal::TerminfoCodes>(std::move(codes)).codes);
  const console::TerminalSize size;
  painter.paint(menu, size);
  FloorOutput output{sink.bytes(), painter.paint(terminal.shown.front(), size), ""};
  output.toLastStatus = painter.paint(console.screen(), size);
  return output;
}

void writeWhole(int fd, std::span<const std::uint8_t> bytes) {
  if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    throw std::runtime_error("a floor write was cut short");
  }
}

std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

void ownerFloor(benchmark::State& state) {
  DrainedTerminal pty;
  const int terminalFd = ::open(pty.name().c_str(), O_WRONLY | O_NOCTTY);
  const FloorOutput output = floorOutput(terminalFd);
  const int records = ::open((setting().folder / "LOCATION.DAT").c_str(), O_RDONLY);
  const int printed = ::open((setting().folder / "FLOOR.PRN").c_str(),
                             O_WRONLY | O_CREAT | O_APPEND | O_TRUNC, 0644);
  std::vector<data::RecordBytes> bytes(recordCount);
  FloorMeasure geodesy;
  for (auto _ : state) {
    writeWhole(terminalFd, bytesOf(output.toNotice));
    benchmark::DoNotOptimize(::pread(records, bytes.data(), bytes.size() * sizeof bytes[0], 0));
    geodesy.measure(bytes);
    benchmark::DoNotOptimize(geodesy.measured());
    writeWhole(printed, output.page);
    writeWhole(terminalFd, bytesOf(output.toLastStatus));
  }
  ::close(printed);
  ::close(records);
  ::close(terminalFd);
}
BENCHMARK(ownerFloor)->Unit(benchmark::kMillisecond)->Repetitions(7);

}  // namespace
}  // namespace qvchart::app

int main(int argc, char** argv) {
  return qvchart::bench::runWithRatios(argc, argv, "ownerFloor");
}
