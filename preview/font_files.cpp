#include "preview/font_files.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/search_path.h"

namespace qvchart::preview {

namespace {

constexpr std::string_view defaultDataFolders = "/usr/local/share:/usr/share";
constexpr std::string_view systemDataFolder = "/usr/share";

}  // namespace

std::string findFontFile(std::string_view font, std::string_view dataFolders) {
  for (const std::string_view folder : base::searchPathFolders(dataFolders)) {
    const std::filesystem::path candidate = std::filesystem::path(folder) / font;
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error)) {
      return candidate.string();
    }
  }
  return (std::filesystem::path(systemDataFolder) / font).string();
}

std::string installedFontFile(std::string_view font) {
  const char* folders = std::getenv("XDG_DATA_DIRS");
  return findFontFile(font, folders != nullptr && *folders != '\0' ? folders : defaultDataFolders);
}

}  // namespace qvchart::preview
