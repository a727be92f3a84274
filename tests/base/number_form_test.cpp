#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "base/number_form.h"

namespace qvchart::base {
namespace {

struct FormCase {
  double value;
  std::string expected;
};

TEST(NumberForm, SignDigitsAndOneTrailingBlank) {
  const FormCase cases[] = {
      {0, " 0 "},
      {-0.0, " 0 "},
      {45, " 45 "},
      {-3, "-3 "},
      {-1, "-1 "},
      {12.5, " 12.5 "},
      {0.5, " .5 "},
      {-0.25, "-.25 "},
      {2.34375, " 2.34375 "},
      {2.578125, " 2.578125 "},
      {7.4, " 7.4 "},
      {0.1 + 0.2, " .3 "},  // rounded to 16 significant digits
      {32767, " 32767 "},
      {1234567890123456, " 1234567890123456 "},
      {1e15, " 1000000000000000 "},
      {1e16, " 1E+16 "},
      {-1.5e20, "-1.5E+20 "},
      {0.00001, " .00001 "},
      {1.5e-20, " 1.5E-20 "},
      {83.1, " 83.09999999999999 "},  // the double nearest 83.1, to 16 digits
      {std::numeric_limits<double>::quiet_NaN(), " NAN "},
      {-std::numeric_limits<double>::infinity(), "-INF "},
  };
  for (const FormCase& c : cases) {
    EXPECT_EQ(numberForm(c.value), c.expected) << "value " << c.value;
  }
}

TEST(NumberForm, AppendedForSixteenBitIntegersAsTheDoubleForm) {
  std::string text = "PAGES:";
  for (const std::int16_t value : std::initializer_list<std::int16_t>{-32768, -7, 0, 9, 32767}) {
    appendNumberForm(text, value);
  }
  EXPECT_EQ(text, "PAGES:-32768 -7  0  9  32767 ");
}

TEST(NumberForm, LengthOfEverySixteenBitFormWithoutFormingIt) {
  for (int value = -32768; value <= 32767; ++value) {
    const auto small = static_cast<std::int16_t>(value);
    std::string text;
    appendNumberForm(text, small);
    ASSERT_EQ(numberFormLength(small), text.size()) << value;
  }
}

struct RoundCase {
  double value;
  std::optional<std::int16_t> expected;
};

TEST(RoundToInt16, NearestWithHalvesToEvenAndNothingOutsideTheRange) {
  const RoundCase cases[] = {
      {2.5, 2},
      {3.5, 4},
      {-2.5, -2},
      {7.4, 7},
      {0.5, 0},
      {32767.4, 32767},
      {32767.5, std::nullopt},  // rounds to 32768
      {-32768.5, -32768},       // rounds to the even -32768
      {-32769, std::nullopt},
      {1e300, std::nullopt},
      {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
      {std::numeric_limits<double>::infinity(), std::nullopt},
  };
  for (const RoundCase& c : cases) {
    EXPECT_EQ(roundToInt16(c.value), c.expected) << "value " << c.value;
  }
}

}  // namespace
}  // namespace qvchart::base
