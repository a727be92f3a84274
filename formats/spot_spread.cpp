#include "formats/spot_spread.h"

#include <algorithm>

namespace qvchart::formats {
namespace {

constexpr double metresPerNauticalMile = 1852.0;

}  // namespace

double median(std::vector<double> values) {
  const std::size_t half = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half),
                   values.end());
  const double upper = values[half];
  if (values.size() % 2 == 1) {
    return upper;
  }
  const double lower =
      *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half));
  return (lower + upper) / 2;
}

GeoPosition middleOf(std::vector<GeoPosition> positions) {
  std::vector<double> latitudes;
  std::vector<double> longitudes;
  for (const GeoPosition& at : positions) {
    latitudes.push_back(at.latitudeDeg);
    longitudes.push_back(at.longitudeDeg);
  }
  return {median(std::move(latitudes)), median(std::move(longitudes))};
}

double distanceNm(GeoPosition a, GeoPosition b) {
  return distanceMetresWgs72(a, b) / metresPerNauticalMile;
}

}  // namespace qvchart::formats
