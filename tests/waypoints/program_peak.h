#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

namespace qvchart::waypoints::fixtures {

// Where a started qvwaypoints' standard error goes, where it is given a log:
// that file, and its standard output with it for `outputAndErrors`.
enum class Logged { errors, outputAndErrors };

// Starts the real qvwaypoints with `args` as a child process, its streams
// the test's own where `log` is empty. The child exits 126 where it cannot
// open the log, 127 where the program cannot be run.
inline pid_t startQvwaypoints(const std::vector<std::string>& args, const std::string& log = {},
                              Logged logged = Logged::errors) {
  std::vector<char*> argv{const_cast<char*>("qvwaypoints")};
  for (const std::string& arg : args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    if (!log.empty()) {
      const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0 ||
          (logged == Logged::outputAndErrors && ::dup2(fd, STDOUT_FILENO) < 0)) {
        ::_exit(126);
      }
    }
    ::execv(QVWAYPOINTS_PROGRAM, argv.data());
    ::_exit(127);
  }
  return child;
}

// How a run of the real qvwaypoints as a child process ended: its exit
// status and its peak resident set in bytes; nothing when it did not exit.
struct PeakOfRun {
  int status = -1;
  long peakBytes = 0;
};

// `errors`, where given, is the file the child's standard error goes to.
inline std::optional<PeakOfRun> peakOfRun(const std::vector<std::string>& args,
                                          const std::string& errors = {}) {
  const pid_t child = startQvwaypoints(args, errors);
  int status = 0;
  rusage usage{};
  if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status)) {
    return std::nullopt;
  }
  return PeakOfRun{WEXITSTATUS(status), usage.ru_maxrss * 1024L};  // kilobytes on Linux
}

}  // namespace qvchart::waypoints::fixtures
