#include "formats/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "formats/record_mapping.h"

namespace qvchart::formats {
namespace {

// What the C library's "%.9f" writes, the form degrees have always had.
std::string printedDegrees(double degrees) {
  char text[400];
  std::snprintf(text, sizeof text, "%.9f", degrees);
  return text;
}

// The C library's writing of degrees, minutes and seconds to hundredths.
std::string printedDms(double degrees, char positive, char negative, int degreeDigits) {
  const auto hundredths = static_cast<long long>(std::llround(std::fabs(degrees) * 360000.0));
  char text[96];
  std::snprintf(text, sizeof text, "%0*lld %02lld %02lld.%02lld %c", degreeDigits,
                hundredths / 360000, hundredths / 6000 % 60, hundredths / 100 % 60,
                hundredths % 100, degrees < 0 ? negative : positive);
  return text;
}

std::string printedPosition(double latitude, double longitude) {
  return printedDms(latitude, 'N', 'S', 2) + "  " + printedDms(-longitude, 'W', 'E', 3);
}

// clang-format off
const double edges[] = {
    0.0, -0.0, 1.0, -1.0, 0.5, 0.0000000005, -0.0000000005, 0.0000000015, 0.0000000025,
    0.0009765625, -0.0009765625, 89.9999999995, -89.9999999995, 89.99999999949999,
    179.9999999995, 180.0, -180.0, 90.0, 27.4904345, -82.761515, 1e-300, -1e-300,
    std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::min(),
    1e15 + 0.5, 123456789.0000000005, 1e300, -1e300, std::numeric_limits<double>::max(),
    std::numeric_limits<double>::lowest(), std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
    -std::numeric_limits<double>::quiet_NaN(),
};
// clang-format on

TEST(DegreesText, WritesWhatPrintfWritesForEdgeValues) {
  for (const double value : edges) {
    EXPECT_EQ(degreesText(value), printedDegrees(value)) << printedDegrees(value);
  }
  EXPECT_EQ(degreesText(-0.0), "-0.000000000");
  EXPECT_EQ(degreesText(89.9999999995), "90.000000000");
  EXPECT_EQ(degreesText(0.0009765625), "0.000976562");
}

TEST(DegreesText, WritesWhatPrintfWritesForManyValues) {
  std::mt19937_64 random(20240517);
  std::uniform_real_distribution<double> degrees(-180.0, 180.0);
  std::uniform_int_distribution<std::uint64_t> bits;
  for (int i = 0; i < 50000; ++i) {
    const double value = degrees(random);
    ASSERT_EQ(degreesText(value), printedDegrees(value)) << printedDegrees(value);
    // Halves of the last decimal and any bit pattern at all.
    const double half = std::round(value * 1e9) / 1e9 + 0.5e-9;
    ASSERT_EQ(degreesText(half), printedDegrees(half)) << printedDegrees(half);
    const double any = std::bit_cast<double>(bits(random));
    ASSERT_EQ(degreesText(any), printedDegrees(any)) << printedDegrees(any);
  }
}

TEST(PositionDmsText, WritesWhatPrintfWrites) {
  // clang-format off
  const struct { double latitude, longitude; } cases[] = {
      {27.818, -82.7615}, {-0.0, 0.0}, {0.0, -0.0}, {-33.99999999, 179.999999}, {90.0, -180.0},
      {0.0000013888, -0.0000013889}, {1e-300, -1e-300}, {27.5 + 0.005 / 3600, -82.5 - 0.005 / 3600},
      {1e6, -1e12},
  };
  // clang-format on
  for (const auto& c : cases) {
    EXPECT_EQ(positionDmsText({c.latitude, c.longitude}), printedPosition(c.latitude, c.longitude))
        << printedPosition(c.latitude, c.longitude);
  }
  EXPECT_EQ(positionDmsText({27.818, -82.7615}), "27 49 04.80 N  082 45 41.40 W");
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> latitude(-90.0, 90.0);
  std::uniform_real_distribution<double> longitude(-180.0, 180.0);
  for (int i = 0; i < 100000; ++i) {
    const double lat = latitude(random);
    const double lon = longitude(random);
    ASSERT_EQ(positionDmsText({lat, lon}), printedPosition(lat, lon));
  }
}

TEST(AppendPadded, FillsWithZerosAfterTheSign) {
  // clang-format off
  const struct { long long value; int width; const char* text; } cases[] = {
      {5, 2, "05"}, {5, 3, "005"}, {-5, 3, "-05"}, {-5, 2, "-5"}, {123, 2, "123"}, {0, 0, "0"},
      {0, 2, "00"}, {std::numeric_limits<long long>::min(), 2, "-9223372036854775808"},
  };
  // clang-format on
  for (const auto& c : cases) {
    std::string text = "x";
    appendPadded(text, c.value, c.width);
    EXPECT_EQ(text, std::string("x") + c.text) << c.value << " in " << c.width;
  }
}

TEST(PagesText, NamesTwentyPagesAndCountsTheRest) {
  std::vector<std::size_t> many(25);
  for (std::size_t i = 0; i < many.size(); ++i) {
    many[i] = 100 + i;
  }
  struct Case {
    std::vector<std::size_t> pages;
    std::string expected;
  };
  // clang-format off
  const Case cases[] = {
      {{7},              "page 7"},
      {{3, 9},           "pages 3, 9"},
      {{many.begin(), many.begin() + 20},
       "pages 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, "
       "116, 117, 118, 119"},
      {many,
       "pages 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, "
       "116, 117, 118, 119 and 5 more"},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(pagesText(c.pages), c.expected) << c.pages.size() << " pages";
  }
}

}  // namespace
}  // namespace qvchart::formats
