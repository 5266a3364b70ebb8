#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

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
  // Also for the counts of decimals the one-pass writer takes.
  for (int decimals : {0, 8, 9}) {
    EXPECT_EQ(FormatExponent(std::nan(""), decimals), "NAN");
    EXPECT_EQ(FormatExponent(-std::nan(""), decimals), "NAN");
    EXPECT_EQ(FormatExponent(-inf, decimals), "-INF");
  }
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

// The reading of numbers against from_chars: the grammar's edges, both sides of the
// one-pass reader's bounds (19 digits, 2^53, exponents of +-22), and data-file numbers in
// the forms writers use; the same length taken and the same bits.
TEST(FloatText, ScanPrefixReadsWhatFromCharsReads) {
  struct Row {
    const char* text;
    std::size_t length;
    const char* value;  // what from_chars reads as the same number; null: none is read
  } rows[] = {
      {"0", 1, "0"},
      {"-0", 2, "-0"},
      {"+0.0", 4, "0"},
      {"5.", 2, "5"},
      {".5", 2, ".5"},
      {"-.5e1", 5, "-.5e1"},
      {"1e", 1, "1"},
      {"1e+", 1, "1"},
      {"1E-x", 1, "1"},
      {"7e2x", 3, "7e2"},
      {"00012.5000", 10, "12.5"},
      {"-", 0, nullptr},
      {".e5", 0, nullptr},
      {"1.00000000E+09", 14, "1e9"},
      {"-3.14159265E-01", 15, "-0.314159265"},
      {"9007199254740992", 16, "9007199254740992"},
      {"9007199254740993", 16, "9007199254740993"},
      {"1234567890123456789", 19, "1234567890123456789"},
      {"12345678901234567890", 20, "12345678901234567890"},
      {"0.1234567890123456789", 21, "0.1234567890123456789"},
      {"1e22", 4, "1e22"},
      {"1e23", 4, "1e23"},
      {"-2.5e-22", 8, "-2.5e-22"},
      {"3e-23", 5, "3e-23"},
      {"1e0005", 6, "1e5"},
      {"4.9e-324", 8, "4.9e-324"},
      {"1e-400", 6, "0"},
      {"-1e-400", 7, "-0"},
      {"1e400", 0, nullptr},
      {"1.7976931348623157e308", 22, "1.7976931348623157e308"},
      {"123456789e-30", 13, "123456789e-30"},
      {"-8.5E+1\t2", 7, "-85"},
  };
  for (const Row& row : rows) {
    double fast = 1.5;
    EXPECT_EQ(ScanFloatPrefix(row.text, fast), row.length) << row.text;
    if (!row.value) continue;
    double want = 0;
    const std::string_view text(row.value);
    std::from_chars(text.data(), text.data() + text.size(), want);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(fast), std::bit_cast<std::uint64_t>(want)) << row.text;
    // A whole text read by TryParseFloat takes the same way and gives the same double.
    double whole = 1.5;
    if (row.length == std::string_view(row.text).size() && row.length > 0) {
      EXPECT_TRUE(TryParseFloat(row.text, whole)) << row.text;
      EXPECT_EQ(std::bit_cast<std::uint64_t>(whole), std::bit_cast<std::uint64_t>(want)) << row.text;
    }
  }
  std::uint64_t state = 11;
  char buffer[64];
  for (int k = 0; k < 20000; ++k) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const double x = std::ldexp(static_cast<double>(state >> 11) * 0x1.0p-53 - 0.5, static_cast<int>(state % 160) - 80);
    const int precision = static_cast<int>(state >> 60);  // 0..15 digits after the point
    const auto res = std::to_chars(buffer, buffer + sizeof buffer, x,
                                   k % 3 == 0 ? std::chars_format::fixed : std::chars_format::scientific, precision);
    const std::string_view text(buffer, static_cast<std::size_t>(res.ptr - buffer));
    double fast = 0, slow = 0;
    ASSERT_EQ(ScanFloatPrefix(text, fast), text.size()) << text;
    std::from_chars(text.data(), text.data() + text.size(), slow);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(fast), std::bit_cast<std::uint64_t>(slow)) << text;
    double whole = 0;
    ASSERT_TRUE(TryParseFloat(text, whole)) << text;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(whole), std::bit_cast<std::uint64_t>(slow)) << text;
  }
}

// The reader takes digits eight at a time: a run of digits broken by a character just
// beside the digits in code ('/' and ':'), a byte that carries when tested (0xFA and up),
// a blank, a NUL or the text's end, at every place of an eight-digit group, in the integer
// part, the fraction and runs of 16 and more digits; the same length and bits as from_chars.
TEST(FloatText, ScanPrefixStopsWhereADigitRunBreaks) {
  const std::string breakers[] = {"/", ":", "\xFA", "\xFF", " ", std::string(1, '\0'), ""};
  const std::string digits = "9876543210987654321098";
  for (const std::string lead : {"", "-", "0.", "12345678.", "-.", "1234567812345678."}) {
    for (std::size_t run = 0; run <= 20; ++run) {
      for (const std::string& breaker : breakers) {
        const std::string text = lead + digits.substr(0, run) + breaker + (breaker.empty() ? "" : "55e1");
        // A block of the text's exact size, so that reading past the view is a fault the
        // sanitiser sees.
        const std::vector<char> block(text.begin(), text.end());
        const std::string_view view(block.data(), block.size());
        SCOPED_TRACE(testing::Message() << "after \"" << lead << "\", " << run << " digits, breaker "
                                        << (breaker.empty() ? -1 : static_cast<unsigned char>(breaker[0])));
        const std::string_view plain = view.starts_with('+') ? view.substr(1) : view;
        double want = 0;
        const auto res = std::from_chars(plain.data(), plain.data() + plain.size(), want);
        const std::size_t length = res.ec == std::errc() ? static_cast<std::size_t>(res.ptr - view.data()) : 0;
        double got = 1.5;
        ASSERT_EQ(ScanFloatPrefix(view, got), length);
        if (length > 0) {
          EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(want));
        }
      }
    }
  }
}

// Exponent text against the general conversion ("%.*E" by to_chars, 'e' raised), over
// random values of every decade a double has, each count of decimals the one-pass writer
// takes and one beyond, and the values where rounding is closest to a tie or carries into
// the next decade.
TEST(FloatText, ExponentTextIsTheGeneralConversions) {
  auto general = [](double x, int decimals) {
    char buffer[600];
    const auto res = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific, decimals);
    std::string text(buffer, res.ptr);
    for (char& c : text)
      if (c == 'e') c = 'E';
    return text;
  };
  const double edges[] = {0.0,  -0.0,        1.0,           9.999999995,  9.9999999949999,  0.5,        1.5e-5,
                          2.5,  1.25e-3,     1e22,          1e23,          1e-22,            9.5e30,     -9.9999999999e8,
                          1e300, 4.9e-324,   2.2250738585072014e-308,      1.7976931348623157e308, 123456789.5,
                          0.1234567885, 3.00000000e5, 2.99999999999e9,
                          // decades next to a power of two, where the first estimate of the
                          // decade is one low, and the two- and three-digit exponents
                          0.1, 0.09999999999, 0.125, 0.0625, 1e8, 99999999.995, 1e31, 1e32, 9.9999999996e32,
                          1e33, 1e-23, 9.9999999995e99, 9.99999999949e99, 1e100, 1e-99, 1e-100, 9.9999999996e-101};
  for (int decimals = -1; decimals <= 11; ++decimals) {
    for (double x : edges) {
      for (double y : {x, -x}) {
        // Counts of decimals below 0 write none.
        const std::string want = general(y, decimals < 0 ? 0 : decimals);
        EXPECT_EQ(FormatExponent(y, decimals), want) << decimals;
        std::string appended = "x";
        AppendExponent(appended, y, decimals);
        EXPECT_EQ(appended, "x" + want);
      }
    }
  }
  std::uint64_t state = 5;
  for (int k = 0; k < 200000; ++k) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const double mantissa = static_cast<double>(state >> 11) * 0x1.0p-53;
    const int decimals = k % 4 == 0 ? 8 : static_cast<int>((state >> 3) % 11);
    // Mostly the decades data files hold, and a share of the whole range.
    const int power = k % 8 == 0 ? static_cast<int>(state % 2000) - 1000 : static_cast<int>(state % 140) - 70;
    double x = std::ldexp(mantissa, power);
    // Half of them just beside a tie of the last digit.
    if (k % 2 == 1 && x != 0) {
      const double decade = std::pow(10.0, std::floor(std::log10(x)) - decimals);
      x = (std::floor(x / decade) + 0.5) * decade;
      x = std::nextafter(x, (state & 4) ? INFINITY : 0.0);
    }
    ASSERT_EQ(FormatExponent(x, decimals), general(x, decimals)) << std::hexfloat << x << " " << decimals;
  }
}

// The general form ("%.*G") against the general conversion, on the same values.
TEST(FloatText, GeneralTextIsTheGeneralConversions) {
  auto general = [](double x, int significant) {
    char buffer[600];
    const auto res = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general, significant);
    std::string text(buffer, res.ptr);
    for (char& c : text)
      if (c == 'e') c = 'E';
    return text;
  };
  const double edges[] = {0.0, -0.0, 1.0, 9.999999995, 0.5, 1.5e-5, 1e-4, 9.99999999e-5, 1e-5, 123456789.0,
                          1234567890.0, 999999999.5, 99999999.95, 0.1, 0.125, 1e8, 1e9, 1e22, 1e23, 1e-22, 1e31,
                          1e33, 1e100, 1e-100, 4.9e-324, 1.7976931348623157e308, 300e3, 8.5e9, 1.25e-3};
  for (int significant = 1; significant <= 12; ++significant) {
    for (double x : edges) {
      for (double y : {x, -x}) {
        EXPECT_EQ(FormatGeneral(y, significant), general(y, significant)) << significant << " " << y;
      }
    }
  }
  std::uint64_t state = 11;
  for (int k = 0; k < 200000; ++k) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const double mantissa = static_cast<double>(state >> 11) * 0x1.0p-53;
    const int significant = k % 2 == 0 ? 9 : 1 + static_cast<int>((state >> 3) % 11);
    const int power = k % 8 == 0 ? static_cast<int>(state % 2000) - 1000 : static_cast<int>(state % 140) - 70;
    double x = std::ldexp(mantissa, power);
    if (k % 3 == 1 && x != 0) {
      // Beside a tie of the last digit.
      const double decade = std::pow(10.0, std::floor(std::log10(x)) - (significant - 1));
      x = std::nextafter((std::floor(x / decade) + 0.5) * decade, (state & 4) ? INFINITY : 0.0);
    }
    if (state & 8) x = -x;
    ASSERT_EQ(FormatGeneral(x, significant), general(x, significant)) << std::hexfloat << x << " " << significant;
  }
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
