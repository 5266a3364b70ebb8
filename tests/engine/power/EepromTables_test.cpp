/*
 * Checks the conversions between calibration values and their stored words and bytes: frequency
 * grids, level rows, headers, port offsets, checksummed blocks and system term records. Encoders
 * are compared with fixed words or offsets as well as with their decoders, because a matching
 * mistake in both directions would survive a round trip. The tests share no state apart from the
 * helper W, so they can run in any order.
 */
#include "engine/power/EepromTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Goes through a signed 16-bit value and keeps its bits, so -325 becomes the word 65211.
std::uint16_t W(int v) { return std::bit_cast<std::uint16_t>(static_cast<std::int16_t>(v)); }

TEST(EepromGrid, EveryTypeHasItsPointsAndSegmentEnds) {
  struct TCase {
    int Type, Points;
    // (index, MHz) of segment starts and stops; 0 MHz stands for the upper frequency.
    std::vector<std::pair<int, double>> Ends;
  };
  // Where one segment stops and the next starts at the same frequency, both points are kept: type
  // 2 has 800 MHz at index 83 and again at 84.
  const TCase cases[] = {
      {1, 200, {{0, 0.3}, {6, 0.9}, {7, 1}, {34, 91.1}, {35, 101.1}, {199, 0}}},
      {2, 229, {{28, 31.1}, {41, 122.1}, {42, 129.1}, {83, 800}, {84, 800}, {128, 1600}, {129, 1600}, {228, 0}}},
      {3, 455, {{13, 0.95}, {14, 1}, {56, 31.1}, {83, 125.6}, {165, 800}, {166, 800}, {254, 1600}, {255, 1600}, {454, 0}}},
      {4, 244, {{42, 129.1}, {87, 800}, {88, 800}, {101, 1000}, {102, 1000}, {140, 1600}, {179, 2200}, {180, 2200}, {243, 0}}},
      {5, 483, {{83, 125.6}, {174, 800}, {175, 800}, {202, 1000}, {279, 1600}, {356, 2200}, {482, 0}}},
      {6, 246, {{42, 129.1}, {61, 400}, {62, 400}, {89, 800}, {90, 800}, {103, 1000}, {181, 2200}, {182, 2200}, {245, 0}}},
      {7, 486, {{83, 125.6}, {122, 400}, {123, 400}, {177, 800}, {178, 800}, {205, 1000}, {359, 2200}, {485, 0}}},
      {8, 247, {{42, 129.1}, {59, 361}, {60, 361}, {90, 800}, {91, 800}, {104, 1000}, {182, 2200}, {183, 2200}, {246, 0}}},
      {9, 487, {{83, 125.6}, {117, 361}, {118, 361}, {178, 800}, {179, 800}, {206, 1000}, {360, 2200}, {486, 0}}},
  };
  for (double top : {3200e6, 8000e6}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(testing::Message() << "type " << c.Type << " top " << top);
      // Starts with three values to show that the grid is replaced, not appended to.
      TDoubles grid = {1, 2, 3};
      ASSERT_TRUE(BuildFrequencyGrid(c.Type, grid, top));
      ASSERT_EQ(static_cast<int>(grid.size()), c.Points);
      for (const auto& [index, mhz] : c.Ends) EXPECT_DOUBLE_EQ(grid[index], mhz == 0 ? top : mhz * 1e6) << index;
      // Accepts equal neighbours, which the repeated segment ends need; a strictly rising check
      // would fail there.
      EXPECT_TRUE(std::is_sorted(grid.begin(), grid.end()));
    }
  }
}

TEST(EepromGrid, TypesOutsideOneToNineGiveNoGrid) {
  // 0 and 10 lie just outside the valid types. A refused type also empties the grid, so old points
  // cannot be taken for a result.
  for (int type : {0, 10, -1, 65535}) {
    TDoubles grid = {1};
    EXPECT_FALSE(BuildFrequencyGrid(type, grid, 3.2e9));
    EXPECT_TRUE(grid.empty());
  }
}

TEST(EepromRows, PackedRowsDecode) {
  struct TCase {
    int Lo, Hi, Code;
    double Value;
  };
  // Lo and Hi are hundredths of a decibel, and codes from -32000 to 32000 span the range between
  // them. For -2000 and 3000 the middle is 5 dB and the half width 25 dB, so code -16000 gives 5 -
  // 12.5 = -7.5. With Lo equal to Hi the code has no effect.
  const TCase cases[] = {{-1000, 1000, 32000, 10}, {-2000, 3000, -16000, -7.5}, {500, 500, 1234, 5}, {0, 100, 0, 0.5}};
  for (const TCase& c : cases) {
    const std::vector<std::uint16_t> words = {W(c.Lo), W(c.Hi), W(c.Code), W(-c.Code)};
    TDoubles row(1, -99.0);
    UnpackRow(words, row);  // decodes as many values as the row holds
    EXPECT_DOUBLE_EQ(row[0], c.Value);
  }
}

TEST(EepromRows, PackedRowsRoundTripWithinOneCodeStep) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> level(-60, 12);
  for (int trial = 0; trial < 50; ++trial) {
    TDoubles values(247);
    // Scales the levels by 0.2 to 1 in turn, so that rows of different width, and with it
    // different code steps, are tried.
    for (double& v : values) v = level(rng) * (trial % 5 + 1) / 5;
    const auto words = PackRow(values);
    ASSERT_EQ(words.size(), values.size() + 2);
    // The two leading words are the row's limits. Rounded to 0.01 dB they still have to enclose
    // the values, or an extreme value would need a code beyond 32000.
    const double lo = std::bit_cast<std::int16_t>(words[0]) / 100.0, hi = std::bit_cast<std::int16_t>(words[1]) / 100.0;
    EXPECT_LE(lo, *std::min_element(values.begin(), values.end()));
    EXPECT_GE(hi, *std::max_element(values.begin(), values.end()));
    TDoubles back(values.size());
    UnpackRow(words, back);
    for (std::size_t i = 0; i < values.size(); ++i) {
      // One code step is (hi - lo) / 64000, since the codes run from -32000 to 32000.
      EXPECT_NEAR(back[i], values[i], (hi - lo) / 64000);
      const int code = std::bit_cast<std::int16_t>(words[i + 2]);
      EXPECT_LE(std::abs(code), 32000);
    }
  }
  // A flat row on a multiple of 0.01 dB: lo = hi, every code 0.
  const auto flat = PackRow(TDoubles{-3.25, -3.25});
  EXPECT_EQ(flat, (std::vector<std::uint16_t>{W(-325), W(-325), 0, 0}));
}

TEST(EepromRows, PlainRowsCountThousandthsOfADecibel) {
  const TDoubles levels = {10, 9.5, -40.123};
  const auto words = EncodePlainLevelRow(levels, 10);
  // Levels are stored as their distance below the reference of 10 dB: 10 - 9.5 gives 500 and 10 +
  // 40.123 gives 50123.
  EXPECT_EQ(words, (std::vector<std::uint16_t>{0, 500, 50123}));
  TDoubles back(3);
  DecodePlainLevelRow(words, 10, back);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], levels[i], 1e-9);
  const auto gains = EncodePlainGainRow(TDoubles{0, 2.001, -1});
  EXPECT_EQ(gains, (std::vector<std::uint16_t>{0, 2001, 0}));  // a negative gain saturates
  DecodePlainGainRow(gains, back);
  EXPECT_DOUBLE_EQ(back[1], 2.001);
}

TEST(EepromLayoutSizes, PortAreasAsTheWritersLayThemOut) {
  // 247 points, 7 gain steps: a packed row block is 2 * 249 + 4 = 502 bytes.
  EXPECT_EQ(PowerPortStride(3, 247, 62, 7), 12u + 502u * (62 + 15));
  // Two bytes per point and four more make a plain block of 404 bytes for 200 points. The packed
  // layouts count 2 * 7 + 1 = 15 blocks beyond the 62 steps, the plain one 2 * 5 = 10 beyond its
  // 40, and a first argument of 4 adds one more packed block.
  EXPECT_EQ(PowerPortStride(4, 247, 62, 7), 12u + 502u * (62 + 15) + 502u);
  EXPECT_EQ(PowerPortStride(2, 200, 40, 5), 12u + (2u * 200 + 4) * (40 + 10));
  // Port 0 starts at 154 whatever the stride; port 1 starts one stride later.
  EXPECT_EQ(PowerPortAddress(0, 7, 1000), 154u);
  EXPECT_EQ(PowerPortAddress(1, 7, 1000), 1154u);
  EXPECT_EQ(SystemPortAddress(5000, 0, 487), 5062u);
  // Port 1 follows the 32 bytes per point of port 0 and four more bytes.
  EXPECT_EQ(SystemPortAddress(5000, 1, 487), 5062u + 32u * 487 + 4);
}

TEST(EepromHeaders, RoundTripAndKeepTextsInsideTheirFields) {
  TPowerHeader h;
  h.HardwareType = 4;
  h.GridType = 9;
  h.MaxCalFrequencyMHz = 8000;
  h.MaxCalPowerMilli = -12345;
  h.StepCount = 62;
  h.GainStepCount = 7;
  h.DacOffset = 2048;
  h.Ports[0] = {1, "2024/05/17", "13:45:00", -5};
  h.Ports[1] = {0, "a date far too long for the field", "a time too long", 300};
  const auto bytes = EncodePowerHeader(h);
  EXPECT_EQ(bytes[0], 4);
  EXPECT_EQ(bytes[18], 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[20])), "2024/05/17");
  // The temperature is one signed byte, so -5 is stored as 0xFB.
  EXPECT_EQ(bytes[64], 0xFB);
  const TPowerHeader back = DecodePowerHeader(bytes);
  EXPECT_EQ(back.MaxCalPowerMilli, -12345);
  EXPECT_EQ(back.DacOffset, 2048);
  EXPECT_EQ(back.Ports[0].Date, "2024/05/17");
  EXPECT_EQ(back.Ports[0].Temperature, -5);
  EXPECT_EQ(back.Ports[1].Date, "a date far ");  // 11 characters and the NUL
  // The time field holds ten bytes, so nine characters remain beside the NUL.
  EXPECT_EQ(back.Ports[1].Time, "a time to");

  // A field without its NUL is read to its end and no further.
  TSystemHeaderBytes raw{};
  std::fill(raw.begin(), raw.end(), static_cast<std::uint8_t>('7'));
  const TSystemHeader s = DecodeSystemHeader(raw);
  EXPECT_EQ(s.Ports[0].Date, std::string(12, '7'));
  EXPECT_EQ(s.Ports[1].Time, std::string(10, '7'));

  // 300 needs more than one byte and 65535 needs the full 16 bits, so a narrowed or signed code
  // would not come back equal.
  const TPortCodes codes{1, 2, 300, 65535};
  const TPortCodes codesBack = DecodePortCodes(EncodePortCodes(codes));
  EXPECT_EQ(codesBack.CodeB, 65535);
  EXPECT_EQ(codesBack.CodeA, 300);
}

TEST(EepromBlocks, CrcFollowsTheDataLittleEndian) {
  const std::uint8_t data[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  const TBytes block = MakeBlock(data);
  // Nine data bytes and four bytes of CRC.
  ASSERT_EQ(block.size(), 13u);
  // The CRC-32 check value of "123456789".
  EXPECT_EQ(block[9] | block[10] << 8 | block[11] << 16 | static_cast<std::uint32_t>(block[12]) << 24, 0xCBF43926u);
}

TEST(EepromSystemData, FloatRecordsInTermOrder) {
  TSystemTerms terms;
  terms.Tracking = {{1, -1}, {0.5, 0.25}};
  terms.Directivity = {{0.01, 0.02}, {0, 0}};
  terms.SourceMatch = {{-0.1, 0}, {0, 0.1}};
  terms.Transmission = {{0.9, 0.1}, {0.8, -0.2}};
  const TBytes bytes = EncodeSystemData(terms);
  ASSERT_EQ(bytes.size(), 64u);
  float f = 0;
  // A record is four complex terms of two 4-byte floats, 32 bytes. Record 1 starts at 32, and its
  // transmission follows three terms of 8 bytes, hence 24.
  std::memcpy(&f, &bytes[32 + 24], 4);  // record 1, transmission re
  EXPECT_EQ(f, 0.8f);
  TSystemTerms back;
  DecodeSystemData(bytes, back);
  // The value went through a float, so it equals the float nearest to -0.2 and not the double
  // -0.2.
  EXPECT_EQ(back.Transmission[1].Im, static_cast<double>(-0.2f));
  EXPECT_EQ(back.Directivity[0].Re, static_cast<double>(0.01f));
  EXPECT_EQ(back.Tracking.size(), 2u);
}

}  // namespace
