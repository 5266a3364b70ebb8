// The service host of the bench over the real model: two hours of sweeps in fake time
// with the temperature curve, the preset, cancelled and bounded waits, the hand-off.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/power/Synthez716.h"
#include "tests/support/ServiceBench/ServiceBench.h"

namespace {

// 20 degrees at the start, rising 4 degrees an hour, a ripple of half a degree.
double CurveAt(double hours) { return 20.0 + 4.0 * hours + 0.5 * std::sin(6.0 * hours); }

TEST(ServiceBench, TwoHoursOfSweepsRunInFakeTimeWithTheTemperatureCurve) {
  TServiceBench bench;
  const std::int64_t zeroNs = bench.Clock.NowNs();
  const auto hoursNow = [&] { return static_cast<double>(bench.Clock.NowNs() - zeroNs) / 3.6e12; };
  bench.Fake->SetTemperatureSource([&] { return CurveAt(hoursNow()); });
  bench.Sweep(247, 1e9, 2e9, 100, 2);
  bench.Connect();

  struct TReading {
    double Hours;
    double Temperature;
  };
  std::vector<TReading> readings;
  const std::int64_t sweepStartNs = bench.Clock.NowNs();
  bench.Scanner->OnStatus = [&](TObject*) { readings.push_back({hoursNow(), bench.Scanner->Temperature}); };
  int sweeps = 0;
  while (bench.Clock.NowNs() - sweepStartNs < 2 * 3'600'000'000'000LL) {
    ASSERT_TRUE(bench.Host.WaitForMeasurement()) << sweeps;
    ++sweeps;
    if (sweeps % 200 == 0) bench.Fake->ClearLog();
  }
  // 247 points of 10 ms each from port 1, and the scanner's own requests in between.
  EXPECT_GT(sweeps, 2800);
  EXPECT_LT(sweeps, 2916);

  // A status every 10 s, answered behind the sweep in flight: those nearest 0, 1 and 2
  // hours read the curve at the time the instrument answered them.
  ASSERT_GT(readings.size(), 700u);
  for (double at : {0.0, 1.0, 2.0}) {
    const TReading* nearest = &readings.front();
    for (const TReading& r : readings) {
      if (std::abs(r.Hours - at) < std::abs(nearest->Hours - at)) nearest = &r;
    }
    EXPECT_LT(std::abs(nearest->Hours - at), 15.0 / 3600) << at;
    EXPECT_NEAR(nearest->Temperature, CurveAt(nearest->Hours), 0.25) << at;
    EXPECT_LE(nearest->Temperature, CurveAt(nearest->Hours)) << "replies round down";
  }
}

TEST(ServiceBench, WaitsEndFalseWhenCancelledOrOutOfFakeTime) {
  TServiceBench bench;
  bench.Sweep(51, 1e9, 2e9, 1000);
  bench.Connect();
  bench.Host.CancelWaitAt(2);
  EXPECT_TRUE(bench.Host.WaitForMeasurement());
  EXPECT_FALSE(bench.Host.WaitForMeasurement());
  EXPECT_TRUE(bench.Host.WaitForMeasurement());
  EXPECT_EQ(bench.Host.Waits(), 3);
  // The range's sweep-complete closure is left clear however a wait ends.
  EXPECT_FALSE(bench.View->Channel->Range->OnSweepComplete);

  // A sweep that cannot finish within the bound: the session stopped.
  bench.Host.WaitLimitMs = 30'000;
  bench.Scanner->CloseSession();
  const std::int64_t before = bench.Clock.NowNs();
  EXPECT_FALSE(bench.Host.WaitForMeasurement());
  EXPECT_LE(bench.Clock.NowNs() - before, 31'000'000'000LL);
  // No window: nothing to wait for.
  bench.Host.ActiveIndex = 3;
  EXPECT_FALSE(bench.Host.WaitForMeasurement());
  EXPECT_EQ(bench.Host.ActiveChannel(), nullptr);
  EXPECT_EQ(bench.Host.ActiveTrace(), nullptr);
  // No calibrator: the calibration wait has nothing to wait for.
  EXPECT_TRUE(bench.Host.WaitForCalibration());
}

TEST(ServiceBench, PresetRestoresTheDefaultsAndTheHandOffIsRecorded) {
  TServiceBench bench;
  const int defaultPoints = bench.View->Channel->Range->Count();
  ASSERT_NE(defaultPoints, 51);
  bench.Sweep(51, 1e9, 2e9, 1000);
  Service->SetAttControl(true);
  bench.Host.SetTraceLayout(3);
  bench.Host.SetShowSegmBaseOrder(true);
  EXPECT_EQ(bench.View->TraceLayout, 3);
  bench.Host.ActiveIndex = 0;
  bench.Host.Preset();
  EXPECT_EQ(Service->AttControl, 0);
  EXPECT_EQ(bench.View->TraceLayout, 0);
  EXPECT_EQ(bench.View->Channel->Range->Count(), defaultPoints);

  int returned = 0;
  bench.Host.BeforeFileDialog();
  bench.Host.AfterFileDialog(PageId::bbF1);
  bench.Host.ShowCalibrationPage();
  bench.Host.SetCalibrationReturn(TCalibrationPage::Full2Port, [&] { ++returned; });
  bench.Host.HideCalibrationPage(TCalibrationPage::Full1Port);
  bench.Host.HideCalibrationPage(TCalibrationPage::Full2Port);
  bench.Host.HideCalibrationPage(TCalibrationPage::Full2Port);
  EXPECT_EQ(returned, 1);
  bench.Host.SetCalibrationReturn(TCalibrationPage::Full2Port, nullptr);
  const std::vector<std::string> expected{"SetTraceLayout 3",
                                          "SetShowSegmBaseOrder 1",
                                          "Preset",
                                          "BeforeFileDialog",
                                          "AfterFileDialog " + std::to_string(static_cast<int>(PageId::bbF1)),
                                          "ShowCalibrationPage",
                                          "SetCalibrationReturn 1",
                                          "SetCalibrationReturn 1 clear"};
  EXPECT_EQ(bench.Host.Calls, expected);
}

TEST(ServiceBench, PresetShowsTheFirstChannelWindowAloneAndMakesItActive) {
  TServiceBench bench;
  TView second(bench.Scanner);
  bench.Host.Views.push_back(&second);
  bench.View->SetEnabled(false);
  second.SetEnabled(true);
  bench.Host.ActiveIndex = 1;
  bench.Host.Preset();
  EXPECT_TRUE(bench.View->Channel->Enabled);
  EXPECT_FALSE(second.Channel->Enabled);
  EXPECT_EQ(bench.Host.ActiveView(), bench.View.get());
  bench.Host.Views.pop_back();
}

}  // namespace
