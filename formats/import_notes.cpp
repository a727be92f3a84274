#include "formats/import_notes.h"

#include <utility>

#include "base/fatal_error.h"
#include "formats/number_text.h"

namespace qvchart::formats {

void takeBadLine(ImportNotes& notes, std::string_view sourceName, BadLine bad) {
  if (!notes.badLines) {
    throw base::FatalError(std::string(sourceName), bad.text);
  }
  notes.badLines->push_back(std::move(bad));
}

std::string leftOutNote(const std::vector<std::string>& kinds, std::size_t count) {
  return joined(kinds, " and ") + (count == 1 ? " was" : " were") + " left out";
}

}  // namespace qvchart::formats
