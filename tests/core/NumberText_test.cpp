#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cstdint>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/AppContext.h"
#include "core/Errors.h"
#include "core/Lang.h"
#include "core/NumberText.h"

namespace {

const double Inf = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();

// Installs a language module; each test starts with an empty context.
class NumberText : public ::testing::Test {
 protected:
  void SetUp() override { lang = TAppContext::Instance().Install(std::make_unique<TLang>()); }
  void UseEnglish(bool english) { lang->UsesEnglish = english ? 1 : 0; }
  TLang* lang = nullptr;
};

TEST_F(NumberText, EngValueInBothLanguages) {
  struct Row {
    int digits;
    bool usePrefix, plainBelowOne;
    int signMode, sepMode;
    double x;
    const char* english;
    const char* russian;
  } rows[] = {
      // Rounding carries into the next prefix.
      {3, true, false, 2, 2, 999.6, "1.00k", "1.00k"},
      {3, true, false, 2, 2, 9.996, "10.0", "10.0"},
      // Below the smallest prefix: zero without sign; above the largest: exponent form.
      {3, true, false, 0, 2, 1e-19, "0.00", "0.00"},
      {3, true, false, 0, 1, -1e-19, "0.00_", "0.00_"},
      {3, true, false, 2, 2, 2e21, "2.00E+21", "2.00E+21"},
      {3, true, false, 0, 0, -2e21, "-2.00E+21 ", "-2.00E+21 "},
      {3, true, true, 2, 2, -0.5, "-0.50", "-0.50"},
      {3, true, false, 2, 2, -0.5, "-500m", "-500m"},
      {3, true, true, 2, 2, 0.09996, "0.10", "0.10"},
      // Every prefix group, Latin and Cyrillic; "~", "m" and "k" are shared.
      {3, true, false, 2, 2, 1e-18, "1.00a", "1.00а"},
      {3, true, false, 2, 2, 12e-15, "12.0f", "12.0ф"},
      {3, true, false, 2, 2, 1.5e-10, "150p", "150п"},
      {3, true, false, 2, 2, 2e-9, "2.00n", "2.00н"},
      {3, true, false, 2, 2, 4.7e-6, "4.70~", "4.70~"},
      {3, true, false, 2, 2, 0.0123, "12.3m", "12.3m"},
      {3, true, false, 2, 2, 1234, "1.23k", "1.23k"},
      {3, true, false, 2, 2, 456e6, "456M", "456М"},
      {3, true, false, 2, 2, 1e9, "1.00G", "1.00Г"},
      {3, true, false, 2, 2, 3e12, "3.00T", "3.00Т"},
      {3, true, false, 2, 2, 4e15, "4.00P", "4.00П"},
      {3, true, false, 2, 2, 5.55e20, "555E", "555Э"},
      // No prefix group for 10^0, but the separator stays.
      {3, true, false, 2, 1, 5, "5.00_", "5.00_"},
      {3, true, false, 2, 2, 0, "0.00", "0.00"},
      // Sign modes; minus zero counts as non-negative.
      {3, true, false, 0, 2, 5, "+5.00", "+5.00"},
      {3, true, false, 1, 2, 5, " 5.00", " 5.00"},
      {3, true, false, 0, 2, -0.0, "+0.00", "+0.00"},
      {3, true, false, 1, 0, -1234, "-1.23 k", "-1.23 k"},
      // Without prefixes while the integer digits fit, with them beyond.
      {3, false, false, 2, 2, 0.5, "0.50", "0.50"},
      {3, false, false, 2, 2, 0.001234, "0.00", "0.00"},
      {3, false, false, 2, 2, 0.005, "0.01", "0.01"},
      {4, false, false, 2, 1, 123, "123.0_", "123.0_"},
      {3, false, false, 2, 2, 999, "999", "999"},
      {3, false, false, 2, 2, 12345, "12.3k", "12.3k"},
      {3, false, false, 2, 2, 2.5e9, "2.50G", "2.50Г"},
      // Fewer than 3 digits are raised to 3; more are kept.
      {1, true, false, 2, 2, 1234, "1.23k", "1.23k"},
      {6, true, false, 2, 2, 1.23456789e-12, "1.23457p", "1.23457п"},
      // Non-finite values (20 log10 of an exact zero) read as one word.
      {3, true, false, 0, 2, NaN, "NAN", "NAN"},
      {5, false, true, 1, 1, Inf, "INF_", "INF_"},
      {3, true, false, 2, 0, -Inf, "-INF ", "-INF "},
  };
  for (bool english : {true, false}) {
    UseEnglish(english);
    for (const Row& r : rows) {
      EXPECT_EQ(FormatEngValue(r.digits, r.usePrefix, r.plainBelowOne, r.signMode, r.sepMode, r.x),
                english ? r.english : r.russian)
          << "x=" << r.x << " digits=" << r.digits << " english=" << english;
    }
  }
}

TEST(NumberTextLanguage, RussianIsTheDefaultAndPaddingCountsCharacters) {
  // No language module at all.
  const std::string giga = FormatEngValue(3, true, false, 2, 2, 1e9);
  EXPECT_EQ(giga, "1.00Г");
  EXPECT_EQ(Utf8Length(giga), 5u);
  EXPECT_EQ(giga.size(), 6u);
  EXPECT_EQ(Utf8Length(" 1.00_kHz"), 9u);
}

TEST_F(NumberText, PrefixTableCoversExponentsMinus18To20) {
  struct Row {
    int exponent;
    const char* latin;
    const char* cyrillic;
  } rows[] = {
      {-19, "", ""},     {-18, "a", "а"}, {-16, "a", "а"}, {-15, "f", "ф"}, {-10, "p", "п"},
      {-7, "n", "н"},    {-4, "~", "~"},  {-3, "m", "m"},  {-1, "m", "m"},  {0, "", ""},
      {2, "", ""},       {3, "k", "k"},   {8, "M", "М"},   {9, "G", "Г"},   {14, "T", "Т"},
      {15, "P", "П"},    {18, "E", "Э"},  {20, "E", "Э"},  {21, "", ""},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(MetricPrefix(r.exponent, true), r.latin) << r.exponent;
    EXPECT_EQ(MetricPrefix(r.exponent, false), r.cyrillic) << r.exponent;
  }
}

TEST_F(NumberText, EngSignedAndPaddedWrappers) {
  UseEnglish(true);
  EXPECT_EQ(FormatEngSigned(4, true, false, 9e6), "+9.000M");
  EXPECT_EQ(FormatEngSigned(4, false, true, 0.5), "0.500_");
  EXPECT_EQ(FormatEngSigned(3, true, true, -0.0123), "-12.3_m");
  EXPECT_EQ(FormatEngPadded(5, true, true, true, 1.5e9), " 1.5000_G");
  EXPECT_EQ(FormatEngPadded(4, true, false, false, 0.25), " 0.250");
  EXPECT_EQ(FormatEngPadded(4, true, true, false, 0.25), " 250.0m");  // no plain form below one
  EXPECT_EQ(FormatEngPadded(4, false, false, false, 12.5), "12.50");
  EXPECT_EQ(FormatEngPadded(3, true, true, false, -2.5e-6), "-2.50~");
  EXPECT_EQ(FormatEngPadded(3, true, true, true, NaN), "NAN_");
}

TEST_F(NumberText, PrefixPartsInBothLanguages) {
  struct Row {
    bool showPlus, usePrefix;
    double x;
    const char* text;
    const char* english;
    const char* russian;
  } rows[] = {
      {false, true, 1.5e9, "1.5", "G", "Г"},
      {true, true, 1.5e9, "+1.5", "G", "Г"},
      {false, true, -2.5e-6, "-2.5", "~", "~"},
      {false, true, 1.0 / 3, "333.33333333", "m", "m"},
      {false, true, 12345678.9, "12.3456789", "M", "М"},
      // Zero and magnitudes below 1e-18.
      {false, true, 0, "0", "", ""},
      {true, true, 0, "+0", "", ""},
      {true, true, -1e-20, "-0", "", ""},
      {false, true, -1e-20, "0", "", ""},
      // Beyond the largest prefix the mantissa stands alone.
      {false, true, 1e21, "1", "", ""},
      // The smallest prefix; a mantissa that rounds up in 11 digits keeps its prefix.
      {false, true, 1e-18, "1", "a", "а"},
      {false, true, 999999999999.99, "1000", "G", "Г"},
      // Without prefixes: 11 significant digits, exponent form when they do not reach.
      {false, false, 1234.5, "1234.5", "", ""},
      {true, false, 1e3, "+1000", "", ""},
      {false, false, 123456789012, "1.2345678901E+11", "", ""},
      {false, false, -1.5e-9, "-1.5E-09", "", ""},
      // Non-finite values read as one word instead of looping or showing a zero.
      {false, true, Inf, "INF", "", ""},
      {true, true, -Inf, "-INF", "", ""},
      {true, false, NaN, "NAN", "", ""},
  };
  for (bool english : {true, false}) {
    UseEnglish(english);
    for (const Row& r : rows) {
      const TPrefixParts parts = FormatPrefixParts(r.showPlus, r.usePrefix, r.x);
      EXPECT_EQ(parts.Text, r.text) << r.x;
      EXPECT_EQ(parts.Prefix, english ? r.english : r.russian) << r.x << " english=" << english;
    }
  }
}

TEST_F(NumberText, WithPrefixJoinsNumberUnderscoreAndPrefix) {
  struct Row {
    bool showPlus, underscore, usePrefix;
    double x;
    const char* english;
    const char* russian;
  } rows[] = {
      {false, true, true, 1.5e9, "1.5_G", "1.5_Г"},
      {false, false, true, 2e3, "2k", "2k"},
      {true, true, true, 0, "+0_", "+0_"},
      {false, true, false, 12.5, "12.5_", "12.5_"},
      {true, false, true, 250e6, "+250M", "+250М"},
  };
  for (bool english : {true, false}) {
    UseEnglish(english);
    for (const Row& r : rows)
      EXPECT_EQ(FormatWithPrefix(r.showPlus, r.underscore, r.usePrefix, r.x),
                english ? r.english : r.russian)
          << r.x;
  }
}

TEST(NumberTextRounding, RoundToDigits) {
  struct Row {
    int digits;
    double x, expected;
  } rows[] = {
      {3, 12345, 12300},  {3, 0, 0},          {3, 999.6, 1000},     {6, 1234567.89, 1234570},
      {4, 0.00123456, 0.001235}, {1, 2.5, 3}, {1, -2.5, -2},  // halves round upward
      {5, 1e-300, 1e-300},       {3, 5e-324, 5e-324},  // no scale below the double range
      {3, -Inf, -Inf},
  };
  for (const Row& r : rows) EXPECT_DOUBLE_EQ(RoundToDigits(r.digits, r.x), r.expected) << r.x;
  EXPECT_TRUE(std::isnan(RoundToDigits(3, NaN)));
  // A value that has no more digits than asked for comes back exactly as it was.
  for (double x : {6.0, 0.25, 0.1, -7.5, 1.5e-9, 123456.0, 2.5e9, 0.7})
    EXPECT_EQ(RoundToDigits(6, x), x) << x;
}

// The rounding finds the decade and the power of ten without log10 and pow where it can;
// it must give, to the bit, what the plain formula with them gives: random magnitudes over
// the whole double range, and those a few units in the last place around every power of
// ten, where a comparison and log10 could disagree.
TEST(NumberTextRounding, RoundToDigitsAgreesWithLogAndPow) {
  const auto reference = [](int digits, double x) {
    if (x == 0.0 || !std::isfinite(x)) return x;
    const double exponent = std::floor(std::log10(std::fabs(x))) - digits + 1;
    const double scale = std::pow(10.0, std::fabs(exponent));
    const double scaled = exponent < 0 ? x * scale : x / scale;
    if (scale == 0.0 || !std::isfinite(scale) || !std::isfinite(scaled)) return x;
    const double units = std::floor(scaled + 0.5);
    return exponent < 0 ? units / scale : units * scale;
  };
  std::vector<double> values;
  for (int k = -325; k <= 309; ++k) {
    double x = std::pow(10.0, k);
    for (int step = 0; step < 4; ++step) x = std::nextafter(x, 0.0);
    for (int step = 0; step < 9; ++step, x = std::nextafter(x, Inf)) values.insert(values.end(), {x, -x});
  }
  std::mt19937_64 random(20261215);
  for (int i = 0; i < 200000; ++i) {
    const double x = std::bit_cast<double>(random());
    if (std::isfinite(x)) values.push_back(x);
  }
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  for (int i = 0; i < 200000; ++i) values.push_back(mantissa(random) * std::pow(10.0, static_cast<int>(random() % 40) - 20));
  int mismatches = 0;
  for (const double x : values) {
    for (const int digits : {1, 3, 6, 9, 15, 17}) {
      const double got = RoundToDigits(digits, x);
      const double want = reference(digits, x);
      if (std::bit_cast<std::uint64_t>(got) != std::bit_cast<std::uint64_t>(want) && ++mismatches <= 5)
        ADD_FAILURE() << "digits " << digits << " x " << std::hexfloat << x << ": " << got << " instead of " << want;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(NumberTextRounding, RoundToNiceValue) {
  struct Row {
    double x, expected;
  } rows[] = {
      // Thresholds are strict: a mantissa equal to one rounds down.
      {8, 7},       {8.01, 10},  {6, 5},       {6.1, 7},     {4.5, 3},   {4.6, 5},
      {2.5, 2},     {2.6, 3},    {1.7, 1.5},   {1.8, 2},     {1.3, 1},   {1.31, 1.5},
      {1, 1},       {8000, 7000}, {1234, 1000}, {0.0046, 0.005}, {95e3, 100e3},
      // No decade to round to: the value passes unchanged to the caller's clamp.
      {0, 0},       {-5, -5},    {Inf, Inf},   {-Inf, -Inf},
      // Not a number must not travel on into a setting.
      {NaN, 0},
  };
  for (const Row& r : rows) EXPECT_DOUBLE_EQ(RoundToNiceValue(r.x), r.expected) << r.x;
}

TEST(NumberTextSteps, NextSeriesValue) {
  struct Row {
    bool up;
    int series;
    double x, expected;
  } rows[] = {
      {true, 1, 1000, 2000},   {false, 1, 1000, 500},   {true, 0, 110, 300},
      {true, 1, -100, -50},    {false, 1, -100, -200},  {true, 1, 0, 1e-17},
      {false, 2, 0, 1e-17},    {true, 2, 1e9, 1.25e9},  {false, 2, 130, 125},
      {false, 3, 100, 90},     {true, 3, 1075e-9, 1.1e-6}, {false, 0, 3e-3, 1e-3},
      // 999.6 rounds to the entry 1000 and steps from there.
      {true, 2, 999.6, 1200},  {false, 2, 999.6, 750},
      // Outside the series or without a value the input comes back.
      {true, 4, 150, 150},     {true, -1, 150, 150},    {true, 2, Inf, Inf},
  };
  for (const Row& r : rows)
    EXPECT_DOUBLE_EQ(NextSeriesValue(r.up, r.series, r.x), r.expected)
        << r.x << " up=" << r.up << " series=" << r.series;
  EXPECT_TRUE(std::isnan(NextSeriesValue(true, 2, NaN)));
}

TEST(NumberTextSteps, IncrementValue) {
  struct Row {
    double value;
    int rate, kind;
    bool doubleMinStep;
    double expected;
  } rows[] = {
      {1e9, 1, 0, false, 1.01e9},     {1.005e9, -1, 0, false, 1e9},
      {1e9, 10, 0, false, 1.25e9},    {1e9, -10, 0, false, 750e6},
      {4e9, 1, 1, false, 4.1e9},      {1e9, 3, 0, false, 1.02e9},
      {-10, -1, 3, false, -11},       {-10, 5, 3, false, -5},
      // Below the minimum step the value moves to the next multiple of it.
      {4.5, -1, 0, false, 4},         {4.5, 1, 0, false, 5},
      {5, 1, 0, true, 6},             {0, -1, 0, true, -2},
      {0, 1, 4, false, 1e-12},        {1e-9, 1, 4, false, 1.01e-9},
      {100, 1, 0, false, 101},        {31.7, 1, 0, false, 32},
      // No step: nothing moves (a zero step would make the value NaN).
      {1e9, 0, 0, false, 1e9},        {Inf, 1, 0, false, Inf},
  };
  for (const Row& r : rows) {
    double v = r.value;
    IncrementValue(v, r.rate, r.kind, r.doubleMinStep);
    EXPECT_DOUBLE_EQ(v, r.expected) << r.value << " rate=" << r.rate << " kind=" << r.kind;
  }
}

TEST(NumberTextSteps, IncrementBySpanStep) {
  struct Row {
    double value;
    int rate;
    double span, expected;
  } rows[] = {
      {0, 1, 1e-6, 1e-9},         {1e-9, 1, 3e-6, 5e-9},   {3e-9, -1, 1.5e-6, 2e-9},
      {0, 2, 7e-6, 2e-8},         {-1e-9, 1, 1e-6, 0},     {5e-9, -3, 1e-6, 3e-9},
      // A span that is not positive, or no step, leaves the value.
      {5e-9, 1, 0, 5e-9},         {5e-9, 1, -1e-6, 5e-9},  {5e-9, 0, 1e-6, 5e-9},
      {5e-9, 1, NaN, 5e-9},
  };
  for (const Row& r : rows) {
    double v = r.value;
    IncrementBySpanStep(v, r.rate, r.span);
    EXPECT_NEAR(v, r.expected, 1e-20) << r.value << " span=" << r.span;
  }
}

TEST(NumberTextSteps, IncrementPointCount) {
  struct Row {
    double value;
    int rate;
    double expected;
  } rows[] = {
      {201, 1, 251}, {201, -1, 151}, {2, 1, 3},     {3, -1, 2},      {1601, 1, 2001},
      {401, -1, 301}, {201.7, 1, 251}, {0, 1, 1},   {201, 0, 201},
  };
  for (const Row& r : rows) {
    double v = r.value;
    IncrementPointCount(v, r.rate);
    EXPECT_DOUBLE_EQ(v, r.expected) << r.value << " rate=" << r.rate;
  }
  double huge = 1e30;  // beyond any integer count: saturates instead of overflowing
  IncrementPointCount(huge, 1);
  EXPECT_TRUE(std::isfinite(huge));
}

TEST(NumberTextSteps, IntersectRangeAndAppendWord) {
  struct Row {
    double lo, hi, min, max, newLo, newHi;
    bool ok;
  } rows[] = {
      {1, 5, 2, 4, 2, 4, true},   {0, 10, -5, 20, 0, 10, true},
      {3, 3, 3, 3, 3, 3, true},   {1, 5, 6, 8, 6, 5, false},
  };
  for (const Row& r : rows) {
    double lo = r.lo, hi = r.hi;
    EXPECT_EQ(IntersectRange(lo, hi, r.min, r.max), r.ok);
    EXPECT_EQ(lo, r.newLo);
    EXPECT_EQ(hi, r.newHi);
  }
  std::string text;
  AppendWord(text, "Cor");
  AppendWord(text, "Del");
  EXPECT_EQ(text, "Cor Del");
}

TEST(NumberTextParsing, AnySeparatorReadsOneNumberOrThrows) {
  struct Row {
    const char* text;
    double value;
  } good[] = {{"1.5", 1.5}, {"1,5", 1.5}, {" \t1,5\r\n", 1.5}, {"-2e3", -2000}, {"+.25", 0.25}};
  for (const Row& r : good) EXPECT_DOUBLE_EQ(StrToFloatAnySeparator(r.text), r.value) << r.text;
  for (const char* bad : {"", "   ", "1.2,3", "1,2.3", "nan", "inf", "-Infinity", "0x10",
                          "1.5abc", "1.5 2", "1e999", ","}) {
    EXPECT_THROW(StrToFloatAnySeparator(bad), EConvertError) << bad;
  }
}

TEST(NumberTextParsing, ListStopsAtFirstNonNumber) {
  struct Row {
    const char* text;
    TDoubles expected;
  } rows[] = {
      {"1 2,5\t-3e2\n4", {1, 2.5, -300, 4}},
      {"  1e-3  ", {1e-3}},
      {"1 2 x 3", {1, 2}},
      {"", {}},
      {"nan 1", {}},
      {"inf 1", {}},
      {"0x10 5", {0}},
      {"7 1e999 2", {7}},
  };
  for (const Row& r : rows) {
    TDoubles out = {99, 98};  // stale content must go
    ParseNumberList(r.text, out);
    EXPECT_EQ(out, r.expected) << r.text;
  }
}

// Read whole, a list takes a word only when all of it is one finite number: a damaged
// number (a cut exponent, a trailing letter, two points, two signs, a hexadecimal float),
// a word for no number and one beyond a double's range end it and are named.
TEST(NumberTextParsing, AWholeListTakesEveryWordWholeOrSaysWhichIsNot) {
  struct Row {
    const char* text;
    TDoubles expected;
    const char* bad;  // nullptr: every word read
  } rows[] = {
      {"1 2,5\t-3e2\v4 \f", {1, 2.5, -300, 4}, nullptr},
      {"0,925 1. .5 +7 -0 1e-400", {0.925, 1, 0.5, 7, -0.0, 0}, nullptr},
      {"", {}, nullptr},
      {"1 9.25E-", {1}, "9.25E-"},
      {"1 9.25E 3", {1}, "9.25E"},
      {"0.5x 1", {}, "0.5x"},
      {"2 0.5.1", {2}, "0.5.1"},
      {"--0.5", {}, "--0.5"},
      {"0x1p-1", {}, "0x1p-1"},
      {"3 nan", {3}, "nan"},
      {"inf", {}, "inf"},
      {"-inf 1", {}, "-inf"},
      {"7 1e999 2", {7}, "1e999"},
      {"1,5,3", {}, "1,5,3"},
      {"1;2", {}, "1;2"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    TDoubles out = {99, 98};  // stale content must go
    std::string_view bad = "none";
    EXPECT_EQ(ParseWholeNumberList(r.text, out, &bad), r.bad == nullptr);
    EXPECT_EQ(out, r.expected);
    EXPECT_EQ(bad, r.bad ? r.bad : "none");
  }
}

TEST_F(NumberText, CommaDecimalLocaleChangesNothing) {
  const char* current = std::setlocale(LC_ALL, nullptr);
  const std::string saved = current ? current : "C";
  ASSERT_NE(std::setlocale(LC_ALL, "ru_RU.UTF-8"), nullptr);
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");

  UseEnglish(false);
  EXPECT_EQ(FormatEngValue(3, true, false, 2, 1, 1234), "1.23_k");
  EXPECT_EQ(FormatEngValue(3, false, false, 0, 2, 0.5), "+0.50");
  EXPECT_EQ(FormatEngValue(3, true, false, 2, 2, 2e21), "2.00E+21");
  EXPECT_EQ(FormatWithPrefix(false, true, true, 1.5e9), "1.5_Г");
  EXPECT_EQ(FormatWithPrefix(false, false, false, 1234.5), "1234.5");
  EXPECT_DOUBLE_EQ(StrToFloatAnySeparator("1.5"), 1.5);
  EXPECT_DOUBLE_EQ(StrToFloatAnySeparator("1,5"), 1.5);
  TDoubles list;
  ParseNumberList("1,5 2.5", list);
  EXPECT_EQ(list, (TDoubles{1.5, 2.5}));

  std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
