#include "core/DbAngle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

// 20 log10 |v| with the extra precision of long double, from the same parts.
double ReferenceDbOf(const TComplex& v) {
  const long double re = v.Re, im = v.Im;
  return static_cast<double>(20 * std::log10(std::hypot(re, im)));
}

// The decibels of an amplitude over the values where the natural logarithm of the squared
// magnitude goes wrong first: the bounds where the square leaves the normal numbers, parts
// far apart in size, magnitudes next to 1 where the value itself is near zero.
TEST(DbOf, TwentyLog10OfTheMagnitudeAcrossTheDoubleRange) {
  const double Max = std::numeric_limits<double>::max();
  const double Min = std::numeric_limits<double>::min();
  const double Tiny = std::numeric_limits<double>::denorm_min();
  std::vector<TComplex> values = {{0.1, 0},       {0, -10},       {3, 4},          {-0.6, 0.8},      {1 + 1e-15, 0},
                                  {1 - 1e-12, 1e-9}, {1e-150, 0},  {0.99e-150, 1e-151}, {1e150, 0},  {1.01e150, -1e150},
                                  {1e-160, 1e-160}, {1e160, 1},    {Tiny, 0},        {0, -Min},        {Min, Min},
                                  {Max, 0},       {-Max, 1},       {1e300, 1e-300},  {1e-300, 1e-200}, {5e-324, 1}};
  std::mt19937_64 random(97);
  std::uniform_real_distribution<double> unit(-1, 1);
  std::uniform_int_distribution<int> decade(-310, 308);
  for (int k = 0; k < 100000; ++k) {
    const int d = decade(random);
    // Half the parts of one size, half apart by up to 20 decades.
    const int e = k % 2 ? d : std::clamp(d + decade(random) % 20, -310, 308);
    values.emplace_back(unit(random) * std::pow(10.0, d), unit(random) * std::pow(10.0, e));
  }
  for (const TComplex& v : values) {
    const double want = ReferenceDbOf(v);
    if (std::isinf(want)) {
      EXPECT_EQ(DbOf(v), want) << v.Re << " " << v.Im;
      continue;
    }
    // A few ulps of the value, and of the logarithm's result where the value is near 0 dB.
    ASSERT_NEAR(DbOf(v), want, 1e-15 * std::fabs(want) + 4e-15) << v.Re << " " << v.Im;
  }
}

TEST(DbOf, ZeroNaNAndInfinitiesAreTheLibrarysResults) {
  constexpr double Inf = std::numeric_limits<double>::infinity();
  constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
  struct TCase {
    TComplex Value;
    double Expected;
  };
  const TCase cases[] = {{{0, 0}, -Inf},   {{-0.0, -0.0}, -Inf}, {{Inf, 0}, Inf},    {{-Inf, -Inf}, Inf},
                         {{NaN, 1}, NaN},  {{1, NaN}, NaN},      {{NaN, Inf}, Inf},  {{-Inf, NaN}, Inf}};
  for (const TCase& c : cases) {
    const double got = DbOf(c.Value);
    if (std::isnan(c.Expected)) EXPECT_TRUE(std::isnan(got)) << c.Value.Re << " " << c.Value.Im;
    else EXPECT_EQ(got, c.Expected) << c.Value.Re << " " << c.Value.Im;
  }
}

}  // namespace
