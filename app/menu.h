#pragma once

#include "app/session.h"

namespace qvchart::app {

// The suite's sibling programs, started by file name in place of this one.
enum class Sibling { qv, qvw, qva };

const char* siblingName(Sibling sibling);

// The charting menu: drawn, a key taken and acted on, again and again until a
// key chooses a sibling program. The screen is then cleared (item 4 shows
// "LOADING PROGRAM..."), the data files closed, and the sibling returned for
// the caller to hand over to.
Sibling chartingMenu(Session& session);

}  // namespace qvchart::app
