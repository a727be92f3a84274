#pragma once

// A run where the GSHHG coastline is not installed, for the tests of what
// the reader and the map command say then: in a child process with a mount
// namespace of its own, Debian's folders of the coastline files are covered
// by an empty one, so nothing outside the child is touched.

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace qvchart::testing_support {

struct HiddenCoastlineRun {
  std::string said;        // what `inside` returned
  std::string cannotHide;  // why the folders could not be hidden; empty when they were
};

// Runs `inside` with the coastline hidden; a test passes `cannotHide` to
// QVCHART_NEEDS.
inline HiddenCoastlineRun withoutCoastline(const std::function<std::string()>& inside) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) {
    return {"", "no pipe"};
  }
  const pid_t child = ::fork();
  if (child < 0) {
    return {"", "no child process"};
  }
  if (child == 0) {
    ::close(pipeEnds[0]);
    auto say = [&](const std::string& text) {
      (void)!::write(pipeEnds[1], text.data(), text.size());
      ::_exit(0);
    };
    if (::unshare(::geteuid() == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      say("skip: no mount namespace here");
    }
    char empty[] = "/tmp/qvchart-no-gshhg-XXXXXX";
    if (!::mkdtemp(empty)) {
      say("skip: no temporary folder");
    }
    for (const char* folder : {"/usr/share/gmt-gshhg", "/usr/share/gmt/coast"}) {
      if (::access(folder, F_OK) == 0 && ::mount(empty, folder, nullptr, MS_BIND, nullptr) != 0) {
        ::rmdir(empty);
        say("skip: cannot hide " + std::string(folder));
      }
    }
    const std::string said = inside();
    ::rmdir(empty);
    say(said);
  }
  ::close(pipeEnds[1]);
  std::string said;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
    said.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipeEnds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (said.starts_with("skip: ")) {
    return {"", said.substr(6)};
  }
  return {said, ""};
}

}  // namespace qvchart::testing_support
