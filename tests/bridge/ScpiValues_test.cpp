// Conversions of parsed parameters: integers, doubles, power units, MIN/MAX and lists.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/ScpiValues.h"
#include "remote/Variant.h"
#include "tests/bridge/ScpiTestSupport.h"

namespace {

using enum ScpiUnitKind;

// Takes a plain number, with no choice words.
constexpr ScpiSlot Plain = ScpiNumericSlot();
// Takes MINimum, MAXimum or a power in watts, dBm or dBW; a number without a unit counts as dBm.
constexpr ScpiSlot Power = ScpiChoiceSlot("MINimum|MAXimum", ScpiUnits{DBm, ScpiUnitMask({Watt, DBm, DBW}), 0});

// Parses one text by one slot. A parse error is recorded as a test failure, yet the parameter is
// still returned, since ASSERT can't be used in a function that returns a value.
ScpiParam Parsed(std::string_view text, const ScpiSlot& slot = Plain) {
  const OneParameter one = ParseOne(text, slot);
  EXPECT_EQ(one.Code, 0) << text;
  return one.Param;
}

// Gives the reference value: std::from_chars rounds correctly and ignores the locale.
double FromChars(std::string_view text) {
  double value = 0.0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// The unsigned conversion drops the sign, so -3 gives 3. The fraction is cut before the range
// check: 4294967295.999 passes and 4294967296 gives 106. The signed conversion limits the
// magnitude to 2147483647 on both sides, so -2147483648 gives 106 as well.
TEST(ScpiValues, IntegersAreCutTowardZeroAndChecked) {
  const struct {
    std::string_view Text;
    int UnsignedCode;
    std::uint32_t Unsigned;
    int SignedCode;
    std::int32_t Signed;
  } rows[] = {
      {"2.7", 0, 2, 0, 2},
      {"-3", 0, 3, 0, -3},
      {"-2.7", 0, 2, 0, -2},
      {"1E3", 0, 1000, 0, 1000},
      {"3E9", 0, 3000000000u, 106, 0},
      {"4294967295", 0, 4294967295u, 106, 0},
      {"4294967296", 106, 0, 106, 0},
      {"429496729.5E1", 0, 4294967295u, 106, 0},
      {"4294967295.999", 0, 4294967295u, 106, 0},
      {"2147483647", 0, 2147483647u, 0, 2147483647},
      {"-2147483647", 0, 2147483647u, 0, -2147483647},
      {"-2147483648", 0, 2147483648u, 106, 0},
      {"12345678901234567890E-10", 0, 1234567890u, 0, 1234567890},
      {"1E-43", 0, 0, 0, 0},
      {"0E43", 0, 0, 0, 0},
      {"1E10", 106, 0, 106, 0},
      {"#HFFFFFFFF", 0, 0xFFFFFFFFu, 106, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.Text));
    const ScpiParam p = Parsed(row.Text);
    std::uint32_t u = 0;
    ASSERT_EQ(ScpiParamToUnsigned(p, u), row.UnsignedCode);
    // The result is compared only on success; what a failed conversion leaves in it is not pinned.
    if (row.UnsignedCode == 0) {
      EXPECT_EQ(u, row.Unsigned);
    }
    std::int32_t s = 0;
    ASSERT_EQ(ScpiParamToSigned(p, s), row.SignedCode);
    if (row.SignedCode == 0) {
      EXPECT_EQ(s, row.Signed);
    }
  }
}

// The decimal digits must be rounded to a double once. Scaling a rounded mantissa by a rounded
// power of ten could miss the reference by the last bit, and the comparison below is exact.
TEST(ScpiValues, DoublesAreOneCorrectlyRoundedConversion) {
  const struct {
    std::string_view Text;
    std::string_view Reference;
  } rows[] = {
      {"1.5E-9", "1.5e-9"},
      {"0.1", "0.1"},
      {"-2.5", "-2.5"},
      {"4300000001", "4300000001"},
      {"4.2999999999999999E9", "4.2999999999999999e9"},
      {"9999999999999999999E43", "9999999999999999999e43"},
      {"1E-43", "1e-43"},
      {"123.456e-7", "123.456e-7"},
      {"-0", "-0"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.Text));
    double value = 0.0;
    ASSERT_EQ(ScpiParamToDouble(Parsed(row.Text), value), 0);
    const double reference = FromChars(row.Reference);
    EXPECT_EQ(value, reference);
    // Zero and negative zero compare equal, so the -0 row needs its sign checked separately.
    EXPECT_EQ(std::signbit(value), std::signbit(reference));
  }
  std::uint32_t hertz = 0;
  // The text means 4294967294.9999999. The nearest double is 4294967295, so a conversion by way of
  // double would give one too many; cutting the decimal digits gives 4294967294.
  ASSERT_EQ(ScpiParamToUnsigned(Parsed("4.2949672949999999E9"), hertz), 0);
  EXPECT_EQ(hertz, 4294967294u);
}

// Watts become 10 * log10(W) + 30, so 1W gives 30 and 1KW gives 60; dBW only adds 30. Here 1MW is
// a milliwatt and gives 0. Zero and negative watts have no logarithm and give -1e100, the same
// value as MIN.
TEST(ScpiValues, NumbersTurnMinMaxAndPowerUnitsIntoDbm) {
  const struct {
    std::string_view Text;
    double Value;
  } rows[] = {
      {"1W", 30.0},    {"0.001W", 0.0}, {"-10DBW", 20.0}, {"MAX", 1e100}, {"MIN", -1e100}, {"maximum", 1e100},
      {"0W", -1e100},  {"-1W", -1e100}, {"-5", -5.0},     {"-5DBM", -5.0}, {"1MW", 0.0},   {"1KW", 60.0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.Text));
    double value = 0.0;
    ASSERT_EQ(ScpiParamToNumber(Parsed(row.Text, Power), value), 0);
    // The relative part serves the 1e100 rows, where neighbouring doubles lie far more than 1e-12
    // apart; the absolute part serves the rows whose value is 0.
    EXPECT_NEAR(value, row.Value, 1e-12 * std::fabs(row.Value) + 1e-12);
  }
}

TEST(ScpiValues, AValueOfAnotherKindIs104) {
  const ScpiParam choice = Parsed("MAX", Power);
  const ScpiParam boolean = Parsed("ON", ScpiBooleanSlot());
  const ScpiParam list = Parsed("1,2", ScpiListSlot());
  const ScpiParam none;
  for (const ScpiParam* p : {&choice, &boolean, &list, &none}) {
    std::uint32_t u = 0;
    std::int32_t s = 0;
    double d = 0.0;
    EXPECT_EQ(ScpiParamToUnsigned(*p, u), 104);
    EXPECT_EQ(ScpiParamToSigned(*p, s), 104);
    EXPECT_EQ(ScpiParamToDouble(*p, d), 104);
  }
  double d = 0.0;
  // Only the boolean is tried here, because this conversion accepts the choices MIN and MAX.
  EXPECT_EQ(ScpiParamToNumber(boolean, d), 104);
  ScpiListCursor cursor;
  ScpiParam first;
  ScpiParam second;
  bool range = false;
  EXPECT_EQ(ScpiListElement(choice, cursor, first, range, second), 104);
  std::vector<double> values{1.0};
  // The vector is emptied even when the parameter is no list, so a caller can't go on with old
  // values.
  EXPECT_EQ(ScpiNumbersToDoubles(choice, values), 0u);
  EXPECT_TRUE(values.empty());
}

std::vector<double> Numbers(std::string_view text) {
  std::vector<double> values{99.0};  // replaced, never appended to
  const std::size_t n = ScpiNumbersToDoubles(Parsed(text, ScpiListSlot()), values);
  EXPECT_EQ(n, values.size());
  return values;
}

// Reading stops at the first range and drops what follows: "1,2,3:4,5" gives 1 and 2, without the
// 5. Parentheses around the list and spaces around its elements are accepted, and #H10 reads as
// 16.
TEST(ScpiValues, ListsGiveTheirPlainNumbersUpToTheFirstRange) {
  EXPECT_EQ(Numbers("1,2,3:4,5"), (std::vector<double>{1.0, 2.0}));
  EXPECT_EQ(Numbers("(7)"), (std::vector<double>{7.0}));
  EXPECT_EQ(Numbers("1,2:3"), (std::vector<double>{1.0}));
  EXPECT_EQ(Numbers("1:2,3"), (std::vector<double>{}));
  EXPECT_EQ(Numbers(" -1.5E3 , #H10 ,0.1"), (std::vector<double>{-1500.0, 16.0, 0.1}));
}

// The values handed to the automation members: a list as an array of doubles from 0, or
// empty; a port pair as two 32-bit integers.
TEST(ScpiValues, ListsAndPortPairsBecomeAutomationValues) {
  // Starts as text, so that the first conversion must replace both value and type.
  Variant v("old");
  EXPECT_EQ(ScpiNumbersToVariant(Parsed("1,2:3", ScpiListSlot()), v), 1u);
  EXPECT_EQ(v, Variant(std::vector<double>{1.0}));
  EXPECT_EQ(v.LowerBound, 0);
  EXPECT_EQ(ScpiNumbersToVariant(Parsed("0.5,-0.25,#H10", ScpiListSlot()), v), 3u);
  EXPECT_EQ(v, Variant(std::vector<double>{0.5, -0.25, 16.0}));
  // A list that opens with a range has no plain numbers; the result is an empty variant, not an
  // array of length 0.
  EXPECT_EQ(ScpiNumbersToVariant(Parsed("1:2", ScpiListSlot()), v), 0u);
  EXPECT_TRUE(v.isEmpty());
  v = Variant(2.5);
  EXPECT_EQ(ScpiNumbersToVariant(Parsed("ON", ScpiBooleanSlot()), v), 0u);
  EXPECT_TRUE(v.isEmpty());

  ScpiIntPairToVariant(v, 0, 1);
  ASSERT_EQ(v.kind(), Variant::Kind::VariantArray);
  EXPECT_EQ(v, Variant(VariantArray{Variant(std::int32_t{0}), Variant(std::int32_t{1})}));
  // The elements must be integers by type as well, not doubles of equal value.
  EXPECT_EQ(v.element(1).kind(), Variant::Kind::Int);
}

// Reading with the cursor gives what finding element n by skipping n commas from the start
// gives, range elements included.
TEST(ScpiValues, TheCursorReadsTheElementsInOnePass) {
  // Mixes plain numbers, ranges, a binary number (#B11 is 3) and spaces. One cursor is kept for
  // the whole list, so each call has to leave it at the start of the next element.
  const ScpiParam list = Parsed("1, 2:3 ,#B11,4E-2:-5,6", ScpiListSlot());
  const struct {
    double First;
    bool Range;
    double Second;
  } expected[] = {{1, false, 0}, {2, true, 3}, {3, false, 0}, {0.04, true, -5}, {6, false, 0}};
  ScpiListCursor cursor;
  for (const auto& e : expected) {
    ScpiParam first;
    ScpiParam second;
    // Starts as true so that a plain element must clear it.
    bool range = true;
    ASSERT_EQ(ScpiListElement(list, cursor, first, range, second), 0);
    double a = 0.0;
    ASSERT_EQ(ScpiParamToDouble(first, a), 0);
    EXPECT_EQ(a, e.First);
    EXPECT_EQ(range, e.Range);
    if (e.Range) {
      double b = 0.0;
      ASSERT_EQ(ScpiParamToDouble(second, b), 0);
      EXPECT_EQ(b, e.Second);
    }
  }
  ScpiParam first;
  ScpiParam second;
  bool range = false;
  // Past the last element the code is 177, and asking again gives the same.
  EXPECT_EQ(ScpiListElement(list, cursor, first, range, second), 177);
  EXPECT_EQ(ScpiListElement(list, cursor, first, range, second), 177);
}

}  // namespace
