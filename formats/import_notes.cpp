#include "formats/import_notes.h"

#include <utility>

#include "base/fatal_error.h"

namespace qvchart::formats {

void takeBadLine(ImportNotes& notes, std::string_view sourceName, BadLine bad) {
  if (!notes.badLines) {
    throw base::FatalError(std::string(sourceName), bad.text);
  }
  notes.badLines->push_back(std::move(bad));
}

std::string leftOutNote(const std::vector<std::string>& kinds, std::size_t count) {
  std::string what;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    what += (i == 0 ? "" : i + 1 == kinds.size() ? " and " : ", ") + kinds[i];
  }
  return what + (count == 1 ? " was" : " were") + " left out";
}

}  // namespace qvchart::formats
