#pragma once

#include <cstdint>
#include <string>

#include "data/waypoint_record.h"
#include "formats/datum.h"
#include "formats/dms_encoding.h"
#include "loran/fix.h"
#include "loran/stations.h"

namespace qvchart::testing_support {

// A record at a WGS 84 position, stored as the waypoint file stores it (WGS 72
// dd.mmss, west positive), with the time differences given (none where not).
inline data::WaypointRecord recordAt(const std::string& name, loran::Position wgs84,
                                     std::int16_t spotType, loran::TimeDifferences tds = {}) {
  const formats::GeoPosition wgs72 = formats::wgs84ToWgs72({wgs84.latitudeDeg, wgs84.longitudeDeg});
  data::WaypointRecord record;
  record.latitude = *formats::degreesToDms(wgs72.latitudeDeg);
  record.longitude = *formats::degreesToDms(-wgs72.longitudeDeg);
  record.textA = name;
  record.spotType = spotType;
  record.tdFirst = tds.firstUs;
  record.tdSecond = tds.secondUs;
  return record;
}

}  // namespace qvchart::testing_support
