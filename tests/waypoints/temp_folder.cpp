#include "temp_folder.h"

namespace qvchart::waypoints::testing {

std::string fixture(const std::string& name) {
  return readFile(std::filesystem::path(QVWAYPOINTS_FIXTURES) / name);
}

data::WaypointRecord record(double latitude, double longitude, const std::string& textA,
                            const std::string& code, std::int16_t spotType) {
  data::WaypointRecord r;
  r.latitude = latitude;
  r.longitude = longitude;
  r.textA = textA + std::string(20 - textA.size(), ' ');
  r.code = code + std::string(5 - code.size(), ' ');
  r.spotType = spotType;
  r.textB = std::string(30, ' ');
  r.textC = std::string(35, ' ');
  return r;
}

}  // namespace qvchart::waypoints::testing
