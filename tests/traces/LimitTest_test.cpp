// The limit and ripple tests over a trace's points, through a fake trace.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/AppContext.h"
#include "tests/support/FakeTrace.h"
#include "tests/support/LimitRows.h"
#include "traces/LimitLine.h"
#include "traces/LimitTest.h"
#include "traces/RippleLimit.h"

namespace {

constexpr double GHz = 1e9;
// Ordered comparisons with NaN are false, so a check that only asks whether a value is beyond the
// limit would let it pass. The cases holding it expect a failure at its index.
const double NaN = std::nan("");

// Filled by position in the case tables, so the order of the fields is part of every row.
struct TSegment {
  TLimitType Type;
  double StimulusBeg, StimulusEnd, ResponseBeg, ResponseEnd;
};

void AddSegments(TLimitLine& line, const std::vector<TSegment>& segments) {
  for (const TSegment& s : segments)
    AppendLimitSegment(line, s.Type, s.StimulusBeg, s.StimulusEnd, s.ResponseBeg, s.ResponseEnd);
}

// Expected holds zero-based point indices, grouped by segment in table order, so a point that
// fails in two segments is listed twice.
struct TLimitCase {
  const char* Name;
  std::vector<TSegment> Segments;
  double StimulusOffset, ResponseOffset;
  std::vector<double> Values;  // at 1, 2, 3, 4 GHz
  std::vector<int> Expected;
};

TEST(LimitTest, FailingPointsOnAFourPointSweep) {
  const auto Min = TLimitType::Min;
  const auto Max = TLimitType::Max;
  // A segment owns its begin but not its end, except that the sweep's last point counts when a
  // segment of some width reaches it: 1 to 3 GHz tests points 0 and 1, while 1 to 4 GHz tests all
  // four. For the slope from -20 to -10 the limit at 2 GHz is -15, so -15.000001 fails. With the
  // offsets it is -18 + 10 * (2 - 1.1) / 2 = -13.5, which passes, while -13.5001 fails. The slope
  // from 0.1 to 0.7 requires that rounding in the interpolation fails no point on the line.
  const std::vector<TLimitCase> cases = {
      {"MIN fails below the line, passes on and above it", {{Min, 1 * GHz, 4 * GHz, -10, -10}}, 0, 0,
       {-10, -10.01, -9, -11}, {1, 3}},
      {"MAX fails above the line", {{Max, 1 * GHz, 4 * GHz, 0, 0}}, 0, 0, {0, 0.01, -5, 1}, {1, 3}},
      {"a value that is not a number fails", {{Max, 1 * GHz, 4 * GHz, 0, 0}}, 0, 0, {NaN, 0, 0, NaN}, {0, 3}},
      {"overlapping segments list a point once each",
       {{Min, 1 * GHz, 3 * GHz, -10, -10}, {Min, 2 * GHz, 4 * GHz, -10, -10}}, 0, 0, {0, -20, -20, 0}, {1, 1, 2}},
      {"OFF tests nothing", {{TLimitType::Off, 1 * GHz, 4 * GHz, 0, 0}}, 0, 0, {-1, -1, -1, -1}, {}},
      {"a segment beyond the sweep tests nothing", {{Min, 5 * GHz, 6 * GHz, 0, 0}}, 0, 0, {-1, -1, -1, -1}, {}},
      {"a segment below the sweep tests nothing", {{Min, 0.1 * GHz, 0.5 * GHz, 0, 0}}, 0, 0, {-1, -1, -1, -1}, {}},
      {"a segment of no width tests nothing, also at the stop", {{Min, 2 * GHz, 2 * GHz, 0, 0}, {Min, 4 * GHz, 4 * GHz, 0, 0}},
       0, 0, {-1, -1, -1, -1}, {}},
      {"the point at the end of a segment is not its own", {{Min, 1 * GHz, 3 * GHz, 0, 0}}, 0, 0, {-1, -1, -1, -1}, {0, 1}},
      {"MAX over the whole sweep fails the stop point", {{Max, 1 * GHz, 4 * GHz, 0, 0}}, 0, 0, {0, 0, 0, 1}, {3}},
      {"MAX ending beyond the sweep fails the stop point", {{Max, 1 * GHz, 5 * GHz, 0, 0}}, 0, 0, {0, 0, 0, 1}, {3}},
      {"a segment beginning at the stop point tests it", {{Max, 4 * GHz, 5 * GHz, 0, 0}}, 0, 0, {1, 1, 1, 1}, {3}},
      {"the line is interpolated between its ends", {{Min, 1 * GHz, 3 * GHz, -20, -10}}, 0, 0,
       {-20, -15.000001, -100, -100}, {1}},
      {"a point on a sloping line passes", {{Min, 1 * GHz, 4 * GHz, 0.1, 0.7}}, 0, 0, {0.1, 0.3, 0.5, 0.7}, {}},
      // Covers 1.1 to 3.1 GHz, the line rising from -18 to -8.
      {"offsets move the line: on it passes", {{Min, 1 * GHz, 3 * GHz, -20, -10}}, 0.1 * GHz, 2,
       {-100, -13.5, -8.5, -100}, {}},
      {"offsets move the line: just below fails", {{Min, 1 * GHz, 3 * GHz, -20, -10}}, 0.1 * GHz, 2,
       {-100, -13.5001, -8.5001, -100}, {1, 2}},
      {"an unknown type tests as MIN", {{static_cast<TLimitType>(7), 1 * GHz, 4 * GHz, 0, 0}}, 0, 0, {-1, 1, -1, 1},
       {0, 2}},
  };
  for (const TLimitCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TLimitLine line(nullptr);
    AddSegments(line, c.Segments);
    line.SetStimulusOffset(c.StimulusOffset);
    line.SetResponseOffset(c.ResponseOffset);
    const TFakeTracePoints trace({1 * GHz, 2 * GHz, 3 * GHz, 4 * GHz}, c.Values);
    RunLimitTest(line, trace);
    // Comparing whole vectors checks the order and the repeats as well as which points failed.
    EXPECT_EQ(line.GetFailPoints(), c.Expected);
    EXPECT_EQ(line.GetFail(), !c.Expected.empty());
  }
}

// One line serves three runs, so any failure left over from an earlier run would show in a later
// one.
TEST(LimitTest, ATestReplacesTheLastResultAndAnEmptySweepPasses) {
  TLimitLine line(nullptr);
  AddSegments(line, {{TLimitType::Min, 1 * GHz, 4 * GHz, 0, 0}});
  TFakeTracePoints trace({1 * GHz, 2 * GHz}, {-1, -1});
  RunLimitTest(line, trace);
  EXPECT_EQ(line.GetFailPoints(), (std::vector<int>{0, 1}));

  // Point 0 now passes and point 1 still fails. A list that was added to rather than replaced
  // would read 0, 1, 1.
  trace.Values = {1, -1};
  RunLimitTest(line, trace);
  EXPECT_EQ(line.GetFailPoints(), (std::vector<int>{1}));

  // With no points there is nothing to compare, yet the run must still clear the failure left by
  // the run before.
  const TFakeTracePoints empty({}, {});
  RunLimitTest(line, empty);
  EXPECT_TRUE(line.GetFailPoints().empty());
  EXPECT_FALSE(line.GetFail());
}

// The warning sounds when a test turns a pass into a failure, never while it keeps failing.
TEST(LimitTest, BeepsOnlyWhenAPassTurnsIntoAFailure) {
  TFakeBeeper beeper;
  TAppContext::Instance().Attach<IWarningBeeper>(&beeper);
  TLimitLine line(nullptr);
  int changes = 0;
  line.OnChange = [&changes](TObject*) { ++changes; };
  AddSegments(line, {{TLimitType::Max, 1 * GHz, 2 * GHz, 0, 0}});
  // Notifications from building the line are dropped here, so the final check counts only those
  // from the test runs.
  changes = 0;
  TFakeTracePoints trace({1 * GHz, 2 * GHz}, {1, -1});

  // Beeps is the running total, not the count per step. A new line counts as passing, so the first
  // failure sounds; the pass in the third step lets the fourth sound again, and the larger excess
  // in the last adds nothing.
  const struct {
    double Value;
    bool Fail;
    int Beeps;
  } steps[] = {{1, true, 1}, {1, true, 1}, {-1, false, 1}, {1, true, 2}, {2, true, 2}};
  for (const auto& step : steps) {
    trace.Values[0] = step.Value;
    RunLimitTest(line, trace);
    EXPECT_EQ(line.GetFail(), step.Fail);
    EXPECT_EQ(beeper.Beeps, step.Beeps);
  }
  EXPECT_EQ(changes, 0) << "a test run is no change of the line";

  // The band's begin and limit keep their defaults, and the checks need these to cover both points
  // and to fail a spread of 1 but pass a spread of 0. The beeper is shared with the line above, so
  // its total goes on from 2.
  TRippleLimit ripple(nullptr);
  ripple.InsertBand(0);
  ripple.SetType(0, TRippleLimitType::On);
  ripple.SetStimulusEnd(0, 2 * GHz);
  trace.Values = {0, 1};
  RunRippleTest(ripple, trace);
  RunRippleTest(ripple, trace);
  EXPECT_EQ(beeper.Beeps, 3);
  // A spread of zero passes, which makes the next failure a new one and brings the total to 4.
  trace.Values = {0, 0};
  RunRippleTest(ripple, trace);
  trace.Values = {0, 1};
  RunRippleTest(ripple, trace);
  EXPECT_EQ(beeper.Beeps, 4);
}

// Limit is the largest spread allowed between the band's maximum and minimum, not a level.
struct TBand {
  TRippleLimitType Type;
  double Beg, End, Limit;
};

struct TRippleCase {
  const char* Name;
  std::vector<TBand> Bands;
  std::vector<double> Values;  // at 1, 2, 3, 4, 5 GHz
  std::vector<int> Expected;
  // Needs an entry for each band, since the checks index it by band number.
  std::vector<std::pair<double, double>> Extremes;  // (maximum, minimum) per band
};

TEST(RippleTest, BandsOnAFivePointSweep) {
  const auto On = TRippleLimitType::On;
  // A point fails when it lies below maximum - limit or above minimum + limit. In the first case
  // these are 1.0 - 0.6 = 0.4 and 0 + 0.6 = 0.6, so only 0.5 passes. Once the spread is more than
  // twice the limit the two bounds cross and every point fails, as in the second case. NaN fails
  // by itself and is left out of the extremes. Unlike a limit segment, a band of no width still
  // takes the point it lies on.
  const std::vector<TRippleCase> cases = {
      {"the points outside the window fail", {{On, 1 * GHz, 5 * GHz, 0.6}}, {0, 0.9, 1.0, 0.05, 0.5}, {0, 1, 2, 3},
       {{1.0, 0}}},
      {"the stop point belongs to a band that reaches it", {{On, 1 * GHz, 5 * GHz, 0.3}}, {1.0, 1.1, 1.0, 1.1, 1.8},
       {0, 1, 2, 3, 4}, {{1.8, 1.0}}},
      {"only the extremes fail", {{On, 2 * GHz, 5 * GHz, 0.5}}, {100, 1.0, 1.4, 0.8, 1.2}, {2, 3}, {{1.4, 0.8}}},
      {"a limit equal to the spread passes", {{On, 2 * GHz, 5 * GHz, 0.6}}, {100, 1.0, 1.4, 0.8, 1.2}, {}, {{1.4, 0.8}}},
      {"a spread equal to the limit passes", {{On, 1 * GHz, 5 * GHz, 0.5}}, {1, 1.5, 1, 1.5, 1}, {}, {{1.5, 1}}},
      {"the point at the end of a band is not its own", {{On, 1 * GHz, 3 * GHz, 0.1}}, {1, 1, 5, 1, 1}, {}, {{1, 1}}},
      {"a band on one point reports it and passes", {{On, 3 * GHz, 3 * GHz, 0}}, {1, 2, 3, 4, 5}, {}, {{3, 3}}},
      {"an OFF band reports zeros", {{TRippleLimitType::Off, 1 * GHz, 5 * GHz, 0}}, {1, 9, 1, 9, 1}, {}, {{0, 0}}},
      {"an unknown type tests as ON", {{static_cast<TRippleLimitType>(7), 1 * GHz, 5 * GHz, 0}}, {1, 1, 2, 1, 1},
       {0, 1, 2, 3, 4}, {{2, 1}}},
      {"a value that is not a number fails its band", {{On, 1 * GHz, 5 * GHz, 1}}, {1, NaN, 1.2, 1.1, 1}, {1},
       {{1.2, 1}}},
      {"bands are tested in table order", {{On, 3 * GHz, 5 * GHz, 0.1}, {On, 1 * GHz, 3 * GHz, 0.1}}, {0, 1, 2, 2, 3},
       {2, 3, 4, 0, 1}, {{3, 2}, {1, 0}}},
  };
  for (const TRippleCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRippleLimit ripple(nullptr);
    for (const TBand& band : c.Bands) {
      const int i = AppendRippleBand(ripple, band.Type, band.Beg, band.End, band.Limit);
      // Extremes of an earlier run, which the test must overwrite.
      ripple.SetBandMax(i, 77);
      ripple.SetBandMin(i, -77);
    }
    const TFakeTracePoints trace({1 * GHz, 2 * GHz, 3 * GHz, 4 * GHz, 5 * GHz}, c.Values);
    RunRippleTest(ripple, trace);
    // Failures come in band order, not point order: the last case lists 2, 3, 4 before 0, 1.
    EXPECT_EQ(ripple.GetFailPoints(), c.Expected);
    EXPECT_EQ(ripple.GetFail(), !c.Expected.empty());
    for (int i = 0; i < ripple.Count(); ++i) {
      EXPECT_DOUBLE_EQ(ripple.GetBandMax(i), c.Extremes[static_cast<std::size_t>(i)].first) << "band " << i;
      EXPECT_DOUBLE_EQ(ripple.GetBandMin(i), c.Extremes[static_cast<std::size_t>(i)].second) << "band " << i;
    }
  }
}

}  // namespace
