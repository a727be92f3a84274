#pragma once

#include <vector>

#include "formats/datum.h"

// Where a source's spots lie together: a spot far from all the others is
// most likely a typo (a digit, a sign, a hemisphere), not a spot of its own.
namespace qvchart::formats {

// How far from the middle of the others a spot is named as far off.
inline constexpr double farFromTheOthersNm = 500;

// The median of `values` (one or more): the middle one of an odd count, the
// mean of the two middle ones of an even count.
double median(std::vector<double> values);

// The middle of `positions` (one or more): the median latitude and the
// median longitude, which one spot far off barely moves.
GeoPosition middleOf(std::vector<GeoPosition> positions);

// The distance in nautical miles between two positions (geodesic,
// distanceMetresWgs72).
double distanceNm(GeoPosition a, GeoPosition b);

}  // namespace qvchart::formats
