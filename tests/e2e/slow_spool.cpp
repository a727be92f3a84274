// slow_spool FILE CHUNK PAUSE_MS: a spool command that takes its input
// slowly, CHUNK bytes at a time with PAUSE_MS between reads, and appends
// every byte to FILE, so that a program writing into it blocks on a full pipe.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: slow_spool FILE CHUNK PAUSE_MS\n");
    return 2;
  }
  const int out = ::open(argv[1], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (out < 0) {
    std::perror(argv[1]);
    return 1;
  }
  std::vector<char> buffer(static_cast<std::size_t>(std::stoul(argv[2])));
  const std::chrono::milliseconds pause{std::stol(argv[3])};
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer.data(), buffer.size());
    if (n <= 0) {
      return n == 0 ? 0 : 1;
    }
    if (::write(out, buffer.data(), static_cast<std::size_t>(n)) != n) {
      std::perror(argv[1]);
      return 1;
    }
    std::this_thread::sleep_for(pause);
  }
}
