// The power calibration with scripted meter readings, and the receiver calibration over
// the fake instrument: what each installs, and every way a run fails without touching the
// correction it would replace.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/power/PowerMeter.h"
#include "engine/ranges/CorrRange.h"
#include "platform/base/SettingsStore.h"
#include "tests/calibration/CalibratorSweepBench.h"
#include "tests/support/FakePowerMeter.h"

namespace {

// Entry point of the fake meter library for which tests queue status codes, so that one chosen
// fetch can fail.
constexpr const char* FetchEntry = "rsnrpz_meass_fetchMeasurement";

// Fixture for the power runs. RunPowerCal goes through the whole calibration before it returns, so
// a test scripts everything beforehand: Host.BeforeReading is called with the point index ahead of
// each reading and sets what Meter will report. Results are then checked straight after the call.
class CalibratorPowerTest : public CalibratorBench {
 protected:
  void SetUp() override {
    CalibratorBench::SetUp();
    TAppContext& context = TAppContext::Instance();
    // The store has to be in place before UseMeterLibrary, which writes the library paths into the
    // settings. It lives in the test's own directory.
    context.Install(std::make_unique<TSettingsStore>(Dir.Path("settings.ini")));
    UseMeterLibrary(FakeMeterPath);
    Meter.Reset();
    // A slope the calibration switches off while it measures: the nominal power is the
    // setting itself.
    Channel->Range->SetFixedPower(-5);
    Channel->Range->SetPowerSlope(1);
    Channel->Range->SetPowerSlopeEnable(true);
  }

  // The meter module, made anew, loads the library at `path`.
  void UseMeterLibrary(const std::string& path) {
    // Both keys name the same file, so the sensor calls and the VISA calls end up in the one fake.
    // They are written before the new TPowerMeter is made, because that module is to use the new
    // path.
    Settings->WriteString(TLang::GetRegistryKey(), "PowerSensorLibrary", path);
    Settings->WriteString(TLang::GetRegistryKey(), "VisaLibrary", path);
    TAppContext::Instance().Install(std::make_unique<TPowerMeter>());
  }

  // Point i reads watts(i); the powers the calibrator takes as nominal are noted.
  void ScriptReadings(std::function<double(int)> watts) {
    // The script is captured by value because the callback outlives this function. Every call also
    // checks the state in mid-run: a power run is marked by PowerRunActive alone, while State
    // stays 0 as it does when idle.
    Host.BeforeReading = [this, watts](int i) {
      EXPECT_EQ(Calibrator.State, 0);
      EXPECT_TRUE(Calibrator.PowerRunActive);
      Nominal.resize(static_cast<std::size_t>(Channel->Range->Count()));
      // Read while the run is under way, so this is the power with the calibration's temporary
      // settings in force, not the one the channel has before or afterwards.
      Nominal[static_cast<std::size_t>(i)] = Channel->Range->ScanPoint(i)->Power;
      Meter.SetReading(watts(i));
    };
  }

  // The correction each point should get: what the meter read below what was set.
  static double Offset(int i) { return 0.25 * i - 1; }
  // Works back from the wanted correction to a reading: set power minus offset gives dBm, then
  // milliwatts, then watts. For point 1 at -5 dBm the offset is -0.75, so the meter should see
  // -4.25 dBm, about 0.376 mW, and the function returns about -3.76e-4 because the index is odd.
  // It must be called during the run, since it uses the point's current power.
  double WattsFor(int i) const {
    const double watts = std::pow(10.0, (Channel->Range->ScanPoint(i)->Power - Offset(i)) / 10) / 1000;
    return i % 2 ? -watts : watts;  // a negative reading counts by its magnitude
  }

  // A correction of the port and readings already there, which a failed run must keep.
  void InstallPrevious(int port) {
    // The values are only markers: 7 at every point, a disabled correction and two readings are
    // easy to tell from anything a run would produce.
    auto table = MakeOwned<TPowerCorrRange>(Channel->Range->SweepView());
    for (int i = 0; i < table->Count(); ++i) table->Point(i).Value = 7;
    Channel->Range->SetPowerCorrRange(port, std::move(table));
    Channel->Range->SetPowerCorrEnabled(port, false);
    Data(*Channel).PowerCalReadings[port] = {1e-3, 2e-3};
  }
  void ExpectPreviousKept(int port) {
    const TPowerCorrRange* table = Channel->Range->PowerCorrRange[port].get();
    // A failed ASSERT leaves only this helper, not the calling test. It is here to protect the
    // dereference below.
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->Point(0).Value, 7);
    EXPECT_EQ(Data(*Channel).PowerCalReadings[port], (TDoubles{1e-3, 2e-3}));
  }

  TFakeMeter Meter;
  std::vector<double> Nominal;
};

// Uses port 1, so that a table installed at the default port would show up, and three traces, so
// that the final text comparison also covers a run that changes the trace layout.
TEST_F(CalibratorPowerTest, EachPointGetsWhatTheMeterReadBelowItsSetting) {
  Data(*Channel).SetPowerCalPort(1);
  Channel->SetTraceCount(3);
  const TStrings before = SaveText(*Channel);
  // Point 0 gets a fixed reading whose correction can be worked out by hand. The other points use
  // WattsFor, which depends on the same set powers that the run sees.
  ScriptReadings([this](int i) { return i == 0 ? 0.2e-3 : WattsFor(i); });

  Calibrator.RunPowerCal(Channel.get());
  EXPECT_EQ(Host.Runs, 1);
  EXPECT_EQ(Calibrator.State, 0);
  EXPECT_FALSE(Calibrator.PowerRunActive);
  const TPowerCorrRange* table = Channel->Range->PowerCorrRange[1].get();
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->Count(), Points);
  ASSERT_EQ(Nominal.size(), static_cast<std::size_t>(Points));
  // A -5 dBm point read as 0.2 mW (-6.9897 dBm) needs 1.9897 dB more.
  EXPECT_EQ(Nominal[0], -5);
  EXPECT_NEAR(table->Point(0).Value, 1.9897, 1e-4);
  // The literal above pins the result independently of any formula; this line repeats the check at
  // full precision, with 0.2 being the reading in milliwatts.
  EXPECT_NEAR(table->Point(0).Value, -5 - 10 * std::log10(0.2), 1e-12);
  for (int i = 1; i < Points; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(table->Point(i).Value, Offset(i), 1e-12);
    EXPECT_DOUBLE_EQ(table->Point(i).Stimulus, Channel->Range->ScanPoint(i)->Frequency);
  }
  EXPECT_TRUE(Channel->Range->GetPowerCorrEnabled(1));
  EXPECT_EQ(Channel->Range->PowerCorrRange[0].get(), nullptr);
  EXPECT_TRUE(Data(*Channel).PowerCalReadings[1].empty());
  EXPECT_EQ(Beeper.Completions, 1);
  EXPECT_EQ(Beeper.Warnings, 0);
  EXPECT_EQ(Calibrator.Snapshot, nullptr);
  EXPECT_FALSE(Host.ProgressVisible);
  // The channel as it was, plus the new correction.
  Channel->Range->SetPowerCorrRange(1, {});
  // With the new table and its enable flag removed, nothing else may differ from the text saved
  // before the run.
  Channel->Range->SetPowerCorrEnabled(1, false);
  EXPECT_EQ(SaveText(*Channel), before);
}

TEST_F(CalibratorPowerTest, InOffsetModeTheTableLiesAtThePortsSourceFrequencies) {
  TScanRange& range = *Channel->Range;
  // Port 1 now runs 0.5 GHz away from the channel's own frequencies, so the two candidate axes for
  // the table can be told apart.
  range.SetFOMOffset(1, 0.5e9);
  range.SetFOMState(true);
  Data(*Channel).SetPowerCalPort(1);
  std::vector<double> metered;
  Host.BeforeReading = [&](int) { Meter.SetReading(1e-3); };
  Calibrator.RunPowerCal(Channel.get());
  const TPowerCorrRange* table = range.PowerCorrRange[1].get();
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->Count(), Points);
  for (int i = 0; i < Points; ++i) {
    SCOPED_TRACE(i);
    EXPECT_DOUBLE_EQ(table->Point(i).Stimulus, range.GetPortPointFrequency(1, i));
    // Without this check the test would also pass if the offset had no effect and both axes were
    // the same.
    EXPECT_NE(table->Point(i).Stimulus, range.ScanPoint(i)->Frequency);
  }
  EXPECT_TRUE(range.FOMState);
}

TEST_F(CalibratorPowerTest, AFailedRunKeepsThePreviousCorrectionAndReadings) {
  struct TCase {
    const char* Name;
    std::function<void()> Arrange;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Each case spoils one run in a different place. The sign of a reading is ignored, so minus zero
  // and minus infinity have to be rejected for their magnitude. The infinite case only takes
  // effect if the range has at least 11 points, as it waits for index 10.
  const TCase cases[] = {
      {"no meter", [&] { UseMeterLibrary(Dir.Path("missing.so")); }},
      {"failing reading", [&] { Meter.QueueStatus(FetchEntry, 0); Meter.QueueStatus(FetchEntry, 0);
                                // Two fetches report 0 and the third reports -1, so the failure
                                // comes after the meter has already answered.
                                Meter.QueueStatus(FetchEntry, -1); }},
      {"abort key", [&] { Host.BeforeReading = [&](int i) {
                            Meter.SetReading(1e-3);
                            // Posted rather than set directly, so the flag changes from the event
                            // loop while the run is waiting, as a key press would.
                            if (i == 2) Loop.post([&] { Host.AbortFlag = true; });
                          }; }},
      {"zero watts", [&] { Host.BeforeReading = [&](int i) { Meter.SetReading(i == 4 ? 0.0 : 1e-3); }; }},
      {"minus zero", [&] { Host.BeforeReading = [&](int i) { Meter.SetReading(i == 0 ? -0.0 : 1e-3); }; }},
      {"not a number", [&] { Host.BeforeReading = [&](int i) { Meter.SetReading(i == 5 ? nan : 1e-3); }; }},
      {"infinite", [&] { Host.BeforeReading = [&](int i) { Meter.SetReading(i == 10 ? -inf : 1e-3); }; }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Every case starts from a working meter, an ordinary 1 mW reading and no callback, because
    // the case before may have left a missing library or a spoiling callback behind. Arrange comes
    // last so that it overrides these defaults.
    UseMeterLibrary(FakeMeterPath);
    Meter.Reset();
    Meter.SetReading(1e-3);
    Host.BeforeReading = nullptr;
    Beeper = TCountingBeeper();
    InstallPrevious(0);
    const TStrings before = SaveText(*Channel);
    c.Arrange();

    Calibrator.RunPowerCal(Channel.get());
    EXPECT_EQ(Beeper.Warnings, 1);
    EXPECT_EQ(Beeper.Completions, 0);
    ExpectPreviousKept(0);
    // ExpectPreviousKept looks at the table and the raw readings; the saved text covers the
    // channel's other settings, which the run changes while it measures.
    EXPECT_EQ(SaveText(*Channel), before);
    EXPECT_EQ(Calibrator.State, 0);
    EXPECT_EQ(Calibrator.Snapshot, nullptr);
    EXPECT_EQ(Calibrator.Channel, nullptr);
    EXPECT_FALSE(Calibrator.PowerRunActive);
    EXPECT_FALSE(Host.ProgressVisible);
  }
}

TEST_F(CalibratorPowerTest, AnErrorDuringTheRunPutsTheChannelBackBeforeItLeaves) {
  InstallPrevious(0);
  const TStrings before = SaveText(*Channel);
  Host.BeforeReading = [&](int i) {
    Meter.SetReading(1e-3);
    // The exception is thrown inside the host callback and has to travel out through RunPowerCal,
    // with the channel restored on the way.
    if (i == 3) throw std::runtime_error("main window failed");
  };
  EXPECT_THROW(Calibrator.RunPowerCal(Channel.get()), std::runtime_error);
  EXPECT_EQ(SaveText(*Channel), before);
  ExpectPreviousKept(0);
  EXPECT_EQ(Calibrator.Snapshot, nullptr);
  EXPECT_EQ(Calibrator.Channel, nullptr);
  EXPECT_FALSE(Calibrator.PowerRunActive);
  EXPECT_FALSE(Host.ProgressVisible);
  // The next run starts from the channel's own settings.
  Host.BeforeReading = [&](int) { Meter.SetReading(1e-3); };
  Calibrator.RunPowerCal(Channel.get());
  // Beeper is not reset between the two runs, so a count of 1 also shows that the run that threw
  // signalled no completion.
  EXPECT_EQ(Beeper.Completions, 1);
}

TEST_F(CalibratorPowerTest, RequestsArrivingDuringTheMeterWaitAreRefused) {
  struct TCase {
    const char* Name;
    std::function<void()> Request;
  };
  // A second channel with its own frequency range, so that a request for another channel is tried
  // as well as one for the channel being calibrated.
  Channel2 = AddChannel(View2, 3e9, 4e9);
  const TCase cases[] = {
      {"standard", [&] { Calibrator.MeasureStandard(Channel2.get(), 0, 0, -1, false, false); }},
      {"standard, same channel", [&] { Calibrator.MeasureStandard(Channel.get(), 3, 2, -1, false, false); }},
      {"receiver", [&] { Calibrator.MeasureReceiverCal(Channel2.get(), 0, 0); }},
      {"power", [&] { Calibrator.RunPowerCal(Channel2.get()); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Beeper = TCountingBeeper();
    const TStrings before = SaveText(*Channel);
    const TStrings before2 = SaveText(*Channel2);
    // Stays -1 if the posted request is never run, which the check for 200 would then reveal.
    int code = -1;
    Host.BeforeReading = [&](int i) {
      Meter.SetReading(1e-3);
      // Point 3 brings the competing request and point 5 a Cancel. Neither may stop the run, so
      // one completion and no warning are expected for every case.
      if (i == 3) Loop.post([&] { code = ErrorCode(c.Request); });
      // Preset and shutdown cancel; a power run is no sweep to cancel.
      if (i == 5) Loop.post([&] { Calibrator.Cancel(); });
    };
    Calibrator.RunPowerCal(Channel.get());
    EXPECT_EQ(code, 200);
    EXPECT_EQ(Beeper.Completions, 1);
    EXPECT_EQ(Beeper.Warnings, 0);
    EXPECT_EQ(SaveText(*Channel2), before2);
    ASSERT_NE(Channel->Range->PowerCorrRange[0].get(), nullptr);
    // Takes the new correction off again, both for the comparison below and so that the next case
    // starts from the same channel.
    Channel->Range->SetPowerCorrRange(0, {});
    Channel->Range->SetPowerCorrEnabled(0, false);
    EXPECT_EQ(SaveText(*Channel), before);
  }
}

TEST_F(CalibratorPowerTest, ShutdownDuringTheMeterWaitTouchesNothing) {
  // A calibrator of the test's own on the heap, because it is destroyed while its RunPowerCal is
  // still on the stack. Once the wait ends, that call must not use its own members or the channel.
  auto calibrator = std::make_unique<TCalibrator>();
  Host.BeforeReading = [&](int i) {
    Meter.SetReading(1e-3);
    if (i != 2) return;
    // The main window's shutdown, run from the event loop while the meter is read.
    Loop.post([&] {
      Host.Shutdown = true;
      calibrator->Cancel();
      calibrator.reset();
      Channel.Reset();
    });
  };
  calibrator->RunPowerCal(Channel.get());
  // A null pointer proves that the posted shutdown really ran inside the call and not after it.
  EXPECT_EQ(calibrator, nullptr);
  EXPECT_EQ(Beeper.Warnings + Beeper.Completions, 0);
}

// ---- Receiver ----------------------------------------------------------------------------------

class CalibratorReceiverTest : public CalibratorBench {
 protected:
  void SetUp() override {
    CalibratorBench::SetUp();
    // A power sweep, so the points' powers differ.
    TScanRange& range = *Channel->Range;
    range.BeginUpdate();
    range.SetSweepType(TSweepType::Power);
    range.SetPowerStart(-20);
    range.SetPowerStop(0);
    range.EndUpdate();
    // The set powers are noted before any calibration; the responder takes its own copy and uses
    // them to work out the source amplitude.
    for (int i = 0; i < range.Count(); ++i) Powers.push_back(range.ScanPoint(i)->Power);
  }

  // The gain of each receiver at each point, by source port: all different.
  static double Gain(bool receiverB, int sourcePort, int point) {
    // At any one point the four combinations start from 0.5, 0.6, 0.8 and 0.9, so a mixed-up
    // receiver or source gives a clearly wrong factor. Receiver B from source 1 at point 2 has 0.5
    // + 0.02 + 0.3 + 0.1 = 0.92.
    return 0.5 + 0.01 * point + (receiverB ? 0.3 : 0) + 0.1 * sourcePort;
  }
  // The instrument: each test receiver reads its gain times the source amplitude.
  void AnswerWithGains(int zeroPoint = -1) {
    SetResponder([powers = Powers, zeroPoint](const TPointCode& code) {
      TFakeReadings r;
      const std::size_t i = static_cast<std::size_t>(code.Index);
      // Amplitude goes with dB / 20: -20 dBm gives 0.1 and 0 dBm gives 1. A gain of 0.5 at -20 dBm
      // thus reads 0.05, and the calibration must divide the power out again to get 0.5. An index
      // outside the list gives 0.
      const double amplitude = i < powers.size() ? std::pow(10.0, powers[i] / 20) : 0;
      const double zero = code.Index == zeroPoint ? 0.0 : 1.0;
      r.A = TComplex(Gain(false, code.SourcePort, code.Index) * amplitude * zero, 0);
      // B answers on the imaginary axis and A on the real one, so the factor only comes out right
      // if it is taken from the magnitude.
      r.B = TComplex(0, Gain(true, code.SourcePort, code.Index) * amplitude * zero);
      return r;
    });
  }

  std::vector<double> Powers;
};

TEST_F(CalibratorReceiverTest, TheFactorsAreTheReceiversGains) {
  ASSERT_EQ(Powers.front(), -20);
  ASSERT_EQ(Powers.back(), 0);
  AnswerWithGains();
  ASSERT_NO_FATAL_FAILURE(Open());
  for (int receiver : {0, 1}) {
    for (int source : {0, 1}) {
      SCOPED_TRACE(std::to_string(receiver) + " from " + std::to_string(source));
      // Both receivers are cleared each time round, so that the null check on the other receiver
      // is meaningful. The leftover readings set below must be gone after a successful run.
      Channel->Range->SetRcvCorrRange(0, {});
      Channel->Range->SetRcvCorrRange(1, {});
      Channel->Range->SetRcvCorrEnabled(0, false);
      Channel->Range->SetRcvCorrEnabled(1, false);
      Data(*Channel).RcvCalReadings[receiver] = {1, 2, 3};
      Beeper = TCountingBeeper();
      const TStrings before = SaveText(*Channel);

      Calibrator.MeasureReceiverCal(Channel.get(), receiver, source);
      EXPECT_EQ(Calibrator.State, 1);
      // While it measures, the channel is cut down to a single trace of the wanted receiver and
      // source; the text comparison at the end shows that the original layout came back.
      ASSERT_EQ(Channel->Count(), 1);
      EXPECT_EQ(Channel->Trace(0)->Parameter, receiver ? MeasParam::B : MeasParam::A);
      EXPECT_EQ(Channel->Trace(0)->SPort, source);
      ASSERT_TRUE(WaitIdle());

      const TRcvCorrRange* table = Channel->Range->RcvCorrRange[receiver].get();
      ASSERT_NE(table, nullptr);
      ASSERT_EQ(table->Count(), Points);
      for (int i = 0; i < Points; ++i) {
        // Within the single precision of the replies.
        EXPECT_NEAR(table->Point(i).Value, Gain(receiver == 1, source, i), 1e-6) << i;
      }
      EXPECT_EQ(Channel->Range->RcvCorrRange[1 - receiver].get(), nullptr);
      EXPECT_TRUE(Channel->Range->GetRcvCorrEnabled(receiver));
      EXPECT_TRUE(Data(*Channel).RcvCalReadings[receiver].empty());
      EXPECT_EQ(Beeper.Completions, 1);
      EXPECT_EQ(Beeper.Warnings, 0);
      EXPECT_EQ(Calibrator.Snapshot, nullptr);
      Channel->Range->SetRcvCorrRange(receiver, {});
      Channel->Range->SetRcvCorrEnabled(receiver, false);
      EXPECT_EQ(SaveText(*Channel), before);
    }
  }
}

TEST_F(CalibratorReceiverTest, AFailedSweepInstallsNothing) {
  struct TCase {
    const char* Name;
    int ZeroPoint;
    bool Interrupt;
  };
  // A ZeroPoint of -1 leaves all readings intact, so the first case fails through the interruption
  // alone and the second through the zero at point 4 alone.
  const TCase cases[] = {{"interrupted", -1, true}, {"zero reading", 4, false}};
  ASSERT_NO_FATAL_FAILURE(Open());
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    AnswerWithGains(c.ZeroPoint);
    auto previous = MakeOwned<TRcvCorrRange>(Channel->Range->SweepView());
    for (int i = 0; i < previous->Count(); ++i) previous->Point(i).Value = 3;
    Channel->Range->SetRcvCorrRange(1, std::move(previous));
    Data(*Channel).RcvCalReadings[1] = {1, 2};
    Beeper = TCountingBeeper();
    const TStrings before = SaveText(*Channel);

    Calibrator.MeasureReceiverCal(Channel.get(), 1, 0);
    // Reporting a changed range to the scanner breaks off the sweep that the calibration has just
    // started.
    if (c.Interrupt) Scanner->RangeChanged();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Beeper.Warnings, 1);
    EXPECT_EQ(Beeper.Completions, 0);
    ASSERT_NE(Channel->Range->RcvCorrRange[1].get(), nullptr);
    EXPECT_EQ(Channel->Range->RcvCorrRange[1]->Point(0).Value, 3);
    EXPECT_EQ(Data(*Channel).RcvCalReadings[1], (TDoubles{1, 2}));
    EXPECT_EQ(SaveText(*Channel), before);
    EXPECT_EQ(Calibrator.Snapshot, nullptr);
    // The scanner goes on with its own cycles.
    const int cycles = Scanner->CycleCount;
    // The count is taken after the failure, so two further cycles can only come from a scanner
    // that is running again.
    EXPECT_TRUE(PumpUntil([&] { return Scanner->CycleCount >= cycles + 2; }));
  }
}

}  // namespace
