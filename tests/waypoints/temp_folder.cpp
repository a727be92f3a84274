#include "temp_folder.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace qvchart::waypoints::testing {

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qvwaypoints-test-XXXXXX");
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a temporary folder");
  }
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempFolder::names() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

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
