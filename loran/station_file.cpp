#include "loran/station_file.h"

#include <csv.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>

#include "base/quoted.h"
#include "loran/time_difference.h"

namespace qvchart::loran {
namespace {

constexpr std::size_t columnCount = 7;

// One line's fields, split by libcsv: strict, so that a quote inside an
// unquoted field or a quote left open is an error.
std::optional<std::vector<std::string>> splitLine(std::string_view line) {
  csv_parser parser{};
  if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI) != 0) {
    return std::nullopt;
  }
  const std::unique_ptr<csv_parser, void (*)(csv_parser*)> owner(&parser, csv_free);
  std::vector<std::string> fields;
  const auto onField = [](void* text, std::size_t size, void* data) {
    auto* out = static_cast<std::vector<std::string>*>(data);
    out->push_back(text == nullptr ? std::string() : std::string(static_cast<char*>(text), size));
  };
  if (csv_parse(&parser, line.data(), line.size(), onField, nullptr, &fields) != line.size() ||
      csv_fini(&parser, onField, nullptr, &fields) != 0) {
    return std::nullopt;
  }
  return fields;
}

std::optional<double> parseDecimal(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() ||
      !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::optional<int> parseGri(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.size() != 4 || error != std::errc{} || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

std::string fixed(double value, int decimals) {
  std::array<char, 64> text{};
  std::snprintf(text.data(), text.size(), "%.*f", decimals, value);
  return text.data();
}

// RFC 4180: a field holding a comma, a quote or a line end is quoted.
std::string quoted(std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    return std::string(field);
  }
  std::string out = "\"";
  for (const char c : field) {
    out += c;
    if (c == '"') {
      out += '"';
    }
  }
  return out + '"';
}

struct ParsedRow {
  StationRow row;
  int line;
};

std::variant<StationRow, std::string> rowOf(const std::vector<std::string>& fields) {
  if (fields.size() != columnCount) {
    return std::to_string(fields.size()) + " fields where the header has " +
           std::to_string(columnCount);
  }
  StationRow row;
  const std::optional<int> gri = parseGri(fields[0]);
  if (!gri) {
    return "chain " + base::quotedInput(fields[0]) + " is not a GRI of four digits";
  }
  row.gri = *gri;
  if (fields[1].size() != 1) {
    return "station " + base::quotedInput(fields[1]) + " is not one letter";
  }
  row.letter = fields[1][0];
  row.name = fields[2];
  const std::array<const char*, 4> names{"latitude", "longitude", "emission_delay_us",
                                         "coding_delay_us"};
  std::array<std::optional<double>, 4> numbers;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const std::string& text = fields[3 + i];
    if (i == 3 && text.empty()) {
      continue;
    }
    numbers[i] = parseDecimal(text);
    if (!numbers[i]) {
      return std::string(names[i]) + " " + base::quotedInput(text) + " is not a number";
    }
  }
  row.position = {*numbers[0], *numbers[1]};
  row.emissionDelayUs = *numbers[2];
  row.codingDelayUs = numbers[3];
  return row;
}

std::optional<std::string> baselineError(const Chain& chain, const Secondary& secondary) {
  const StationId id{&chain, &secondary};
  const double differenceUs = secondary.emissionDelayUs - secondary.codingDelayUs;
  const double baselineUs = baselineLengthUs(id);
  if (std::abs(differenceUs - baselineUs) <= baselineToleranceUs) {
    return std::nullopt;
  }
  return id.text() + " (" + secondary.station.name + "): emission delay less coding delay is " +
         fixed(differenceUs, 2) + " us, the baseline from " + chain.master.name + " is " +
         fixed(baselineUs, 2) + " us; they must agree within " + fixed(baselineToleranceUs, 0) +
         " us";
}

}  // namespace

std::variant<std::vector<Chain>, StationFileError> readStationFile(std::string_view text) {
  std::vector<ParsedRow> parsed;
  bool headerSeen = false;
  int line = 0;
  while (!text.empty()) {
    ++line;
    const std::size_t end = text.find('\n');
    std::string_view content = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!content.empty() && content.back() == '\r') {
      content.remove_suffix(1);
    }
    if (content.find_first_not_of(" \t") == std::string_view::npos) {
      continue;
    }
    if (!headerSeen) {
      if (content != stationFileHeader) {
        return StationFileError{line, "the header must be " + std::string(stationFileHeader)};
      }
      headerSeen = true;
      continue;
    }
    const std::optional<std::vector<std::string>> fields = splitLine(content);
    if (!fields) {
      return StationFileError{line, "not a line of CSV (a quote out of place or left open)"};
    }
    auto row = rowOf(*fields);
    if (const auto* why = std::get_if<std::string>(&row)) {
      return StationFileError{line, *why};
    }
    parsed.push_back({std::get<StationRow>(std::move(row)), line});
  }
  if (!headerSeen) {
    return StationFileError{line == 0 ? 1 : line,
                            "no header; the first line must be " + std::string(stationFileHeader)};
  }
  std::vector<StationRow> rows;
  for (const ParsedRow& p : parsed) {
    rows.push_back(p.row);
  }
  auto chains = chainsFromRows(rows);
  if (const auto* error = std::get_if<RowError>(&chains)) {
    return StationFileError{parsed[error->row].line, error->message};
  }
  auto& all = std::get<std::vector<Chain>>(chains);
  for (const Chain& chain : all) {
    for (const Secondary& secondary : chain.secondaries) {
      if (std::optional<std::string> why = baselineError(chain, secondary)) {
        int at = 0;
        for (const ParsedRow& p : parsed) {
          if (p.row.gri == chain.gri && p.row.letter == secondary.letter) {
            at = p.line;
          }
        }
        return StationFileError{at, *why};
      }
    }
  }
  return std::move(all);
}

std::string stationFileText(std::span<const Chain> chains) {
  std::string out = std::string(stationFileHeader) + '\n';
  for (const StationRow& row : rowsOf(chains)) {
    out += std::to_string(row.gri) + ',' + row.letter + ',' + quoted(row.name) + ',' +
           fixed(row.position.latitudeDeg, 9) + ',' + fixed(row.position.longitudeDeg, 9) + ',' +
           fixed(row.emissionDelayUs, 2) + ',' +
           (row.codingDelayUs ? fixed(*row.codingDelayUs, 2) : std::string()) + '\n';
  }
  return out;
}

}  // namespace qvchart::loran
