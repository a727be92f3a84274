#include "tests/e2e/tmux_session.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace qvchart::e2e {

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr milliseconds pollInterval{50};
constexpr const char* sessionName = "qv";

// No status line, so the pane has the session's full size; the pane stays
// after its command ends, untouched (no "Pane is dead" line, which would
// scroll it), so the last screen and the exit status can be read.
constexpr std::string_view serverConfiguration =
    "set -g status off\n"
    "set -g remain-on-exit on\n"
    "set -g remain-on-exit-format \"\"\n"
    "set -g default-terminal tmux-256color\n"
    "set -g default-shell /bin/sh\n";

struct ProcessResult {
  int status = -1;
  std::string output;
  std::string errors;
};

std::filesystem::path makeTemporaryFolder(const std::filesystem::path& parent,
                                          const std::string& prefix) {
  std::string pattern = (parent / (prefix + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a folder under " + parent.string() + ": " +
                             std::strerror(errno));
  }
  return pattern;
}

// Runs a program found on PATH with its standard output through a pipe and
// its standard error into a file, without any shell in between.
ProcessResult run(const std::vector<std::string>& argv, const std::filesystem::path& errorFile) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) {
    throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<char*> arguments;
  for (const std::string& argument : argv) {
    arguments.push_back(const_cast<char*>(argument.c_str()));
  }
  arguments.push_back(nullptr);
  pid_t pid = 0;
  const int spawnError =
      posix_spawnp(&pid, arguments[0], &actions, nullptr, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  ProcessResult result;
  if (spawnError != 0) {
    ::close(pipeEnds[0]);
    result.errors = argv[0] + ": " + std::strerror(spawnError);
    return result;
  }
  char buffer[4096];
  for (ssize_t count; (count = ::read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count < 0) {
      break;
    }
    result.output.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(pipeEnds[0]);
  int waitStatus = 0;
  while (::waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
  result.errors = readFile(errorFile).value_or("");
  return result;
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    lines.push_back(line);
  }
  return lines;
}

int toInt(const std::string& text, const std::string& what) {
  try {
    return std::stoi(text);
  } catch (const std::exception&) {
    throw std::runtime_error("tmux gave \"" + text + "\" for " + what);
  }
}

template <typename Condition>
bool pollUntil(milliseconds timeout, Condition condition) {
  const Clock::time_point end = Clock::now() + timeout;
  for (;;) {
    if (condition()) {
      return true;
    }
    if (Clock::now() >= end) {
      return false;
    }
    std::this_thread::sleep_for(pollInterval);
  }
}

}  // namespace

bool TmuxSession::available() {
  return run({"tmux", "-V"}, "/dev/null").status == 0;
}

TmuxSession::TmuxSession(const TmuxOptions& options)
    : home_(makeTemporaryFolder(std::filesystem::temp_directory_path(), "qvchart-tmux-")),
      socket_(home_ / "socket") {
  writeFile(home_ / "tmux.conf", serverConfiguration);
  std::vector<std::string> arguments = {"new-session", "-d",
                                        "-s",          sessionName,
                                        "-x",          std::to_string(options.columns),
                                        "-y",          std::to_string(options.rows),
                                        "-c",          options.folder.string()};
  for (const auto& [name, value] : options.environment) {
    arguments.push_back("-e");
    arguments.push_back(name + "=" + value);
  }
  arguments.push_back(options.command);
  tmux(std::move(arguments));
}

TmuxSession::~TmuxSession() {
  run({"tmux", "-S", socket_.string(), "kill-server"}, home_ / "errors");
  std::error_code ignored;
  std::filesystem::remove_all(home_, ignored);
}

void TmuxSession::sendKeys(const std::vector<std::string>& keys) {
  std::vector<std::string> arguments = {"send-keys", "-t", sessionName};
  arguments.insert(arguments.end(), keys.begin(), keys.end());
  tmux(std::move(arguments));
}

void TmuxSession::resize(int columns, int rows) {
  tmux({"resize-window", "-t", sessionName, "-x", std::to_string(columns), "-y",
        std::to_string(rows)});
}

std::vector<std::string> TmuxSession::capturePane() const {
  const int width = toInt(display("#{pane_width}"), "the pane width");
  const int height = toInt(display("#{pane_height}"), "the pane height");
  std::vector<std::string> rows = tmux({"capture-pane", "-p", "-t", sessionName});
  rows.resize(static_cast<std::size_t>(height));
  for (std::string& row : rows) {
    if (row.size() < static_cast<std::size_t>(width)) {
      row.resize(static_cast<std::size_t>(width), ' ');
    }
  }
  return rows;
}

std::vector<std::string> TmuxSession::capturePaneWithColours() const {
  return tmux({"capture-pane", "-p", "-e", "-t", sessionName});
}

bool TmuxSession::waitForText(std::string_view text, milliseconds timeout) const {
  return pollUntil(timeout, [&] {
    for (const std::string& row : capturePane()) {
      if (row.find(text) != std::string::npos) {
        return true;
      }
    }
    return false;
  });
}

bool TmuxSession::waitForTextAt(int row, int column, std::string_view text,
                                milliseconds timeout) const {
  return pollUntil(timeout, [&] {
    const std::vector<std::string> rows = capturePane();
    if (row < 1 || static_cast<std::size_t>(row) > rows.size()) {
      return false;
    }
    const std::string& line = rows[static_cast<std::size_t>(row - 1)];
    return line.compare(static_cast<std::size_t>(column - 1), text.size(), text) == 0;
  });
}

std::optional<int> TmuxSession::waitForExit(milliseconds timeout) const {
  std::string state;
  const bool ended = pollUntil(timeout, [&] {
    state = display("#{pane_dead} #{pane_dead_status}");
    return state.rfind("1 ", 0) == 0;
  });
  if (!ended || state.size() <= 2) {
    return std::nullopt;
  }
  return toInt(state.substr(2), "the exit status");
}

int TmuxSession::panePid() const {
  return toInt(display("#{pane_pid}"), "the pane's process");
}

std::string TmuxSession::joined(const std::vector<std::string>& rows) {
  std::string text;
  for (const std::string& row : rows) {
    text += row;
    text += '\n';
  }
  return text;
}

std::vector<std::string> TmuxSession::tmux(std::vector<std::string> arguments) const {
  arguments.insert(arguments.begin(),
                   {"tmux", "-S", socket_.string(), "-f", (home_ / "tmux.conf").string()});
  const ProcessResult result = run(arguments, home_ / "errors");
  if (result.status != 0) {
    throw std::runtime_error("tmux " + arguments[5] + " failed: " + result.errors);
  }
  return splitLines(result.output);
}

std::string TmuxSession::display(const std::string& format) const {
  const std::vector<std::string> lines = tmux({"display-message", "-p", "-t", sessionName, format});
  return lines.empty() ? std::string() : lines.front();
}

ScratchFolder::ScratchFolder()
    : path_(makeTemporaryFolder(std::filesystem::temp_directory_path(), "qvchart-e2e-")) {}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void writeFile(const std::filesystem::path& path, std::string_view contents) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  if (!file) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

std::optional<std::string> readFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return std::nullopt;
  }
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string shellQuoted(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  quoted += "'";
  return quoted;
}

}  // namespace qvchart::e2e
