// Reply texts and definite-length blocks.

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "bridge/ScpiReplies.h"
#include "remote/Variant.h"

namespace {

TEST(ScpiReplies, RealsHaveNineDecimalsAndThreeExponentDigits) {
  const struct {
    double Value;
    const char* Text;
  } rows[] = {
      {2.5e9, "+2.500000000E+009"},
      {-0.125, "-1.250000000E-001"},
      {1e6, "+1.000000000E+006"},
      {0.0, "+0.000000000E+000"},
      {-0.0, "-0.000000000E+000"},
      {std::numeric_limits<double>::denorm_min(), "+4.940656458E-324"},
      {1e308, "+1.000000000E+308"},
      {-1.7976931348623157e308, "-1.797693135E+308"},
      {123456789012.0, "+1.234567890E+011"},
      {std::numeric_limits<double>::quiet_NaN(), "+9.910000000E+037"},
      {std::numeric_limits<double>::infinity(), "+9.900000000E+037"},
      {-std::numeric_limits<double>::infinity(), "-9.900000000E+037"},
  };
  // The process locale never changes the decimal point.
  const char* previous = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  // The German locale writes a decimal comma, so formatting that followed the process locale would
  // fail here.
  for (const auto& row : rows) EXPECT_EQ(FormatScpiReal(row.Value), row.Text) << row.Value;
  // A null pointer means the locale is not installed: the rows then ran in the unchanged one and
  // there is nothing to put back. Otherwise later tests must not inherit the comma.
  if (previous) std::setlocale(LC_NUMERIC, "C");

  EXPECT_EQ(FormatScpiUnsigned(0xFFFFFFFFu), "4294967295");
  // The lowest 32-bit integer has no positive counterpart, so a formatter that negates first would
  // overflow on it.
  EXPECT_EQ(FormatScpiInteger(std::numeric_limits<std::int32_t>::min()), "-2147483648");
  EXPECT_EQ(FormatScpiInteger(17), "17");
  EXPECT_EQ(FormatScpiBoolean(true), "1");
  EXPECT_EQ(FormatScpiBoolean(false), "0");
}

TEST(ScpiReplies, ListsAreJoinedByCommasWithNothingAfterTheLast) {
  std::string text = "keep:";
  // The list is appended: the text already in the string stays in front. The 5 given with the
  // array does not show in the reply.
  ASSERT_EQ(FormatRealList(Variant(std::vector<double>{1.0, -2.5, 1e9}, 5), text), 0);
  EXPECT_EQ(text, "keep:+1.000000000E+000,-2.500000000E+000,+1.000000000E+009");
  text.clear();
  // An empty array is a success with no text, not an error.
  ASSERT_EQ(FormatRealList(Variant(std::vector<double>{}), text), 0);
  EXPECT_EQ(text, "");

  text.clear();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Values are cut toward zero and held to the 32-bit range: 1e10 gives 2147483647 and -1e10 gives
  // -2147483648, while NaN gives 0. A bare cast of such values would be undefined behaviour in
  // C++.
  ASSERT_EQ(FormatIntegerList(Variant(std::vector<double>{-2.7, 2.7, 0.0, nan, 1e10, -1e10, 2147483647.9}), text), 0);
  EXPECT_EQ(text, "-2,2,0,0,2147483647,-2147483648,2147483647");

  // Strings as the bus carries them: no quotes, code page 1251.
  text.clear();
  ASSERT_EQ(FormatStringList(Variant(VariantArray{"SOLT2", std::int32_t{2}, std::int32_t{1}}), text), 0);
  EXPECT_EQ(text, "SOLT2,2,1");
  text.clear();
  ASSERT_EQ(FormatStringList(Variant(VariantArray{"\u041A\u0430\u043B", true, 0.5, Variant()}, -1), text), 0);
  // The comma at the end separates the empty fourth element, which has no text of its own, from
  // 0.5. The three Cyrillic letters take one byte each.
  EXPECT_EQ(text, "\xCA\xE0\xEB,1,0.5,");
}

// A reply of another type than the reply needs is a failure code, never an exception.
TEST(ScpiReplies, AReplyValueOfAnotherTypeIs200) {
  // The last value is an array, but of variants instead of doubles, so the number lists and the
  // block must refuse it too.
  const Variant wrong[] = {Variant(), Variant(1.5), Variant(std::int32_t{3}), Variant("text"),
                           Variant(VariantArray{1.0, 2.0})};
  for (const Variant& v : wrong) {
    std::string text = "kept";
    EXPECT_EQ(FormatRealList(v, text), ScpiExecutionError) << DescribeVariant(v);
    EXPECT_EQ(FormatIntegerList(v, text), ScpiExecutionError) << DescribeVariant(v);
    std::vector<std::uint8_t> out(64, 0xEE);
    // Starts at 99 so that the check below proves the failing call set it to 0.
    std::size_t written = 99;
    EXPECT_EQ(BuildBinaryBlock(v, out, true, true, written), ScpiExecutionError);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(out[0], 0xEE);
    // An array of variants is just what a string list takes, so the last value is left out here.
    if (!v.isArray()) {
      EXPECT_EQ(FormatStringList(v, text), ScpiExecutionError) << DescribeVariant(v);
    }
    // The failed calls must leave the caller's text as it was, without a partial list.
    EXPECT_EQ(text, "kept");
  }
}

// Builds a block in a buffer of the given capacity and returns only the bytes written.
// BuildBinaryBlock is expected to return 0 here even when the block does not fit; that case shows
// as a written count of 0, hence an empty result.
std::vector<std::uint8_t> Block(const std::vector<double>& values, bool real64, bool normal, std::size_t capacity) {
  std::vector<std::uint8_t> out(capacity, 0xEE);
  std::size_t n = 0;
  EXPECT_EQ(BuildBinaryBlock(Variant(values, 1), out, real64, normal, n), 0);
  out.resize(n);
  return out;
}

// Takes the leading bytes as text. The block must have at least that many, so callers check its
// size first.
std::string Header(const std::vector<std::uint8_t>& block, std::size_t length) {
  return std::string(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(length));
}

TEST(ScpiReplies, BlocksWriteEachValueInTheChosenByteOrder) {
  const std::vector<std::uint8_t> normal = Block({1.0, 2.0}, true, true, 100);
  // Eight header bytes and two doubles of eight bytes: 8 + 2 * 8 = 24.
  ASSERT_EQ(normal.size(), 24u);
  // The digit after # tells how many length digits follow; those six give the data size, 16.
  EXPECT_EQ(Header(normal, 8), "#6000016");
  EXPECT_EQ(std::vector<std::uint8_t>(normal.begin() + 8, normal.begin() + 16),
            (std::vector<std::uint8_t>{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F}));
  EXPECT_EQ(std::vector<std::uint8_t>(normal.begin() + 16, normal.end()),
            (std::vector<std::uint8_t>{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40}));
  const std::vector<std::uint8_t> swapped = Block({1.0, 2.0}, true, false, 100);
  EXPECT_EQ(std::vector<std::uint8_t>(swapped.begin() + 8, swapped.begin() + 16),
            (std::vector<std::uint8_t>{0x3F, 0xF0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));

  // Three values: a REAL block of 24 data bytes, a REAL32 block of 12.
  const std::vector<std::uint8_t> three = Block({1.0, -2.5, 1e9}, true, true, 100);
  ASSERT_EQ(three.size(), 32u);
  EXPECT_EQ(Header(three, 8), "#6000024");
  // Data starts at byte 8, so the first double fills bytes 8 to 15 and the second 16 to 23. With
  // the least significant byte first, the sign and exponent stand at 15 and 23.
  EXPECT_EQ(three[15], 0x3F);
  EXPECT_EQ(three[23], 0xC0);  // -2.5 = C004000000000000, least significant byte first
  EXPECT_EQ(three[22], 0x04);
  const std::vector<std::uint8_t> three32 = Block({1.0, -2.5, 1e9}, false, true, 100);
  ASSERT_EQ(three32.size(), 20u);
  EXPECT_EQ(Header(three32, 8), "#6000012");

  // Singles rounded to nearest; beyond their range an infinity; NaN stays NaN.
  const std::vector<std::uint8_t> singles = Block({0.1, -3.5e38, 3.4028235e38, std::nan("")}, false, false, 100);
  ASSERT_EQ(singles.size(), 8u + 16u);
  EXPECT_EQ(Header(singles, 8), "#6000016");
  const std::uint8_t expected[] = {0x3D, 0xCC, 0xCC, 0xCD, 0xFF, 0x80, 0x00, 0x00, 0x7F, 0x7F, 0xFF, 0xFF};
  EXPECT_EQ(std::memcmp(singles.data() + 8, expected, sizeof expected), 0);
  // The fourth single starts at 8 + 3 * 4 = 20. Its sign bit is masked out, because the sign of a
  // NaN carries no meaning.
  EXPECT_EQ(singles[20] & 0x7F, 0x7F);
  EXPECT_NE(singles[21] & 0x80, 0);  // a quiet NaN
  const std::vector<std::uint8_t> littleSingle = Block({0.1}, false, true, 100);
  EXPECT_EQ(std::vector<std::uint8_t>(littleSingle.begin() + 8, littleSingle.end()),
            (std::vector<std::uint8_t>{0xCD, 0xCC, 0xCC, 0x3D}));

  // Non-finite doubles go out as IEEE values.
  const std::vector<std::uint8_t> inf = Block({-std::numeric_limits<double>::infinity()}, true, false, 100);
  EXPECT_EQ(std::vector<std::uint8_t>(inf.begin() + 8, inf.end()),
            (std::vector<std::uint8_t>{0xFF, 0xF0, 0, 0, 0, 0, 0, 0}));
}

// Six length digits reach up to 999999 bytes. 124999 doubles take 999992 and still fit; 125000
// take 1000000, and the header then changes to eight digits with a leading zero, growing from 8 to
// 10 bytes.
TEST(ScpiReplies, BlocksOfAMillionBytesOrMoreHaveEightLengthDigits) {
  const struct {
    std::size_t Count;
    bool Real64;
    const char* Header;
  } rows[] = {
      {124999, true, "#6999992"},
      {125000, true, "#801000000"},
      {249999, false, "#6999996"},
      {250000, false, "#801000000"},
  };
  for (const auto& row : rows) {
    const std::vector<double> values(row.Count, 1.5);
    const std::size_t header = std::strlen(row.Header);
    const std::size_t size = header + row.Count * (row.Real64 ? 8 : 4);
    // Exactly the room it needs, then one byte less.
    const std::vector<std::uint8_t> block = Block(values, row.Real64, true, size);
    ASSERT_EQ(block.size(), size) << row.Count;
    EXPECT_EQ(Header(block, header), row.Header);
    // One byte short gives nothing at all, not a cut block.
    EXPECT_TRUE(Block(values, row.Real64, true, size - 1).empty()) << row.Count;
  }
  // No values give no bytes, not even a header for length 0.
  EXPECT_TRUE(Block({}, true, true, 100).empty());
}

TEST(ScpiReplies, BlocksOfAHundredMillionBytesAreRefusedBeforeAnyElementIsRead) {
  // A span over no readable memory: the refusal must come from the count alone.
  const double* nowhere = reinterpret_cast<const double*>(alignof(double));
  std::vector<std::uint8_t> out(16);
  // 12500000 * 8 and 25000000 * 4 are both exactly 100000000, the first size that needs nine
  // length digits.
  EXPECT_EQ(BuildBinaryBlockOfValues(std::span<const double>(nowhere, 12500000), out, true, true), 0u);
  EXPECT_EQ(BuildBinaryBlockOfValues(std::span<const double>(nowhere, 25000000), out, false, true), 0u);
  // 2^61 elements of 8 bytes make 2^64, which wraps to 0 in a 64-bit size. The count must
  // therefore be checked before it is multiplied, or this would pass as an empty block.
  EXPECT_EQ(BuildBinaryBlockOfValues(std::span<const double>(nowhere, std::size_t{1} << 61), out, true, true), 0u);
}

}  // namespace
