#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "data/waypoint_file.h"
#include "tests/support/temporary_folder.h"

namespace qvchart::waypoints::testing {

using TempFolder = testing_support::TemporaryFolder;
using testing_support::writeFile;

inline std::string readFile(const std::filesystem::path& path) {
  return testing_support::readFileText(path);
}

std::string fixture(const std::string& name);

// A record with the given texts filled to their widths with blanks, as the
// suite's writers store them.
data::WaypointRecord record(double latitude, double longitude, const std::string& textA,
                            const std::string& code, std::int16_t spotType);

}  // namespace qvchart::waypoints::testing
