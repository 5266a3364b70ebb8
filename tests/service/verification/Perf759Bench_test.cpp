// Page 7.6.9 on the service bench: a line of known reflection read at every row's
// frequency through both ports, a typed frequency rebuilding the sweep, and the one-port
// calibration hand-off.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "calibration/CalData.h"
#include "controls/model/TableGrid.h"
#include "service/model/verification/Perf759.h"
#include "traces/Marker.h"
#include "service/model/verification/PerfReport.h"
#include "tests/service/verification/PerfPageBench.h"

namespace {

// The model is given a reflection table built from the page's own nominal cells, so the expected
// error in every row is simply the offset passed to `Line`.
class Perf759BenchTest : public PerfPageBenchTest<TPerf759, false> {
 protected:
  Perf759BenchTest() : PerfPageBenchTest(13) {}
  // The line as the table's nominal values say, on both ports, offset by `dB`.
  TTestObject Line(double dB) {
    TTestObject object;
    object.Kind = TTestObject::Table;
    TTableGridModel& g = Page->Grid();
    for (int r = 0; r < Page->Rows(); ++r) {
      // Decibels become a linear magnitude: -4.436 + 0.05 = -4.386 dB gives about 0.604. The phase
      // cell is in degrees and is turned into radians below.
      const double magnitude = std::pow(10.0, (g.GetValues(TPerf759::cNominalMag, r) + dB) / 20);
      const double phase = g.GetValues(TPerf759::cNominalPhase, r) * std::numbers::pi / 180;
      const TComplex s(magnitude * std::cos(phase), magnitude * std::sin(phase));
      // The grid holds megahertz and the model takes hertz, so 2971.362 becomes 2971362000.
      object.Frequencies.push_back(g.GetValues(TPerf759::cFreq, r) * 1e6);
      // The same reflection stands in the first and last place and transmission is zero, so both
      // ports read alike.
      object.Values.push_back({s, TComplex(0, 0), TComplex(0, 0), s});
    }
    return object;
  }
};

TEST_F(Perf759BenchTest, BothPortsReadTheLinesNominalValuesAndPass) {
  Page->SetUp();
  TChannel& channel = *Bench.Host.ActiveChannel();
  ASSERT_EQ(channel.Range->GetTotalSegmentPoints(), 6);
  EXPECT_EQ(channel.Trace(0)->FormatType, TFormatType::Phase);
  EXPECT_EQ(channel.Trace(1)->FormatType, TFormatType::LogMag);
  EXPECT_TRUE(channel.Trace(0)->Markers->Marker(5)->Enabled);
  // Markers follow the rows from zero: marker 5 stands at the frequency of row 5, the last one.
  EXPECT_DOUBLE_EQ(channel.Trace(0)->Markers->Marker(5)->GetX(), 2971362000.0);
  ASSERT_TRUE(Model.SetTestObject(Line(0.05)));
  // The first argument is the port counted from 0, the second the measurement counted from 1; a
  // row needs both measurements for its mean.
  ASSERT_TRUE(Page->Measure(0, 1));
  ASSERT_TRUE(Page->Measure(0, 2));
  // Port 1 alone: no group is complete yet.
  EXPECT_EQ(Report->PrimaryGrid()->GetCell(3, 35), "");
  ASSERT_TRUE(Page->Measure(1, 1));
  ASSERT_TRUE(Page->Measure(1, 2));
  // Measuring the second port switches the traces from S11 to S22 without a new `SetUp`.
  EXPECT_EQ(channel.Trace(0)->Parameter, MeasParam::S22);
  TTableGridModel& g = Page->Grid();
  for (int r = 0; r < Page->Rows(); ++r) {
    // Both measurements see the same object, so their mean lies 0.05 dB above nominal; the
    // tolerance leaves room for the simulated readings.
    for (int c : {TPerf759::cS11MagError, TPerf759::cS22MagError}) EXPECT_NEAR(g.GetValues(c, r), 0.05, 0.01) << r;
    for (int c : {TPerf759::cS11PhaseError, TPerf759::cS22PhaseError}) EXPECT_NEAR(g.GetValues(c, r), 0, 0.1) << r;
  }
  // The conclusion appears only now that all four measurements are in.
  EXPECT_EQ(Report->PrimaryGrid()->GetCell(4, 35), "Pass");
}

TEST_F(Perf759BenchTest, ATypedNonNumberFrequencyPutsItsSegmentAtTheLowestFrequency) {
  Page->SetUp();
  Page->Grid().SetCell(TPerf759::cFreq, 0, "abc");
  Page->CellEdited(TPerf759::cFreq, 0);
  EXPECT_EQ(Page->Grid().GetCell(TPerf759::cFreq, 0), "0");
  TScanRange& range = *Bench.Host.ActiveChannel()->Range;
  ASSERT_EQ(range.GetTotalSegmentPoints(), 6);
  // The cell shows 0, but a segment cannot start at 0 Hz: it is moved up to the lowest usable
  // frequency, which is below 1 MHz. The other segments stay where they were.
  EXPECT_GT(range.GetSegmentStart(0), 0);
  EXPECT_LT(range.GetSegmentStart(0), 1e6);
  EXPECT_DOUBLE_EQ(range.GetSegmentStart(1), 153166500.0);
  // Equal frequencies are allowed.
  Page->Grid().SetCell(TPerf759::cFreq, 2, "153.1665");
  Page->CellEdited(TPerf759::cFreq, 2);
  // The edit rebuilds the sweep, so the range is fetched from the channel again.
  TScanRange& again = *Bench.Host.ActiveChannel()->Range;
  ASSERT_EQ(again.GetTotalSegmentPoints(), 6);
  EXPECT_DOUBLE_EQ(again.GetSegmentStart(2), 153166500.0);
  // Row 2 now repeats the frequency of row 1, yet six points remain and row 3 keeps its own
  // segment: equal segments are not merged.
  EXPECT_DOUBLE_EQ(again.GetSegmentStart(3), 1995856200.0);
}

TEST_F(Perf759BenchTest, CalibrationSetsThePortAndReturnsFromTheOnePortPage) {
  Page->SetUp();
  // An empty function stands in for closing the window, since no window is open here.
  Report->CloseModal = [] {};
  Page->Calibrate(1);
  TChannel& channel = *Bench.Host.ActiveChannel();
  EXPECT_EQ(channel.Trace(0)->Parameter, MeasParam::S22);
  EXPECT_EQ(channel.Trace(1)->Parameter, MeasParam::S22);
  // Port index 1 is the second port, which is why both traces show S22 and the one-port
  // calibration is set to reflection port 1.
  EXPECT_EQ(CalDataOf(*channel.CalData).PortRefl, 1);
  EXPECT_EQ(Bench.Host.Calls.back(), "SetCalibrationReturn 0");
  // A fatal failure inside a helper ends only the helper, so the macro is needed to stop the test
  // here too.
  ASSERT_NO_FATAL_FAILURE(ExpectFormBackOn(TCalibrationPage::Full1Port, "ts759"));
  // A cancelled measurement keeps the cells.
  Bench.Host.CancelWaitAt(1);
  // Cancelling the first wait makes `Measure` report false before it has written a reading.
  EXPECT_FALSE(Page->Measure(0, 1));
  EXPECT_EQ(Page->Grid().GetCell(TPerf759::cS11Mag1, 0), "");
}

}  // namespace
