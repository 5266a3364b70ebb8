// The segment table as an array over the headless demo model: the default table, tables
// with and without columns and sweep times, the count and length rules with the columns
// that stay applied, overlapping and centre-and-span segments, the instrument's point
// budget, and input that must change nothing.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "automation/Dispatcher.h"
#include "automation/Shell.h"
#include "engine/link/Device.h"
#include "engine/ranges/ScanRange.h"
#include "remote/PathText.h"
#include "tests/support/HeadlessModel.h"

namespace {

const std::string Data = "SENSe(1).SEGMent.DATA";
constexpr double Min = 3e5;

using TSegment = std::tuple<double, double, int, double, double, double>;  // start stop points power ifbw delay

// A snapshot for comparing the table before and after a put. It goes through the getters and not
// through Read, so power, IF bandwidth and delay are compared even while their columns are off and
// a read would leave them out.
std::vector<TSegment> SegmentsOf(const TStimulusRange& range) {
  std::vector<TSegment> out;
  for (int i = 0; i < range.GetSegmentCount(); ++i)
    out.emplace_back(range.GetSegmentStart(i), range.GetSegmentStop(i), range.GetSegmentPoints(i),
                     range.GetSegmentPower(i), range.GetSegmentIFBW(i), range.GetSegmentDelay(i));
  return out;
}

// The path text is parsed with a placeholder 0, and that last argument is then replaced by the
// value under test, so arrays, text cells and other lower bounds need no text form. The status is
// returned unchecked because callers expect refusals as well as 0.
std::uint32_t Put(const Variant& value) {
  TPathCall call;
  std::string error;
  EXPECT_TRUE(ParsePathCall(Data + " = 0", call, error)) << error;
  call.Args.back() = value;
  return TDispatcher().Call(call).Status;
}
std::uint32_t Put(std::vector<double> values) { return Put(Variant(std::move(values))); }

// A reply that is not an array becomes an empty vector, so the caller's comparison fails instead
// of the conversion being tried on it.
std::vector<double> Read() {
  TPathCall call;
  std::string error;
  EXPECT_TRUE(ParsePathCall(Data + " ?", call, error)) << error;
  const TAutomationReply reply = TDispatcher().Call(call);
  EXPECT_TRUE(reply.Ok()) << reply.Message;
  EXPECT_EQ(reply.Value.LowerBound, 0);
  return reply.Value.isArray() ? reply.Value.asDoubles() : std::vector<double>{};
}

// A header and n rows of the same cells.
std::vector<double> Table(std::vector<double> header, const std::vector<std::vector<double>>& rows) {
  // The header's seventh element, the segment count, is not derived from the rows. The caller
  // keeps the two in step, or changes the result to build an array of the wrong length.
  for (const auto& row : rows) header.insert(header.end(), row.begin(), row.end());
  return header;
}

// The status for an array of the wrong shape, a segment count outside 1 to 201, or a table that
// needs more points than the instrument has.
constexpr std::uint32_t SegmentError = 0x800402D7u;
// Expected for an infinite or NaN element, be it a cell or a column flag.
constexpr std::uint32_t OutOfRange = 0x800402DEu;
// Expected for text that is no number and for a number too large for a 32-bit integer.
constexpr std::uint32_t ConvertError = 0x80040200u;

// Each test gets its own model and so starts from the default table. Channel index 0 is the one
// the path calls SENSe(1).
class SegmentDataTest : public ::testing::Test {
 protected:
  TScanRange& Range() { return *Program.Channel(0).Range; }
  THeadlessModel Program;
};

TEST_F(SegmentDataTest, TheDefaultTableReadsItsOneSegment) {
  // Seven header elements, then three cells: with all column flags at 0 a row is only start, stop
  // and points. The default segment has no width, as it starts and stops at Min, and it has two
  // points.
  EXPECT_EQ(Read(), (std::vector<double>{5, 0, 0, 0, 0, 0, 1, Min, Min, 2}));
}

TEST_F(SegmentDataTest, ColumnsAreReadBackOnTheirGridsAndSweepTimesAreSkipped) {
  // Header elements three to six switch the IF bandwidth, power, delay and sweep-time columns, and
  // row cells follow in that order. Here bandwidth and delay are on, so a row has five cells and
  // the array 7 + 3 x 5 = 22 elements.
  const std::vector<std::vector<double>> rows = {
      {1e6, 2e6, 11, 4000, 12.3e-6}, {2e6, 5e6, 21, 460, 0.5}, {5e6, 1e9, 31, 100, 0}};
  ASSERT_EQ(Put(Table({5, 0, 1, 0, 1, 0, 3}, rows)), 0u);
  // Values are adjusted and not refused: bandwidth 4000 reads back as 3000 and 460 as 500, delay
  // 12.3e-6 as 1e-5 and 0.5 as 0.3.
  EXPECT_EQ(Read(), Table({5, 0, 1, 0, 1, 0, 3}, {{1e6, 2e6, 11, 3000, 1e-5},
                                                   {2e6, 5e6, 21, 500, 0.3},
                                                   {5e6, 1e9, 31, 100, 0}}));

  // All three columns and the sweep-time column: 3 x 7 + 7 elements, the times ignored.
  ASSERT_EQ(Put(Table({5, 0, 1, 1, 1, 1, 3}, {{1e6, 2e6, 5, 1000, -7.03, 0, 99},
                                               {3e6, 4e6, 6, 1000, 2, 0, 99},
                                               {5e6, 6e6, 7, 1000, 99, 0, 99}})),
            0u);
  // The sweep-time flag reads back as 0 and its cell is gone, so a row has six cells instead of
  // the seven written. Power -7.03 lands on -7.05, and 99 is held at 10.
  EXPECT_EQ(Read(), Table({5, 0, 1, 1, 1, 0, 3}, {{1e6, 2e6, 5, 1000, -7.05, 0},
                                                   {3e6, 4e6, 6, 1000, 2, 0},
                                                   {5e6, 6e6, 7, 1000, 10, 0}}));
  // Turning the columns off keeps the values; the read leaves them out.
  ASSERT_EQ(Put(Table({5, 0, 0, 0, 0, 0, 1}, {{1e6, 2e6, 5}})), 0u);
  EXPECT_EQ(Read(), Table({5, 0, 0, 0, 0, 0, 1}, {{1e6, 2e6, 5}}));
  // The last put had no bandwidth cell, so this 1000 comes from the table before it.
  EXPECT_EQ(Range().GetSegmentIFBW(0), 1000);
}

TEST_F(SegmentDataTest, CountAndLengthErrorsKeepTheColumnsButNotTheSegments) {
  ASSERT_EQ(Put(Table({5, 0, 0, 0, 0, 0, 2}, {{1e6, 2e6, 11}, {3e6, 4e6, 5}})), 0u);
  const std::vector<TSegment> before = SegmentsOf(Range());
  const std::vector<double> row = {1e6, 2e6, 3, 1000, 0};
  struct Case {
    const char* Name;
    std::vector<double> Array;
    bool SweepTimeColumn;
  };
  // Two bandwidth and delay columns make 22 the right length for three rows; one element is taken
  // away here and one is added below, to miss it on either side.
  std::vector<double> short21 = Table({5, 0, 1, 0, 1, 0, 3}, {row, row, row});
  short21.pop_back();
  std::vector<double> long23 = Table({5, 0, 1, 0, 1, 0, 3}, {row, row, row});
  long23.push_back(0);
  std::vector<double> timed24 = Table({5, 0, 1, 0, 1, 1, 3}, {row, row, row});  // 25 needed
  // The 202 rows have the length their count asks for, 7 + 202 x 5 = 1017, so only the limit on
  // the count can refuse them. With 2^30 segments of five cells the element count no longer fits
  // in 32 bits, and the array must still be refused.
  const Case cases[] = {
      {"21 elements", short21, false},
      {"23 elements", long23, false},
      {"24 with the sweep-time column", timed24, true},
      {"no segment", {5, 0, 1, 0, 1, 0, 0, 1e6}, false},
      {"202 segments", Table({5, 0, 1, 0, 1, 0, 202}, std::vector<std::vector<double>>(202, row)), false},
      {"2^30 segments", {5, 0, 1, 0, 1, 0, 1073741824.0, 1e6}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // A refused put leaves these columns on, so they are switched off before each case. Otherwise
    // the checks below would pass on what the previous case left.
    Range().SetListIFBW(false);
    Range().SetListDelay(false);
    EXPECT_EQ(Put(c.Array), SegmentError);
    EXPECT_TRUE(Range().ListIFBW);
    EXPECT_FALSE(Range().ListPower);
    EXPECT_TRUE(Range().ListDelay);
    EXPECT_EQ(SegmentsOf(Range()), before);
  }
}

TEST_F(SegmentDataTest, TwoHundredOneSegmentsAreTheMost) {
  std::vector<std::vector<double>> rows;
  // Each segment ends 5e5 below the next start, so no start is raised. The last one, i = 200, runs
  // from 201e6 to 201.5e6, and 201 segments of two points give 402.
  for (int i = 0; i < 201; ++i) rows.push_back({1e6 + i * 1e6, 1e6 + i * 1e6 + 5e5, 2});
  ASSERT_EQ(Put(Table({5, 0, 0, 0, 0, 0, 201}, rows)), 0u);
  ASSERT_EQ(Range().GetSegmentCount(), 201);
  EXPECT_EQ(Range().GetSegmentStart(200), 201e6);
  EXPECT_EQ(Range().GetSegmentStop(200), 201.5e6);
  EXPECT_EQ(Range().GetTotalSegmentPoints(), 402);
}

// The cases share one model, which works because each accepted put replaces the whole table.
// Centre and span is a form for writing only: the expected arrays have 0 as their second element
// and hold starts and stops.
TEST_F(SegmentDataTest, OverlapsCentresAndSpansAndOnePointSegments) {
  struct Case {
    const char* Name;
    std::vector<double> Array;
    std::vector<double> Expected;
  };
  // Start and stop rows keep their stop when the start is raised: 2e6 to 4e6 after a stop of 3e6
  // becomes 3e6 to 4e6. A centre and span row keeps its width instead: centre 4e6 with span 4e6
  // would start at 2e6, is raised to 3e6, and so ends at 7e6.
  const Case cases[] = {
      {"each start raised to the previous stop",
       Table({5, 0, 0, 0, 0, 0, 3}, {{1e6, 3e6, 5}, {2e6, 4e6, 5}, {1e6, 5e6, 5}}),
       Table({5, 0, 0, 0, 0, 0, 3}, {{1e6, 3e6, 5}, {3e6, 4e6, 5}, {4e6, 5e6, 5}})},
      {"centre and span", Table({5, 1, 0, 0, 0, 0, 2}, {{2e6, 2e6, 11}, {10e6, 4e6, 21}}),
       Table({5, 0, 0, 0, 0, 0, 2}, {{1e6, 3e6, 11}, {8e6, 12e6, 21}})},
      {"a span that would reach below the previous stop",
       Table({5, 1, 0, 0, 0, 0, 2}, {{2e6, 2e6, 11}, {4e6, 4e6, 21}}),
       Table({5, 0, 0, 0, 0, 0, 2}, {{1e6, 3e6, 11}, {3e6, 7e6, 21}})},
      // The segment after a one-point segment is inserted with one point; once it has its
      // own count its frequencies are placed again, so its stop is not pinned to its start.
      {"a wide segment after a one-point segment",
       Table({5, 0, 0, 0, 0, 0, 3}, {{1e6, 2e6, 2}, {3e6, 3.5e6, 1}, {4e6, 5e6, 5}}),
       Table({5, 0, 0, 0, 0, 0, 3}, {{1e6, 2e6, 2}, {3e6, 3e6, 1}, {4e6, 5e6, 5}})},
      {"the first segment keeps two points", Table({5, 0, 0, 0, 0, 0, 1}, {{1e6, 2e6, 1}}),
       Table({5, 0, 0, 0, 0, 0, 1}, {{1e6, 2e6, 2}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_EQ(Put(c.Array), 0u);
    EXPECT_EQ(Read(), c.Expected);
  }
}

TEST_F(SegmentDataTest, TheInstrumentsPointsBoundTheTable) {
  const double max = Device->MaxPoints;
  // The second segment gets the one point the first leaves (one point: its stop is its
  // start, the last frequency set).
  ASSERT_EQ(Put(Table({5, 0, 0, 0, 0, 0, 2}, {{1e6, 2e6, max - 1}, {3e6, 4e6, max}})), 0u);
  EXPECT_EQ(Read(), Table({5, 0, 0, 0, 0, 0, 2}, {{1e6, 2e6, max - 1}, {4e6, 4e6, 1}}));

  ASSERT_EQ(Put(Table({5, 0, 0, 0, 0, 0, 2}, {{1e6, 2e6, 11}, {3e6, 4e6, 5}})), 0u);
  const std::vector<TSegment> before = SegmentsOf(Range());
  // No point is left for the second segment: refused before the table changes.
  EXPECT_EQ(Put(Table({5, 0, 0, 0, 0, 0, 2}, {{1e6, 2e6, max}, {3e6, 4e6, 1}})), SegmentError);
  // The first segment takes max - 1 points and the second the last one, which leaves none for the
  // third. The whole put is refused, not cut down to the two segments that fit.
  EXPECT_EQ(Put(Table({5, 0, 0, 0, 0, 0, 3}, {{1e6, 2e6, max - 1}, {3e6, 4e6, 5}, {5e6, 6e6, 5}})),
            SegmentError);
  EXPECT_EQ(SegmentsOf(Range()), before);
}

TEST_F(SegmentDataTest, BadArraysChangeNothing) {
  ASSERT_EQ(Put(Table({5, 0, 0, 0, 0, 0, 2}, {{1e6, 2e6, 11}, {3e6, 4e6, 5}})), 0u);
  const std::vector<TSegment> before = SegmentsOf(Range());
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* Name;
    Variant Array;
    std::uint32_t Status;
  };
  // The arrays with a bad element all have the right length, 7 + 6 = 13 for one row with three
  // columns, so it is the element that decides the status and not the length.
  const Case cases[] = {
      {"a scalar", Variant(1.0), SegmentError},
      {"an empty array", Variant(std::vector<double>{}), SegmentError},
      {"7 elements with the columns on", Variant(std::vector<double>{5, 0, 1, 1, 1, 0, 1}), SegmentError},
      {"a non-finite frequency", Variant(Table({5, 0, 1, 1, 1, 0, 1}, {{1e6, inf, 3, 1000, 0, 0}})), OutOfRange},
      {"a non-finite delay", Variant(Table({5, 0, 1, 1, 1, 0, 1}, {{1e6, 2e6, 3, 1000, 0, nan}})), OutOfRange},
      {"a non-finite column flag", Variant(Table({5, 0, nan, 1, 1, 0, 1}, {{1e6, 2e6, 3, 1000, 0, 0}})),
       OutOfRange},
      {"a point count beyond 32 bits", Variant(Table({5, 0, 1, 1, 1, 0, 1}, {{1e6, 2e6, 1e12, 1000, 0, 0}})),
       ConvertError},
      {"a segment count that is no number",
       Variant(VariantArray{5, 0, 1, 1, 1, 0, "many", 1e6, 2e6, 3, 1000, 0, 0}), ConvertError},
      {"a cell that is no number",
       Variant(VariantArray{5, 0, 1, 1, 1, 0, 1, 1e6, "2 GHz", 3, 1000, 0, 0}), ConvertError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The loop compares only the segments. What happens to the columns is checked after it, for
    // the array that has a header and no row.
    Range().SetListIFBW(false);
    Range().SetListPower(false);
    Range().SetListDelay(false);
    EXPECT_EQ(Put(c.Array), c.Status);
    EXPECT_EQ(SegmentsOf(Range()), before);
  }
  // Refused before the columns are read: they stay off.
  Range().SetListIFBW(false);
  Range().SetListPower(false);
  Range().SetListDelay(false);
  EXPECT_EQ(Put(std::vector<double>{5, 0, 1, 1, 1, 0, 1}), SegmentError);
  EXPECT_FALSE(Range().ListIFBW || Range().ListPower || Range().ListDelay);
}

TEST_F(SegmentDataTest, AnArrayWithAnotherLowerBoundReadsTheSame) {
  // The array's indices start at 3, so elements must be taken by their distance from the lower
  // bound. The reply starts at 0 again, which Read checks.
  ASSERT_EQ(Put(Variant(Table({5, 0, 0, 0, 0, 0, 1}, {{1e6, 2e6, 7}}), 3)), 0u);
  EXPECT_EQ(Read(), Table({5, 0, 0, 0, 0, 0, 1}, {{1e6, 2e6, 7}}));
}

}  // namespace
