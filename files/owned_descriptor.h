#pragma once

#include <unistd.h>

namespace qvchart::files {

// A descriptor closed when it goes out of scope, however the code that uses
// it ends; nothing is closed where it is below 0, as a failed open gives it.
class OwnedDescriptor {
 public:
  explicit OwnedDescriptor(int fd) : fd_(fd) {}
  ~OwnedDescriptor() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  OwnedDescriptor(const OwnedDescriptor&) = delete;
  OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;

  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace qvchart::files
