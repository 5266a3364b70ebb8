/*
 * Exercises the frequency-offset mode of a scan range: how its settings are limited and announced,
 * how they turn the sweep frequency into each port's frequency, and how an automatic adjustment
 * finds a converter's real offset. Table-driven tests build a fresh range per case, act on it,
 * then compare the stored value with the notifications and restarts the fixture recorded. The
 * adjustment tests start a run and let a simulated converter sweep until the run ends, while a
 * listener plays the channel that saves the settings at the start and puts them back at the end.
 * The last tests cover the peak search by itself. Port indices count from 0, so index 1 is port 2.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/FastIni.h"
#include "tests/support/ConverterSweeper.h"
#include "tests/support/FakeClock.h"
#include "tests/support/RawRangeFixture.h"

namespace {

using TFlagList = std::vector<TRangeChangeFlags>;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double IF = 10.7e6;

// One setter call and its expected effect. Prepare runs before the recorded flags are cleared, so
// whatever it sends is not counted against Act.
struct TSetterCase {
  const char* Name;
  std::function<void(TTestRawRange&)> Prepare;
  std::function<void(TTestRawRange&)> Act;
  std::function<double(const TTestRawRange&)> Read;
  // Compared exactly, so integer and boolean settings are read back as double.
  double Stored;
  // The notifications in order, one entry per send. An empty list means that the call changed
  // nothing and must stay silent.
  TFlagList Sent;
};

// The table fixes when a setter sends 8 and when 1: 8 if the changed setting takes part in the
// port frequencies at that moment, 1 if it is only stored. An adjustment value sends 8 with the
// adjustment on, but 1 with only the mode on. NaN and infinite input is refused without a
// notification, and so is a value that rounds to the one already held: 0.4 becomes 0. 12.5 becomes
// 13, so halves round away from zero here. Converting port index 1 sends {8, 1}, because the
// adjusted port then follows it.
TEST_F(RawRangeTest, OffsetSettersClampAndRebuildOnlyWhatIsInUse) {
  auto on = [](TTestRawRange& r) { r.SetFOMState(true); };
  auto off = [](TTestRawRange&) {};
  auto adjustOn = [](TTestRawRange& r) {
    r.SetFOMState(true);
    r.SetFOMAdjust(true);
  };
  auto adjValue = [](const TTestRawRange& r) { return r.GetFOMAdjValue(0); };
  auto offset0 = [](const TTestRawRange& r) { return r.GetFOMOffset(0); };
  // The offset limit in both directions: 3,199,700,000 Hz.
  const double span = 3.2e9 - 3e5;
  const TSetterCase cases[] = {
      {"adj value clamps high", adjustOn, [](TTestRawRange& r) { r.SetFOMAdjValue(0, 600000); }, adjValue, 500000, {8}},
      {"adj value clamps low", adjustOn, [](TTestRawRange& r) { r.SetFOMAdjValue(0, -1e12); }, adjValue, -500000, {8}},
      {"adj value rounds", adjustOn, [](TTestRawRange& r) { r.SetFOMAdjValue(0, 12.5); }, adjValue, 13, {8}},
      {"adj value unused", on, [](TTestRawRange& r) { r.SetFOMAdjValue(0, 7); }, adjValue, 7, {1}},
      {"adj value NaN", adjustOn, [](TTestRawRange& r) { r.SetFOMAdjValue(0, NaN); }, adjValue, 0, {}},
      {"adj value within half a hertz", adjustOn, [](TTestRawRange& r) { r.SetFOMAdjValue(0, 0.4); }, adjValue, 0,
       {}},
      {"offset clamps", on, [](TTestRawRange& r) { r.SetFOMOffset(0, 1e12); }, offset0, span, {8}},
      {"offset clamps below", on, [](TTestRawRange& r) { r.SetFOMOffset(0, -1e12); }, offset0, -span, {8}},
      {"offset infinite", on, [](TTestRawRange& r) { r.SetFOMOffset(0, -INFINITY); }, offset0, 0, {}},
      {"offset with the mode off", off, [](TTestRawRange& r) { r.SetFOMOffset(0, 1e6); }, offset0, 1e6, {1}},
      {"divider 0", on, [](TTestRawRange& r) { r.SetFOMDivider(1, 0); },
       [](const TTestRawRange& r) { return double(r.GetFOMDivider(1)); }, 1, {}},
      {"divider 5000", on, [](TTestRawRange& r) { r.SetFOMDivider(1, 5000); },
       [](const TTestRawRange& r) { return double(r.GetFOMDivider(1)); }, 1000, {8, 1}},
      {"multiplier -5000", on, [](TTestRawRange& r) { r.SetFOMMultiplier(1, -5000); },
       [](const TTestRawRange& r) { return double(r.GetFOMMultiplier(1)); }, -1000, {8, 1}},
      {"port out of range", on, [](TTestRawRange& r) { r.SetFOMMultiplier(2, 5); },
       [](const TTestRawRange& r) { return double(r.GetFOMMultiplier(2)); }, 1, {}},
      {"adj port below 0", off, [](TTestRawRange& r) { r.SetFOMAdjPort(-1); },
       [](const TTestRawRange& r) { return double(r.FOMAdjPort); }, 1, {1}},
      {"adj port toggles", adjustOn, [](TTestRawRange& r) {
         // The port is read afresh for each call: 0 + 1 selects 1, then 1 + 1 = 2 is no valid port
         // and gives 0. Both calls change the setting, hence two notifications.
         r.SetFOMAdjPort(r.FOMAdjPort + 1);
         r.SetFOMAdjPort(r.FOMAdjPort + 1);
       }, [](const TTestRawRange& r) { return double(r.FOMAdjPort); }, 0, {8, 8}},
      {"period keeps its low byte", off, [](TTestRawRange& r) { r.SetFOMAdjPeriod(258); },
       [](const TTestRawRange& r) { return double(r.FOMAdjPeriod); }, 2, {1}},
      {"continuous", on, [](TTestRawRange& r) { r.SetFOMAdjContinuous(true); },
       [](const TTestRawRange& r) { return double(r.FOMAdjContinuos); }, 1, {1}},
      {"mode on", off, [](TTestRawRange& r) { r.SetFOMState(true); },
       [](const TTestRawRange& r) { return double(r.FOMState); }, 1, {8}},
  };
  for (const TSetterCase& c : cases) {
    // A new range per case keeps one case's settings from deciding whether the next one counts as
    // a change.
    MakeRange();
    c.Prepare(*Range);
    Flags.clear();
    c.Act(*Range);
    EXPECT_EQ(c.Read(*Range), c.Stored) << c.Name;
    EXPECT_EQ(Flags, c.Sent) << c.Name;
  }
}

TEST_F(RawRangeTest, PeriodCodesGiveTheirTimeAndUnknownCodesTenSeconds) {
  // Codes 4 and 255 have no time of their own and fall back to 10000 ms, the same as code 1.
  const std::pair<int, std::int64_t> codes[] = {{0, 3000}, {1, 10000}, {2, 30000}, {3, 100000}, {4, 10000}, {255, 10000}};
  for (const auto& [code, ms] : codes) EXPECT_EQ(TRawScanRange::AdjustPeriodMs(std::uint8_t(code)), ms) << code;
}

// Port is the zero-based index expected afterwards, while the case names count ports from 1.
struct TSelectCase {
  const char* Name;
  std::function<void(TTestRawRange&)> Act;
  int Port;
};

// The adjusted port follows a conversion only while exactly one port is converted, the adjustment
// is off and no adjustment value has been set. Otherwise the earlier choice stays.
TEST_F(RawRangeTest, TheOneConvertedPortBecomesTheAdjustedOne) {
  const TSelectCase cases[] = {
      {"port 2 offset", [](TTestRawRange& r) { r.SetFOMOffset(1, 10.7e6); }, 1},
      {"port 1 divider", [](TTestRawRange& r) {
         // Moved off index 0 first, so that ending at 0 proves the selection followed the divider.
         r.SetFOMAdjPort(1);
         r.SetFOMDivider(0, 2);
       }, 0},
      {"both converted", [](TTestRawRange& r) {
         // This alone selects index 1. The multiplier below makes both ports converted, which no
         // longer points to one port, so index 1 stays.
         r.SetFOMOffset(1, 10.7e6);
         r.SetFOMMultiplier(0, 2);
       }, 1},
      {"adjustment in use", [](TTestRawRange& r) {
         r.SetFOMAdjust(true);
         r.SetFOMOffset(1, 10.7e6);
       }, 0},
      {"a value set", [](TTestRawRange& r) {
         r.SetFOMAdjValue(0, 5);
         r.SetFOMOffset(1, 10.7e6);
       }, 0},
  };
  for (const TSelectCase& c : cases) {
    MakeRange();
    c.Act(*Range);
    EXPECT_EQ(Range->FOMAdjPort, c.Port) << c.Name;
  }
}

TEST_F(RawRangeTest, PortFrequenciesFollowMultiplierDividerOffsetAndTheAdjustment) {
  // A port's frequency is sweep frequency * multiplier / divider + offset. For index 1 at 100 MHz
  // that is 100 * 3 / 2 + 1 = 151 MHz.
  Range->BeginUpdate();
  Range->SetStartFrequency(100e6);
  Range->SetStopFrequency(2.2e9);
  Range->SetFOMMultiplier(1, 3);
  Range->SetFOMDivider(1, 2);
  Range->SetFOMOffset(1, 1e6);
  Range->SetFOMAdjPort(1);
  Range->SetFOMAdjValue(1, 500);
  Range->EndUpdate();
  EXPECT_EQ(Range->GetPortFrequency(0, 1e8), 1e8);
  EXPECT_EQ(Range->GetPortFrequencyNoAdjust(1, 1e8), 1.5e8 + 1e6);
  EXPECT_EQ(Range->GetPortFrequency(1, 1e8), 1.5e8 + 1e6);  // the value is not in use
  // From here the 500 Hz value counts towards the effective offset, while the NoAdjust variants go
  // on leaving it out.
  Range->SetFOMAdjust(true);
  EXPECT_EQ(Range->GetEffectiveOffset(1), 1e6 + 500);
  EXPECT_EQ(Range->GetPortStartFrequency(1), 1.5e8 + 1e6 + 500);
  EXPECT_EQ(Range->GetPortStartFrequencyNoAdjust(1), 1.5e8 + 1e6);
  EXPECT_TRUE(Range->IsPortStartInRange(1));
  // 3.3 GHz + 1 MHz at the stop lies beyond the instrument: clamped, and out of range.
  EXPECT_FALSE(Range->IsPortStopInRange(1));
  EXPECT_EQ(Range->GetPortStopFrequency(1), Range->GetMaxFrequency());
  EXPECT_EQ(Range->GetPortStopFrequencyNoAdjust(1), Range->GetMaxFrequency());
  EXPECT_TRUE(Range->IsPortStopInRange(0));
  EXPECT_EQ(Range->GetPortPointFrequency(1, 0), 1.5e8 + 1e6 + 500);
  // A multiplier of 0 fixes the port at its offset.
  Range->SetFOMMultiplier(1, 0);
  EXPECT_EQ(Range->GetPortFrequency(1, 123e6), 1e6 + 500);
}

TEST_F(RawRangeTest, AStartIsRefusedWithoutOffsetModeATransmissionOrWhileRunning) {
  struct TCase {
    const char* Name;
    bool Mode;
    TMeasureMask Mask;
    bool Starts;
  };
  // The case that starts has to come last: the checks after the loop need a range that is still
  // adjusting, to show that a second start sends nothing and restarts nothing.
  for (const TCase c : {TCase{"reflections only", true, Measure::S11 | Measure::S22 | Measure::R1, false},
                        TCase{"mode off", false, Measure::S21, false}, TCase{"transmission", true, Measure::B1, true}}) {
    MakeRange();
    Range->SetFOMState(c.Mode);
    Range->SetMeasureMask(c.Mask);
    Flags.clear();
    Range->StartFOMAdjust();
    EXPECT_EQ(Range->Adjusting, c.Starts) << c.Name;
    // AdjustStart must be the very first notification, since a listener saves the operator's
    // settings on it before the adjustment changes them.
    EXPECT_EQ(!Flags.empty() && Flags[0] == RangeChange::AdjustStart, c.Starts) << c.Name;
    EXPECT_EQ(Restarts, c.Starts ? 1 : 0) << c.Name;
  }
  Flags.clear();
  Range->StartFOMAdjust();
  EXPECT_TRUE(Flags.empty());
  EXPECT_EQ(Restarts, 1);
}

// Reflections are dropped from the measurement, and A2 wins when both receivers would qualify. The
// operator's own mask is kept in SavedMeasureMask.
TEST_F(RawRangeTest, AStartMeasuresOnlyTheReceiverThatSeesTheConvertedSignal) {
  const std::pair<TMeasureMask, TMeasureMask> masks[] = {{Measure::S21, Measure::B1},
                                                         {Measure::S12, Measure::A2},
                                                         {Measure::A2 | Measure::B1, Measure::A2},
                                                         {Measure::B1 | Measure::S11, Measure::B1}};
  for (const auto& [mask, measured] : masks) {
    MakeRange();
    Range->SetFOMState(true);
    Range->SetMeasureMask(mask);
    Range->StartFOMAdjust();
    EXPECT_EQ(Range->MeasureMask, measured) << mask;
    EXPECT_EQ(Range->SavedMeasureMask, mask) << mask;
  }
}

// A channel that snapshots the range's settings at the start and restores them at the end.
void InstallSnapshotListener(TTestRawRange& range, TFastIni& snapshot) {
  // Both objects are captured by reference, so the snapshot has to live as long as the range may
  // still notify.
  range.OnChangeFlags = [&range, &snapshot](TObject*, TRangeChangeFlags flags) {
    if (flags & RangeChange::AdjustStart) {
      snapshot.Clear();
      range.SaveToIni(&snapshot, "Channel0");
    }
    // The snapshot still holds the adjustment value from before the run. The load must therefore
    // not overwrite the value just found, which the tests check after the run.
    if (flags & RangeChange::AdjustDone) range.LoadFromIni(&snapshot, "Channel0");
  };
}

// Returns the saved settings as lines, leaving out those that begin with the prefix, so that two
// states can be compared apart from the one value an adjustment is meant to change.
TStrings SettingsWithout(const TTestRawRange& range, const std::string& prefix) {
  TFastIni ini("");
  range.SaveToIni(&ini, "Channel0");
  TStrings lines;
  for (const std::string& line : ini.GetStrings())
    if (line.rfind(prefix, 0) != 0) lines.push_back(line);
  return lines;
}

void SetUpMixerChannel(TTestRawRange& range, double ifbw, bool adjust) {
  range.BeginUpdate();
  range.SetStartFrequency(100e6);
  range.SetStopFrequency(200e6);
  range.SetPoints(201);
  range.SetIFBW(ifbw);
  range.SetFOMState(true);
  // Comes before the adjustment is switched on, because the adjusted port no longer follows a
  // conversion once the adjustment is in use.
  range.SetFOMOffset(1, IF);  // port 2 becomes the adjusted port
  range.SetFOMAdjust(adjust);
  range.EndUpdate();
  range.SetMeasureMask(Measure::S21 | Measure::S11);
}

TEST_F(RawRangeTest, AnAdjustmentNarrowsDownToTheOperatorsBandwidthAndCentresTheSignal) {
  // Lies below the operator's 100, so the last step stops at the operator's bandwidth and not at
  // the instrument's limit.
  Model->MinIFBW = 10;
  constexpr double Error = 1234;  // the converter's offset beyond the nominal IF
  // A run works with the adjustment switched off too: the value is found and stored, but the
  // points do not use it.
  for (const bool adjust : {true, false}) {
    MakeRange();
    SetUpMixerChannel(*Range, 100, adjust);
    ASSERT_EQ(Range->FOMAdjPort, 1);
    TFastIni snapshot("");
    InstallSnapshotListener(*Range, snapshot);
    const TStrings before = SettingsWithout(*Range, "FOMAdjValue");
    TConverterSweeper sweeper(*Range, IF + Error);

    Range->StartFOMAdjust();
    EXPECT_TRUE(Range->Adjusting);
    // With a multiplier of 0 the offset alone sets the frequency: (100 + 200) / 2 = 150 MHz.
    EXPECT_EQ(Range->GetFOMMultiplier(0), 0);
    EXPECT_EQ(Range->GetFOMOffset(0), 150e6);  // port 1 held at the centre
    sweeper.RunWhileAsked();

    // The first sweep spans 32 bandwidths, 32 * 30000 = 960000, to catch the signal. Later ones
    // span two, and the bandwidth falls tenfold per step until the operator's stops it: 300 is
    // followed by 100, not 30.
    EXPECT_EQ(sweeper.IFBWs, (std::vector<double>{30000, 30000, 3000, 300, 100})) << adjust;
    EXPECT_EQ(sweeper.Spans, (std::vector<double>{960000, 60000, 6000, 600, 200})) << adjust;
    EXPECT_FALSE(Range->Adjusting);
    EXPECT_NEAR(Range->GetFOMAdjValue(1), Error, 1.0) << adjust;
    EXPECT_EQ(SettingsWithout(*Range, "FOMAdjValue"), before) << adjust;
    EXPECT_EQ(Range->MeasureMask, Measure::S21 | Measure::S11);
    // The points carry the value exactly when it is in use.
    ASSERT_EQ(Range->Count(), 201);
    EXPECT_EQ(Range->Point(0).PortFrequency[1], 100e6 + IF + (adjust ? Range->GetFOMAdjValue(1) : 0)) << adjust;
  }
}

// The bandwidth is already at its final value in the coarse sweep, so one fine sweep completes the
// run. The first span is again 32 bandwidths: 32 * 10000 = 320000.
TEST_F(RawRangeTest, OnAnInstrumentOfAtMost10kHzTheAdjustmentTakesTwoSweeps) {
  Model->MaxIFBW = 10000;
  SetUpMixerChannel(*Range, 10000, true);
  TFastIni snapshot("");
  InstallSnapshotListener(*Range, snapshot);
  TConverterSweeper sweeper(*Range, IF + 300);
  Range->StartFOMAdjust();
  sweeper.RunWhileAsked();
  EXPECT_EQ(sweeper.IFBWs, (std::vector<double>{10000, 10000}));
  EXPECT_EQ(sweeper.Spans.front(), 320000);
  EXPECT_FALSE(Range->Adjusting);
  EXPECT_EQ(Range->IFBW, 10000);
  EXPECT_EQ(Range->GetFrequencySpan(), 100e6);
}

TEST_F(RawRangeTest, AStateLoadDuringAnAdjustmentKeepsTheValueBeingFound) {
  SetUpMixerChannel(*Range, 1000, true);
  TConverterSweeper sweeper(*Range, IF + 40000);
  Range->StartFOMAdjust();
  sweeper.Sweep();  // the coarse step
  const double found = Range->GetFOMAdjValue(1);
  // A value of 0 would not show that the sweep had found anything to protect from the load.
  ASSERT_NE(found, 0);
  TFastIni state("");
  state.SetStrings({"[Channel0]", "FOMState=1", "FOMOffset[1]=2000000", "FOMAdjValue[1]=777"});
  Range->LoadFromIni(&state, "Channel0");
  // The 777 from the state is ignored while the run goes on, yet the offset from the same state is
  // taken over.
  EXPECT_EQ(Range->GetFOMAdjValue(1), found);
  EXPECT_EQ(Range->GetFOMOffset(1), 2e6);
}

TEST_F(RawRangeTest, APeriodicAdjustmentStartsAtTheFirstSweepEndAfterItsPeriod) {
  // The second start lies 1500 ms before 2^32 ms, so the first 3000 ms period runs across the
  // point where a 32-bit millisecond count would wrap.
  for (const std::int64_t startMs : {std::int64_t{1000}, (std::int64_t{1} << 32) - 1500}) {
    FakeClock clock;
    clock.AdvanceToNs(startMs * 1'000'000);
    TAppContext::Instance().Attach<IClock>(&clock);
    MakeRange();
    SetUpMixerChannel(*Range, 10000, true);
    Range->SetFOMAdjContinuous(true);
    Range->SetFOMAdjPeriod(0);
    TConverterSweeper sweeper(*Range, IF);
    int starts = 0;
    Range->OnChangeFlags = [&](TObject*, TRangeChangeFlags flags) {
      if (flags & RangeChange::AdjustStart) ++starts;
    };
    std::int64_t lastStart = clock.NowMs();
    for (int round = 1; round <= 2; ++round) {
      // Period code 0 means 3000 ms. A sweep ending at 2999 ms must not start a run, and the one a
      // millisecond later must.
      clock.AdvanceToNs((lastStart + 2999) * 1'000'000);
      sweeper.Sweep();
      EXPECT_EQ(starts, round - 1) << startMs << " round " << round;
      clock.AdvanceMs(1);
      sweeper.Sweep();
      EXPECT_EQ(starts, round) << startMs << " round " << round;
      // The next period counts from the start of this adjustment, not from its end, so the time
      // its own sweeps take does not delay the next one.
      lastStart = clock.NowMs();
      // The adjustment's own sweeps, 1 ms apart.
      while (sweeper.Pending && sweeper.IFBWs.size() < 20) {
        clock.AdvanceMs(1);
        sweeper.Sweep();
      }
      ASSERT_FALSE(Range->Adjusting);
    }
    if (startMs > 1000) {
      EXPECT_GT(clock.NowMs(), std::int64_t{1} << 32);
    }
  }
}

struct TPeakCase {
  const char* Name;
  int Points;
  std::function<double(double)> Magnitude;  // of the frequency
  double Centre;
};

// The vertex may lie between points, as at 1,016,437.5 Hz, or just inside the edge. Where no
// maximum can be fitted, the frequency of the largest point is returned: the first point for flat
// data, for a valley that opens upwards, and for three points, even though these lie on a parabola
// with its vertex at 1,000,300 Hz.
TEST_F(RawRangeTest, ThePeakCentreIsTheVertexOfTheFittedParabola) {
  // 33 points from 1 MHz, 1 kHz apart.
  const double f0 = 1e6 + 16000 + 437.5;
  const TPeakCase cases[] = {
      {"parabola between points", 33, [=](double f) { return 5 - std::pow((f - f0) / 1000, 2); }, f0},
      {"parabola at the low edge", 33, [](double f) { return 2 - std::pow((f - 1e6 - 300) / 1000, 2); }, 1e6 + 300},
      {"flat", 33, [](double) { return 0.5; }, 1e6},
      {"valley at the edge", 33, [](double f) { return std::pow((f - 1.04e6) / 1000, 2); }, 1e6},
      {"too few points", 3, [](double f) { return 5 - std::pow((f - 1e6 - 300) / 1000, 2); }, 1e6},
  };
  for (const TPeakCase& c : cases) {
    MakeRange();
    Range->SetMeasureMask(Measure::B1);
    Sweep(1e6, 1e6 + (c.Points - 1) * 1000.0, c.Points);
    // The sweep has to be laid out first, since each magnitude is computed from its point's own
    // frequency.
    for (int i = 0; i < Range->Count(); ++i) Range->RawPoint(i)->B[0] = c.Magnitude(Range->Point(i).Frequency);
    EXPECT_NEAR(Range->FindPeakCentre(), c.Centre, 1e-6) << c.Name;
  }
}

// Points 3 and 7 tie and the lower index wins. With both receivers in the mask, A[1] is searched
// and not B[0], the same preference a start shows.
TEST_F(RawRangeTest, ThePeakIsTheFirstLargestMagnitudeOfTheMeasuredReceiver) {
  Sweep(1e6, 1.01e6, 11);
  for (int i = 0; i < 11; ++i) {
    Range->RawPoint(i)->B[0] = (i == 3 || i == 7) ? 2 : 1;
    Range->RawPoint(i)->A[1] = (i == 9) ? 2 : 1;
  }
  // Not a valid point index, so the checks below notice if the search leaves it unwritten.
  int index = -1;
  Range->SetMeasureMask(Measure::B1);
  EXPECT_EQ(Range->FindPeak(index), 1.003e6);
  EXPECT_EQ(index, 3);
  Range->SetMeasureMask(Measure::A2 | Measure::B1);
  EXPECT_EQ(Range->FindPeak(index), 1.009e6);
  EXPECT_EQ(index, 9);
}

}  // namespace
