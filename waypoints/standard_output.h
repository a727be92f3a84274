#pragma once

#include <ostream>

// Standard output as qvwaypoints writes it: the data a command is run for
// (list, stations, an export to "-") and its reports. Every write is
// checked: a full disk, /dev/full, a pipe whose reader has gone, the size
// limit or a standard output that was closed fail the command with status 1
// and the reason, never a success with the data cut short.
namespace qvchart::waypoints {

// Descriptors 0, 1 and 2 made open: one that was closed gets /dev/null, so
// that no file the program opens takes its number. Returns whether standard
// output was closed; its writes then go to no descriptor (-1), which fails
// them as EBADF would have them fail.
bool standardStreamsOpened();

// Flushes `out` and throws base::FatalError "standard output: <why>" where
// anything written to it failed.
void requireWritten(std::ostream& out);

}  // namespace qvchart::waypoints
