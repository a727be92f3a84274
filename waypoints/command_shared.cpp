#include "waypoints/command_shared.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <variant>

#include "base/fatal_error.h"
#include "formats/encoding.h"
#include "formats/number_parsing.h"
#include "formats/number_text.h"
#include "loran/station_file.h"
#include "waypoints/messages.h"
#include "waypoints/record_files.h"

namespace qvchart::waypoints {

void requireFiles(std::span<const std::string_view> files, std::size_t count) {
  if (files.size() != count) {
    throw cli::UsageError{"needs " + formats::counted(count, "file") + ", got " +
                          std::to_string(files.size())};
  }
}

std::optional<formats::FormatChoice> givenFormat(const std::optional<formats::FormatChoice>& given,
                                                 const std::filesystem::path& path,
                                                 std::chrono::milliseconds timeLimit) {
  if (given) {
    return given;
  }
  return formats::formatOfFileName(path, timeLimit);
}

formats::FormatChoice formatOf(const std::optional<formats::FormatChoice>& given,
                               const std::filesystem::path& path, std::string_view choices,
                               std::chrono::milliseconds timeLimit) {
  if (auto format = givenFormat(given, path, timeLimit)) {
    return std::move(*format);
  }
  throw cli::UsageError{"cannot tell the format of " + shownName(path, false) +
                        " from its name; give --format " + std::string(choices)};
}

bool anyFormat(const formats::WaypointFormat&) {
  return true;
}

bool readable(const formats::WaypointFormat& format) {
  return format.reader.has_value();
}

bool ownFormat(const formats::WaypointFormat& format) {
  return format.familyPrefix.empty();
}

bool ownReadable(const formats::WaypointFormat& format) {
  return ownFormat(format) && readable(format);
}

std::string formatList(FormatTest keep,
                       std::string (*phrase)(const formats::WaypointFormat& format),
                       std::string_view last, std::string_view comma) {
  std::vector<std::string> phrases;
  for (const formats::WaypointFormat& format : formats::waypointFormats()) {
    if (keep(format)) {
      phrases.push_back(phrase(format));
    }
  }
  return formats::joined(phrases, last, comma);
}

std::string formatTitle(const formats::WaypointFormat& format) {
  return std::string(format.title);
}

std::string formatShortName(const formats::WaypointFormat& format) {
  return std::string(format.help.shortName.empty() ? format.title : format.help.shortName);
}

std::string nameWithMembers(const formats::WaypointFormat& format) {
  const std::string name = formats::commandLineName(format);
  return format.help.members.empty() ? name : name + ' ' + std::string(format.help.members);
}

std::string formatNames(FormatTest keep, std::string_view last, std::string_view comma) {
  return formatList(keep, formats::commandLineName, last, comma);
}

std::optional<formats::GpsbabelFormat> requireMember(const formats::FormatChoice& choice,
                                                     bool reading,
                                                     std::chrono::milliseconds timeLimit) {
  if (!choice.format->memberListing) {
    return std::nullopt;
  }
  auto listing = choice.format->memberListing(choice.member, reading, timeLimit);
  if (std::string* refusal = std::get_if<std::string>(&listing)) {
    throw cli::UsageError{std::move(*refusal)};
  }
  return std::get<formats::GpsbabelFormat>(std::move(listing));
}

std::string notAWaypointFile(const formats::TextKind& kind) {
  return "is " + std::string(kind.name == "XML" ? "an " : "a ") + std::string(kind.name) +
         " file, not a waypoint file";
}

void reportSuccess(bool quiet, std::ostream& to, const std::string& line) {
  if (!quiet) {
    to << line << '\n';
  }
}

void loadStations(StationOptions& stations, const Environment& environment) {
  if (!stations.file) {
    stations.file = environment.stationsFile;
  }
  if (!stations.file) {
    return;
  }
  const auto read = loran::readStationFile(readTextFile(*stations.file));
  if (const auto* error = std::get_if<loran::StationFileError>(&read)) {
    throw base::FatalError(*stations.file,
                           "line " + std::to_string(error->line) + ": " + error->message);
  }
  stations.table = std::make_shared<const loran::StationTable>(
      loran::builtInStations().with(std::get<std::vector<loran::Chain>>(read)));
}

const loran::StationTable& stationsOf(const StationOptions& stations) {
  return stations.table ? *stations.table : loran::builtInStations();
}

std::optional<loran::StationPair> givenPair(const StationOptions& stations) {
  if (!stations.pair) {
    return std::nullopt;
  }
  const auto pair = loran::parseStationPair(*stations.pair, stationsOf(stations));
  if (const auto* error = std::get_if<loran::FixError>(&pair)) {
    throw cli::UsageError{"--pair: " + error->message};
  }
  return std::get<loran::StationPair>(pair);
}

std::string datumNote(formats::Datum datum, std::string_view direction) {
  switch (datum) {
    case formats::Datum::wgs84:
      return "positions moved " + std::string(direction);
    case formats::Datum::nad27: {
      std::string moved(direction);
      moved.replace(moved.find("WGS 84"), 6, "NAD 27");
      return "positions moved " + moved +
             " through WGS 84 (PROJ's NAD 27 to WGS 84 of the EPSG, 5 to 10 m)";
    }
    case formats::Datum::wgs72:
      break;
  }
  return "positions taken as they are (--datum wgs72)";
}

void datumOption(cli::ArgumentParser& parser, formats::Datum& datum) {
  parser.value({"--datum"}, [&](std::string_view value) {
    if (value == "wgs84") {
      datum = formats::Datum::wgs84;
    } else if (value == "wgs72") {
      datum = formats::Datum::wgs72;
    } else if (value == "nad27") {
      datum = formats::Datum::nad27;
    } else {
      throw cli::UsageError{"--datum is wgs84, wgs72 or nad27, not " + std::string(value)};
    }
  });
}

void formatOption(cli::ArgumentParser& parser, std::optional<formats::FormatChoice>& format) {
  parser.value({"--format"}, [&](std::string_view value) {
    format = formats::formatNamed(value);
    if (!format) {
      throw cli::UsageError{"--format is " + formatNames() + ", not " + std::string(value)};
    }
  });
}

void quietOption(cli::ArgumentParser& parser, bool& quiet) {
  parser.flag({"--quiet", "-q"}, [&] { quiet = true; });
}

void forceOption(cli::ArgumentParser& parser, bool& force) {
  parser.flag({"--force"}, [&] { force = true; });
}

void noWaitOption(cli::ArgumentParser& parser, bool& noWait) {
  parser.flag({"--no-wait"}, [&] { noWait = true; });
}

void gpsbabelTimeoutOption(cli::ArgumentParser& parser, std::chrono::milliseconds& timeLimit) {
  parser.value({"--gpsbabel-timeout"}, [&](std::string_view value) {
    // A day at most: a longer wait is no limit.
    constexpr double longestSeconds = 86400;
    const std::optional<double> seconds = formats::parseNumber(value);
    if (!seconds || !(*seconds > 0) || *seconds > longestSeconds) {
      throw cli::UsageError{"--gpsbabel-timeout is seconds, more than 0 and at most 86400, not " +
                            std::string(value)};
    }
    timeLimit = std::max(std::chrono::milliseconds(1),
                         std::chrono::milliseconds(std::llround(*seconds * 1000)));
  });
}

void dryRunOption(cli::ArgumentParser& parser, bool& dryRun) {
  parser.flag({"--dry-run", "-n"}, [&] { dryRun = true; });
}

void verboseOption(cli::ArgumentParser& parser, bool& verbose) {
  parser.flag({"--verbose", "-v"}, [&] { verbose = true; });
}

void acceptPoorOption(cli::ArgumentParser& parser, bool& acceptPoor) {
  parser.flag({"--accept-poor"}, [&] { acceptPoor = true; });
}

void addChanges(RecordChanges& changes, const Messages::Kind& left, Messages& messages,
                std::string_view unit, std::string_view tighten) {
  for (std::string& line : expectedErrorSummary(changes, unit, tighten)) {
    messages.add(fixSummary, std::move(line));
  }
  for (std::string& line : changes.leftAsTheyWere) {
    messages.add(left, std::move(line));
  }
  for (std::string& line : changes.poor) {
    messages.add(poorFixes, std::move(line));
  }
  for (std::string& line : changes.ambiguous) {
    messages.add(twoCrossings, std::move(line));
  }
  for (std::string& line : changes.disagreeing) {
    messages.add(disagreeingReadings, std::move(line));
  }
}

void pairOption(cli::ArgumentParser& parser, StationOptions& stations) {
  parser.value({"--pair"}, [&](std::string_view value) { stations.pair = value; });
  stationsOption(parser, stations);
}

void stationsOption(cli::ArgumentParser& parser, StationOptions& stations) {
  parser.value({"--stations"}, [&](std::string_view value) { stations.file = value; });
}

}  // namespace qvchart::waypoints
