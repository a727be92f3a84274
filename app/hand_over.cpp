#include "app/hand_over.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/fatal_error.h"
#include "base/search_path.h"

namespace qvchart::app {
namespace {

bool isExecutableFile(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

std::filesystem::path ownExecutableFolder() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : self.parent_path();
}

}  // namespace

std::optional<std::filesystem::path> findSibling(const std::string& name,
                                                 const std::filesystem::path& ownFolder,
                                                 const std::string& searchPath) {
  std::vector<std::filesystem::path> candidates;
  if (!ownFolder.empty()) {
    candidates.push_back(ownFolder / name);
  }
  for (const std::string_view folder : base::searchPathFolders(searchPath)) {
    candidates.push_back(std::filesystem::path(folder) / name);
  }
  const auto executable = std::find_if(candidates.begin(), candidates.end(), isExecutableFile);
  if (executable != candidates.end()) {
    return *executable;
  }
  const auto there = std::find_if(candidates.begin(), candidates.end(), [](const auto& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
  });
  if (there != candidates.end()) {
    return *there;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> locateSibling(const std::string& name) {
  const char* searchPath = std::getenv("PATH");
  return findSibling(name, ownExecutableFolder(), searchPath ? searchPath : "");
}

void startSibling(const std::string& name, const std::filesystem::path& program) {
  const std::string path = program.string();
  char* const argv[] = {const_cast<char*>(name.c_str()), nullptr};
  ::execv(path.c_str(), argv);
  throw base::FatalError("cannot start " + name, path + ": " + std::strerror(errno));
}

}  // namespace qvchart::app
