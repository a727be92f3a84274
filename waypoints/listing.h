#pragma once

#include <string>
#include <vector>

#include "chart/chart_run.h"
#include "data/waypoint_record.h"
#include "waypoints/record_files.h"

namespace qvchart::waypoints {

// The chart of all waypoints without printing it: the records in page order
// on a fresh built-in chart table, each placed record marking its row so that
// later ones stack north of it.
std::vector<chart::Verdict> chartOfAll(const std::vector<data::WaypointRecord>& records);

// The pages the chart of all waypoints reads: the whole records, and the last
// partial record (zero-filled) where the record count rounds up to it.
std::vector<data::WaypointRecord> chartedPages(const WaypointFileContents& contents);

// A table with a header line and a line per page: page, position in degrees,
// minutes and seconds and in decimal degrees (as stored, WGS 72; decimal
// longitude east positive), code, spot type by name, heading and distance from
// the chart centre, what the chart of all waypoints does with it, and the three
// texts trimmed. A page whose position QVCHART reads otherwise than its digits
// say (readingDifference) has a '*' after its number, and a line after the
// table counts them. A note follows when the file holds pages past the last
// one QVCHART reaches (32767), which are not listed, and when it ends in a
// partial record.
//
// `narrow` fits 80 columns: page, decimal position (as QVCHART reads it, WGS
// 72, east positive), code, spot type number, what the chart of all
// waypoints does with it and the name; its notes wrap at 80. `wide` is the
// whole table above. `csv` is data only, a row per page under the header
// page,latitude,longitude,code,spot_type,heading_deg,distance_nm,
// chart_of_all,name,text_b,text_c; a missing position, heading or distance
// is an empty field.
enum class ListLayout { narrow, wide, csv };
std::string listWaypoints(const WaypointFileContents& contents,
                          ListLayout layout = ListLayout::narrow);

}  // namespace qvchart::waypoints
