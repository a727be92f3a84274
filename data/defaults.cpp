#include "data/defaults.h"

#include "base/quoted.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace qvchart::data {
namespace {

constexpr int itemCount = 9;

bool isLineEnd(int c) {
  return c == '\r' || c == '\n';
}

void skipLeading(std::istream& in) {
  while (in.peek() == ' ' || isLineEnd(in.peek())) {
    in.get();
  }
}

// Drops whatever stands between a closing quote and the comma or line end.
void skipToSeparator(std::istream& in) {
  for (int c = in.get(); c != EOF && c != ',' && !isLineEnd(c); c = in.get()) {
  }
}

std::string readQuoted(std::istream& in) {
  in.get();  // the opening quote
  std::string item;
  for (int c = in.get(); c != EOF && c != '"'; c = in.get()) {
    item.push_back(static_cast<char>(c));
  }
  skipToSeparator(in);
  return item;
}

std::string readPlain(std::istream& in) {
  std::string item;
  for (int c = in.get(); c != EOF && c != ',' && !isLineEnd(c); c = in.get()) {
    item.push_back(static_cast<char>(c));
  }
  while (!item.empty() && item.back() == ' ') {
    item.pop_back();
  }
  return item;
}

}  // namespace

DefaultsResult parseDefaults(std::istream& in) {
  std::array<std::string, itemCount> items;
  for (std::size_t found = 0; found < items.size(); ++found) {
    skipLeading(in);
    if (in.peek() == EOF) {
      if (in.bad()) {
        return DefaultsError{"cannot be read"};
      }
      return DefaultsError{"holds " + std::to_string(found) + " of the nine items"};
    }
    items.at(found) = in.peek() == '"' ? readQuoted(in) : readPlain(in);
  }
  if (in.bad()) {
    return DefaultsError{"cannot be read"};
  }
  return Defaults{items[0], items[1], items[2], items[3], items[4],
                  items[5], items[6], items[7], items[8]};
}

DefaultsResult readDefaults(const std::filesystem::path& file) {
  errno = 0;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    if (errno == ENOENT) {
      return DefaultsError{"not found", true};
    }
    return DefaultsError{std::string("cannot be opened: ") +
                         (errno != 0 ? std::strerror(errno) : "unknown error")};
  }
  return parseDefaults(in);
}

std::optional<std::string> checkFileExtension(const std::string& extension) {
  if (extension.find('/') != std::string::npos) {
    return "the waypoint file extension " + base::quotedInput(extension) +
           " holds a path separator";
  }
  if (extension.find('\0') != std::string::npos) {
    return std::string("the waypoint file extension holds a NUL byte");
  }
  return std::nullopt;
}

}  // namespace qvchart::data
