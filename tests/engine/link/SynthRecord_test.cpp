/*
 * Checks that a record keeps its little-endian byte layout through encoding and decoding, and that
 * a row and a frequency select the expected band.
 */
#include "engine/link/SynthRecord.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(SynthRecord, EncodesEveryFieldAtItsOffsetAndReadsBack) {
  // No two bytes are alike, so a shifted or swapped field shows: 0x1112 must come out as 0x12,
  // 0x11.
  const TSynthRecord r{0x0102'0304'0506'0708, 0x1112, 0x2122, 0x3132, 0x41, 0x51};
  const TSynthRecord::TBytes expected = {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,
                                         0x12, 0x11, 0x22, 0x21, 0x32, 0x31, 0x41, 0x51};
  EXPECT_EQ(r.Encode(), expected);
  EXPECT_EQ(TSynthRecord::Decode(expected), r);
}

TEST(SynthRecord, BandLookup) {
  struct TCase {
    int Row;
    double MHz;
    int Code;
    double LimitMHz;
  };
  // In row 3, 2449.999 MHz gives code 27 and 2450 gives 36: a boundary belongs to the upper band.
  const TCase cases[] = {
      {0, 1939, 36, 3},   {2, 1599, 9, 3},    {2, 1650, 18, 3},   {1, 3500, 63, 3},
      {3, 1939, 18, 3.6}, {5, 1600, 9, 3.0},  {6, 100, 9, 3.0},   {3, 2449.999, 27, 4.5},
      {3, 2450, 36, 3.7}, {4, 3195, 63, 4.4}, {6, 9000, 63, 4.6}, {3, 1849.9, 9, 4.5},
  };
  for (const TCase& c : cases) {
    const TBandRow& row = LookupBand(c.Row, c.MHz * 1e6);
    EXPECT_EQ(row.Code, c.Code) << c.Row << " " << c.MHz;
    EXPECT_DOUBLE_EQ(row.ComparisonLimitHz, c.LimitMHz * 1e6) << c.Row << " " << c.MHz;
  }
  // NaN compares false with every limit, yet the lookup must still return a row.
  EXPECT_EQ(LookupBand(3, std::nan("")).Code, 9);
  EXPECT_EQ(BandMargin(2), 1e6);
  EXPECT_EQ(BandMargin(3), 0.5e6);
  EXPECT_EQ(BandTable(0).size(), 8u);
  EXPECT_EQ(BandTable(6).size(), 34u);
}

}  // namespace
