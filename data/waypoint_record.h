#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qvchart::data {

// Waypoint record format.
//
// The waypoint file "LOCATION.<ext>" is a headerless sequence of 128-byte
// records, one waypoint each. The user knows a waypoint by its page, the
// 1-based number of its record: page n occupies bytes (n - 1) x 128 through
// n x 128 - 1. The file is shared with the suite's other programs, so the
// layout is fixed to the byte:
//
// clang-format off
//   offset size encoding                    field
//        0    8 IEEE 754 binary64           tdSecond   LORAN-C time difference, second station
//        8    8 IEEE 754 binary64           tdFirst    time difference, first station
//       16    8 IEEE 754 binary64           latitude   dd.mmss, north positive
//       24    8 IEEE 754 binary64           longitude  ddd.mmss, west positive
//       32   20 single-byte text            textA
//       52    5 single-byte text            code       'C' in place 1 or 2: not on the chart of all
//       57    2 16-bit two's complement     spotType   1..8; 8, a navigation aid: not on the chart of all
//       59   30 single-byte text            textB
//       89    2 16-bit two's complement     wordA
//       91   35 single-byte text            textC
//      126    2 16-bit two's complement     wordB
// clang-format on
//
// Byte order: every number is little-endian. Texts are left-aligned and
// filled with blanks to their width by the suite's writers; a decoded text
// keeps its full width, trailing blanks included. Decoding tests and converts
// nothing: the values go to the caller as stored.
//
// A file whose length is not a multiple of 128 ends in a partial record; the
// bytes it lacks read as zero. Pages are 16-bit signed numbers, so a file can
// hold at most 32767 addressable records.
inline constexpr std::size_t waypointRecordSize = 128;
inline constexpr std::int16_t highestPage = 32767;
inline constexpr std::size_t largestRecordCount = highestPage;

struct RecordField {
  std::size_t offset;
  std::size_t size;
};

namespace record_field {
inline constexpr RecordField tdSecond{0, 8};
inline constexpr RecordField tdFirst{8, 8};
inline constexpr RecordField latitude{16, 8};
inline constexpr RecordField longitude{24, 8};
inline constexpr RecordField textA{32, 20};
inline constexpr RecordField code{52, 5};
inline constexpr RecordField spotType{57, 2};
inline constexpr RecordField textB{59, 30};
inline constexpr RecordField wordA{89, 2};
inline constexpr RecordField textC{91, 35};
inline constexpr RecordField wordB{126, 2};
inline constexpr std::array<RecordField, 11> inRecordOrder{
    tdSecond, tdFirst, latitude, longitude, textA, code, spotType, textB, wordA, textC, wordB};
}  // namespace record_field

constexpr bool fieldsTileTheRecord() {
  std::size_t next = 0;
  for (const RecordField& field : record_field::inRecordOrder) {
    if (field.offset != next) {
      return false;
    }
    next += field.size;
  }
  return next == waypointRecordSize;
}
static_assert(fieldsTileTheRecord());

// Spot types, in order: 1 depression, 2 drop-off or ledge, 3 mound or rocks,
// 4 undercut, 5 pass or inlet, 6 landmark, 7 man-made obstruction,
// 8 navigation aid.
inline constexpr std::int16_t firstSpotType = 1;
inline constexpr std::int16_t lastSpotType = 8;
inline constexpr std::int16_t navigationAidSpotType = 8;

struct WaypointRecord {
  double tdSecond = 0;
  double tdFirst = 0;
  double latitude = 0;
  double longitude = 0;
  std::string textA;  // record_field::textA.size bytes, and so on
  std::string code;
  std::int16_t spotType = 0;
  std::string textB;
  std::int16_t wordA = 0;
  std::string textC;
  std::int16_t wordB = 0;

  friend bool operator==(const WaypointRecord&, const WaypointRecord&) = default;
};

using RecordBytes = std::array<std::uint8_t, waypointRecordSize>;

WaypointRecord decodeWaypoint(const RecordBytes& bytes);
// The inverse of decodeWaypoint; texts are cut or filled with blanks to their
// widths.
RecordBytes encodeWaypoint(const WaypointRecord& record);

// The fields a chart run reads, decoded from a record's bytes without the
// texts it never shows: as decodeWaypoint gives them.
struct ChartedFields {
  double latitude = 0;
  double longitude = 0;
  std::array<char, record_field::code.size> code{};
  std::int16_t spotType = 0;
};

ChartedFields decodeChartedFields(const RecordBytes& bytes);

// The chart of all waypoints leaves out a record whose code has a capital C in
// place 1 or 2 (marked off by code), or whose spot type is 8 (navigation aid).
bool markedOffByCode(std::string_view code);
bool leftOutOfChartOfAll(std::string_view code, std::int16_t spotType);
bool markedOffByCode(const WaypointRecord& record);
bool leftOutOfChartOfAll(const WaypointRecord& record);

}  // namespace qvchart::data
