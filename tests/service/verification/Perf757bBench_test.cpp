// Page 7.6.7 (2) on the service bench: an air line of known delay behind the stepped
// attenuator, read with and without the line in both directions, and the one-path
// calibration hand-off.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "calibration/CalData.h"
#include "controls/model/TableGrid.h"
#include "service/model/verification/Perf757Common.h"
#include "service/model/verification/Perf757b.h"
#include "service/model/verification/PerfReport.h"
#include "tests/service/verification/PerfPageBench.h"

namespace {

// The points at which Path tabulates the air line and attenuator. The tests put such an object on
// the bench for every reading, with the line's delay or with none, let the page measure it and
// compare the phase errors with what the delay predicts. Calibration in either direction and a
// cancelled sweep are checked on the same bench.
constexpr double Perf757bBenchHz[] = {0.3e6, 400e6, 800e6, 1200e6, 1600e6, 2000e6, 2400e6, 2800e6, 3200e6};

class Perf757bBenchTest : public PerfPageBenchTest<TPerf757b> {
 protected:
  Perf757bBenchTest() : PerfPageBenchTest(9) {}
  // The attenuator at `dB` with or without the line after it, at the sweep's frequencies.
  static TTestObject Path(double dB, double delay) {
    TTestObject object;
    object.Kind = TTestObject::Table;
    // Decibels to amplitude ratio: 20 dB gives 0.1.
    const double magnitude = std::pow(10.0, -dB / 20);
    for (double f : Perf757bBenchHz) {
      // A delay turns the phase in proportion to frequency: 0.3337 ns at 2 GHz is 0.6674 of a
      // turn, about -240.3 degrees.
      const double phase = -2 * std::numbers::pi * f * delay;
      const TComplex s21(magnitude * std::cos(phase), magnitude * std::sin(phase));
      object.Frequencies.push_back(f);
      // No reflection, and the same transmission both ways, so both directions must give the same
      // result.
      object.Values.push_back({TComplex(0, 0), s21, s21, TComplex(0, 0)});
    }
    return object;
  }
};

TEST_F(Perf757bBenchTest, AnAirLineOfKnownPhaseGivesErrorsWithinATenthOfADegree) {
  const double delay = 0.3337e-9;
  Page->SetUp();
  TChannel& channel = *Bench.Host.ActiveChannel();
  EXPECT_DOUBLE_EQ(channel.Range->FixedPower, 10);
  EXPECT_EQ(channel.Trace(1)->FormatType, TFormatType::ExPhase);
  for (int f = 0; f < 3; ++f) {
    // The line's phase is typed once per frequency, in row 2 of each block of five, in degrees and
    // with the sign the simulated line has.
    G().SetCell(TPerf757b::cLine, 5 * f + 2, PerfValueText(-360 * PerfTransmissionHz[f] * delay));
  }
  const double steps[5] = {0, 10, 65, 85, 105};
  for (int column : {TPerf757b::cS21Without, TPerf757b::cS21With, TPerf757b::cS12Without, TPerf757b::cS12With}) {
    // Only the columns read with the line get the delay; the attenuation is the same for both, so
    // their difference is the phase of the line alone.
    const bool line = column == TPerf757b::cS21With || column == TPerf757b::cS12With;
    for (int a = 0; a < 5; ++a) {
      ASSERT_TRUE(Model.SetTestObject(Path(steps[a], line ? delay : 0)));
      ASSERT_TRUE(Page->Measure(column, a)) << column << " " << a;
    }
  }
  // The last two columns measured are S12, so the trace has to be left on that parameter.
  EXPECT_EQ(channel.Trace(0)->Parameter, MeasParam::S12);
  ASSERT_NO_FATAL_FAILURE(ExpectNumbersWithin({TPerf757b::cS21Error, TPerf757b::cS12Error}, 0.1));
  EXPECT_EQ(Report->PrimaryGrid()->GetCell(4, 30), "Pass");
}

TEST_F(Perf757bBenchTest, CalibrationSelectsThePairAndTheSourcePortAndReturnsFromOnePath) {
  Page->SetUp();
  // No modal run is open in this test, so closing it is made a call that does nothing.
  Report->CloseModal = [] {};
  // True chooses the reverse direction: the measured parameter becomes S12 and the source is port
  // index 1. The call with false further down must undo both, giving S21 and index 0.
  Page->Calibrate(true);
  TChannel& channel = *Bench.Host.ActiveChannel();
  EXPECT_EQ(channel.Trace(0)->Parameter, MeasParam::S12);
  EXPECT_EQ(channel.Trace(1)->Parameter, MeasParam::S12);
  EXPECT_EQ(CalDataOf(*channel.CalData).PortTrans, 1);
  EXPECT_EQ(Bench.Host.Calls.back(), "SetCalibrationReturn 2");
  ASSERT_NO_FATAL_FAILURE(ExpectFormBackOn(TCalibrationPage::OnePath2Port, "ts757b"));
  Page->Calibrate(false);
  EXPECT_EQ(channel.Trace(1)->Parameter, MeasParam::S21);
  EXPECT_EQ(CalDataOf(*channel.CalData).PortTrans, 0);
}

TEST_F(Perf757bBenchTest, ACancelledSweepLeavesTheCellsAsTheyWere) {
  Page->SetUp();
  Bench.Host.CancelWaitAt(1);
  EXPECT_FALSE(Page->Measure(TPerf757b::cS21With, 2));
  EXPECT_EQ(G().GetCell(TPerf757b::cS21With, 2), "");
  // A difference is worked out from readings and isn't itself measured, so the page refuses that
  // column.
  EXPECT_FALSE(Page->Measure(TPerf757b::cS21Difference, 2));
}

}  // namespace
