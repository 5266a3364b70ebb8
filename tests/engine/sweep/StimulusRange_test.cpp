/*
 * Checks the setters of a range and the protocol by which it reports changes. A setter rounds and
 * clamps its value, and if the stored value changes it refreshes the part of the point list that
 * the current sweep uses and sends flags to the listeners. Inside BeginUpdate/EndUpdate that work
 * is collected and done once, when the outermost bracket closes. Large tables of cases run one
 * action each on a new range and compare the stored value, flags and rebuild count. The last tests
 * cover the texts that name the sweep types.
 */
#include "engine/sweep/StimulusRange.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "core/Lang.h"
#include "tests/support/RangeFixture.h"

namespace {

using TFlagList = std::vector<TRangeChangeFlags>;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr TSweepType Lin = TSweepType::Linear;
constexpr TSweepType Log = TSweepType::Log;
constexpr TSweepType Seg = TSweepType::Segment;
constexpr TSweepType Pow = TSweepType::Power;

// Outside a bracket the point list always matches the plan.
void ExpectPointsFollowPlan(const TPlainRange& range, const std::string& context) {
  // Compares the stored list with values worked out from the current settings, so a setter that
  // stores a value without refreshing the list is caught here. The comparison is exact because
  // both sides should come from the same calculation. ASSERT stops at the first difference, which
  // keeps a stale list from printing a message for each of its points.
  ASSERT_EQ(range.Count(), range.GetPointCount()) << context;
  for (int i = 0; i < range.Count(); ++i) {
    const TStimulusPoint& point = range.Point(i);
    ASSERT_EQ(point.Frequency, range.GetPointFrequency(i)) << context << " point " << i;
    ASSERT_EQ(point.Power, range.GetPointPower(i)) << context << " point " << i;
    ASSERT_EQ(point.IFBW, range.GetPointIFBW(i)) << context << " point " << i;
    ASSERT_EQ(point.Delay, range.GetPointDelay(i)) << context << " point " << i;
  }
}

// A sum over the points: equal to the closed form within rounding.
void ExpectRelative(double actual, double expected) { EXPECT_NEAR(actual, expected, std::fabs(expected) * 1e-12); }

// Limits and defaults come from the installed model: the sweep runs from 3e5 to 3.2e9, and the
// first segment has 2 points, both at 3e5.
TEST_F(RangeTest, ConstructionTakesTheModelDefaultsAndBuildsSilently) {
  EXPECT_EQ(Range->SweepType, Lin);
  EXPECT_EQ(Range->Points, 201);
  EXPECT_EQ(Range->FrequencyStart, 3e5);
  EXPECT_EQ(Range->FrequencyStop, 3.2e9);
  EXPECT_EQ(Range->FixedFrequency, 3e5);
  EXPECT_EQ(Range->PowerStart, -50);
  EXPECT_EQ(Range->PowerStop, 10);
  EXPECT_EQ(Range->FixedPower, 0);
  EXPECT_EQ(Range->IFBW, 10000);
  EXPECT_EQ(Range->Delay, 0);
  EXPECT_TRUE(Range->IsDefaultSegmentTable());
  EXPECT_EQ(Range->GetSegmentPoints(0), 2);
  EXPECT_EQ(Range->GetSegmentStart(0), 3e5);
  EXPECT_EQ(Range->GetSegmentStop(0), 3e5);

  // Registered with its owner, which installed OnChange; one list built; nobody told.
  ASSERT_EQ(Scanner->Count(), 1);
  EXPECT_EQ(Scanner->Child(0), Range);
  EXPECT_TRUE(Range->OnChange);
  EXPECT_EQ(Range->Builds, 1);
  EXPECT_EQ(Range->PendingRebuilds, 0);
  EXPECT_EQ(Range->CollectedFlags, 0);
  EXPECT_EQ(Scanner->Restarts, 0);
  EXPECT_TRUE(Flags.empty());
  ExpectPointsFollowPlan(*Range, "fresh");
}

// One row of the setter table. Prepare runs before the log is cleared and Act after it, so Sent
// and Builds describe the action alone. An empty Sent means that the stored value did not change
// and no listener may hear of it.
struct TSetterCase {
  const char* Name;
  TSweepType Type;
  std::function<void(TPlainRange&, TPowerModule&)> Prepare;
  std::function<void(TPlainRange&)> Act;
  std::function<double(const TPlainRange&)> Read;
  double Stored;
  TFlagList Sent;
  int Builds;
};

// The readers all return double, so that numbers, switches and the sweep type fit one Stored
// column: a switch reads as 0 or 1 and TSweepType::Log as 1.
double ReadIFBW(const TPlainRange& r) { return r.IFBW; }
double ReadDelay(const TPlainRange& r) { return r.Delay; }
double ReadSlope(const TPlainRange& r) { return r.PowerSlope; }
double ReadSlopeEnable(const TPlainRange& r) { return r.PowerSlopeEnable; }
double ReadFixedPower(const TPlainRange& r) { return r.FixedPower; }
double ReadPowerStart(const TPlainRange& r) { return r.PowerStart; }
double ReadPowerStop(const TPlainRange& r) { return r.PowerStop; }
double ReadStart(const TPlainRange& r) { return r.FrequencyStart; }
double ReadStop(const TPlainRange& r) { return r.FrequencyStop; }
double ReadFixedFrequency(const TPlainRange& r) { return r.FixedFrequency; }
double ReadPoints(const TPlainRange& r) { return r.Points; }
double ReadType(const TPlainRange& r) { return static_cast<double>(r.SweepType); }
double ReadCenterPriority(const TPlainRange& r) { return r.CenterPriority; }
double ReadCenter(const TPlainRange& r) { return r.GetCenterFrequency(); }
double ReadSpan(const TPlainRange& r) { return r.GetFrequencySpan(); }

const auto None = [](TPlainRange&, TPowerModule&) {};
const auto ListIFBWOn = [](TPlainRange& r, TPowerModule&) { r.SetListIFBW(true); };
const auto ListDelayOn = [](TPlainRange& r, TPowerModule&) { r.SetListDelay(true); };
const auto ListPowerOn = [](TPlainRange& r, TPowerModule&) { r.SetListPower(true); };
// Raises the calibrated maximum above the model's 3.2e9, which lets a stop of 5e9 end at 4e9.
const auto CalTo4GHz = [](TPlainRange&, TPowerModule& p) { p.MaxCalFrequency = 4e9; };

template <class F>
auto Do(F f) {
  return std::function<void(TPlainRange&)>(f);
}

TEST_F(RangeTest, SettersRoundClampAndRebuildWhatTheSweepUses) {
  // The flags tell what the change meant for the sweep: 8 for a new point list, 16 for new powers,
  // 32 for new bandwidths or delays, and 1 for a value that is stored but not used by this sweep
  // type. The same call can therefore send different flags: SetFixedPower sends 16 in a linear
  // sweep and 1 in a power sweep. Only flag 8 comes with a rebuild. Non-finite input keeps the
  // current value and sends nothing.
  const TSetterCase cases[] = {
      {"IFBW to a nice value", Lin, None, Do([](TPlainRange& r) { r.SetIFBW(2600); }), ReadIFBW, 3000, {32}, 0},
      {"IFBW above the model", Lin, None, Do([](TPlainRange& r) { r.SetIFBW(45000); }), ReadIFBW, 30000, {32}, 0},
      {"IFBW rounding onto the current", Lin, None, Do([](TPlainRange& r) { r.SetIFBW(12345); }), ReadIFBW, 10000, {}, 0},
      {"IFBW below the model", Lin, None, Do([](TPlainRange& r) { r.SetIFBW(0.2); }), ReadIFBW, 1, {32}, 0},
      {"IFBW negative", Lin, None, Do([](TPlainRange& r) { r.SetIFBW(-5); }), ReadIFBW, 1, {32}, 0},
      {"IFBW NaN", Lin, None, Do([](TPlainRange& r) { r.SetIFBW(NaN); }), ReadIFBW, 10000, {}, 0},
      {"IFBW, segments without list", Seg, None, Do([](TPlainRange& r) { r.SetIFBW(3000); }), ReadIFBW, 3000, {32}, 0},
      {"IFBW, segments with list", Seg, ListIFBWOn, Do([](TPlainRange& r) { r.SetIFBW(3000); }), ReadIFBW, 3000, {1}, 0},
      {"delay down to the grid", Lin, None, Do([](TPlainRange& r) { r.SetDelay(7.4e-6); }), ReadDelay, 5e-6, {32}, 0},
      {"delay 12 us", Lin, None, Do([](TPlainRange& r) { r.SetDelay(12e-6); }), ReadDelay, 10e-6, {32}, 0},
      {"delay above 0.3 s", Lin, None, Do([](TPlainRange& r) { r.SetDelay(0.5); }), ReadDelay, 0.3, {32}, 0},
      {"delay negative", Lin, None, Do([](TPlainRange& r) { r.SetDelay(-1); }), ReadDelay, 0, {}, 0},
      {"delay, segments with list", Seg, ListDelayOn, Do([](TPlainRange& r) { r.SetDelay(1e-3); }), ReadDelay, 1e-3, {1}, 0},
      {"slope to the grid", Lin, None, Do([](TPlainRange& r) { r.SetPowerSlope(1.26); }), ReadSlope, 1.3, {16}, 0},
      {"slope below -2", Log, None, Do([](TPlainRange& r) { r.SetPowerSlope(-3); }), ReadSlope, -2, {16}, 0},
      {"slope rounding above 2", Seg, None, Do([](TPlainRange& r) { r.SetPowerSlope(2.35); }), ReadSlope, 2, {16}, 0},
      {"slope in a power sweep", Pow, None, Do([](TPlainRange& r) { r.SetPowerSlope(1); }), ReadSlope, 1, {1}, 0},
      {"slope infinite", Lin, None, Do([](TPlainRange& r) { r.SetPowerSlope(Inf); }), ReadSlope, 0, {}, 0},
      {"slope enable", Seg, None, Do([](TPlainRange& r) { r.SetPowerSlopeEnable(true); }), ReadSlopeEnable, 1, {16}, 0},
      {"slope enable, power sweep", Pow, None, Do([](TPlainRange& r) { r.SetPowerSlopeEnable(true); }), ReadSlopeEnable, 1, {1}, 0},
      {"fixed power to the grid", Lin, None, Do([](TPlainRange& r) { r.SetFixedPower(3.33); }), ReadFixedPower, 3.35, {16}, 0},
      {"fixed power above", Lin, None, Do([](TPlainRange& r) { r.SetFixedPower(20); }), ReadFixedPower, 10, {16}, 0},
      {"fixed power below", Log, None, Do([](TPlainRange& r) { r.SetFixedPower(-70); }), ReadFixedPower, -50, {16}, 0},
      {"fixed power, segments", Seg, None, Do([](TPlainRange& r) { r.SetFixedPower(-5); }), ReadFixedPower, -5, {16}, 0},
      {"fixed power, list segments", Seg, ListPowerOn, Do([](TPlainRange& r) { r.SetFixedPower(-5); }), ReadFixedPower, -5, {1}, 0},
      {"fixed power, power sweep", Pow, None, Do([](TPlainRange& r) { r.SetFixedPower(-5); }), ReadFixedPower, -5, {1}, 0},
      {"power start, power sweep", Pow, None, Do([](TPlainRange& r) { r.SetPowerStart(-20.01); }), ReadPowerStart, -20, {16}, 0},
      {"power start, linear", Lin, None, Do([](TPlainRange& r) { r.SetPowerStart(-20); }), ReadPowerStart, -20, {1}, 0},
      {"power stop rounding onto the current", Pow, None, Do([](TPlainRange& r) { r.SetPowerStop(10.02); }), ReadPowerStop, 10, {}, 0},
      {"stop, linear", Lin, None, Do([](TPlainRange& r) { r.SetStopFrequency(1e9); }), ReadStop, 1e9, {8}, 1},
      {"stop, power sweep", Pow, None, Do([](TPlainRange& r) { r.SetStopFrequency(1e9); }), ReadStop, 1e9, {1}, 0},
      {"stop above the model", Lin, None, Do([](TPlainRange& r) { r.SetStopFrequency(5e9); }), ReadStop, 3.2e9, {}, 0},
      {"stop, calibration to 4 GHz", Lin, CalTo4GHz, Do([](TPlainRange& r) { r.SetStopFrequency(5e9); }), ReadStop, 4e9, {8}, 1},
      {"start within half a hertz", Lin, None, Do([](TPlainRange& r) { r.SetStartFrequency(3e5 + 0.4); }), ReadStart, 3e5, {}, 0},
      {"start one hertz up", Lin, None, Do([](TPlainRange& r) { r.SetStartFrequency(3e5 + 0.6); }), ReadStart, 300001, {8}, 1},
      {"start below the model", Log, None, Do([](TPlainRange& r) { r.SetStartFrequency(1e3); }), ReadStart, 3e5, {}, 0},
      {"start, log", Log, None, Do([](TPlainRange& r) { r.SetStartFrequency(1e6); }), ReadStart, 1e6, {8}, 1},
      {"start, segments", Seg, None, Do([](TPlainRange& r) { r.SetStartFrequency(1e6); }), ReadStart, 1e6, {1}, 0},
      {"start NaN", Lin, None, Do([](TPlainRange& r) { r.SetStartFrequency(NaN); }), ReadStart, 3e5, {}, 0},
      {"center infinite", Lin, None, Do([](TPlainRange& r) { r.SetCenterFrequency(-Inf); }), ReadCenter, 1600150000, {}, 0},
      {"span NaN", Lin, None, Do([](TPlainRange& r) { r.SetFrequencySpan(NaN); }), ReadSpan, 3.2e9 - 3e5, {}, 0},
      {"fixed frequency, linear", Lin, None, Do([](TPlainRange& r) { r.SetFixedFrequency(1e9 + 0.4); }), ReadFixedFrequency, 1e9, {1}, 0},
      {"fixed frequency, power sweep", Pow, None, Do([](TPlainRange& r) { r.SetFixedFrequency(1e9); }), ReadFixedFrequency, 1e9, {8}, 1},
      {"points below 2", Lin, None, Do([](TPlainRange& r) { r.SetPoints(1); }), ReadPoints, 2, {8}, 1},
      {"points above the model", Lin, None, Do([](TPlainRange& r) { r.SetPoints(100000); }), ReadPoints, 10001, {8}, 1},
      {"points, int minimum", Lin, None, Do([](TPlainRange& r) { r.SetPoints(std::numeric_limits<int>::min()); }), ReadPoints, 2, {8}, 1},
      {"points, segments", Seg, None, Do([](TPlainRange& r) { r.SetPoints(51); }), ReadPoints, 51, {1}, 0},
      {"points, power sweep", Pow, None, Do([](TPlainRange& r) { r.SetPoints(51); }), ReadPoints, 51, {8}, 1},
      {"sweep type", Lin, None, Do([](TPlainRange& r) { r.SetSweepType(Log); }), ReadType, 1, {8}, 1},
      {"sweep type unknown", Seg, None, Do([](TPlainRange& r) { r.SetSweepType(static_cast<TSweepType>(7)); }), ReadType, 2, {}, 0},
      {"center priority", Lin, None, Do([](TPlainRange& r) { r.SetCenterPriority(true); }), ReadCenterPriority, 1, {1}, 0},
  };
  for (const TSetterCase& c : cases) {
    MakeRange();
    // A row may have raised the calibration, and without this line the rows after it would run
    // with the 4 GHz limit.
    Power->MaxCalFrequency = 3.2e9;
    Range->SetSweepType(c.Type);
    c.Prepare(*Range, *Power);
    // Choosing the sweep type and preparing the row send notifications of their own, which must
    // not count for the action.
    ClearLog();
    c.Act(*Range);
    // Values on a decimal grid, such as 3.35 or 1.3, have no exact binary form, so a difference of
    // a few units in the last place is allowed.
    EXPECT_DOUBLE_EQ(c.Read(*Range), c.Stored) << c.Name;
    EXPECT_EQ(Flags, c.Sent) << c.Name;
    // Each notification restarts the scanner once, and a call that changes nothing must not
    // restart it.
    EXPECT_EQ(Scanner->Restarts, static_cast<int>(c.Sent.size())) << c.Name;
    EXPECT_EQ(Range->Builds, c.Builds) << c.Name;
    EXPECT_EQ(Range->PendingRebuilds, 0) << c.Name;
    ExpectPointsFollowPlan(*Range, c.Name);
  }
}

// Expected limits after a chain of calls, together with the state of CenterPriority, which a
// change of center or span sets in a sweep that uses those limits.
struct TFollowCase {
  const char* Name;
  TSweepType Type;
  std::function<void(TPlainRange&)> Act;
  double Start, Stop;
  bool CenterPriority;
};

TEST_F(RangeTest, FrequencyLimitsPushEachOtherAndKeepTheirGrids) {
  // A center keeps its place and gives up span: at 3.19e9 only 0.01e9 is free above, so the limits
  // become 3.18e9 and 3.2e9. A span keeps its width and gives up the center: 1e9 around 3.15e9
  // would reach 3.65e9, so it moves down to 2.2e9 to 3.2e9. Centers lie on a half-hertz grid and
  // limits on whole hertz: 1500000.3 becomes 1500000.5, the ends 1000000.5 and 2000000.5, which
  // round up to 1000001 and 2000001.
  const TFollowCase cases[] = {
      {"start above the stop pushes the stop", Lin,
       [](TPlainRange& r) { r.SetStopFrequency(1e9); r.SetStartFrequency(2e9); }, 2e9, 2e9, false},
      {"stop below the start pulls the start", Lin,
       [](TPlainRange& r) { r.SetStartFrequency(2e9); r.SetStopFrequency(1e9); }, 1e9, 1e9, false},
      {"center near the top shrinks the span", Lin,
       [](TPlainRange& r) { r.SetCenterFrequency(3.19e9); }, 3.18e9, 3.2e9, true},
      {"center near the bottom shrinks the span", Log,
       [](TPlainRange& r) { r.SetCenterFrequency(1e6); }, 3e5, 1.7e6, true},
      {"center on the half-hertz grid, ends on whole hertz", Lin,
       [](TPlainRange& r) { r.SetStartFrequency(1e6); r.SetStopFrequency(2e6); r.SetCenterFrequency(1.5e6 + 0.3); },
       1000001, 2000001, true},
      {"center within a quarter hertz changes nothing", Lin,
       [](TPlainRange& r) { r.SetStartFrequency(1e6); r.SetStopFrequency(2e6); r.SetCenterFrequency(1.5e6 + 0.2); },
       1e6, 2e6, false},
      {"span around the center", Lin,
       [](TPlainRange& r) { r.SetCenterFrequency(1e9); r.SetFrequencySpan(1e6); }, 999.5e6, 1000.5e6, true},
      {"span pushed off the top", Lin,
       [](TPlainRange& r) { r.SetStopFrequency(3.2e9); r.SetStartFrequency(3.1e9); r.SetFrequencySpan(1e9); },
       2.2e9, 3.2e9, true},
      {"span beyond the limits", Lin,
       [](TPlainRange& r) { r.SetStopFrequency(2e9); r.SetFrequencySpan(1e12); }, 3e5, 3.2e9, true},
      {"span 0 at the rounded center", Lin,
       [](TPlainRange& r) { r.SetStartFrequency(1e6); r.SetStopFrequency(2000001); r.SetFrequencySpan(0); },
       1500001, 1500001, true},
      {"power sweep: limits move, priority stays", Pow,
       [](TPlainRange& r) { r.SetCenterFrequency(1e9); r.SetFrequencySpan(2e6); }, 999e6, 1001e6, false},
      {"segments: limits move, priority stays", Seg,
       [](TPlainRange& r) { r.SetCenterPriority(true); r.SetStartFrequency(1e9); }, 1e9, 3.2e9, true},
  };
  for (const TFollowCase& c : cases) {
    MakeRange();
    Range->SetSweepType(c.Type);
    c.Act(*Range);
    // Whole hertz values are exact in a double, so no tolerance is needed.
    EXPECT_EQ(Range->FrequencyStart, c.Start) << c.Name;
    EXPECT_EQ(Range->FrequencyStop, c.Stop) << c.Name;
    EXPECT_EQ(Range->CenterPriority, c.CenterPriority) << c.Name;
    ExpectPointsFollowPlan(*Range, c.Name);
  }
}

// The counterpart of TFollowCase for the power limits, which behave alike but on finer decimal
// grids.
struct TPowerFollowCase {
  const char* Name;
  TSweepType Type;
  std::function<void(TPlainRange&)> Act;
  double Start, Stop;
  bool CenterPriority;
};

TEST_F(RangeTest, PowerLimitsPushEachOtherAndKeepTheirGrids) {
  // Limits lie on a 0.05 grid and centers on half of that, so that the middle between two limits
  // can be stored: -5.0124 becomes -5, and with a span of 0.1 the limits are -5.05 and -4.95. A
  // center of 8.01 becomes 8 and has 2 free above it, which cuts the span of 60 down to 6 to 10.
  // The stop -12.34 goes to -12.35 and pulls the start along.
  const TPowerFollowCase cases[] = {
      {"start above the stop", Pow, [](TPlainRange& r) { r.SetPowerStop(-10); r.SetPowerStart(0); }, 0, 0, false},
      {"stop below the start", Pow, [](TPlainRange& r) { r.SetPowerStart(0); r.SetPowerStop(-12.34); }, -12.35, -12.35, false},
      {"span around the center", Pow, [](TPlainRange& r) { r.SetPowerSpan(10); }, -25, -15, true},
      {"center near the top", Pow, [](TPlainRange& r) { r.SetPowerCenter(8.01); }, 6, 10, true},
      {"center on the 0.025 grid", Pow,
       [](TPlainRange& r) { r.SetPowerStart(-10); r.SetPowerStop(-9.9); r.SetPowerCenter(-5.0124); }, -5.05, -4.95, true},
      {"frequency sweep: priority stays", Lin, [](TPlainRange& r) { r.SetPowerSpan(10); }, -25, -15, false},
  };
  for (const TPowerFollowCase& c : cases) {
    MakeRange();
    Range->SetSweepType(c.Type);
    c.Act(*Range);
    // The ends come from sums of decimal fractions, so they are compared within 1e-12 instead of
    // exactly.
    EXPECT_NEAR(Range->PowerStart, c.Start, 1e-12) << c.Name;
    EXPECT_NEAR(Range->PowerStop, c.Stop, 1e-12) << c.Name;
    EXPECT_EQ(Range->CenterPriority, c.CenterPriority) << c.Name;
  }
}

// --- Change protocol ---------------------------------------------------------------------

TEST_F(RangeTest, NestedBracketsGiveOneRebuildAndOneNotification) {
  ClearLog();
  Range->BeginUpdate();
  Range->BeginUpdate();
  Range->SetStopFrequency(1e9);
  Range->SetDelay(1e-3);
  Range->SetFixedPower(-10);
  Range->SetIFBW(3000);
  Range->EndUpdate();
  // The inner EndUpdate only lowers the nesting level. The four changes wait as pending bits, and
  // neither the list nor the listeners have seen them.
  EXPECT_TRUE(Flags.empty());
  EXPECT_EQ(Range->Builds, 0);
  EXPECT_EQ(Range->PendingRebuilds, 1 | 2 | 4 | 8);
  Range->EndUpdate();

  // Flag 8 stands for the whole new list, so the flags for power, bandwidth and delay are not sent
  // beside it.
  EXPECT_EQ(Flags, TFlagList{8});
  EXPECT_EQ(Scanner->Restarts, 1);
  EXPECT_EQ(Range->Builds, 1);
  EXPECT_EQ(Range->PowerUpdates, 0);  // the new list carries the new power already
  EXPECT_EQ(Range->PendingRebuilds, 0);
  EXPECT_EQ(Range->CollectedFlags, 0);
  // The estimate already includes all the changes: 201 * (1.187 / 3000 + 7e-5 + 1e-3) is about
  // 0.2946 s.
  ExpectRelative(Range->SweepTime, 201 * (1.187 / 3000 + 7e-5 + 1e-3));
  ExpectPointsFollowPlan(*Range, "after the bracket");
}

TEST_F(RangeTest, BracketWithoutFrequencyChangeRunsEachPendingUpdateOnce) {
  ClearLog();
  Range->BeginUpdate();
  // Setting the power twice leaves one pending update, so the list is passed over once, with the
  // last value, -20.
  Range->SetFixedPower(-10);
  Range->SetFixedPower(-20);
  Range->SetIFBW(3000);
  Range->SetDelay(2e-3);
  Range->SetPowerStart(-30);  // not used by a linear sweep
  EXPECT_EQ(Range->Point(0).Power, 0);  // stale inside the bracket
  Range->EndUpdate();

  // The flags join into one notification: 16 from the power, 32 from bandwidth and delay, and 1
  // from the power start. No frequency changed, so the present list is updated in place and not
  // rebuilt.
  EXPECT_EQ(Flags, TFlagList{1 | 16 | 32});
  EXPECT_EQ(Range->Builds, 0);
  EXPECT_EQ(Range->PowerUpdates, 1);
  ExpectPointsFollowPlan(*Range, "after the bracket");
  ExpectRelative(Range->SweepTime, 201 * (1.187 / 3000 + 7e-5 + 2e-3));
}

TEST_F(RangeTest, AdjustmentFlagsPassThroughBracketsAtOnce) {
  ClearLog();
  Range->BeginUpdate();
  Range->BeginUpdate();
  // The adjustment flags 64 and 128 do not wait for the bracket to close, even at depth two, so a
  // listener learns of an adjustment while it is going on.
  Range->NotifyChange(RangeChange::AdjustStart);
  EXPECT_EQ(Flags, TFlagList{64});
  // The call is split: 128 goes out at once, while the setting flag 1 stays collected until the
  // outer bracket closes and then travels with the 8 of the new sweep type.
  Range->NotifyChange(RangeChange::AdjustDone | RangeChange::Setting);
  EXPECT_EQ(Flags, (TFlagList{64, 128}));
  Range->SetSweepType(Log);
  Range->EndUpdate();
  Range->EndUpdate();
  EXPECT_EQ(Flags, (TFlagList{64, 128, 1 | 8}));
  // One restart for each of the three notifications, those sent from inside the bracket included.
  EXPECT_EQ(Scanner->Restarts, 3);
}

TEST_F(RangeTest, BracketOfUnusedChangesSendsOnlyTheSettingFlag) {
  Range->SetSweepType(Pow);
  ClearLog();
  Range->BeginUpdate();
  // A power sweep stays at the fixed frequency and steps between the power limits, so neither the
  // stop frequency nor the fixed power reaches a point. Both are stored, and the bracket sends
  // flag 1 without touching the list.
  Range->SetStopFrequency(1e9);
  Range->SetFixedPower(-3);
  Range->EndUpdate();
  EXPECT_EQ(Flags, TFlagList{1});
  EXPECT_EQ(Range->Builds, 0);
  EXPECT_EQ(Range->PowerUpdates, 0);
}

TEST_F(RangeTest, ListenersSeeTheFlagsBeforeTheRestartAndSweepTimeFollowsRebuildsOnly) {
  std::vector<std::string> order;
  // These handlers replace the ones already installed, so this test watches its own order and not
  // Flags or Restarts. OnChange is the call that leads to the restart, and a listener has to know
  // what changed before that happens.
  Range->OnChangeFlags = [&](TObject*, TRangeChangeFlags) { order.push_back("flags"); };
  Range->OnChange = [&](TObject*) { order.push_back("change"); };
  Range->SetIFBW(1000);
  EXPECT_EQ(order, (std::vector<std::string>{"flags", "change"}));
  const double time = Range->SweepTime;
  // The new bandwidth gives 201 * (1.187 / 1000 + 7e-5) = 0.252657 s.
  ExpectRelative(time, 201 * (1.187 / 1000 + 7e-5));

  // A flag-1 change leaves the estimate alone, even when the list has changed meanwhile.
  Range->OnChange = nullptr;
  // With both handlers empty, NotifyChange must still run through. It also keeps the call below
  // from adding to the local order.
  Range->OnChangeFlags = nullptr;
  Range->NotifyChange(RangeChange::Setting);
  EXPECT_EQ(Range->SweepTime, time);
}

TEST_F(RangeTest, UnmatchedEndUpdateIsIgnored) {
  ClearLog();
  Range->EndUpdate();
  // The count must stop at 0. If it went to -1, the next BeginUpdate would only bring it back to 0
  // and its bracket would not hold anything back.
  EXPECT_EQ(Range->UpdateCount, 0);
  Range->SetIFBW(3000);
  // The setter notifies at once, which shows that the stray call left no bracket open.
  EXPECT_EQ(Flags, TFlagList{32});
}

// --- Sweep type texts --------------------------------------------------------------------

TEST_F(RangeTest, SweepTypeTextsAndLabels) {
  // Two kinds of text for one type: the keyword is the same in each language, while the label
  // follows UsesEnglish. Numbers outside the four types, here 4 and 255, give empty texts for
  // both.
  struct {
    int Type;
    const char* Keyword;
    const char* English;
    const char* Russian;
  } const rows[] = {
      {0, "LIN", "Lin", "Лин"}, {1, "LOG", "Log", "Лог"}, {2, "SEGM", "Segm", "Сегм"},
      {3, "POW", "Pow", "Мощн"}, {4, "", "", ""},       {255, "", "", ""},
  };
  TLang* lang = TAppContext::Instance().Install(std::make_unique<TLang>());
  for (const auto& row : rows) {
    const auto type = static_cast<TSweepType>(row.Type);
    Range->SweepType = type;  // a damaged value, as only a direct write can make it
    // After the first row the language is still Russian from the row before, so the keyword is
    // also shown not to follow it.
    EXPECT_EQ(Range->GetSweepTypeText(), row.Keyword) << row.Type;
    lang->UsesEnglish = 1;
    EXPECT_EQ(TStimulusRange::GetSweepTypeLabel(type), row.English) << row.Type;
    lang->UsesEnglish = 0;
    EXPECT_EQ(TStimulusRange::GetSweepTypeLabel(type), row.Russian) << row.Type;
  }
}

TEST_F(RangeTest, SweepTypeTextTakesTheFirstMatchingPrefix) {
  // A text is accepted if it begins with LIN, LOG, SEGM or POW in upper or lower case, and what
  // follows is ignored: LOGx still means log.
  const std::pair<const char*, TSweepType> accepted[] = {
      {"pow", Pow},     {"LINEAR", Lin}, {"logarithmic", Log}, {"SEGMent", Seg},
      {"segm", Seg},    {"POWER", Pow},  {"lin", Lin},         {"LOGx", Log},
  };
  for (const auto& [text, type] : accepted) {
    MakeRange();
    // The range starts with a type other than the wanted one, so a call that did nothing cannot
    // pass.
    Range->SetSweepType(Seg == type ? Lin : Seg);
    Range->SetSweepTypeText(text);
    EXPECT_EQ(Range->SweepType, type) << text;
  }

  // Each of these misses a full prefix: SEG is one letter short of SEGM, and the blank before LIN
  // is not skipped.
  for (const char* text : {"SEG", "CW", "", " LIN", "LI", "PO"}) {
    MakeRange();
    Range->SetSweepType(Log);
    ClearLog();
    try {
      Range->SetSweepTypeText(text);
      // Reached only if no exception came, which would mean that the text was taken.
      ADD_FAILURE() << "accepted '" << text << "'";
    } catch (const ECommandError& e) {
      EXPECT_EQ(e.Code, 206) << text;
      EXPECT_STREQ(e.what(), "Invalid sweep type specifier") << text;
    }
    // The check for a valid text has to come before any change: the type stays at Log, which is
    // not the default, and no listener is told.
    EXPECT_EQ(Range->SweepType, Log) << text;
    EXPECT_TRUE(Flags.empty()) << text;
  }
}

}  // namespace
