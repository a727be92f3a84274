#include "preview/page_command.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "process/child_process.h"

namespace qvchart::preview {

namespace {

// Writes until all bytes are taken or the reader has gone.
void writeAll(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(wrote));
  }
}

}  // namespace

CommandOutcome pipeInto(const std::string& command, std::span<const std::uint8_t> bytes,
                        const std::vector<std::pair<std::string, std::string>>& variables) {
  // A command that stops reading must not end this program.
  ::signal(SIGPIPE, SIG_IGN);
  process::Command shell = process::shellCommand(command);
  shell.variables = variables;
  process::Streams streams;
  streams.input = process::Streams::Input::piped;
  auto child = process::ChildProcess::start(shell, streams);
  if (const auto* error = std::get_if<std::error_code>(&child)) {
    return {false, "could not be started: " + error->message()};
  }
  process::ChildProcess& running = std::get<process::ChildProcess>(child);
  writeAll(running.input(), bytes);
  running.closeInput();
  const process::Ending ending = running.wait();
  if (ending.succeeded()) {
    return {true, {}};
  }
  return {false, ending.text()};
}

}  // namespace qvchart::preview
