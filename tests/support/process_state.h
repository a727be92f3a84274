#pragma once

#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace qvchart::testing_support {

// The name a process goes by; empty where there is no such process.
inline std::string programOf(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// A process that is there and not a zombie.
inline bool running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) {
    return false;
  }
  const std::size_t state = line.rfind(')') + 2;
  return state < line.size() && line[state] != 'Z';
}

// The state letter /proc gives the process ('R' running, 'S' asleep in a
// wait, 'Z' a zombie, ...); 0 where there is no such process.
inline char stateOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) {
    return 0;
  }
  const std::size_t state = line.rfind(')') + 2;
  return state < line.size() ? line[state] : 0;
}

// Whether the process is asleep in a wait (a blocking call) within five
// seconds.
inline bool asleepSoon(pid_t pid) {
  for (int wait = 0; wait < 200 && stateOf(pid) != 'S'; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return stateOf(pid) == 'S';
}

// Whether the process is gone (or a zombie) within five seconds.
inline bool goneSoon(pid_t pid) {
  for (int wait = 0; wait < 200 && running(pid); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return !running(pid);
}

// A wait status as a shell gives it: the exit status, or 128 and the number
// of the signal that ended the process.
inline int exitStatusOf(int waitStatus) {
  return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
}

// The exit status of the child `child` once it ends (exitStatusOf); -1 when
// it cannot be waited for.
inline int statusOf(pid_t child) {
  int status = 0;
  return ::waitpid(child, &status, 0) == child ? exitStatusOf(status) : -1;
}

}  // namespace qvchart::testing_support
