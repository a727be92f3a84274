#include "loran/stations.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <map>

#include "base/trimmed.h"

namespace qvchart::loran {
namespace {

// A row as the Handbook prints it: degrees, minutes and seconds north and
// west; a coding delay of 0 for the master, which has none.
struct HandbookRow {
  int gri;
  char letter;
  std::string_view name;
  int latDeg, latMin;
  double latSec;
  int lonDeg, lonMin;
  double lonSec;
  double emissionDelayUs;
  double codingDelayUs;
};

// clang-format off
constexpr std::array<HandbookRow, 30> handbookRows{{
    // Canadian East Coast
    {5930, 'M', "Caribou, ME",        46, 48, 27.305,  67, 55, 37.159,     0.00,     0},
    {5930, 'X', "Nantucket, MA",      41, 15, 11.893,  69, 58, 38.541, 13131.88, 11000},
    {5930, 'Y', "Cape Race, NL",      46, 46, 32.286,  53, 10, 28.244, 28755.02, 25000},
    // Canadian West Coast
    {5990, 'M', "Williams Lake, BC",  51, 57, 58.876, 122, 22,  1.732,     0.00,     0},
    {5990, 'X', "Shoal Cove, AK",     55, 26, 20.940, 131, 15, 19.094, 13343.60, 11000},
    {5990, 'Y', "George, WA",         47,  3, 48.096, 119, 44, 38.976, 28927.36, 27000},
    {5990, 'Z', "Port Hardy, BC",     50, 36, 29.830, 127, 21, 28.489, 42266.63, 41000},
    // Southeast U.S.
    {7980, 'M', "Malone, FL",         30, 59, 38.870,  85, 10,  8.751,     0.00,     0},
    {7980, 'W', "Grangeville, LA",    30, 43, 33.149,  90, 49, 43.046, 12809.54, 11000},
    {7980, 'X', "Raymondville, TX",   26, 31, 55.141,  97, 49, 59.539, 27443.38, 23000},
    {7980, 'Y', "Jupiter, FL",        27,  1, 58.528,  80,  6, 53.526, 45201.88, 43000},
    {7980, 'Z', "Carolina Beach, NC", 34,  3, 46.208,  77, 54, 46.100, 61542.72, 59000},
    // North Central U.S.
    {8290, 'M', "Havre, MT",          48, 44, 38.589, 109, 58, 53.600,     0.00,     0},
    {8290, 'W', "Baudette, MN",       48, 36, 49.947,  94, 33, 17.915, 14786.56, 11000},
    {8290, 'X', "Gillette, WY",       44,  0, 11.305, 105, 37, 24.097, 29084.44, 27000},
    {8290, 'Y', "Williams Lake, BC",  51, 57, 58.876, 122, 22,  1.732, 45171.62, 42000},
    // Great Lakes
    {8970, 'M', "Dana, IN",           39, 51,  7.658,  87, 29, 11.586,     0.00,     0},
    {8970, 'W', "Malone, FL",         30, 59, 38.870,  85, 10,  8.751, 14355.11, 11000},
    {8970, 'X', "Seneca, NY",         42, 42, 50.716,  76, 49, 33.308, 31162.06, 28000},
    {8970, 'Y', "Baudette, MN",       48, 36, 49.947,  94, 33, 17.915, 47753.74, 44000},
    {8970, 'Z', "Boise City, OK",     36, 30, 20.787, 102, 53, 59.672, 63669.46, 59000},
    // U.S. West Coast
    {9940, 'M', "Fallon, NV",         39, 33,  6.740, 118, 49, 56.407,     0.00,     0},
    {9940, 'W', "George, WA",         47,  3, 48.096, 119, 44, 38.976, 13796.90, 11000},
    {9940, 'X', "Middletown, CA",     38, 46, 56.975, 122, 29, 44.542, 28094.50, 27000},
    {9940, 'Y', "Searchlight, NV",    35, 19, 18.305, 114, 48, 17.360, 41967.30, 40000},
    // Northeast U.S.
    {9960, 'M', "Seneca, NY",         42, 42, 50.716,  76, 49, 33.308,     0.00,     0},
    {9960, 'W', "Caribou, ME",        46, 48, 27.305,  67, 55, 37.159, 13797.20, 11000},
    {9960, 'X', "Nantucket, MA",      41, 15, 11.893,  69, 58, 38.541, 26969.93, 25000},
    {9960, 'Y', "Carolina Beach, NC", 34,  3, 46.208,  77, 54, 46.100, 42221.64, 39000},
    {9960, 'Z', "Dana, IN",           39, 51,  7.658,  87, 29, 11.586, 57162.06, 54000},
}};
// clang-format on

constexpr char masterLetter = 'M';
constexpr int smallestGri = 1000;
constexpr int largestGri = 9999;
// A GRI is in tens of microseconds.
constexpr double microsecondsPerGriUnit = 10.0;

std::vector<StationRow> builtInRows() {
  std::vector<StationRow> rows;
  for (const HandbookRow& h : handbookRows) {
    StationRow row;
    row.gri = h.gri;
    row.letter = h.letter;
    row.name = std::string(h.name);
    row.position = {h.latDeg + h.latMin / 60.0 + h.latSec / 3600.0,
                    -(h.lonDeg + h.lonMin / 60.0 + h.lonSec / 3600.0)};
    row.emissionDelayUs = h.emissionDelayUs;
    if (h.letter != masterLetter) {
      row.codingDelayUs = h.codingDelayUs;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

bool isSecondaryLetter(char letter) {
  return letter >= 'V' && letter <= 'Z';
}

std::string chainText(int gri) {
  return std::to_string(gri);
}

std::optional<std::string> delayError(const StationRow& row, double delayUs, const char* what) {
  const double periodUs = row.gri * microsecondsPerGriUnit;
  if (std::isfinite(delayUs) && delayUs >= 0 && delayUs < periodUs) {
    return std::nullopt;
  }
  return chainText(row.gri) + row.letter + ": the " + what +
         " must be 0 or more and less than the chain's period, " + std::to_string(row.gri) + "0 us";
}

std::optional<std::string> rowError(const StationRow& row) {
  const std::string station = chainText(row.gri) + row.letter;
  if (row.gri < smallestGri || row.gri > largestGri) {
    return "the chain " + std::to_string(row.gri) + " is not a GRI of four digits";
  }
  if (row.letter != masterLetter && !isSecondaryLetter(row.letter)) {
    return station + ": a station is M, the master, or a secondary V, W, X, Y or Z";
  }
  if (!isPosition(row.position) || !(std::abs(row.position.longitudeDeg) <= 180.0)) {
    return station + ": the latitude must be -90 to 90 and the longitude -180 to 180";
  }
  if (row.letter == masterLetter) {
    if (row.emissionDelayUs != 0 || row.codingDelayUs) {
      return station + ": the master's emission delay is 0 and it has no coding delay";
    }
    return std::nullopt;
  }
  if (!row.codingDelayUs) {
    return station + ": a secondary needs a coding delay";
  }
  if (auto error = delayError(row, row.emissionDelayUs, "emission delay")) {
    return error;
  }
  return delayError(row, *row.codingDelayUs, "coding delay");
}

}  // namespace

bool isPosition(Position p) {
  return std::isfinite(p.latitudeDeg) && std::isfinite(p.longitudeDeg) &&
         std::abs(p.latitudeDeg) <= 90.0;
}

std::variant<std::vector<Chain>, RowError> chainsFromRows(std::span<const StationRow> rows) {
  struct Gathered {
    std::optional<Station> master;
    std::vector<Secondary> secondaries;
    std::size_t firstRow = 0;
  };
  std::map<int, Gathered> byGri;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const StationRow& row = rows[i];
    if (std::optional<std::string> error = rowError(row)) {
      return RowError{i, *error};
    }
    const auto [it, added] = byGri.try_emplace(row.gri);
    Gathered& chain = it->second;
    if (added) {
      chain.firstRow = i;
    }
    const bool twice =
        row.letter == masterLetter
            ? chain.master.has_value()
            : std::any_of(chain.secondaries.begin(), chain.secondaries.end(),
                          [&](const Secondary& s) { return s.letter == row.letter; });
    if (twice) {
      return RowError{i, chainText(row.gri) + row.letter + " is named twice"};
    }
    const Station station{row.name, row.position};
    if (row.letter == masterLetter) {
      chain.master = station;
    } else {
      chain.secondaries.push_back({row.letter, station, row.emissionDelayUs, *row.codingDelayUs});
    }
  }
  std::vector<Chain> chains;
  for (auto& [gri, gathered] : byGri) {
    if (!gathered.master) {
      return RowError{gathered.firstRow, "the chain " + chainText(gri) + " has no master, M"};
    }
    if (gathered.secondaries.empty()) {
      return RowError{gathered.firstRow, "the chain " + chainText(gri) + " has no secondary"};
    }
    std::sort(gathered.secondaries.begin(), gathered.secondaries.end(),
              [](const Secondary& a, const Secondary& b) { return a.letter < b.letter; });
    chains.push_back({gri, *gathered.master, std::move(gathered.secondaries)});
  }
  return chains;
}

std::vector<StationRow> rowsOf(std::span<const Chain> chains) {
  std::vector<StationRow> rows;
  for (const Chain& chain : chains) {
    rows.push_back({chain.gri, masterLetter, chain.master.name, chain.master.position, 0.0, {}});
    for (const Secondary& s : chain.secondaries) {
      rows.push_back({chain.gri, s.letter, s.station.name, s.station.position, s.emissionDelayUs,
                      s.codingDelayUs});
    }
  }
  return rows;
}

StationTable::StationTable(std::vector<Chain> chains) : chains_(std::move(chains)) {
  std::stable_sort(chains_.begin(), chains_.end(),
                   [](const Chain& a, const Chain& b) { return a.gri < b.gri; });
}

const Chain* StationTable::chain(int gri) const {
  for (const Chain& c : chains_) {
    if (c.gri == gri) {
      return &c;
    }
  }
  return nullptr;
}

StationTable StationTable::with(std::vector<Chain> added) const {
  std::vector<Chain> all;
  for (const Chain& c : chains_) {
    const bool replaced =
        std::any_of(added.begin(), added.end(), [&](const Chain& a) { return a.gri == c.gri; });
    if (!replaced) {
      all.push_back(c);
    }
  }
  for (Chain& c : added) {
    all.push_back(std::move(c));
  }
  return StationTable(std::move(all));
}

const StationTable& builtInStations() {
  static const StationTable table = [] {
    const std::vector<StationRow> rows = builtInRows();
    auto chains = chainsFromRows(rows);
    return StationTable(std::move(std::get<std::vector<Chain>>(chains)));
  }();
  return table;
}

std::string StationId::text() const {
  return std::to_string(chain->gri) + secondary->letter;
}

std::optional<StationId> parseStationId(std::string_view text, const StationTable& table) {
  text = base::trimmed(text, " \t");
  if (text.size() != 5) {
    return std::nullopt;
  }
  int gri = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + 4, gri);
  if (error != std::errc{} || end != text.data() + 4) {
    return std::nullopt;
  }
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[4])));
  const Chain* chain = table.chain(gri);
  if (chain == nullptr) {
    return std::nullopt;
  }
  for (const Secondary& secondary : chain->secondaries) {
    if (secondary.letter == letter) {
      return StationId{chain, &secondary};
    }
  }
  return std::nullopt;
}

}  // namespace qvchart::loran
