#include "formats/record_mapping.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/fatal_error.h"
#include "base/quoted.h"
#include "formats/dms_encoding.h"
#include "formats/number_text.h"
#include "formats/spot_type_symbols.h"
#include "formats/text_fields.h"
#include "geo/dms.h"

namespace qvchart::formats {
namespace {

// Two positions closer than this are the same waypoint (about 0.3 m).
constexpr double samePositionSeconds = 0.01;

struct DmsPair {
  double latitude;
  double longitude;
};

std::string placeOf(const WaypointEntry& entry) {
  return std::string(entry.place) + " " + std::to_string(entry.line);
}

[[noreturn]] void fail(std::string_view sourceName, const WaypointEntry& entry,
                       const std::string& why) {
  throw base::FatalError(std::string(sourceName), placeOf(entry) + ": " + why);
}

bool samePosition(GeoPosition a, GeoPosition b) {
  const double dLat = std::fabs(a.latitudeDeg - b.latitudeDeg) * 3600.0;
  const double dLon = std::fabs(std::remainder(a.longitudeDeg - b.longitudeDeg, 360.0)) * 3600.0;
  return dLat <= samePositionSeconds && dLon <= samePositionSeconds;
}

void checkOnEarth(GeoPosition p, std::string_view sourceName, const WaypointEntry& entry) {
  if (!std::isfinite(p.latitudeDeg) || std::fabs(p.latitudeDeg) > 90.0) {
    fail(sourceName, entry, "latitude " + exactNumber(p.latitudeDeg) + " is outside -90..90");
  }
  if (!std::isfinite(p.longitudeDeg) || std::fabs(p.longitudeDeg) > 180.0) {
    fail(sourceName, entry, "longitude " + exactNumber(p.longitudeDeg) + " is outside -180..180");
  }
}

DmsPair encodedPosition(GeoPosition wgs72, std::string_view sourceName,
                        const WaypointEntry& entry) {
  const auto latitude = degreesToDms(wgs72.latitudeDeg);
  const auto longitude = degreesToDms(-wgs72.longitudeDeg);
  if (!latitude || !longitude) {
    fail(sourceName, entry, "position has no dd.mmss form");
  }
  return {*latitude, *longitude};
}

// The decimal position agrees with the exact pair when it is where either
// reading of the pair puts it: exports write the digits' reading, older ones
// QVCHART's.
bool agreesWithExact(const data::WaypointRecord& exact, GeoPosition decimalWgs72) {
  const auto chart = recordPosition(exact);
  const auto digits = recordDigitsPosition(exact);
  return (chart && samePosition(*chart, decimalWgs72)) ||
         (digits && samePosition(*digits, decimalWgs72));
}

DmsPair chosenPosition(const WaypointEntry& entry, std::string_view sourceName, Datum datum,
                       PositionRule rule) {
  std::optional<DmsPair> exact;
  data::WaypointRecord probe;
  if (entry.latitudeDms.has_value() != entry.longitudeDms.has_value()) {
    fail(sourceName, entry, "a dd.mmss latitude needs a dd.mmss longitude and back");
  }
  if (entry.latitudeDms) {
    exact = DmsPair{*entry.latitudeDms, *entry.longitudeDms};
    probe.latitude = exact->latitude;
    probe.longitude = exact->longitude;
    if (!recordPosition(probe)) {
      fail(sourceName, entry,
           "dd.mmss position " + exactNumber(exact->latitude) + " " +
               exactNumber(exact->longitude) + " is not on the earth");
    }
  }
  if (!entry.position) {
    if (!exact) {
      fail(sourceName, entry, "the waypoint has no position");
    }
    return *exact;
  }
  checkOnEarth(*entry.position, sourceName, entry);
  const GeoPosition wgs72 = fromOutsideDatum(*entry.position, datum);
  if (exact && agreesWithExact(probe, wgs72)) {
    return *exact;
  }
  if (exact && rule == PositionRule::mustAgree) {
    fail(sourceName, entry,
         "the decimal and the dd.mmss position are different places; keep one of them");
  }
  return encodedPosition(wgs72, sourceName, entry);
}

std::string fitted(const std::optional<std::string>& text, std::size_t width,
                   std::string_view label, const WaypointEntry& entry, ImportNotes& notes) {
  if (!text) {
    return {};
  }
  if (trimTrailingBlanks(*text).size() <= width) {
    return *text;
  }
  notes.cutTexts.push_back(placeOf(entry) + ": " + std::string(label) + " " +
                           base::quotedInput(*text) + " cut to " + std::to_string(width) +
                           " characters");
  return text->substr(0, width);
}

std::int16_t symbolSpotType(const std::optional<std::string>& symbol, ImportNotes& notes) {
  if (!symbol) {
    return defaultSpotType;
  }
  if (const auto known = spotTypeFromSymbol(*symbol)) {
    return *known;
  }
  auto& defaulted = notes.defaultedSymbols;
  const auto seen = std::find_if(defaulted.begin(), defaulted.end(),
                                 [&](const DefaultedSymbol& d) { return d.symbol == *symbol; });
  if (seen == defaulted.end()) {
    defaulted.push_back({*symbol, 1});
  } else {
    ++seen->count;
  }
  return defaultSpotType;
}

GeoPosition onEarthEast(double latitude, double longitudeWest) {
  double longitudeEast = -longitudeWest;
  if (std::fabs(longitudeEast) > 180.0) {
    longitudeEast = std::remainder(longitudeEast, 360.0);
  }
  return GeoPosition{latitude, longitudeEast + 0.0};
}

bool onEarth(double latitude, double longitudeWest) {
  return std::isfinite(latitude) && std::fabs(latitude) <= 90.0 && std::isfinite(longitudeWest);
}

// "27 49 04.00 N" from signed degrees, seconds to hundredths.
std::string angleDmsText(double degrees, char positive, char negative, int degreeDigits) {
  const auto hundredths = static_cast<long long>(std::llround(std::fabs(degrees) * 360000.0));
  std::string text;
  appendPadded(text, hundredths / 360000, degreeDigits);
  text += ' ';
  appendPadded(text, hundredths / 6000 % 60, 2);
  text += ' ';
  appendPadded(text, hundredths / 100 % 60, 2);
  text += '.';
  appendPadded(text, hundredths % 100, 2);
  text += ' ';
  text += degrees < 0 ? negative : positive;
  return text;
}

bool filledIn(const std::string& shown, const EntryTexts& exact) {
  return madeUpName(shown) || std::any_of(exact.begin(), exact.end(), [&](const auto& text) {
           return text && !shown.empty() && visibleText(*text) == visibleText(shown);
         });
}

std::optional<std::string> chosenText(const EntryTexts& exact, const EntryTexts& shownTexts,
                                      std::size_t i, ImportNotes& notes) {
  const std::optional<std::string>& standard = shownTexts[i];
  const std::string shown = standard.value_or("");
  if (exact[i] && visibleText(*exact[i]) == visibleText(shown)) {
    return exact[i];
  }
  if (exact[i] && visibleText(*exact[i]).empty() && filledIn(shown, exact)) {
    return exact[i];
  }
  if (!standard) {
    return std::nullopt;
  }
  return recordText(shown, false, notes);
}

}  // namespace

bool madeUpName(std::string_view name) {
  return name.size() > 3 && name.starts_with("WPT") &&
         std::all_of(name.begin() + 3, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string recordText(std::string_view utf8, bool decodeEscapes, ImportNotes& notes) {
  SingleByteText converted = toSingleByte(utf8, decodeEscapes);
  notes.replacedCharacters += converted.replaced;
  notes.transliteratedTexts += converted.transliterated ? 1 : 0;
  return std::move(converted.bytes);
}

void chooseTexts(const EntryTexts& exact, const EntryTexts& shown, WaypointEntry& entry,
                 ImportNotes& notes) {
  entry.textA = chosenText(exact, shown, 0, notes);
  entry.textB = chosenText(exact, shown, 1, notes);
  entry.textC = chosenText(exact, shown, 2, notes);
}

data::WaypointRecord entryToRecord(const WaypointEntry& entry, std::string_view sourceName,
                                   Datum datum, PositionRule rule, ImportNotes& notes) {
  data::WaypointRecord record;
  const DmsPair position = chosenPosition(entry, sourceName, datum, rule);
  record.latitude = position.latitude;
  record.longitude = position.longitude;
  record.tdSecond = entry.tdSecond.value_or(0.0);
  record.tdFirst = entry.tdFirst.value_or(0.0);
  record.textA = fitted(entry.textA, data::record_field::textA.size, "name", entry, notes);
  record.code = fitted(entry.code, data::record_field::code.size, "code", entry, notes);
  record.textB = fitted(entry.textB, data::record_field::textB.size, "comment", entry, notes);
  record.textC = fitted(entry.textC, data::record_field::textC.size, "description", entry, notes);
  record.spotType = entry.spotType ? *entry.spotType : symbolSpotType(entry.symbol, notes);
  record.wordA = entry.wordA.value_or(0);
  record.wordB = entry.wordB.value_or(0);
  return record;
}

std::optional<GeoPosition> recordPosition(const data::WaypointRecord& record) {
  const double latitude = geo::dmsToDegrees(record.latitude);
  const double longitudeWest = geo::dmsToDegrees(record.longitude);
  if (!onEarth(latitude, longitudeWest)) {
    return std::nullopt;
  }
  return onEarthEast(latitude, longitudeWest);
}

std::optional<loran::Position> recordWgs84Position(const data::WaypointRecord& record) {
  const std::optional<GeoPosition> wgs72 = recordPosition(record);
  if (!wgs72) {
    return std::nullopt;
  }
  const GeoPosition wgs84 = wgs72ToWgs84(*wgs72);
  return loran::Position{wgs84.latitudeDeg, wgs84.longitudeDeg};
}

std::optional<GeoPosition> recordDigitsPosition(const data::WaypointRecord& record) {
  const auto latitude = digitsToDegrees(record.latitude);
  const auto longitudeWest = digitsToDegrees(record.longitude);
  if (!latitude || !longitudeWest || !onEarth(*latitude, *longitudeWest)) {
    return std::nullopt;
  }
  return onEarthEast(*latitude, *longitudeWest);
}

std::optional<ReadingDifference> readingDifference(const data::WaypointRecord& record) {
  if (readsAsItsDigits(record.latitude) && readsAsItsDigits(record.longitude)) {
    return std::nullopt;
  }
  const auto chart = recordPosition(record);
  const auto digits = recordDigitsPosition(record);
  if (!chart || !digits) {
    return std::nullopt;
  }
  return ReadingDifference{*chart, *digits, distanceMetresWgs72(*chart, *digits)};
}

std::string readingDifferenceText(std::size_t page, const ReadingDifference& difference) {
  char metres[32];
  std::snprintf(metres, sizeof metres, "%.1f", difference.metres);
  return "page " + std::to_string(page) + ": QVCHART reads " + positionDmsText(difference.chart) +
         ", its digits say " + positionDmsText(difference.digits) + ", " + metres + " m apart";
}

std::string positionDmsText(GeoPosition position) {
  return angleDmsText(position.latitudeDeg, 'N', 'S', 2) + "  " +
         angleDmsText(-position.longitudeDeg, 'W', 'E', 3);
}

GeoPosition exportPosition(const data::WaypointRecord& record, Datum datum,
                           std::string_view fileName, std::size_t page) {
  const auto wgs72 = recordDigitsPosition(record);
  if (!wgs72) {
    throw base::FatalError(std::string(fileName), "page " + std::to_string(page) + ": latitude " +
                                                      exactNumber(record.latitude) + " longitude " +
                                                      exactNumber(record.longitude) +
                                                      " is not a position on the earth");
  }
  GeoPosition outside = toOutsideDatum(*wgs72, datum);
  if (std::fabs(outside.longitudeDeg) > 180.0) {
    outside.longitudeDeg = std::remainder(outside.longitudeDeg, 360.0);
  }
  return outside;
}

}  // namespace qvchart::formats
