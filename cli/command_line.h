#pragma once

#include <algorithm>
#include <exception>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The command-line layer the three programs share (qvchart, qvpreview,
// qvwaypoints): exit statuses, the usage error, one grammar of options, and
// file formats told by a file's extension.
namespace qvchart::cli {

inline constexpr int exitSuccess = 0;
inline constexpr int exitFailure = 1;  // a file could not be read, written or understood
inline constexpr int exitUsage = 2;    // the command line was wrong

// A command line the tool cannot take; the message says what is wrong with it.
struct UsageError {
  std::string message;
};

// The options of one command line and what to do with each argument. The
// grammar: "--name value" and "--name=value" for an option with a value (the
// value may begin with "-"), "--name" alone for one without; "-" and every
// word that does not begin with "-" are operands, and so is everything after
// "--". Arguments are taken in order, and the first one that cannot be taken
// ends the parse with a UsageError:
//   "unknown option --name", "--name needs a value", "--name takes no value",
// or whatever message a handler throws.
class ArgumentParser {
 public:
  using FlagHandler = std::function<void()>;
  using ValueHandler = std::function<void(std::string_view)>;

  // An option without a value under each of its names ("-h", "--help").
  ArgumentParser& flag(std::initializer_list<std::string_view> names, FlagHandler take);
  // An option with a value under each of its names ("-o", "--output").
  ArgumentParser& value(std::initializer_list<std::string_view> names, ValueHandler take);
  // What to do with each operand; without one, an operand is a UsageError.
  ArgumentParser& operands(ValueHandler take);

  // Hands each argument to its handler; throws UsageError.
  void parse(std::span<const std::string_view> arguments) const;

 private:
  struct Option {
    std::vector<std::string> names;
    FlagHandler flag;    // set for an option without a value
    ValueHandler value;  // set for an option with one
  };

  const Option* named(std::string_view name) const;

  std::vector<Option> options_;
  ValueHandler operand_;
};

// A whole decimal number, nothing before or after it.
std::optional<long> wholeNumber(std::string_view text);

// A file format and the name that stands for it on the command line and as a
// file's extension ("pdf", "gpx").
template <typename Format>
struct FormatName {
  std::string_view name;
  Format format;
};

template <typename Format>
std::optional<Format> formatNamed(std::string_view name,
                                  std::span<const FormatName<Format>> formats) {
  const auto found = std::find_if(formats.begin(), formats.end(),
                                  [&](const FormatName<Format>& f) { return f.name == name; });
  return found == formats.end() ? std::nullopt : std::optional<Format>(found->format);
}

// The extension of a file's name without its dot, in lower case: "pdf" for
// "chart.PDF", "" for "chart".
std::string lowerCaseExtension(const std::filesystem::path& path);

// The format a file's extension names, letter case aside.
template <typename Format>
std::optional<Format> formatOfName(const std::filesystem::path& path,
                                   std::span<const FormatName<Format>> formats) {
  const std::string extension = lowerCaseExtension(path);
  return extension.empty() ? std::nullopt : formatNamed(extension, formats);
}

// Reports a usage error as "<program>: <message>" and a line that says where
// to learn more; returns exitUsage.
int reportUsageError(std::ostream& err, std::string_view program, const UsageError& error,
                     std::string_view hint);

// Reports a failure as "<program>: <what>"; returns exitFailure.
int reportFailure(std::ostream& err, std::string_view program, const std::exception& failure);

}  // namespace qvchart::cli
