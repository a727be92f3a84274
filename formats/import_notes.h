#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qvchart::formats {

// A symbol that gave no spot type of its own, and how often it did.
struct DefaultedSymbol {
  std::string symbol;
  int count = 0;
};

// A line of the source that gives no waypoint: its number, and what is
// wrong with it ("line 4: latitude 91 is outside -90..90").
struct BadLine {
  int line = 0;
  std::string text;
  // What `line` counts, as WaypointEntry's place does: lines, or a JSON
  // source's features ("feature 2: ..."), as the count of those not shown
  // says them.
  std::string_view place = "line";
};

// A waypoint a reader refuses, thrown from deep in its reading to where the
// reader skips it and hands it to takeBadLine.
struct BadWaypoint {
  BadLine bad;
};

// What an import tells the user besides its errors: the readers and the
// record mapping add to it as they go, and the import command words it.
struct ImportNotes {
  std::vector<std::string> cutTexts;  // "line 4: name "..." cut to 20 characters"
  int replacedCharacters = 0;         // non-ASCII characters stored as '?'
  int transliteratedTexts = 0;        // texts whose non-ASCII characters became ASCII letters
  // What of the source became no waypoint, a note each as its reader words
  // it: "2 route points and 3 track points were left out (...)".
  std::vector<std::string> leftOut;
  // What a source that gives no waypoint holds instead, as its reader words
  // it ("no waypoint, only 3 track points"); empty where it holds nothing
  // else either.
  std::string insteadOfWaypoints;
  std::vector<std::string> ignoredColumns;
  std::vector<DefaultedSymbol> defaultedSymbols;  // in the order first met
  // Decimal longitudes written with neither sign nor hemisphere letter, and
  // whether every longitude of the source was such a positive one.
  int unsignedLongitudes = 0;
  bool onlyUnsignedPositiveLongitudes = true;
  std::string guessedEncoding;  // set when the source was not UTF-8 and was taken as this
  // Where the caller engages it, the lines a reader could not take, in the
  // order met; the reading goes on past them, so that all are named at
  // once. Otherwise the first bad line stops the reading.
  std::optional<std::vector<BadLine>> badLines;
};

// A bad line of `sourceName`: added to notes.badLines where the caller
// engaged them, the reading going on; else the reading stops with it (a
// base::FatalError of its text).
void takeBadLine(ImportNotes& notes, std::string_view sourceName, BadLine bad);

// What `read` gives (an optional waypoint: nothing where the source holds
// none there) added to `entries`; a BadWaypoint it throws goes to
// takeBadLine, so that a fault of one waypoint skips that one alone where
// the caller asks for every bad line.
template <typename Entries, typename Read>
void takeWaypoint(ImportNotes& notes, std::string_view sourceName, Entries& entries,
                  const Read& read) {
  try {
    if (auto entry = read()) {
      entries.push_back(std::move(*entry));
    }
  } catch (const BadWaypoint& refused) {
    takeBadLine(notes, sourceName, refused.bad);
  }
}

// "1 route point and 2 track points were left out": `kinds`, each counted,
// joined, and `count` their sum.
std::string leftOutNote(const std::vector<std::string>& kinds, std::size_t count);

}  // namespace qvchart::formats
