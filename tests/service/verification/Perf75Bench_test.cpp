// The source, directivity and noise pages on the service bench: the source following the
// selected cell, the power-sensor and reference-receiver fills of 7.6.2, and the response
// calibration and directivity sweep of 7.6.4, each with a cancelled wait.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

#include "calibration/CalKitsDM.h"
#include "calibration/Calibrator.h"
#include "controls/model/TableGrid.h"
#include "engine/ranges/MeasParam.h"
#include "service/model/verification/Perf751.h"
#include "service/model/verification/Perf752.h"
#include "service/model/verification/Perf753.h"
#include "service/model/verification/Perf754.h"
#include "service/model/verification/Perf755.h"
#include "service/model/verification/Perf7510.h"
#include "service/model/verification/Perf7511.h"
#include "traces/Trace.h"
#include "tests/support/ServiceBench/BenchCalibrator.h"
#include "tests/support/ServiceBench/ExternalInstruments.h"
#include "tests/support/ServiceBench/ServiceTools.h"

namespace {

// The pages drive the bench host, whose sweeps are answered by the instrument model through the
// fake device. The tests compare the cells with what the model was told to produce, and cancel
// single waits by their number to check what is left unwritten.
class Perf75BenchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Model.SetLookup(Bench.Scanner->EmulationLookup());
    ASSERT_TRUE(Model.Source.SetMaxLevel(12, -0.5));
    ASSERT_TRUE(Model.SetLeakage(-90));
    Model.Attach(*Bench.Fake);
    // Every point's source setting by the power it was asked at, for the expected levels.
    Bench.Fake->SetResponder([this](const TCmdRequest& request) {
      // `Respond` has to run first, because the last step and code read below are those of this
      // very request.
      const TFakeReadings readings = Model.Respond(request);
      if (const TChannel* channel = Bench.Host.ActiveChannel()) {
        // Keyed by the power in force, so a later point at the same power replaces the earlier
        // entry.
        Settings[channel->Range->FixedPower] = {Model.LastStep(), Model.LastCode()};
      }
      return readings;
    });
    Bench.Sweep(21, 1e6, 3e9, 1000, 2);
  }
  void TearDown() override {
    // A calibrator made in a test body is already gone when `TearDown` runs, so the host must not
    // keep a pointer to it.
    Bench.Host.TheCalibrator = nullptr;
    Bench.Fake->SetRequestHook(nullptr);
    // The responder captures this fixture and calls its model, so it is removed before the members
    // are destroyed.
    Bench.Fake->SetResponder(nullptr);
    Bench.Fake->SetTemperatureSource(nullptr);
  }
  TScanRange& Range() { return *Bench.Host.ActiveChannel()->Range; }
  int Trace1Parameter() { return Bench.Host.ActiveChannel()->Trace(0)->Parameter; }

  // Members are destroyed in reverse order, so the bench, declared first, outlives the model and
  // the report.
  TServiceBench Bench;
  TInstrumentModel Model{7};
  std::map<double, std::pair<int, int>> Settings;
  TPerfReport Report{true};
};

TEST_F(Perf75BenchTest, SelectedCellSetsTheSourceAndReadOnlyColumnsLeaveIt) {
  TPerf751 p751(Report, &Bench.Host);
  TPerf752 p752(Report, &Bench.Host);
  TPerf753 p753(Report, &Bench.Host);
  TPerf755 p755(Report, &Bench.Host);
  p751.Show();
  EXPECT_EQ(Range().GetFrequencySpan(), 0);
  EXPECT_EQ(Range().GetCenterFrequency(), 0.3e6);
  p751.SelectRow(1);
  EXPECT_EQ(Range().GetCenterFrequency(), 3.2e9);
  // Column 0 cannot be edited, so selecting it must not move the source back to row 0's frequency.
  p751.SelectCell(0, 0);
  EXPECT_EQ(Range().GetCenterFrequency(), 3.2e9);

  p752.Show();
  EXPECT_EQ(Trace1Parameter(), MeasParam::R1);
  // The cases run in order and build on each other: a cell that sets no frequency is expected to
  // keep the centre of the case before it, so they cannot be reordered freely.
  struct Case {
    TPerfPageModel* Page;
    int Row, Col;
    double Centre;
    int Parameter;
    // The selected port has font size 20 and the other 8; the zeros are not compared, since only
    // the 7.6.2 page has these fonts.
    int Font1, Font2;
  } cases[] = {
      {&p752, 0, 5, 20e6, MeasParam::R1, 20, 8},
      {&p752, 7, 9, 20e6, MeasParam::R2, 8, 20},  // not a 0 dBm row: the port only
      {&p752, 5, 11, 3200e6, MeasParam::R2, 8, 20},
      {&p752, 5, 1, 3200e6, MeasParam::R2, 8, 20},  // read-only column
      {&p752, 0, 0, 3200e6, MeasParam::R1, 20, 8},
      {&p755, 1, 3, 5e6, MeasParam::S22, 0, 0},
      {&p755, 0, 0, 5e6, MeasParam::S11, 0, 0},  // read-only column
      {&p755, 0, 10, 3200e6, MeasParam::S11, 0, 0},
      {&p753, 0, 1, 3200e6, MeasParam::S11, 0, 0},
      {&p753, 1, 2, 3200e6, MeasParam::S11, 0, 0},
      {&p753, 0, 2, 3200e6, MeasParam::S22, 0, 0},
      {&p753, 1, 1, 3200e6, MeasParam::S22, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Row << "," << c.Col);
    // `SelectCell` takes the column first, whereas a case lists the row first.
    c.Page->SelectCell(c.Col, c.Row);
    EXPECT_EQ(Range().GetCenterFrequency(), c.Centre);
    EXPECT_EQ(Trace1Parameter(), c.Parameter);
    if (c.Page == &p752) {
      EXPECT_EQ(Range().GetFrequencySpan(), 0);
      EXPECT_EQ(p752.PortFont(0), c.Font1);
      EXPECT_EQ(p752.PortFont(1), c.Font2);
    }
  }
  // The 7.6.3 set-up: ten points about 2 GHz.
  p753.Show();
  // `Show` has to undo the single-frequency setting left by the last selected cell.
  EXPECT_EQ(Range().GetPointCount(), 10);
  EXPECT_EQ(Range().GetCenterFrequency(), 2e9);
  EXPECT_EQ(Range().GetFrequencySpan(), 10e6);
  EXPECT_EQ(Range().FixedPower, 0);
}

TEST_F(Perf75BenchTest, MeterFillReadsTheSensorAtEachFrequencyAndStopsAtAFailure) {
  TServiceTools tools(Bench);
  TSensorStandIn sensor(Model, 0);
  // The port's level as the source stands at each reading.
  std::vector<double> levels;
  tools.Library.SetReadingProvider([&](double frequency) {
    // The model's level is noted just before the sensor reads it, so each cell is compared with
    // the output at that moment and not with a nominal 0 dBm.
    levels.push_back(Model.OutputAt(0, frequency));
    return sensor.Watts(frequency);
  });
  TPerf752 page(Report, &Bench.Host);
  std::vector<bool> scroll;
  // The hook records each change, which shows that scrolling is off during the fill and on again
  // afterwards.
  page.EnableScroll = [&scroll](bool on) { scroll.push_back(on); };
  Bench.Connect();
  page.Show();
  ASSERT_TRUE(Bench.Host.WaitForMeasurement());
  page.MeterFill();
  TTableGridModel* g = page.Grid();
  // One reading for each of the ten frequencies, in columns 2 to 11.
  ASSERT_EQ(levels.size(), 10u);
  for (int i = 0; i < 10; ++i) {
    const double f = SourceTestFrequencies[static_cast<std::size_t>(i)];
    SCOPED_TRACE(f);
    ASSERT_TRUE(g->GetIsNumber(i + 2, 0));
    // Cells are rounded to 0.01, so they may differ from the true level by half a step, 0.005; the
    // tiny extra allows for floating-point error.
    EXPECT_NEAR(g->GetValues(i + 2, 0), levels[static_cast<std::size_t>(i)], 0.005 + 1e-9);
    // Rounding is to the nearest hundredth with halves upwards: 1.236 becomes floor(124.1) / 100 =
    // 1.24.
    EXPECT_EQ(g->GetCell(i + 2, 0), PerfValueText(std::floor(g->GetValues(i + 2, 0) * 100 + 0.5) / 100));
    // Row 5 is the same level for port 2, which a fill of port 1 must not touch.
    EXPECT_EQ(g->GetCell(i + 2, 5), "");
  }
  // The source is left at the last frequency of the fill.
  EXPECT_EQ(Range().GetCenterFrequency(), 3.2e9);
  EXPECT_EQ((std::vector<bool>{false, true}), scroll);
  EXPECT_NE(page.ResultText(), "");
  EXPECT_EQ(Bench.Host.Calls.back(), "ZeroPowerSensor");

  // Port 2: the seventh reading fails.
  ClearGridCells(g, 2, 0, 11, 9);
  page.SelectPort(1);
  // Six good fetches are queued ahead of the failing one.
  for (int i = 0; i < 6; ++i) tools.Library.QueueStatus("rsnrpz_meass_fetchMeasurement", 0);
  tools.Library.QueueStatus("rsnrpz_meass_fetchMeasurement", -1);
  Bench.Notifier.Boxes.clear();
  page.MeterFill();
  ASSERT_EQ(Bench.Notifier.Boxes.size(), 1u);
  EXPECT_EQ(Bench.Notifier.Boxes[0].Caption, "Error");
  EXPECT_EQ(Bench.Notifier.Boxes[0].Text, "Power Meter Error");
  // The six readings taken before the failure stay in columns 2 to 7; those from column 8 on
  // remain empty.
  for (int c = 2; c <= 11; ++c) EXPECT_EQ(g->GetIsNumber(c, 5), c < 8) << c;
  EXPECT_EQ(scroll.back(), true);
  // The failure path has to give scrolling back and close the meter as well, or the next fill
  // would start from a half-finished state.
  EXPECT_FALSE(PowerMeter->IsConnected());

  // A reading that is no level (no power at all) fails the same way.
  tools.Library.SetReadingProvider([](double) { return 0.0; });
  ClearGridCells(g, 2, 0, 11, 9);
  Bench.Notifier.Boxes.clear();
  page.MeterFill();
  ASSERT_EQ(Bench.Notifier.Boxes.size(), 1u);
  EXPECT_EQ(Bench.Notifier.Boxes[0].Text, "Power Meter Error");
  EXPECT_EQ(g->GetCell(2, 5), "");

  // A meter that does not open: nothing at all, silently.
  tools.Library.QueueStatus("rsnrpz_init", -1);
  // Both ways of opening the meter are made to fail, so the fill ends before it switches scrolling
  // off, as the empty `scroll` shows.
  tools.Library.QueueStatus("viOpenDefaultRM", -1);
  ClearGridCells(g, 2, 0, 11, 9);
  Bench.Notifier.Boxes.clear();
  scroll.clear();
  page.MeterFill();
  EXPECT_TRUE(scroll.empty());
  EXPECT_EQ(g->GetCell(2, 5), "");
}

TEST_F(Perf75BenchTest, ReceiverFillGivesTheLevelsRelativeToZeroDbm) {
  TPerf752 page(Report, &Bench.Host);
  Bench.Connect();
  page.Show();
  page.ReceiverFill();
  TTableGridModel* g = page.Grid();
  ASSERT_EQ(Settings.count(0.0), 1u);
  // The 0 dBm sweep is the reference; its source setting is subtracted from every other level
  // below.
  const auto [step0, code0] = Settings[0.0];
  // Starts at 1 because level 0 is the reference and has no relative value to fill.
  for (int k = 1; k <= 4; ++k) {
    const double power = PowerTestLevels[static_cast<std::size_t>(k)];
    ASSERT_EQ(Settings.count(power), 1u) << power;
    const auto [step, code] = Settings[power];
    for (int i = 0; i < 10; ++i) {
      const double f = SourceTestFrequencies[static_cast<std::size_t>(i)];
      SCOPED_TRACE(testing::Message() << k << " " << f);
      ASSERT_TRUE(g->GetIsNumber(i + 2, k));
      // The expected value is the change in the model's source level between the two settings at
      // the same frequency, so the source's own frequency response cancels out.
      EXPECT_NEAR(g->GetValues(i + 2, k), Model.Source.Level(f, step, code) - Model.Source.Level(f, step0, code0), 0.05);
      // Port 2's rows lie five below port 1's.
      EXPECT_EQ(g->GetCell(i + 2, k + 5), "");
    }
  }
  EXPECT_EQ(Range().IFBW, 100);
  EXPECT_EQ(Bench.Host.ActiveChannel()->Trace(0)->DataMath, TDataMath::Div);

  // Port 2, the sweep at 10 dBm cancelled: its row and those after keep their cells.
  page.SelectPort(1);
  for (int k = 1; k <= 4; ++k) g->SetCell(4, 5 + k, "x");
  g->SetCell(4, 0, "");
  // Wait 1 is the 0 dBm reference, wait 2 the first relative level and wait 3 the sweep at 10 dBm.
  Bench.Host.CancelWaitAt(3);
  page.ReceiverFill();
  // Row 6 was complete before the cancel, so it is filled; rows 7 to 9 keep the "x" or stay empty.
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(g->GetIsNumber(i + 2, 6)) << i;
  for (int k = 2; k <= 4; ++k) {
    EXPECT_EQ(g->GetCell(4, 5 + k), "x") << k;
    EXPECT_EQ(g->GetCell(3, 5 + k), "") << k;
  }
  // The first fill waited five times, once for the reference and once for each of four levels; the
  // second stopped at its third wait.
  EXPECT_EQ(Bench.Host.Waits(), 5 + 3);
}

TEST_F(Perf75BenchTest, DirectivityAfterAResponseOpenCalibration) {
  TBenchCalibrator cal(Bench);
  TCalibrator& calibrator = cal.Calibrator;
  TRawPortErrors errors;
  // -31 dB as a linear magnitude is about 0.028. The phase is arbitrary, as the page shows only
  // the level.
  errors.Directivity = TComplex::Polar(std::pow(10.0, -31.0 / 20), 0.7);
  errors.ReflectionTracking = TComplex::Polar(0.8, -0.3);
  ASSERT_TRUE(Model.SetErrors(errors));
  TPerf754 page(Report, &Bench.Host);
  Bench.Connect();
  page.Show();
  EXPECT_FALSE(Range().SystemCorrection);
  EXPECT_EQ(Range().IFBW, 100);
  // The calibration sweep reads whatever is connected, so the open must be in place before
  // `Calibrate` and the load before `Measure`.
  ASSERT_TRUE(Model.SetTestObject({TTestObject::Open}));
  page.Calibrate(0);
  EXPECT_TRUE(Range().HasPathCorrection(0));
  ASSERT_TRUE(Model.SetTestObject({TTestObject::Load}));
  page.Measure(0);
  TTableGridModel* g = page.Grid();
  ASSERT_TRUE(g->GetIsNumber(1, 0));
  // With a load only the directivity comes back, and the response correction divides it by the
  // tracking of 0.8: -31 + 1.94 gives about -29.06 dB.
  EXPECT_NEAR(g->GetValues(1, 0), -31 - 20 * std::log10(0.8), 0.5);
  // Column 2 sums up both ports and already follows port 1 while port 2 is empty.
  EXPECT_EQ(g->GetCell(1, 2), g->GetCell(1, 0));

  // Port 2: the calibration wait cancelled applies nothing, the measure's cancelled sweep
  // writes nothing.
  Bench.Host.CancelWaitAt(1);
  page.Calibrate(1);
  // Path 3 is the S22 correction and path 0 the S11 one, which the cancelled port 2 steps must
  // leave in force.
  EXPECT_FALSE(Range().HasPathCorrection(3));
  EXPECT_EQ(calibrator.State, 0);
  Bench.Host.CancelWaitAt(1);
  page.Measure(1);
  EXPECT_EQ(g->GetCell(1, 1), "");
  EXPECT_TRUE(Range().HasPathCorrection(0));
  page.Hide();
  // `Show` switched the system correction off for this page, so `Hide` has to switch it on again.
  EXPECT_TRUE(Range().SystemCorrection);
}

TEST_F(Perf75BenchTest, NoiseFloorIsTheMeanTransmissionOverTheRangeAndACancelledSweepWritesNothing) {
  ASSERT_TRUE(Model.Source.SetMaxLevel(0));
  ASSERT_TRUE(Model.SetNoise(-105));
  ASSERT_TRUE(Model.SetTestObject({TTestObject::Load}));
  TPerf7510 page(Report, &Bench.Host);
  Bench.Connect();
  page.Show();
  EXPECT_EQ(Range().IFBW, 10);
  EXPECT_EQ(Range().GetPointCount(), 1000);
  const TTrace& trace = *Bench.Host.ActiveChannel()->Trace(0);
  EXPECT_EQ(trace.Parameter, MeasParam::S21);
  EXPECT_EQ(trace.Markers->Statistics, true);
  page.Measure();
  TTableGridModel* g = page.Grid();
  // `Measure` sweeps S21 first and S12 second, so the trace is left on S12 and its statistics
  // belong to column 2.
  EXPECT_EQ(trace.Parameter, MeasParam::S12);
  EXPECT_EQ(Range().GetStartFrequency(), 0.3e6);
  EXPECT_EQ(Range().GetStopFrequency(), 3.2e9);
  double mean = 0, deviation = 0, peakToPeak = 0;
  ASSERT_TRUE(trace.GetStatistics(0.3e6, 3.2e9, mean, deviation, peakToPeak));
  // The mean is shown to one decimal.
  EXPECT_EQ(g->GetCell(2, 0), PerfValueText(std::floor(mean * 10 + 0.5) / 10));
  // The floor at 10 Hz lies 20 dB below the one at 1 kHz, seen against the source's level;
  // the mean of the logarithm of a noise magnitude lies 2.5 dB below its power.
  EXPECT_EQ(Model.IFBandwidth(), 10);
  const double expected = -105 - 20 - Model.LevelAt(Model.DrivenPort()) - 2.5;
  for (int c = 1; c <= 2; ++c) EXPECT_NEAR(g->GetValues(c, 0), expected, 1) << c;
  EXPECT_EQ(Report.PrimaryGrid()->GetCell(scConclusion, 42), "Fail");

  // The S12 sweep cancelled: its cell as it was, the S21 one new.
  g->SetCell(1, 0, "-150");
  g->SetCell(2, 0, "-151");
  // Wait 1 is the S21 sweep and wait 2 the S12 one.
  Bench.Host.CancelWaitAt(2);
  page.Measure();
  EXPECT_NE(g->GetCell(1, 0), "-150");
  EXPECT_EQ(g->GetCell(2, 0), "-151");
  // The result column is worked out again even after the cancel, and here follows the new S21
  // value, not the kept -151.
  EXPECT_EQ(g->GetCell(3, 0), g->GetCell(1, 0));
}

TEST_F(Perf75BenchTest, TraceNoiseAfterResponseCalibrationsAndCancelledWaits) {
  TBenchCalibrator cal(Bench);
  // An additive floor of -300 dB is negligible, which leaves the relative noise of -70 dB as the
  // one that counts.
  ASSERT_TRUE(Model.SetNoise(-300, -70));
  TPerf7511 page(Report, &Bench.Host);
  Bench.Connect();
  page.Show();
  EXPECT_EQ(Range().GetPointCount(), 5000);
  EXPECT_EQ(Range().IFBW, 3000);
  const TTrace& trace = *Bench.Host.ActiveChannel()->Trace(0);
  ASSERT_TRUE(Model.SetTestObject({TTestObject::Open}));
  // One call calibrates the response and then sweeps with the same open connected, so it waits
  // twice.
  page.MeasureReflection(0);
  EXPECT_TRUE(Range().HasPathCorrection(0));
  TTableGridModel* g = page.Grid();
  double mean = 0, deviation = 0, peakToPeak = 0;
  ASSERT_TRUE(trace.GetStatistics(Range().GetAxisStart(), Range().GetAxisStop(), mean, deviation, peakToPeak));
  // The cell holds the standard deviation, not the peak-to-peak value, rounded to five decimals.
  EXPECT_EQ(g->GetCell(0, 0), PerfValueText(std::floor(deviation * 100000 + 0.5) / 100000));
  // Relative noise of -70 dB on the test and reference readings of the sweep and of the
  // calibration: about 0.004 dB.
  EXPECT_GT(g->GetValues(0, 0), 0.002);
  EXPECT_LT(g->GetValues(0, 0), 0.008);

  ASSERT_TRUE(Model.SetTestObject({TTestObject::Thru}));
  // Transmission index 1 is S12, whose correction is path 2; the thru must be connected for it.
  page.MeasureTransmission(1);
  EXPECT_EQ(trace.Parameter, MeasParam::S12);
  EXPECT_TRUE(Range().HasPathCorrection(2));
  EXPECT_TRUE(g->GetIsNumber(3, 0));
  // The result column shows the larger of the noise values measured so far.
  EXPECT_EQ(g->GetCell(4, 0), g->GetValues(0, 0) > g->GetValues(3, 0) ? g->GetCell(0, 0) : g->GetCell(3, 0));

  // S22: a cancelled calibration wait measures nothing; a cancelled sweep writes nothing.
  Bench.Host.CancelWaitAt(1);
  page.MeasureReflection(1);
  EXPECT_FALSE(Range().HasPathCorrection(3));
  EXPECT_EQ(cal.Calibrator.State, 0);
  EXPECT_EQ(g->GetCell(1, 0), "");
  // Here the first wait, the calibration, succeeds and its correction is applied; only the sweep
  // after it is cancelled.
  Bench.Host.CancelWaitAt(2);
  page.MeasureReflection(1);
  EXPECT_TRUE(Range().HasPathCorrection(3));
  EXPECT_EQ(g->GetCell(1, 0), "");
  // Without an S22 value the item stays open.
  EXPECT_EQ(Report.PrimaryGrid()->GetCell(scConclusion, 45), "");
}

}  // namespace
