/*
 * Pins down how a variant is turned into integers, doubles, booleans and text, and how its arrays
 * are indexed. The integer cases run from tables: accepted inputs are compared with an expected
 * number, refused ones must throw EConvertError with the description of the value in the message.
 * The text cases compare exact strings, then parse a double's text again to show that no bit is
 * lost. The cases share no state and can run in any order.
 */
#include "remote/Variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "core/FloatText.h"

namespace {

struct IntCase {
  Variant in;
  std::int32_t expected;
};

TEST(VariantConversion, IntegersRoundHalfToEvenFromEveryScalarKind) {
  // Ties go to the even neighbour, so 2.5 gives 2 but 3.5 gives 4. The text "2,5" shows that a
  // comma counts as a decimal separator, and 2147483647.4 is accepted because it rounds down to
  // INT32_MAX.
  const std::vector<IntCase> cases = {
      {Variant("12"), 12},         {Variant(" 7 "), 7},         {Variant("2,5"), 2},
      {Variant(2.5), 2},           {Variant(3.5), 4},           {Variant(-2.5), -2},
      {Variant(-3.5), -4},         {Variant(2.4999), 2},        {Variant(true), 1},
      {Variant(false), 0},         {Variant("1e3"), 1000},      {Variant(-2147483648.0), INT32_MIN},
      {Variant(2147483647.0), INT32_MAX}, {Variant(2147483647.4), INT32_MAX},
      {Variant(std::int32_t{-5}), -5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(DescribeVariant(c.in));
    EXPECT_EQ(VariantToInt(c.in), c.expected);
  }
}

TEST(VariantConversion, RefusalsAreConvertErrorsNamingTheValue) {
  // 2147483647.5 is a tie whose even neighbour is 2147483648, one past INT32_MAX, so it is refused
  // where 2147483647.4 is not. Blank text, hexadecimal, "nan", "inf" and two numbers in one string
  // are refused as well.
  const std::vector<Variant> refused = {
      Variant(2147483648.0), Variant(-2147483649.0), Variant(2147483647.5), Variant("x1"),
      Variant(""),           Variant("   "),         Variant("nan"),        Variant("inf"),
      Variant("0x10"),       Variant("1 2"),         Variant(),             Variant(std::nan("")),
      Variant(std::vector<double>{1.0}),
  };
  for (const auto& v : refused) {
    SCOPED_TRACE(DescribeVariant(v));
    // Written out instead of using EXPECT_THROW because the message is checked too; ADD_FAILURE is
    // reached only when nothing was thrown.
    try {
      VariantToInt(v);
      ADD_FAILURE() << "converted";
    } catch (const EConvertError& e) {
      EXPECT_NE(std::string(e.what()).find(DescribeVariant(v)), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(VariantToDouble(Variant("nan")), EConvertError);
  EXPECT_THROW(VariantToDouble(Variant("inf")), EConvertError);
  EXPECT_THROW(VariantToDouble(Variant("0x1p3")), EConvertError);
  EXPECT_THROW(VariantToDouble(Variant("")), EConvertError);
  EXPECT_THROW(VariantToDouble(Variant()), EConvertError);
  EXPECT_THROW(VariantToBool(Variant("yes")), EConvertError);
}

TEST(VariantConversion, NarrowerIntegersCheckTheirOwnRange) {
  EXPECT_EQ(VariantToIntegral<std::int16_t>(Variant(32767.0)), 32767);
  EXPECT_THROW(VariantToIntegral<std::int16_t>(Variant(32768.0)), EConvertError);
  EXPECT_THROW(VariantToIntegral<std::uint8_t>(Variant(std::int32_t{-1})), EConvertError);
}

TEST(VariantConversion, DoublesAndBooleans) {
  EXPECT_EQ(VariantToDouble(Variant(std::int32_t{-3})), -3.0);
  EXPECT_EQ(VariantToDouble(Variant(true)), 1.0);
  EXPECT_EQ(VariantToDouble(Variant(" 1,5e3 ")), 1500.0);
  EXPECT_EQ(VariantToDouble(Variant("-0.25")), -0.25);
  for (const Variant& v : {Variant(std::int32_t{-1}), Variant(std::int32_t{1}),
                           Variant(std::int32_t{2}), Variant(0.5), Variant("3"), Variant(true)})
    EXPECT_TRUE(VariantToBool(v)) << DescribeVariant(v);
  for (const Variant& v : {Variant(std::int32_t{0}), Variant(0.0), Variant("0"), Variant(false)})
    EXPECT_FALSE(VariantToBool(v)) << DescribeVariant(v);
}

TEST(VariantText, ListsJoinElementsInTheBridgeForm) {
  EXPECT_EQ(VariantToText(Variant(VariantArray{Variant("SOLT2"), Variant(std::int32_t{2}),
                                               Variant(std::int32_t{1})})),
            "SOLT2,2,1");
  EXPECT_EQ(VariantToText(Variant(std::vector<double>{0.5, -1.0, 1e-300})), "0.5,-1,1E-300");
  EXPECT_EQ(VariantToText(Variant(true)), "1");
  EXPECT_EQ(VariantToText(Variant(false)), "0");
  EXPECT_EQ(VariantToText(Variant(std::int32_t{INT32_MIN})), "-2147483648");
  EXPECT_EQ(VariantToText(Variant()), "");
  EXPECT_EQ(VariantToText(Variant(std::vector<double>{})), "");
}

TEST(VariantText, DoublesReadBackBitForBit) {
  for (double x : {0.1, 1.0 / 3.0, 5e-324, -0.0, 1.7976931348623157e308, 123456789.125}) {
    const std::string text = VariantToText(Variant(x));
    // Starts at a value that is not in the list, so a parse that reports success without storing a
    // result is noticed.
    double back = 1;
    ASSERT_TRUE(TryParseFloat(text, back)) << text;
    // Compares bytes because -0.0 == 0.0 holds, and a lost sign would pass an ordinary comparison.
    EXPECT_EQ(std::memcmp(&back, &x, sizeof x), 0) << text;
  }
}

TEST(VariantArrays, ElementsCountFromZeroWhateverTheLowerBound) {
  // The second argument is the lower bound. It is kept for the caller but does not shift
  // element(): with bound 5 the first value is still element(0).
  const Variant a(std::vector<double>{1, 2, 3}, 5);
  EXPECT_EQ(a.arraySize(), 3u);
  EXPECT_EQ(a.LowerBound, 5);
  EXPECT_EQ(a.element(0), Variant(1.0));
  const Variant b(VariantArray{Variant("a"), Variant(2.0)}, -1);
  EXPECT_EQ(b.element(1), Variant(2.0));
  EXPECT_EQ(Variant(7.0).arraySize(), 0u);
}

}  // namespace
