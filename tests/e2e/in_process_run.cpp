#include "tests/e2e/in_process_run.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "app/run_session.h"
#include "printer/byte_sink.h"
#include "tests/support/scripted_terminal.h"

namespace qvchart::e2e {
namespace {

TmuxSession::Rows rowsOf(const console::Screen& screen) {
  TmuxSession::Rows rows;
  for (int r = 1; r <= console::screenRows; ++r) {
    rows.push_back(screen.rowText(r));
  }
  return rows;
}

void copyDataFiles(const std::filesystem::path& from, const std::filesystem::path& to) {
  for (const auto& entry : std::filesystem::directory_iterator(from)) {
    const std::string name = entry.path().filename().string();
    if (name == "DEFAULTS" || name.rfind("LOCATION.", 0) == 0) {
      std::filesystem::copy_file(entry.path(), to / name);
    }
  }
}

// The printer of the run: every byte kept, and the screen shown at each
// write (the session shows the screen before every printer write).
class RecordingSink : public printer::ByteSink {
 public:
  RecordingSink(const testing_support::ScriptedTerminal& terminal, InProcessRun& run)
      : terminal_(terminal), run_(run) {}

  void write(std::span<const std::uint8_t> bytes) override {
    TmuxSession::Rows shown = rowsOf(terminal_.lastPresented());
    if (run_.screensAtWrites.empty() || run_.screensAtWrites.back() != shown) {
      run_.screensAtWrites.push_back(std::move(shown));
    }
    run_.printed.append(bytes.begin(), bytes.end());
  }

 private:
  const testing_support::ScriptedTerminal& terminal_;
  InProcessRun& run_;
};

}  // namespace

InProcessRun runInProcess(const std::filesystem::path& dataFolder, const std::string& keys,
                          app::CalendarDate date) {
  const TemporaryFolder copy;
  copyDataFiles(dataFolder, copy.path());
  testing_support::ScriptedTerminal terminal;
  terminal.typeWhenWaiting(keys);
  InProcessRun run;
  const app::SessionPrinter printer{"PRINTER.PRN", [&terminal, &run](std::function<void()>) {
                                      return std::make_unique<RecordingSink>(terminal, run);
                                    }};
  app::SessionReport report;
  app::runSession(terminal, copy.path(), date, printer, report);
  for (const console::Screen& screen : terminal.keyWaitScreens()) {
    run.screensAtKeyWaits.push_back(rowsOf(screen));
  }
  return run;
}

}  // namespace qvchart::e2e
