// Builds the sample waypoint file from its readable source: a CSV file with a
// header line and the columns latitude, longitude (dd.mmss numbers, north
// and west positive), name, code, spot_type, text_b, text_c.
//
//   make_waypoint_file waypoints.csv LOCATION.DAT

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/waypoint_file.h"

namespace {

std::vector<std::string> fieldsOf(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, ',')) {
    fields.push_back(field);
  }
  if (!line.empty() && line.back() == ',') {
    fields.emplace_back();
  }
  return fields;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_waypoint_file waypoints.csv LOCATION.DAT\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  if (!in || !out) {
    std::fprintf(stderr, "make_waypoint_file: cannot open %s or %s\n", argv[1], argv[2]);
    return 1;
  }
  std::string line;
  std::getline(in, line);  // the header
  for (int lineNumber = 2; std::getline(in, line); ++lineNumber) {
    const std::vector<std::string> f = fieldsOf(line);
    if (f.size() != 7) {
      std::fprintf(stderr, "%s:%d: expected 7 columns\n", argv[1], lineNumber);
      return 1;
    }
    qvchart::data::WaypointRecord record;
    record.latitude = std::stod(f[0]);
    record.longitude = std::stod(f[1]);
    record.textA = f[2];
    record.code = f[3];
    record.spotType = static_cast<std::int16_t>(std::stoi(f[4]));
    record.textB = f[5];
    record.textC = f[6];
    const qvchart::data::RecordBytes bytes = qvchart::data::encodeWaypoint(record);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  return out ? 0 : 1;
}
