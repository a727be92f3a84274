#pragma once

#include <optional>
#include <span>

#include "loran/stations.h"

// Where a fix starts: the crossing of two lines of position nearer the start
// is the fix (loran/fix.h), so the start is the place the spots are thought
// to be.

namespace qvchart::loran {

// The mean direction of points on the sphere: the sum of their unit vectors,
// scaled back to the sphere (N. I. Fisher, T. Lewis and B. J. J. Embleton,
// "Statistical analysis of spherical data", 1987, the sample mean
// direction). Geodetic latitude is taken as the sphere's: a start needs no
// more. Nothing for no points, points that are not positions, or points whose
// vectors cancel.
std::optional<Position> sphericalMean(std::span<const Position> points);

// The mean of the chain's stations, the master and every secondary.
Position chainCentre(const Chain& chain);

// The start: `near` where the user names one, else the mean of the positions
// already stored (`stored`), else the centre of the chain.
Position fixStart(std::optional<Position> near, std::span<const Position> stored,
                  const Chain& chain);

}  // namespace qvchart::loran
