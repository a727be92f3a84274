#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qvchart::formats {

// Numbers written as text. exactNumber writes the shortest form that reads
// back as the same double ("27.4904", "nan", "-inf"); degreesText writes 9
// decimals.
std::string exactNumber(double value);
std::string degreesText(double degrees);
// `value` added to `text` in at least `width` characters, sign included,
// zeros after the sign filling it out ("-05" for -5 in 3).
void appendPadded(std::string& text, long long value, int width);

// "1 waypoint", "2 waypoints"; the plural is the singular with an s unless
// given.
std::string counted(std::size_t count, std::string_view singular, std::string_view plural = {});

// "gpx, csv, kml or geojson": the words joined by `comma`, the last by
// `last` (" or ", " and ").
std::string joined(const std::vector<std::string>& words, std::string_view last,
                   std::string_view comma = ", ");

// The pages of a message, in the order given: "page 3", "pages 3, 9" and,
// past the 20th, "and 4 more", so a line stays readable however many.
std::string pagesText(const std::vector<std::size_t>& pages);

}  // namespace qvchart::formats
