#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "core/FloatText.h"
#include "core/Types.h"

namespace {

TEST(FloatText, ParsesPointOrCommaAndRefusesTheRest) {
  struct Row {
    const char* text;
    bool ok;
    double value;
  } rows[] = {
      {"1.5", true, 1.5},     {"1,5", true, 1.5},     {"-2e3", true, -2000},
      {"+.25", true, 0.25},   {"7.", true, 7},        {"", false, 0},
      {"1.2.3", false, 0},    {"1.2,3", false, 0},    {"nan", false, 0},
      {"inf", false, 0},      {"-INF", false, 0},     {"0x10", false, 0},
      {" 1", false, 0},       {"1 ", false, 0},       {"1e", false, 0},
      {"1e999", false, 0},    {".", false, 0},        {"-", false, 0},
  };
  for (const Row& r : rows) {
    double v = 42;
    EXPECT_EQ(TryParseFloat(r.text, v), r.ok) << r.text;
    EXPECT_DOUBLE_EQ(v, r.ok ? r.value : 42) << r.text;
  }
}

// Beyond a double, the size of the whole number decides, not the sign of its exponent:
// too small reads as a signed zero, too large is no number.
TEST(FloatText, OutOfRangeTextsUnderflowToZeroOrAreRefused) {
  const std::string zeros(400, '0');
  struct Row {
    std::string text;
    bool ok;
    bool negative;
  } rows[] = {
      {"1e-400", true, false},
      {"-1e-400", true, true},
      {"0." + zeros + "1", true, false},
      {"-0." + zeros + "1", true, true},
      {"0." + zeros + "1e+10", true, false},
      {"1" + zeros + "e-800", true, false},
      {"1e400", false, false},
      {"1" + zeros, false, false},
      {"1" + zeros + "e-5", false, false},
      {"0.001e+400", false, false},
  };
  for (const Row& r : rows) {
    double v = 42;
    EXPECT_EQ(TryParseFloat(r.text, v), r.ok) << r.text;
    if (r.ok) {
      EXPECT_EQ(v, 0.0) << r.text;
      EXPECT_EQ(std::signbit(v), r.negative) << r.text;
    } else {
      EXPECT_EQ(v, 42) << r.text;
    }
  }
}

TEST(FloatText, WritesNonFiniteAsFixedWords) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(FormatFixed(std::nan(""), 3), "NAN");
  EXPECT_EQ(FormatExponent(inf, 2), "INF");
  EXPECT_EQ(FormatGeneral(-inf, 6), "-INF");
  EXPECT_EQ(FormatShortest(0.1), "0.1");
  EXPECT_EQ(FormatExponent(1234.5, 2), "1.23E+03");
}

TEST(FloatText, ScanPrefixStopsAtFirstNonNumber) {
  double v = 0;
  EXPECT_EQ(ScanFloatPrefix("12.5abc", v), 4u);
  EXPECT_DOUBLE_EQ(v, 12.5);
  EXPECT_EQ(ScanFloatPrefix("abc", v), 0u);
  EXPECT_EQ(ScanFloatPrefix("1e", v), 1u);
}

TEST(FloatText, IgnoresCommaDecimalLocale) {
  const char* old = std::setlocale(LC_ALL, nullptr);
  std::string saved = old ? old : "C";
  ASSERT_NE(std::setlocale(LC_ALL, "ru_RU.UTF-8"), nullptr);
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  EXPECT_EQ(FormatFixed(1.25, 2), "1.25");
  EXPECT_EQ(FormatGeneral(0.5, 6), "0.5");
  double v = 0;
  EXPECT_TRUE(TryParseFloat("3.5", v));
  EXPECT_DOUBLE_EQ(v, 3.5);
  std::setlocale(LC_ALL, saved.c_str());
}

TEST(Types, ToleranceZeroAndSaturation) {
  EXPECT_TRUE(SameValue(1e9, 1e9 + 1e-4));
  EXPECT_FALSE(SameValue(1.0, 1.0 + 1e-9));
  EXPECT_TRUE(SameValue(0.0, 0.0));
  EXPECT_TRUE((TComplex{1e-12, -1e-12}.IsZero()));
  EXPECT_FALSE((TComplex{2e-12, 0}.IsZero()));
  EXPECT_EQ(SaturatingCast<int>(1e300), std::numeric_limits<int>::max());
  EXPECT_EQ(SaturatingCast<int>(-1e300), std::numeric_limits<int>::min());
  EXPECT_EQ(SaturatingCast<int>(std::nan("")), 0);
  EXPECT_EQ(SaturatingRound<int>(2.5), 3);
  EXPECT_EQ(SaturatingRound<int>(-2.5), -3);
}

}  // namespace
