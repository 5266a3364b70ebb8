// The main window's power-sensor run over the fake meter library on the manual loop: what
// the run leaves behind for each way it ends, also when the sweep, the trace or the program
// goes away while a reading pumps the loop; the zeroing; and the calibrator's power
// calibration through this host against its test host.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "calibration/CalData.h"
#include "calibration/Calibrator.h"
#include "core/Lang.h"
#include "engine/power/PowerMeter.h"
#include "engine/ranges/CorrRange.h"
#include "engine/ranges/MeasParam.h"
#include "engine/ranges/ScanRange.h"
#include "platform/base/SettingsStore.h"
#include "tests/support/FakeCalibratorHost.h"
#include "tests/support/FakePowerMeter.h"
#include "tests/ui/keys/FakeMeterSettings.h"
#include "tests/ui/keys/KeyFixture.h"
#include "ui/model/keys/ChannelTraceKeys.h"

namespace {

// Runs the model's power-sensor measurement against a fake meter and checks the state it leaves. A
// run walks the active range in single-point mode and stores one reading per point in the scan
// points' PowerSensor slot for the port. While a reading pumps the event loop, a timer can fire
// and abort the run, make the meter fail or change the model underneath it. The tests then compare
// the trace, the page, the left frame, the remote state and the stored readings with what was
// there before. The zeroing and the power calibration are checked over the same fake meter.
constexpr const char* FetchEntry = "rsnrpz_meass_fetchMeasurement";
constexpr double Watts = 1e-3;

class PowerSensorRunTest : public KeysTest {
 protected:
  void SetUp() override {
    KeysTest::SetUp();
    InstallFakeMeterModule(Dir.Path("meter-settings.ini"));
    Meter.Reset();
    Meter.SetReading(Watts);
    Range = Model->ActiveScanRange();
    Range->SetPoints(5);
    ASSERT_EQ(Range->Count(), 5);
    // Phase differs from the LogMag format a finished run sets, so both a switch and a restore can
    // be told apart.
    Trace().SetFormatType(TFormatType::Phase);
    Keys.SetTopmost(PageId::bbPowerSensor, true);
  }
  void TearDown() override {
    // The callback holds a pointer to this fixture, so a timer a test has left running is stopped
    // before the base teardown.
    if (Timer) EventLoop->stopTimer(Timer);
    KeysTest::TearDown();
  }

  // `action` runs once while the meter reads point `point`.
  void During(int point, std::function<void()> action) {
    Timer = EventLoop->startTimer(1, true, [this, point, action, done = false]() mutable {
      if (done || !Range || !Range->GetSinglePointMode() || Range->SinglePointIndex != point) return;
      // Set before the action, so an action that pumps the loop itself cannot start a second time.
      done = true;
      action();
    });
  }

  // Counts the points that hold exactly the fake's reading, so old readings have to be zeroed
  // first where they could add to the count. The port is zero-based and the loop ends at the
  // current point count.
  int Readings(int port) const {
    int n = 0;
    for (int i = 0; i < Range->Count(); ++i) n += Range->ScanPoint(i)->PowerSensor[port] == Watts;
    return n;
  }

  TFakeMeter Meter;
  TScanRange* Range = nullptr;
  TTimerId Timer = 0;
};

TEST_F(PowerSensorRunTest, EachWayARunEndsLeavesTheTraceThePageAndTheFrameAsItShould) {
  struct Case {
    const char* Name;
    std::function<void()> Script;
    bool Result;
    bool AtSensor;  // the trace shows the port's power sensor; else it is as before
    // The number of points holding a reading afterwards; -1 skips the check, for the row that
    // shrinks the range during the run.
    int Readings;
    PageId Page;
    bool LeftFrame;
    int Remote;
  };
  const Case cases[] = {
      {"no meter", [this] { Meter.SetStatus("rsnrpz_init", -1); }, false, false, 0,
       PageId::bbPowerSensor, true, 0},
      {"all read", [] {}, true, true, 5, PageId::bbPowerSensor, true, 0},
      {"abort key during the third reading",
       [this] {
         // An abort during the third reading still leaves three readings, because that reading
         // completes and is stored. The row below, where the third fetch fails, ends with two.
         During(2, [this] {
           EXPECT_EQ(Keys.TopmostPage(), PageId::bbPowerSensorCancel);
           EXPECT_FALSE(Model->LeftFrameEnabled());
           EXPECT_EQ(Model->RemoteState, 1);
           Click(KeyId::btPowerSensorCancel);
         });
       },
       false, false, 3, PageId::bbPowerSensor, true, 0},
      {"third reading fails", [this] { During(2, [this] { Meter.QueueStatus(FetchEntry, -1); }); },
       false, false, 2, PageId::bbPowerSensor, true, 0},
      {"started in remote state 2",
       [this] {
         // Shows that the run puts back what it found and not a fixed default: the remote page,
         // the disabled left frame and state 2 are all there again afterwards.
         Model->SetRemoteState(2);
         ASSERT_EQ(Keys.TopmostPage(), PageId::bbRemoteState);
       },
       true, true, 5, PageId::bbRemoteState, false, 2},
      {"points reduced to 2 during the third reading",
       [this] { During(2, [this] { Range->SetPoints(2); }); }, false, false, -1,
       PageId::bbPowerSensor, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Meter.Reset();
    Meter.SetReading(Watts);
    Range->SetPoints(5);
    // Readings from the row before would otherwise still equal the fake's value and be counted.
    for (int i = 0; i < 5; ++i) Range->ScanPoint(i)->PowerSensor[1] = 0;
    Trace().SetParameter(MeasParam::S21);
    Trace().SetFormatType(TFormatType::Phase);
    // The remote state is reset before the page is set, because entering a remote state brings up
    // its own page. The script comes last so that none of these resets undo it.
    Model->SetRemoteState(0);
    Keys.SetTopmost(PageId::bbPowerSensor, true);
    c.Script();

    EXPECT_EQ(Model->MeasurePowerSensor(1), c.Result);
    // The next row may arm its own timer and overwrite the handle, so this one is stopped while
    // its handle is still known.
    if (Timer) EventLoop->stopTimer(Timer);
    Timer = 0;
    EXPECT_EQ(Trace().Parameter, c.AtSensor ? MeasParam::PowerSensor : MeasParam::S21);
    // The run uses port index 1, while S21 has source port index 0, so the value tells a switched
    // trace from a restored one.
    EXPECT_EQ(Trace().SPort, c.AtSensor ? 1 : 0);
    EXPECT_EQ(Trace().FormatType, c.AtSensor ? TFormatType::LogMag : TFormatType::Phase);
    if (c.Readings >= 0) {
      EXPECT_EQ(Readings(1), c.Readings);
    }
    EXPECT_EQ(Keys.TopmostPage(), c.Page);
    EXPECT_EQ(Model->LeftFrameEnabled(), c.LeftFrame);
    EXPECT_EQ(Frame.LeftFrame, c.LeftFrame);
    EXPECT_EQ(Model->RemoteState, c.Remote);
    EXPECT_FALSE(Range->GetSinglePointMode());
    EXPECT_EQ(Meter.OpenSessions(), 0);
  }
}

TEST_F(PowerSensorRunTest, ARemovedTraceEndsTheRunAndIsNotTouchedAgain) {
  Channel().SetTraceCount(2);
  Channel().SetActiveTrace(1);
  // This trace survives the removal of the active one. S12 marks it, so a restore that landed on
  // the wrong trace would show.
  TTrace* first = Channel().Trace(0);
  first->SetParameter(MeasParam::S12);
  During(2, [this] { Channel().SetTraceCount(1); });
  EXPECT_FALSE(Model->MeasurePowerSensor(0));
  ASSERT_EQ(Channel().Count(), 1);
  EXPECT_EQ(first->Parameter, MeasParam::S12);
  EXPECT_EQ(first->FormatType, TFormatType::Phase);
  EXPECT_EQ(Readings(0), 2);
  EXPECT_EQ(Keys.TopmostPage(), PageId::bbPowerSensor);
  EXPECT_TRUE(Model->LeftFrameEnabled());
  EXPECT_EQ(Model->RemoteState, 0);
  EXPECT_FALSE(Range->GetSinglePointMode());
}

TEST_F(PowerSensorRunTest, AnotherChannelMadeActiveDuringAReadingLeavesTheRunOnItsOwn) {
  Model->SetChannelLayout(1);
  // Taken before the run because Channel() follows the active view, which changes halfway through.
  // Range likewise still points to the first channel's range.
  TChannel& first = Channel();
  TTrace& other = *Model->GetChannel(1)->Trace(0);
  other.SetFormatType(TFormatType::SWR);
  During(2, [this] { Model->SetActiveView(1); });
  EXPECT_TRUE(Model->MeasurePowerSensor(1));
  EXPECT_EQ(Model->ActiveChannel(), Model->GetChannel(1));
  EXPECT_EQ(Readings(1), 5);
  EXPECT_EQ(first.Trace(0)->Parameter, MeasParam::PowerSensor);
  EXPECT_EQ(other.Parameter, MeasParam::S11);
  EXPECT_EQ(other.FormatType, TFormatType::SWR);
  EXPECT_FALSE(Range->GetSinglePointMode());
}

TEST_F(PowerSensorRunTest, TheProgramsEndDuringAReadingEndsTheRunWithoutRestoring) {
  During(1, [this] {
    // Cleared before the shutdown so that later timer ticks return early instead of reading a
    // range that may be gone.
    Range = nullptr;
    Model->Shutdown();
  });
  EXPECT_FALSE(Model->MeasurePowerSensor(1));
  EXPECT_TRUE(Model->ShutdownDone());
  // The page, the frame and the remote state are those of a run in progress: after the program's
  // end nothing is put back.
  EXPECT_EQ(Keys.TopmostPage(), PageId::bbPowerSensorCancel);
  EXPECT_FALSE(Model->LeftFrameEnabled());
  EXPECT_EQ(Model->RemoteState, 1);
}

TEST_F(PowerSensorRunTest, TheMeasureKeysRunTheirPortAndAnotherChannelIsRefused) {
  Keys.SetTopmost(PageId::bbPowerSensor, true);
  Click(KeyId::btPowerSensor2);
  EXPECT_EQ(Trace().Parameter, MeasParam::PowerSensor);
  EXPECT_EQ(Trace().SPort, 1);
  EXPECT_EQ(Readings(1), 5);
  Click(KeyId::btPowerSensor1);
  EXPECT_EQ(Trace().SPort, 0);
  EXPECT_EQ(Readings(0), 5);
  // The abort flag left over from outside a run does not stop the next one.
  Click(KeyId::btPowerSensorCancel);
  Trace().SetParameter(MeasParam::S11);
  EXPECT_TRUE(Model->MeasurePowerSensor(Model->ActiveChannel(), 0));
  EXPECT_EQ(Trace().Parameter, MeasParam::PowerSensor);

  Model->SetChannelLayout(1);
  Trace().SetParameter(MeasParam::S11);
  // Three refusals in a row: a channel that is not active, no channel at all, and port 2, which is
  // past the last port index 1. The trace must stay on S11 through all of them.
  EXPECT_FALSE(Model->MeasurePowerSensor(Model->GetChannel(1), 0));
  EXPECT_FALSE(Model->MeasurePowerSensor(nullptr, 0));
  EXPECT_FALSE(Model->MeasurePowerSensor(2));
  EXPECT_EQ(Trace().Parameter, MeasParam::S11);
}

TEST_F(PowerSensorRunTest, ANonFiniteReadingCountsAsAFailure) {
  // A known zero shows whether the rejected value was written to the point.
  Range->ScanPoint(0)->PowerSensor[0] = 0;
  Meter.SetReading(std::nan(""));
  EXPECT_FALSE(Model->MeasurePowerSensor(0));
  EXPECT_EQ(Trace().FormatType, TFormatType::Phase);
  EXPECT_EQ(Range->ScanPoint(0)->PowerSensor[0], 0);
}

TEST_F(PowerSensorRunTest, ZeroingRestoresTheSourceOutputAndTheWindow) {
  TScanner& scanner = *ScannerModule->Scanner;
  for (int rf : {1, 0}) {
    for (bool fails : {false, true}) {
      SCOPED_TRACE(std::to_string(rf) + (fails ? " failing" : " succeeding"));
      Meter.Reset();
      if (fails) Meter.SetStatus("rsnrpz_chans_zero", -1);
      scanner.SetRFOut(static_cast<std::uint8_t>(rf));
      std::vector<int> seen;
      // The first tick during the zeroing records the source output and the window state. The
      // callback refers to locals of this loop pass, so it has to be stopped before the pass ends.
      Timer = EventLoop->startTimer(1, true, [&] {
        if (seen.empty()) {
          seen.push_back(scanner.RFOut);
          seen.push_back(Frame.WindowEnabled ? 1 : 0);
        }
      });
      Click(KeyId::btPowerSensorZeroing1);
      EventLoop->stopTimer(Timer);
      Timer = 0;
      // A failing call makes no promise that the timer ticked before it returned, so the recorded
      // values are checked for success alone.
      if (!fails) {
        EXPECT_EQ(seen, (std::vector<int>{0, 0}));
      }
      // Covers both starting values: an output that was on comes back on, and one that was off
      // stays off.
      EXPECT_EQ(scanner.RFOut, rf);
      EXPECT_TRUE(Model->WindowEnabled());
      EXPECT_TRUE(Frame.WindowEnabled);
    }
  }
}

// The power calibration of the active channel through the main window and through the
// calibrator's test host: the same readings, the same correction.
TEST_F(PowerSensorRunTest, ThePowerCalibrationThroughThisHostMatchesItsTestHost) {
  TChannel& channel = Channel();
  TCalData& data = *Model->ActiveCalData();
  data.SetPowerCalPort(0);
  auto run = [&](ICalibratorHost* host) {
    // The calibrator is run right after the attach, so the two runs differ in their host while
    // sharing the channel, the calibrator and the meter.
    TAppContext::Instance().Attach<ICalibratorHost>(host);
    Model->Calibrator->RunPowerCal(&channel);
    std::vector<double> table;
    const TPowerCorrRange* corr = channel.Range->GetPowerCorrRange(0);
    if (corr) {
      for (int i = 0; i < corr->Count(); ++i) table.push_back(corr->Point(i).Value);
    }
    std::vector<double> readings;
    for (int i = 0; i < channel.Range->Count(); ++i) readings.push_back(channel.Range->ScanPoint(i)->PowerSensor[0]);
    return std::pair{table, readings};
  };
  const auto real = run(Model);
  TFakeCalibratorHost fake;
  const auto test = run(&fake);
  EXPECT_EQ(fake.Runs, 1);
  // Without this, two empty tables would compare equal and the test would pass with no correction
  // made.
  ASSERT_EQ(real.first.size(), 5u);
  EXPECT_EQ(real.first, test.first);
  EXPECT_EQ(real.second, test.second);
  // The fake is a local object, so the model is attached again before the fake goes out of scope.
  TAppContext::Instance().Attach<ICalibratorHost>(Model);
}

}  // namespace
