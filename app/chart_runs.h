#pragma once

#include "app/session.h"

namespace qvchart::app {

// Menu item 1: the selection dialogue (up to fifty page numbers, zero to end)
// and, unless nothing was chosen, the chart of the chosen waypoints under the
// title "CHART OF SELECTED WAYPOINTS". Page numbers are 16-bit: an entry
// that rounds above 32767 is refused like one above the record count.
void chartSelectedWaypoints(Session& session);

// Menu item 2: every record from page 1 to the record count rounded (at most
// 32767), less those whose code has a capital C in place 1 or 2 or whose
// spot type is 8, charted under the title "CHART OF ALL WAYPOINTS". Pages
// that could not be placed follow "RECORDS OUT OF RANGE:" on the screen.
//
// A run of either kind that listed a page keeps its screen for 3 seconds
// after the page is sent (a pause: keys typed meanwhile wait for the menu).
void chartAllWaypoints(Session& session);

}  // namespace qvchart::app
