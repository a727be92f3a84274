#include "waypoints/standard_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/fatal_error.h"
#include "files/descriptor_write.h"

namespace qvchart::waypoints {

bool standardStreamsOpened() {
  bool outputClosed = false;
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) {
      continue;
    }
    outputClosed = outputClosed || fd == STDOUT_FILENO;
    // The lowest free number is the closed one's.
    ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
  }
  return outputClosed;
}

void requireWritten(std::ostream& out) {
  out.flush();
  if (out) {
    return;
  }
  const auto* descriptor = dynamic_cast<const files::DescriptorBuffer*>(out.rdbuf());
  const int error = descriptor ? descriptor->error() : 0;
  throw base::FatalError("standard output",
                         error != 0 ? std::strerror(error) : std::string("write failed"));
}

}  // namespace qvchart::waypoints
