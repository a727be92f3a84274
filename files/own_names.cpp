#include "files/own_names.h"

#include <algorithm>
#include <string>

namespace qvchart::files {
namespace {

constexpr std::size_t uniqueLength = 6;

std::string_view markOf(OwnName kind) {
  return kind == OwnName::staged ? ".qvchart-staged" : ".qvchart-old";
}

}  // namespace

bool isUniquePart(std::string_view part) {
  return part.size() == uniqueLength && std::all_of(part.begin(), part.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
         });
}

std::filesystem::path folderOf(const std::filesystem::path& file) {
  return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

std::filesystem::path besideFile(const std::filesystem::path& file, std::string_view ending) {
  return folderOf(file) / ("." + file.filename().string() + std::string(ending));
}

std::filesystem::path ownName(const std::filesystem::path& file, std::string_view unique,
                              OwnName kind) {
  return besideFile(file, "." + std::string(unique) + std::string(markOf(kind)));
}

std::size_t markLength(OwnName kind) {
  return markOf(kind).size();
}

std::optional<std::string_view> uniquePartOf(const std::filesystem::path& file,
                                             std::string_view name, OwnName kind) {
  const std::string prefix = "." + file.filename().string() + ".";
  const std::string_view mark = markOf(kind);
  if (name.size() != prefix.size() + uniqueLength + mark.size() || !name.starts_with(prefix) ||
      !name.ends_with(mark)) {
    return std::nullopt;
  }
  const std::string_view unique = name.substr(prefix.size(), uniqueLength);
  if (!isUniquePart(unique)) {
    return std::nullopt;
  }
  return unique;
}

}  // namespace qvchart::files
