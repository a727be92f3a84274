#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace qvchart::testing_support {

// An environment variable set (or unset, for nothing) for the object's life,
// and put back as it was after.
class EnvironmentSetting {
 public:
  EnvironmentSetting(std::string name, const std::optional<std::string>& value)
      : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) {
      old_ = old;
    }
    set(value);
  }
  ~EnvironmentSetting() { set(old_); }
  EnvironmentSetting(const EnvironmentSetting&) = delete;
  EnvironmentSetting& operator=(const EnvironmentSetting&) = delete;

 private:
  void set(const std::optional<std::string>& value) const {
    if (value) {
      ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }

  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace qvchart::testing_support
