#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "data/waypoint_file.h"

namespace qvchart::waypoints::testing {

// A fresh folder under the system's temporary folder, removed with its
// contents at the end of the test.
class TempFolder {
 public:
  TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();

  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  // The names of the files in the folder, sorted.
  std::vector<std::string> names() const;

 private:
  std::filesystem::path path_;
};

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);
std::string fixture(const std::string& name);

// A record with the given texts filled to their widths with blanks, as the
// suite's writers store them.
data::WaypointRecord record(double latitude, double longitude, const std::string& textA,
                            const std::string& code, std::int16_t spotType);

}  // namespace qvchart::waypoints::testing
