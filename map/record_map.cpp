/*
 * Turns a file's records into the content of a map: spots, LORAN fixes with their errors, and the
 * calibration's known spots. Each record's stored position and time differences are worked out
 * separately and then compared; a stored position decides where the spot is drawn, and a fix
 * places it only where there is none. Records that could not be placed or fixed are noted by page.
 */
#include "map/record_map.h"

#include <variant>

#include "formats/datum.h"
#include "formats/record_mapping.h"
#include "formats/spot_type_symbols.h"
#include "formats/text_fields.h"
#include "geo/dms.h"
#include "geo/heading.h"
#include "loran/accuracy.h"
#include "loran/time_difference.h"

namespace qvchart::map {
namespace {

std::string pageText(std::size_t page) {
  return "page " + std::to_string(page);
}

// Copies what the record says of itself. Position, readings, error and typo mark are left for
// mapOfRecords to fill in.
Spot spotOf(const MapRecord& r) {
  Spot spot;
  spot.page = static_cast<int>(r.page);
  spot.name = formats::visibleText(r.record.textA);
  spot.textB = formats::visibleText(r.record.textB);
  spot.textC = formats::visibleText(r.record.textC);
  spot.spotType = r.record.spotType;
  spot.typeName = formats::spotTypeName(r.record.spotType);
  return spot;
}

}  // namespace

// The longitude is negated to count east as positive, and the point is then moved from the WGS 72
// datum to WGS 84, the datum of the spots' positions.
Position chartCentreOnWgs84() {
  const formats::GeoPosition wgs84 = formats::wgs72ToWgs84(
      {geo::dmsToDegrees(geo::chartCentreLatitude), -geo::dmsToDegrees(geo::chartCentreLongitude)});
  return {wgs84.latitudeDeg, wgs84.longitudeDeg};
}

RecordMap mapOfRecords(std::span<const MapRecord> records,
                       const std::optional<LoranSettings>& loran, const MapTitle& title) {
  RecordMap map;
  map.content.title = title.title;
  map.content.fileName = title.fileName;
  map.content.dateText = title.dateText;
  map.content.chartCentre = chartCentreOnWgs84();
  for (const MapRecord& r : records) {
    Spot spot = spotOf(r);
    const std::optional<Position> stored =
        r.holdsPosition ? formats::recordWgs84Position(r.record) : std::nullopt;
    // A position that cannot be converted ends the record here, even if it also holds time
    // differences.
    if (r.holdsPosition && !stored) {
      map.notDrawn.push_back(pageText(r.page) + ": no position on the earth");
      continue;
    }
    // Counts records whose time differences go unused for want of settings, including those still
    // drawn at their stored position below.
    if (r.holdsTimeDifferences && !loran) {
      ++map.withoutPair;
    }
    if (!r.holdsTimeDifferences || !loran) {
      if (stored) {
        spot.position = *stored;
        map.content.spots.push_back(std::move(spot));
      }
      continue;
    }
    const loran::TimeDifferences tds{r.record.tdFirst, r.record.tdSecond};
    spot.readings = loran::readingsText(loran->pair, tds);
    // The record's own position, where it has one, takes the place of the settings' general start.
    const auto fixed =
        loran::calibratedFix(loran->pair, loran->calibration, tds, stored ? *stored : loran->start);
    const loran::CalibratedFix* fix = std::get_if<loran::CalibratedFix>(&fixed);
    const std::optional<FixError> error = fix ? fixErrorOf(*fix) : std::nullopt;
    // Empty in two cases: the fix failed, or it was found but has no error ellipse. `fix` tells
    // them apart for the message, and a stored position still draws the spot.
    if (!error) {
      if (stored) {
        spot.position = *stored;
        map.content.spots.push_back(std::move(spot));
      }
      map.notDrawn.push_back(pageText(r.page) + ": " +
                             (fix ? std::string("its lines of position run parallel")
                                  : std::get<loran::FixError>(fixed).message) +
                             (stored ? "; drawn at its position without a fix" : ""));
      continue;
    }
    spot.expectedErrorMetres = error->twoDrmsMetres;
    if (stored) {
      spot.position = *stored;
      // A likely typo is a distance between fix and stored position greater than the expected
      // error explains.
      spot.typo = !loran::explainedBy(loran::geodesicDistanceMetres(fix->fix.position, *stored),
                                      fix->expected);
    } else {
      spot.position = fix->fix.position;
      spot.atFix = true;
    }
    map.content.fixes.push_back(
        {spot.page, fix->fix.position, *error, fix->fix.otherCrossing, fix->corrected});
    map.content.spots.push_back(std::move(spot));
  }
  if (loran && loran->calibration) {
    // used() gives indices into spots(), so only the known spots that the calibration took are
    // marked.
    for (const std::size_t used : loran->calibration->used()) {
      const loran::KnownSpot& known = loran->calibration->spots()[used];
      map.content.known.push_back({known.name, known.position});
    }
  }
  return map;
}

}  // namespace qvchart::map
