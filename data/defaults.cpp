#include "data/defaults.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sstream>
#include <vector>

#include "base/quoted.h"
#include "files/owned_descriptor.h"

namespace qvchart::data {
namespace {

constexpr std::size_t itemCount = 9;

// The items as the program names them, in the file's order.
// clang-format off
constexpr std::array<const char*, itemCount> itemNames = {
    "vessel", "captain", "VHF call sign", "registration", "suite item",
    "waypoint file extension", "suite item", "first station", "second station",
};
// clang-format on

bool isLineEnd(int c) {
  return c == '\r' || c == '\n';
}

// A stream read by the reading rules, counting its lines as it goes.
class ItemReader {
 public:
  explicit ItemReader(std::istream& in) : in_(in) {}

  // Skips the blanks and line ends in front of an item: false where the
  // stream ends first.
  bool atItem() {
    while (in_.peek() == ' ' || isLineEnd(in_.peek())) {
      get();
    }
    return in_.peek() != EOF;
  }
  int line() const { return line_; }
  std::string item() { return in_.peek() == '"' ? quoted() : plain(); }

 private:
  // A CR, an LF, or the LF of a CR LF pair ends a line once.
  int get() {
    const int c = in_.get();
    if (c == '\r' || (c == '\n' && last_ != '\r')) {
      ++line_;
    }
    last_ = c;
    return c;
  }

  // Drops whatever stands between a closing quote and the comma or line end.
  void skipToSeparator() {
    for (int c = get(); c != EOF && c != ',' && !isLineEnd(c); c = get()) {
    }
  }

  std::string quoted() {
    get();  // the opening quote
    std::string item;
    for (int c = get(); c != EOF && c != '"'; c = get()) {
      item.push_back(static_cast<char>(c));
    }
    skipToSeparator();
    return item;
  }

  std::string plain() {
    std::string item;
    for (int c = get(); c != EOF && c != ',' && !isLineEnd(c); c = get()) {
      item.push_back(static_cast<char>(c));
    }
    while (!item.empty() && item.back() == ' ') {
      item.pop_back();
    }
    return item;
  }

  std::istream& in_;
  int line_ = 1;
  int last_ = EOF;
};

struct Item {
  std::string text;
  int line = 1;
};

// Up to `most` items, fewer where the stream ends first.
std::vector<Item> readItems(ItemReader& reader, std::size_t most) {
  std::vector<Item> items;
  while (items.size() < most && reader.atItem()) {
    const int line = reader.line();
    items.push_back({reader.item(), line});
  }
  return items;
}

DefaultsResult defaultsOf(const std::vector<Item>& items, const std::istream& in) {
  if (in.bad()) {
    return DefaultsError{"cannot be read"};
  }
  if (items.size() < itemCount) {
    return DefaultsError{"holds " + std::to_string(items.size()) + " of the nine items"};
  }
  return Defaults{items[0].text, items[1].text, items[2].text, items[3].text, items[4].text,
                  items[5].text, items[6].text, items[7].text, items[8].text};
}

std::array<const std::string*, itemCount> itemsOf(const Defaults& defaults) {
  return {&defaults.vessel,       &defaults.captain,  &defaults.vhfCallSign,
          &defaults.registration, &defaults.item5,    &defaults.fileExtension,
          &defaults.item7,        &defaults.station1, &defaults.station2};
}

bool isControlByte(unsigned char c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

std::string systemReason(int error) {
  return error != 0 ? std::strerror(error) : "unknown error";
}

// Opens the file, trying again after each signal; -1 with errno on failure.
int openForReading(const std::filesystem::path& file,
                   const std::function<void()>& whileInterrupted) {
  for (;;) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0 || errno != EINTR) {
      return fd;
    }
    if (whileInterrupted) {
      whileInterrupted();
    }
  }
}

// Up to `most` bytes of the file; an errno where a read failed.
std::variant<std::string, int> readUpTo(int fd, std::size_t most,
                                        const std::function<void()>& whileInterrupted) {
  std::string bytes(most, '\0');
  std::size_t got = 0;
  while (got < most) {
    const ssize_t n = ::read(fd, bytes.data() + got, most - got);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      return errno;
    } else if (whileInterrupted) {
      whileInterrupted();
    }
  }
  bytes.resize(got);
  return bytes;
}

}  // namespace

DefaultsResult parseDefaults(std::istream& in) {
  ItemReader reader(in);
  return defaultsOf(readItems(reader, itemCount), in);
}

DefaultsFileResult readDefaultsFile(const std::filesystem::path& file,
                                    const std::function<void()>& whileInterrupted) {
  const int fd = openForReading(file, whileInterrupted);
  if (fd < 0) {
    if (errno == ENOENT) {
      return DefaultsError{"not found", true};
    }
    return DefaultsError{"cannot be opened: " + systemReason(errno)};
  }
  const files::OwnedDescriptor opened(fd);
  // One byte more than is read tells whether the file goes on.
  std::variant<std::string, int> contents =
      readUpTo(opened.get(), defaultsReadLimit + 1, whileInterrupted);
  if (const int* error = std::get_if<int>(&contents)) {
    return DefaultsError{"cannot be read: " + systemReason(*error)};
  }
  std::string& bytes = std::get<std::string>(contents);
  const bool cut = bytes.size() > defaultsReadLimit;
  bytes.resize(std::min(bytes.size(), defaultsReadLimit));

  std::istringstream in(bytes);
  ItemReader reader(in);
  const std::vector<Item> items = readItems(reader, itemCount);
  DefaultsResult defaults = defaultsOf(items, in);
  if (auto* error = std::get_if<DefaultsError>(&defaults)) {
    return *error;
  }
  if (cut && in.eof()) {
    return DefaultsError{"has no end to its ninth item in the first " +
                         std::to_string(defaultsReadLimit) + " bytes"};
  }
  DefaultsFile read{std::get<Defaults>(std::move(defaults))};
  for (std::size_t i = 0; i < itemCount; ++i) {
    read.itemLines[i] = items[i].line;
  }
  const std::vector<Item> after = readItems(reader, std::numeric_limits<std::size_t>::max());
  read.itemsAfterTheNinth = after.size();
  read.lineAfterTheNinth = after.empty() ? 0 : after.front().line;
  read.readToItsEnd = !cut;
  return read;
}

DefaultsResult readDefaults(const std::filesystem::path& file,
                            const std::function<void()>& whileInterrupted) {
  DefaultsFileResult read = readDefaultsFile(file, whileInterrupted);
  if (auto* error = std::get_if<DefaultsError>(&read)) {
    return *error;
  }
  return std::get<DefaultsFile>(std::move(read)).defaults;
}

std::optional<std::string> checkItemBytes(const DefaultsFile& file) {
  const std::array<const std::string*, itemCount> items = itemsOf(file.defaults);
  for (std::size_t i = 0; i < itemCount; ++i) {
    for (const char c : *items[i]) {
      const auto byte = static_cast<unsigned char>(c);
      if (isControlByte(byte)) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(byte));
        return "item " + std::to_string(i + 1) + " (" + itemNames[i] + ") on line " +
               std::to_string(file.itemLines[i]) + " holds the control byte " + hex;
      }
    }
  }
  return std::nullopt;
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
