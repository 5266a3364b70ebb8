// Page 7.6.7 (1) on the service bench: the sweep it sets up, a stepped attenuator
// measured step by step, a cancelled sweep, and the calibration hand-off with the
// measurement of step 0 once the form is up again.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>

#include "controls/model/TableGrid.h"
#include "core/FastIni.h"
#include "service/model/verification/Perf757Common.h"
#include "service/model/verification/Perf757a.h"
#include "traces/Marker.h"
#include "service/model/verification/PerfReport.h"
#include "tests/service/verification/PerfPageBench.h"

namespace {

// Runs the page against a simulated analyser whose test object is exchanged as an operator would
// exchange the attenuator. SetUp gives the page the bench's loop and a hook that puts in the
// attenuator for the step wanted. The tests then follow the page's own order: set up the sweep,
// type the certified values, measure step 0 and after it the other steps. The last test covers the
// way out to calibration and back.
class Perf757aBenchTest : public PerfPageBenchTest<TPerf757a> {
 protected:
  Perf757aBenchTest() : PerfPageBenchTest(7) {}
  void SetUp() override {
    PerfPageBenchTest::SetUp();
    Page->Loop = &Bench.Loop;
    // The operator sets the attenuator by hand; on the bench the hook does it.
    Page->SetAttenuator = [this](int dB) { ASSERT_TRUE(Model.SetTestObject(Attenuator(Certified.at(dB)))); };
  }
  static TTestObject Attenuator(double dB) {
    TTestObject object;
    object.Kind = TTestObject::Attenuator;
    object.AttenuationDb = dB;
    return object;
  }

  // Dial reading to true attenuation. Each differs from its reading by more than the 0.01 allowed
  // below: 15 gives 15.04, so a page that used the reading itself would be off by 0.04.
  std::map<int, double> Certified{{15, 15.04}, {50, 50.12}, {70, 69.93}, {90, 90.21}};
};

TEST_F(Perf757aBenchTest, SetUpBuildsNineOnePointSegmentsWithTheTracesAndMarkers) {
  Page->SetUp();
  TChannel& channel = *Bench.Host.ActiveChannel();
  TScanRange& range = *channel.Range;
  EXPECT_EQ(Bench.Host.Calls.front(), "Preset");
  EXPECT_EQ(range.SweepType, TSweepType::Segment);
  ASSERT_EQ(range.GetTotalSegmentPoints(), 9);
  const double hz[9] = {0.3e6, 400e6, 800e6, 1200e6, 1600e6, 2000e6, 2400e6, 2800e6, 3200e6};
  for (int i = 0; i < 9; ++i) {
    EXPECT_DOUBLE_EQ(range.GetSegmentStart(i), hz[i]) << i;
    // Start and stop are equal, which makes each segment a single point.
    EXPECT_DOUBLE_EQ(range.GetSegmentStop(i), hz[i]) << i;
  }
  EXPECT_DOUBLE_EQ(range.FixedPower, -5);
  ASSERT_GE(channel.Count(), 2);
  EXPECT_EQ(channel.Trace(0)->Parameter, MeasParam::S21);
  EXPECT_EQ(channel.Trace(1)->Parameter, MeasParam::S12);
  for (int m = 0; m < 3; ++m) {
    EXPECT_TRUE(channel.Trace(0)->Markers->Marker(m)->Enabled);
    EXPECT_DOUBLE_EQ(channel.Trace(0)->Markers->Marker(m)->GetX(), PerfTransmissionHz[m]);
  }
  EXPECT_NE(std::find(Bench.Host.Calls.begin(), Bench.Host.Calls.end(), "SetTraceLayout 1"), Bench.Host.Calls.end());
}

TEST_F(Perf757aBenchTest, CertifiedValuesTypedInGiveEveryErrorWithinAHundredthAndAPass) {
  Page->SetUp();
  for (const auto& [reading, certified] : Certified) {
    // Turns a dial reading into its row within a block of seven steps; rows repeat every 7 per
    // frequency, so 15 dB fills rows 3, 10 and 17.
    const int step = reading == 15 ? 3 : reading == 50 ? 4 : reading == 70 ? 5 : 6;
    for (int f = 0; f < 3; ++f) G().SetCell(TPerf757a::cCertified, step + 7 * f, PerfValueText(certified));
  }
  ASSERT_TRUE(Model.SetTestObject({}));
  ASSERT_TRUE(Page->Measure(0));
  for (int step = 1; step <= 6; ++step) {
    // Steps 1 and 2 are measured with the default test object; from step 3 on the hook supplies
    // the attenuator.
    if (step < 3) {
      ASSERT_TRUE(Model.SetTestObject({}));
    }
    ASSERT_TRUE(Page->MeasureStep(step)) << step;
  }
  EXPECT_TRUE(Bench.Host.ActiveChannel()->Range->AverageEnabled);
  EXPECT_EQ(Bench.Host.ActiveChannel()->Range->AverageFactor, 5);
  // A fatal failure inside the helper ends only the helper, so this macro is needed to stop the
  // test as well.
  ASSERT_NO_FATAL_FAILURE(ExpectNumbersWithin({TPerf757a::cS21Error, TPerf757a::cS12Error}, 0.01));
  EXPECT_EQ(Report->PrimaryGrid()->GetCell(4, 25), "Pass");
}

TEST_F(Perf757aBenchTest, ACancelledSweepLeavesTheCellsAsTheyWere) {
  Page->SetUp();
  G().SetCell(TPerf757a::cS21, 1, "-0.5");
  // Cancels the first wait for a sweep, before any reading can be taken.
  Bench.Host.CancelWaitAt(1);
  EXPECT_FALSE(Page->MeasureStep(1));
  EXPECT_EQ(G().GetCell(TPerf757a::cS21, 1), "-0.5");
  // Row 8 is step 1 of the second frequency block, so the other blocks and direction are covered
  // too.
  EXPECT_EQ(G().GetCell(TPerf757a::cS12, 8), "");
}

TEST_F(Perf757aBenchTest, HandOffSavesReturnsOnThePageAndMeasuresStepZeroOnce) {
  Report->ReadSerialNumber = [] { return std::string("K2900023"); };
  std::vector<std::string> shown;
  std::vector<int> waitsAtShow;
  Report->CloseModal = [] {};
  Report->RunModal = [&](const TPerfPageName& page) {
    shown.push_back(page);
    // The number of sweeps at each showing tells whether a measurement ran before the form was up.
    waitsAtShow.push_back(Bench.Host.Waits());
    if (shown.size() == 1) {
      Page->SetUp();
      Page->Calibrate();  // the form closes
      return;
    }
    // The condition never holds, so the loop runs for its full time and the measurement started by
    // the return can finish while the form counts as shown.
    Bench.Loop.pumpUntil([] { return false; }, 1000);
  };
  G().SetCell(TPerf757a::cCertified, 3, "15.04");  // equipment data: kept across reports
  Report->NewReport();
  const std::string path = MakePerfReportPath("K2900023-1", false);
  ASSERT_TRUE(std::filesystem::exists(path));  // saved at the close the hand-off caused
  // Neither the setup nor the hand-off may sweep by itself.
  EXPECT_EQ(Bench.Host.Waits(), 0);
  EXPECT_FALSE(TFastIni(path).ValueExists("7.5.7a", "Cell[4][0]"));
  EXPECT_FALSE(Bench.Host.ActiveChannel()->Range->AverageEnabled);

  // Leaving the calibration page is what brings the form back; the pump after it gives the loop
  // the chance to do so.
  Bench.Host.HideCalibrationPage(TCalibrationPage::Full2Port);
  Bench.Loop.pumpUntil([] { return false; }, 10);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1], "ts757a");
  // No sweep yet when the form appears, but one by the time it closes: step 0 is measured only
  // after the form is up.
  EXPECT_EQ(waitsAtShow[1], 0);
  EXPECT_EQ(Bench.Host.Waits(), 1);
  EXPECT_FALSE(Page->TimerOn());
  for (int f = 0; f < 3; ++f) EXPECT_TRUE(G().GetIsNumber(TPerf757a::cS21, 7 * f)) << f;
  EXPECT_TRUE(TFastIni(path).ValueExists("7.5.7a", "Cell[4][0]"));  // saved at the second close
  // A further second without another sweep shows that the timer doesn't fire again.
  Bench.Loop.pumpUntil([] { return false; }, 1000);
  EXPECT_EQ(Bench.Host.Waits(), 1);
}

}  // namespace
