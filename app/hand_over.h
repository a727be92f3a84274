#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace qvchart::app {

// Where a sibling program is started from: first the folder of the running
// qvchart executable, then each folder of the search path in turn. An empty
// search-path entry is skipped, so the current folder is never searched
// unless the path names it. The first executable regular file wins; failing
// that, the first file of that name there is, which cannot be started, so
// that starting it reports why. Nothing when there is no such file at all.
std::optional<std::filesystem::path> findSibling(const std::string& name,
                                                 const std::filesystem::path& ownFolder,
                                                 const std::string& searchPath);

// The sibling program as findSibling finds it beside this executable or on
// PATH; nothing when it is not installed.
std::optional<std::filesystem::path> locateSibling(const std::string& name);

// Replaces this process with the sibling program found at `program`.
// Returns only by throwing base::FatalError naming the sibling that could not
// be started.
[[noreturn]] void startSibling(const std::string& name, const std::filesystem::path& program);

}  // namespace qvchart::app
