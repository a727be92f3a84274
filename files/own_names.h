#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace qvchart::files {

// The folder `file` is in; "." for a name without one.
std::filesystem::path folderOf(const std::filesystem::path& file);

// The name .NAME`ending` beside `file`, NAME its last part: where the files
// that go with a file being written are, its lock file (.NAME.lock) and its
// own names below.
std::filesystem::path besideFile(const std::filesystem::path& file, std::string_view ending);

// Whether `part` is what mkstemp and mkdtemp put in place of XXXXXX: six
// letters or digits.
bool isUniquePart(std::string_view part);

// The files a writer keeps beside the file it writes: its new contents while
// they are staged, and its old file while a commit is under way. Each is
// .NAME.XXXXXX (six letters or digits) and a mark no user's file ends in
// (.NAME.XXXXXX.qvchart-staged, .NAME.XXXXXX.qvchart-old), which is all that
// tells them from whatever else a user keeps there (.chart.pdf.backup).
enum class OwnName { staged, old };

// The name of that kind with `unique` (XXXXXX for mkstemp to fill in).
std::filesystem::path ownName(const std::filesystem::path& file, std::string_view unique,
                              OwnName kind);
// The length of the mark of that kind, which mkstemp's pattern ends in.
std::size_t markLength(OwnName kind);
// The six letters or digits of `name` where it is an own name of `file` of
// that kind; nothing for every other name.
std::optional<std::string_view> uniquePartOf(const std::filesystem::path& file,
                                             std::string_view name, OwnName kind);

}  // namespace qvchart::files
