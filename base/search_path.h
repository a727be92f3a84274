#pragma once

#include <string_view>
#include <vector>

namespace qvchart::base {

// The folders of a colon-separated search path (PATH, XDG_DATA_DIRS) in their
// order, empty entries left out.
inline std::vector<std::string_view> searchPathFolders(std::string_view searchPath) {
  std::vector<std::string_view> folders;
  while (!searchPath.empty()) {
    const std::size_t colon = searchPath.find(':');
    const std::string_view folder = searchPath.substr(0, colon);
    searchPath =
        colon == std::string_view::npos ? std::string_view() : searchPath.substr(colon + 1);
    if (!folder.empty()) {
      folders.push_back(folder);
    }
  }
  return folders;
}

}  // namespace qvchart::base
