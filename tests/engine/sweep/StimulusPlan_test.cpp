/*
 * Checks what a range derives from its settings: the frequency and power of its points, the sweep
 * time, the axis values and the limits set by model and calibration. Tests drive the setters of
 * the fixture's Range, often inside a BeginUpdate/EndUpdate bracket, and compare the results with
 * tables of expected values. Some write fields directly to reach states the setters refuse, which
 * leaves the stored point list as it was. SegmentPlanTest adds a shared plan of two segments, and
 * ModelRowTest installs another instrument before it makes a range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/FastIni.h"
#include "core/Lang.h"
#include "engine/sweep/StimulusRange.h"
#include "tests/support/RangeFixture.h"

namespace {

void ExpectFrequencies(const std::vector<double>& actual, const std::vector<double>& expected,
                       const std::string& context) {
  // A size mismatch ends this helper before the loop can index past the shorter vector. ASSERT
  // returns from the helper only, so the calling test goes on.
  ASSERT_EQ(actual.size(), expected.size()) << context;
  // The tolerance is relative: 32e6 may be off by 3.2e-5 Hz, while an expected 0 would demand an
  // exact match.
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_NEAR(actual[i], expected[i], std::fabs(expected[i]) * 1e-12) << context << " point " << i;
}

TEST_F(RangeTest, FrequencySweepsPlaceTheirPoints) {
  // Both ends belong to the sweep, so n points make n - 1 steps. From 2e6 to 32e6 in 5 points the
  // ratio 16 spreads over 4 steps, a factor of 2 each; the linear row adds 1e6 / 4 = 0.25e6 per
  // step. The power row leaves FixedFrequency at its default 3e5, and its limits of 1e6 and 2e6
  // must not show in the points.
  struct {
    const char* Name;
    TSweepType Type;
    int Points;
    double Start, Stop;
    std::vector<double> Expected;
  } const cases[] = {
      {"log 2..32 MHz", TSweepType::Log, 5, 2e6, 32e6, {2e6, 4e6, 8e6, 16e6, 32e6}},
      {"log 1 MHz..1 GHz", TSweepType::Log, 4, 1e6, 1e9, {1e6, 10e6, 100e6, 1000e6}},
      {"linear", TSweepType::Linear, 5, 1e6, 2e6, {1e6, 1.25e6, 1.5e6, 1.75e6, 2e6}},
      {"linear, zero span", TSweepType::Linear, 3, 5e6, 5e6, {5e6, 5e6, 5e6}},
      {"power sweep at the fixed frequency", TSweepType::Power, 3, 1e6, 2e6, {3e5, 3e5, 3e5}},
  };
  for (const auto& c : cases) {
    MakeRange();
    Range->BeginUpdate();
    Range->SetSweepType(c.Type);
    Range->SetPoints(c.Points);
    Range->SetStopFrequency(c.Stop);
    Range->SetStartFrequency(c.Start);
    Range->EndUpdate();
    ExpectFrequencies(Range->Frequencies(), c.Expected, c.Name);
    // A linear sweep whose start equals its stop does not count as a linear frequency sweep, so
    // the 5e6 to 5e6 row expects false.
    EXPECT_EQ(Range->IsLinearFrequencySweep(), c.Type == TSweepType::Linear && c.Start != c.Stop) << c.Name;
  }
}

TEST_F(RangeTest, LogFactorIsClampedAtTheDoubleRange) {
  // Only a direct write can put such limits in place; the clamps keep the product finite.
  Range->SweepType = TSweepType::Log;
  // With two points, point 1 is the stop and its factor is the whole ratio of the limits. 1e300 /
  // 1e-300 is 1e600, beyond the largest double, so the expected value uses 1e308 and comes to
  // about 1e8. With the limits swapped the ratio 1e-600 underflows and the point is 0.
  Range->Points = 2;
  Range->FrequencyStart = 1e-300;
  Range->FrequencyStop = 1e300;
  EXPECT_EQ(Range->GetPointFrequency(1), 1e308 * 1e-300);
  Range->FrequencyStart = 1e300;
  Range->FrequencyStop = 1e-300;
  EXPECT_EQ(Range->GetPointFrequency(1), 0);
}

TEST_F(RangeTest, SweepTimeSumsBandwidthPointTimeAndDelay) {
  // A point costs 1.187 / IFBW plus 7e-5 s plus the delay. The first row gives 401 * (1.187 / 3000
  // + 7e-5 + 1e-3) = 0.5877 s, the second 201 * (1.187e-4 + 7e-5) = 0.0379287 s.
  struct {
    int Points;
    double IFBW, Delay, Expected;
  } const cases[] = {
      {401, 3000, 1e-3, 0.587732333333333},
      {201, 10000, 0, 0.0379287},
  };
  for (const auto& c : cases) {
    MakeRange();
    Range->BeginUpdate();
    Range->SetPoints(c.Points);
    Range->SetIFBW(1);  // a change even where the row keeps the defaults
    Range->SetIFBW(c.IFBW);
    Range->SetDelay(c.Delay);
    Range->EndUpdate();
    EXPECT_NEAR(Range->SweepTime, c.Expected, 1e-12) << c.Points;
    EXPECT_NEAR(Range->EstimateSweepTime(), c.Expected, 1e-12) << c.Points;
  }
}

TEST_F(RangeTest, PowerSweepStepsThePowerAtTheFixedFrequency) {
  Range->BeginUpdate();
  Range->SetSweepType(TSweepType::Power);
  Range->SetPoints(4);
  Range->SetFixedFrequency(1e9);
  Range->SetPowerStart(-50);
  Range->SetPowerStop(10);
  Range->EndUpdate();
  // Four points cover -50 to 10 dBm in three steps of 60 / 3 = 20: -50, -30, -10 and 10.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Range->Point(i).Frequency, 1e9);
    EXPECT_DOUBLE_EQ(Range->Point(i).Power, -50 + 20 * i);
  }
}

// Two segments 10-20 MHz (6 points) and 20-30 MHz (3 points), with their own settings.
class SegmentPlanTest : public RangeTest {
 protected:
  void SetUp() override {
    RangeTest::SetUp();
    Range->BeginUpdate();
    Range->SetSweepType(TSweepType::Segment);
    Range->SetFixedFrequency(5e6);
    // A fresh segment has both ends at 3e5, so the stop goes up first and the start then fits
    // below it.
    Range->SetSegmentStop(0, 20e6);
    Range->SetSegmentStart(0, 10e6);
    Range->SetSegmentPoints(0, 6);
    Range->SetSegmentPower(0, -10);
    Range->SetSegmentIFBW(0, 1000);
    Range->SetSegmentDelay(0, 1e-3);
    // The new segment lands after segment 0 and begins at its stop, so segment 1 needs no start of
    // its own: the tests find it at 20e6. A failed ASSERT here makes the framework skip the test
    // body.
    ASSERT_TRUE(Range->InsertSegment(0));
    Range->SetSegmentStop(1, 30e6);
    Range->SetSegmentPoints(1, 3);
    Range->SetSegmentPower(1, -20);
    Range->SetSegmentIFBW(1, 300);
    Range->SetSegmentDelay(1, 2e-3);
    // These range-wide values differ from those of both segments, so a test can tell which source
    // a point took its value from.
    Range->SetFixedPower(-5);
    Range->SetIFBW(3000);
    Range->SetDelay(5e-3);
    Range->EndUpdate();
    ClearLog();
  }
};

TEST_F(SegmentPlanTest, SegmentsIncludeBothEndsAndRepeatASharedJoint) {
  // Segment 0 steps by 10e6 / 5 = 2e6 and segment 1 by 10e6 / 2 = 5e6. Each carries both its ends,
  // so 20e6 stands at point 5 and again at point 6. Index 9 belongs to no segment and falls back
  // to FixedFrequency.
  EXPECT_EQ(Range->GetPointCount(), 9);
  ExpectFrequencies(Range->Frequencies(), {10e6, 12e6, 14e6, 16e6, 18e6, 20e6, 20e6, 25e6, 30e6}, "segments");
  EXPECT_EQ(Range->GetPointFrequency(9), 5e6);  // past the last segment
  EXPECT_EQ(Range->GetStartFrequency(), 10e6);
  EXPECT_EQ(Range->GetStopFrequency(), 30e6);

  // A one-point segment sits at its start.
  Range->SetSegmentPoints(1, 1);
  ExpectFrequencies(Range->Frequencies(), {10e6, 12e6, 14e6, 16e6, 18e6, 20e6, 20e6}, "one-point segment");
}

TEST_F(SegmentPlanTest, ListFlagsChooseBetweenSegmentAndRangeSettings) {
  struct {
    bool List;
    std::vector<double> Power, IFBW, Delay;
  } const cases[] = {
      {true, {-10, -20, -5}, {1000, 300, 3000}, {1e-3, 2e-3, 5e-3}},
      {false, {-5, -5, -5}, {3000, 3000, 3000}, {5e-3, 5e-3, 5e-3}},
  };
  const int probe[] = {5, 6, 9};  // last point of segment 0, first of segment 1, past the end
  for (const auto& c : cases) {
    Range->BeginUpdate();
    Range->SetListPower(c.List);
    Range->SetListIFBW(c.List);
    Range->SetListDelay(c.List);
    Range->EndUpdate();
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(Range->GetPointPower(probe[k]), c.Power[k]) << c.List << " " << probe[k];
      EXPECT_EQ(Range->GetPointIFBW(probe[k]), c.IFBW[k]) << c.List << " " << probe[k];
      EXPECT_EQ(Range->GetPointDelay(probe[k]), c.Delay[k]) << c.List << " " << probe[k];
    }
    // Point reads the stored list, so these two checks show that the list was refreshed and not
    // only the values worked out per index.
    EXPECT_EQ(Range->Point(0).Power, c.Power[0]);
    EXPECT_EQ(Range->Point(8).IFBW, c.IFBW[1]);
  }
  // Switching the three flags in one bracket recomputed powers, bandwidths and delays.
  EXPECT_EQ(Flags, (std::vector<TRangeChangeFlags>{16 | 32, 16 | 32}));
  EXPECT_EQ(Range->Builds, 0);
}

TEST_F(SegmentPlanTest, AxisFollowsTheSweepType) {
  struct {
    TSweepType Type;
    double MinLimit, MaxLimit, Start, Stop;
    const char* English;
    const char* Russian;
  } const rows[] = {
      {TSweepType::Linear, 3e5, 3.2e9, 3e5, 3.2e9, "Hz", "Гц"},
      {TSweepType::Log, 3e5, 3.2e9, 3e5, 3.2e9, "Hz", "Гц"},
      {TSweepType::Segment, 3e5, 3.2e9, 10e6, 30e6, "Hz", "Гц"},
      {TSweepType::Power, -50, 10, -50, 10, "dBm", "дБм"},
      {static_cast<TSweepType>(9), 0, 0, 0, 0, "Hz", "Гц"},
  };
  TLang* lang = TAppContext::Instance().Install(std::make_unique<TLang>());
  for (const auto& row : rows) {
    // The direct write gets past the check in SetSweepType, so even the unknown type 9 takes hold.
    // It must give an axis of zeros, yet still a unit text.
    Range->SweepType = row.Type;
    const int type = static_cast<int>(row.Type);
    EXPECT_EQ(Range->GetAxisMinLimit(), row.MinLimit) << type;
    EXPECT_EQ(Range->GetAxisMaxLimit(), row.MaxLimit) << type;
    EXPECT_EQ(Range->GetAxisStart(), row.Start) << type;
    EXPECT_EQ(Range->GetAxisStop(), row.Stop) << type;
    EXPECT_EQ(Range->GetAxisCenter(), (row.Start + row.Stop) / 2) << type;
    EXPECT_EQ(Range->GetAxisSpan(), row.Stop - row.Start) << type;
    lang->UsesEnglish = 1;
    EXPECT_EQ(Range->GetAxisUnitText(), row.English) << type;
    lang->UsesEnglish = 0;
    EXPECT_EQ(Range->GetAxisUnitText(), row.Russian) << type;
  }
  Range->SweepType = static_cast<TSweepType>(9);
  EXPECT_EQ(Range->GetPointFrequency(0), 0);
  EXPECT_EQ(Range->GetStartFrequency(), 0);
  EXPECT_EQ(Range->GetStopFrequency(), 0);
}

TEST_F(SegmentPlanTest, AxisSettersReachTheSetterOfTheSweep) {
  struct {
    TSweepType Type;
    double Start, Stop, PowerStart, PowerStop;
  } const rows[] = {
      {TSweepType::Linear, 1e6, 3e6, -50, 10},
      {TSweepType::Segment, 3e5, 3.2e9, -50, 10},
      {TSweepType::Power, 3e5, 3.2e9, -30, -10},
  };
  for (const auto& row : rows) {
    MakeRange();
    Range->SetSweepType(row.Type);
    const bool power = row.Type == TSweepType::Power;
    Range->SetAxisStart(power ? -40 : 1e6);
    Range->SetAxisStop(power ? 0 : 3e6);
    // In the power row -40 to 0 has its center at -20, so a span of 20 gives -30 to -10. In the
    // linear row span and center only confirm 1e6 to 3e6. A segment sweep takes its axis from the
    // table, and there all four calls must leave the limits alone.
    Range->SetAxisSpan(power ? 20 : 2e6);
    Range->SetAxisCenter(power ? -20 : 2e6);
    EXPECT_EQ(Range->FrequencyStart, row.Start) << static_cast<int>(row.Type);
    EXPECT_EQ(Range->FrequencyStop, row.Stop) << static_cast<int>(row.Type);
    EXPECT_EQ(Range->PowerStart, row.PowerStart) << static_cast<int>(row.Type);
    EXPECT_EQ(Range->PowerStop, row.PowerStop) << static_cast<int>(row.Type);
  }
}

TEST_F(RangeTest, FrequencyLimitsTakeTheHigherOfModelAndCalibration) {
  struct {
    double MaxCal;
    double Max;
  } const rows[] = {{3.2e9, 3.2e9}, {4e9, 4e9}, {1e9, 3.2e9}};
  for (const auto& row : rows) {
    // The calibration changes under a living range, so the limit has to be looked up at each call.
    // A calibration of 1e9 lies below the model's 3.2e9 and has no effect.
    Power->MaxCalFrequency = row.MaxCal;
    EXPECT_EQ(Range->GetMaxFrequency(), row.Max) << row.MaxCal;
    EXPECT_EQ(Range->ClampFrequency(1e12), row.Max) << row.MaxCal;
    EXPECT_EQ(Range->ClampFrequency(1), 3e5) << row.MaxCal;
    EXPECT_EQ(Range->ClampFrequency(1e9), 1e9) << row.MaxCal;
    EXPECT_TRUE(Range->IsFrequencyInRange(3e5)) << row.MaxCal;
    EXPECT_TRUE(Range->IsFrequencyInRange(row.Max)) << row.MaxCal;
    // nextafter gives the neighbouring double just outside the limit: both limits are inside the
    // range, with no tolerance beyond them.
    EXPECT_FALSE(Range->IsFrequencyInRange(std::nextafter(3e5, 0))) << row.MaxCal;
    EXPECT_FALSE(Range->IsFrequencyInRange(std::nextafter(row.Max, 1e12))) << row.MaxCal;
  }
  // Without a power module the model alone decides.
  TAppContext::Instance().Reset();
  InstallModel();
  EXPECT_EQ(Range->GetMaxFrequency(), 3.2e9);
}

}  // namespace

namespace {

// The keys a range writes into an empty section.
class ModelRowTest : public RangeTest {
 protected:
  // Settings at their defaults are left out, so an empty result means that the range matches the
  // defaults of the installed model.
  TStrings SavedKeys() const {
    TFastIni ini("");
    Range->SaveToIni(&ini, "Channel");
    return ini.GetStrings();
  }
};

TEST_F(ModelRowTest, DefaultsAndLimitsFollowTheModelRow) {
  struct {
    int Row;
    bool FullService, Extended;
    double MaxFrequency, MinPower, MaxPower, DefaultPower, MinIFBW, MaxIFBW, DefaultIFBW, PointTime;
  } const rows[] = {
      {0, false, false, 1.3e9, 3, 3, 3, 30, 10000, 3000, 0.00075},
      {3, false, true, 3.6e9, -50, 10, 0, 1, 30000, 10000, 7e-5},
      {3, true, false, 3.2e9, -50, 10, 0, 1, 30000, 10000, 7e-5},
      {5, true, false, 3.2e9, -60, 10, 0, 1, 30000, 10000, 7e-5},
      {6, false, false, 8e9, -55, 10, 0, 1, 30000, 10000, 7e-5},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE("row " + std::to_string(r.Row) + (r.FullService ? " service" : "") + (r.Extended ? " extended" : ""));
    TAppContext::Instance().Reset();
    TAppContext::Instance().FullServiceMode = r.FullService;
    // The model and the power module must be in place before MakeRange, because a range takes its
    // defaults from them as it is constructed.
    InstallModel(r.Row)->ExtendedRange = r.Extended;
    // A factory calibration below every model's maximum: the row alone decides.
    TAppContext::Instance().Install(std::make_unique<TPowerModule>())->MaxCalFrequency = 1e9;
    MakeRange();

    EXPECT_EQ(Range->FrequencyStop, r.MaxFrequency);
    EXPECT_EQ(Range->PowerStart, r.MinPower);
    EXPECT_EQ(Range->PowerStop, r.MaxPower);
    EXPECT_EQ(Range->FixedPower, r.DefaultPower);
    EXPECT_EQ(Range->IFBW, r.DefaultIFBW);
    EXPECT_EQ(Range->GetSegmentPower(0), r.DefaultPower);
    EXPECT_EQ(Range->GetSegmentIFBW(0), r.DefaultIFBW);
    EXPECT_TRUE(SavedKeys().empty());

    // From here each value goes past a limit of the row and has to come back as that limit. In row
    // 0 the lowest and highest power are both 3, so any power ends at 3.
    Range->SetStopFrequency(1e12);
    EXPECT_EQ(Range->FrequencyStop, r.MaxFrequency);
    Range->SetPowerStart(-100);
    EXPECT_EQ(Range->PowerStart, r.MinPower);
    Range->SetFixedPower(100);
    EXPECT_EQ(Range->FixedPower, r.MaxPower);
    Range->SetIFBW(1e9);
    EXPECT_EQ(Range->IFBW, r.MaxIFBW);
    Range->SetSegmentIFBW(0, -1);
    EXPECT_EQ(Range->GetSegmentIFBW(0), r.MinIFBW);
    Range->SetPoints(1000000);
    EXPECT_EQ(Range->Points, 10001);
    // The bandwidth is now at its maximum and the delay still 0. For a 30000 Hz row this is 10001
    // * (1.187 / 30000 + 7e-5), about 1.096 s.
    EXPECT_NEAR(Range->SweepTime, 10001 * (1.187 / r.MaxIFBW + r.PointTime), 1e-9);
  }
}

}  // namespace
