// The helpers the service procedures share, on the bench: the IF bandwidth rule of the
// step attenuator, the sensor floor, the curve check, the display forms, the wait for a
// trace point and one sweep.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/link/Device.h"
#include "engine/power/PowerMeter.h"
#include "service/model/Service.h"
#include "tests/service/ServiceToolsFixture.h"

namespace {

class ServiceHelpersTest : public ServiceToolsTest {
 protected:
  TChannel& Channel() { return *Bench.View->Channel; }
  TScanRange& Range() { return *Channel().Range; }
};

TEST_F(ServiceHelpersTest, StepSettingsAskForTheirIFBandwidthWithinOneToHundredHertz) {
  Bench.Sweep(11, 1e9, 3e9, 1000, 2);
  ASSERT_LE(Device->MinIFBW, 1);
  ASSERT_GE(Device->MaxIFBW, 100);
  const struct {
    int Step;
    double Asked;
    double Set;  // on the range's own series
  } rows[] = {
      {0, 100, 100}, {10, 100, 100}, {45, 100, 100}, {56, 10, 10}, {61, std::pow(10.0, 0.5), 3}, {70, 1, 1}, {76, 1, 1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Step);
    EXPECT_NEAR(TService::IFBWForStep(r.Step), r.Asked, 1e-9 * r.Asked);
    Range().SetIFBW(1000);
    Tools->SetIFBWForStep(r.Step);
    EXPECT_DOUBLE_EQ(Range().IFBW, r.Set);
  }
}

TEST_F(ServiceHelpersTest, TheSensorFloorGoesByTheExactName) {
  const struct {
    std::string Name;
    double Floor;
  } rows[] = {
      {"NRP-Z51", -2},  {"NRP-Z55", -2},  {"NRV-Z51", -2},          {"NRV-Z4", -20},
      {"NRP-Z51 ", -10}, {"nrp-z51", -10}, {"", -10},                {"NRP-Z21", -10},
      {"NRV-Z4\xff", -10}, {std::string("NRV-Z4\0x", 8), -20},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Name);
    Library.SetInfo(r.Name);
    ASSERT_TRUE(PowerMeter->Connect());
    EXPECT_EQ(TService::GetSensorMinLevel(), r.Floor);
    PowerMeter->Disconnect();
  }
}

TEST_F(ServiceHelpersTest, TheCurveCheckWarnsOfRippleAndStepsAndReturnsTheAnswer) {
  const std::string both =
      "Warning: Trace Ripple - 10 dB greater than 9 dB.\n"
      "Warning: Adjacent Points Difference - 5 dB greater than 1 dB.\n";
  Bench.Notifier.Expect({both, TBoxButtons::AbortRetryIgnore, BoxRetry, "Power"});
  EXPECT_EQ(TService::CheckCurve({0, 5, 10}, "Power", 1, 9), BoxRetry);

  // A 10 dB spread in small steps: the ripple warning only, rounded to a tenth.
  std::vector<double> spread;
  for (int i = 0; i <= 20; ++i) spread.push_back(0.5 * i + (i == 20 ? 0.04 : 0));
  Bench.Notifier.Expect({"Warning: Trace Ripple - 10 dB greater than 9 dB.\n", TBoxButtons::AbortRetryIgnore,
                         BoxIgnore, "Power"});
  EXPECT_EQ(TService::CheckCurve(spread, "Power", 1, 9), BoxIgnore);

  Bench.Notifier.Expect({"Warning: Adjacent Points Difference - 2.5 dB greater than 2 dB.\n",
                         TBoxButtons::AbortRetryIgnore, BoxAbort, "R-Channel"});
  EXPECT_EQ(TService::CheckCurve({-30, -32.46, -31}, "R-Channel", 2, 16), BoxAbort);

  // Within both limits, flat, or empty: no box.
  const std::size_t boxes = Bench.Notifier.Boxes.size();
  EXPECT_EQ(TService::CheckCurve({1, 1.9, 2.8, 1.9}, "Power", 1, 9), BoxOK);
  EXPECT_EQ(TService::CheckCurve(std::vector<double>(5, -3), "Power", 1, 9), BoxOK);
  EXPECT_EQ(TService::CheckCurve({}, "Power", 1, 9), BoxOK);
  EXPECT_EQ(Bench.Notifier.Boxes.size(), boxes);
}

TEST_F(ServiceHelpersTest, TheCurveCheckWritesAnEndlessValueAsTheProgramDoes) {
  // A reading run off to infinity: both warnings name it in the program's own words.
  const double inf = std::numeric_limits<double>::infinity();
  Bench.Notifier.Expect({"Warning: Trace Ripple - INF dB greater than 9 dB.\n"
                         "Warning: Adjacent Points Difference - INF dB greater than 1 dB.\n",
                         TBoxButtons::AbortRetryIgnore, BoxRetry, "Power"});
  EXPECT_EQ(TService::CheckCurve({0, -inf}, "Power", 1, 9), BoxRetry);
  // An endless limit is never passed, and one of minus infinity always is.
  Bench.Notifier.Expect({"Warning: Trace Ripple - 10 dB greater than -INF dB.\n", TBoxButtons::AbortRetryIgnore,
                         BoxIgnore, "Power"});
  EXPECT_EQ(TService::CheckCurve({0, 10}, "Power", inf, -inf), BoxIgnore);
}

TEST_F(ServiceHelpersTest, DisplayFormsShowAComplexOnTheRatioTracesAndALevelOnTheReceiverTrace) {
  Bench.Sweep(11, 1e9, 3e9, 1000, 2, true);
  TChannel& channel = Channel();
  channel.Trace(0)->SetFormatType(TFormatType::Real);
  channel.Trace(1)->SetParameter(MeasParam::S11);
  channel.Trace(1)->SetFormatType(TFormatType::Imag);
  channel.Trace(2)->SetFormatType(TFormatType::LogMag);
  Range().StoreSuppressed = true;
  TService::ShowComplex(Range(), 0, 7, TComplex(0.5, -0.25));
  EXPECT_NEAR(channel.Trace(0)->DisplayData[7].Re, 0.5, 1e-12);
  EXPECT_NEAR(channel.Trace(1)->DisplayData[7].Re, -0.25, 1e-12);
  TService::ShowLevel(Range(), 0, 7, -12.5);
  EXPECT_NEAR(channel.Trace(2)->DisplayData[7].Re, -12.5, 1e-9);
  // The ratios of three equal readings: 0 dB on S11.
  EXPECT_NEAR(channel.Trace(0)->DisplayData[7].Re, 1, 1e-12);
}

TEST_F(ServiceHelpersTest, ATracePointIsAwaitedInSinglePointModeAndACancelEndsTheWaitWithNaN) {
  Bench.Sweep(11, 1e9, 3e9, 1000, 2, true);
  Channel().SetActiveTrace(2);
  Bench.Connect();
  Range().SetSinglePointMode(0, 4);
  const double level = Tools->WaitTracePoint(4);
  ASSERT_TRUE(std::isfinite(level));
  EXPECT_EQ(Channel().Trace(2)->LastPoint, 4);
  EXPECT_DOUBLE_EQ(level, Channel().Trace(2)->DisplayData[4].Re);

  // A point the single-point mode never measures: only the modal result ends the wait.
  const std::int64_t from = Bench.Clock.NowMs();
  Bench.Loop.startTimer(300, false, [this] { Window->Press(ProcedureCancelled); });
  EXPECT_TRUE(std::isnan(Tools->WaitTracePoint(6)));
  EXPECT_EQ(Bench.Clock.NowMs() - from, 300);
  // Stopped: at once.
  EXPECT_TRUE(std::isnan(Tools->WaitTracePoint(4)));
  Range().ClearSinglePointMode();
}

TEST_F(ServiceHelpersTest, OneSweepCompletesAndClearsItsHandler) {
  Bench.Sweep(11, 1e9, 3e9, 1000, 2);
  Bench.Connect();
  EXPECT_TRUE(Tools->SweepOnce());
  EXPECT_FALSE(Range().OnSweepComplete);
  Window->Press(ProcedureCancelled);
  EXPECT_FALSE(Tools->SweepOnce());
}

}  // namespace
