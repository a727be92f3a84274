#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Printer streams shaped like QVCHART's own, built byte by byte for the
// preview's tests and benchmarks.
namespace qvchart::preview::fixture {

using Bytes = std::vector<std::uint8_t>;

// The five runs and the mark of one chart row; they add up to 947 columns.
struct ChartRow {
  int west = 0;
  int sea = 0;
  int shore = 0;
  int inner = 0;
  int land = 0;
  int mark = 0;
};

// The row as the printer gets it: segments of ESC L bit image, the label in
// subscript for a marked row with room, then CR LF.
void appendChartRow(Bytes& out, const ChartRow& row);
void appendRuleLine(Bytes& out);
void appendText(Bytes& out, const char* text);
// `count` empty lines, CR LF each, as the menu prints one each time it is
// drawn.
Bytes emptyLines(int count);

// Row 1 to 300 of the fixture chart: a coast whose west run swings between
// 200 and 500 columns, with rows 50, 150 and 250 marked 7, 12 and 123.
ChartRow fixtureRow(int row);

inline constexpr int chartRows = 300;

// Where the fixture page's lines stand, in dot rows below top-of-form.
inline constexpr int titleLineRow = 24;
inline constexpr int topRuleRow = 36;
inline constexpr int bottomRuleRow = topRuleRow + 2 * (chartRows + 1);
inline constexpr int vesselLineRow = bottomRuleRow + 2 + 12;
inline constexpr int registrationLineRow = vesselLineRow + 12;

// A whole session's chart page: the menu's empty line, the chart run's empty
// line and title with the date, ESC 5 NUL, ESC A 2, the rules round the 300
// rows, ESC A 12, the vessel block, the 8C form feed, and the empty line of
// the menu drawn again.
Bytes chartPageStream();

// Streams of about `bytes` bytes that put ink where ink already is, or fill
// page after page: lines of a dense bit image (960 columns of pins drawn at
// random, the same each line) printed over one another at line spacing 0, a
// line of 80 characters printed over and over at line spacing 0, or the
// bit-image lines one below the other at line spacing 8, pins touching.
enum class Overdraw { overprintedImages, overprintedText, imageLineAfterLine };
Bytes overdrawnStream(Overdraw kind, std::size_t bytes);

}  // namespace qvchart::preview::fixture
