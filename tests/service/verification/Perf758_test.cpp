// Page 7.6.8: fixed attenuators for the periodic verification's item 13, alone and on
// the service bench.

#include <gtest/gtest.h>

#include <cmath>

#include "service/model/verification/Perf757Common.h"
#include "tests/service/verification/Perf757Fixture.h"
#include "tests/support/ServiceBench/InstrumentModel.h"
#include "tests/support/ServiceBench/ServiceBench.h"

namespace {

// The fill gives a complete table within the limits; a test then spoils one cell and evaluates, so
// the outcome depends on that cell alone.
class Perf758Test : public ::testing::Test {
 protected:
  TTableGridModel& G() { return F.Page758->Grid(); }
  void FillWithin(double error = 0.05) {
    for (int r = 0; r < TPerf758::Rows; ++r) {
      // The certified value repeats every three rows as 20.03, 40.03 and 60.03, a little off the
      // rated value, so that errors taken from the rated value would show.
      const double certified = 20.0 * (r % 3 + 1) + 0.03;
      G().SetCell(TPerf758::cCertified, r, PerfValueText(certified));
      // The attenuator reads as a negative level, so the error is reading plus certified value:
      // -40.03 + 0.05 + 40.03 = 0.05. S12 gets the opposite sign to cover both directions.
      G().SetCell(TPerf758::cS21, r, PerfValueText(-certified + error));
      G().SetCell(TPerf758::cS12, r, PerfValueText(-certified - error));
    }
  }
  TPerf757Fixture F;
};

TEST_F(Perf758Test, DesignCells) {
  EXPECT_EQ(G().GetCell(TPerf758::cFreq, 4), "2000");
  EXPECT_EQ(G().GetCell(TPerf758::cRated, 8), "60");
  EXPECT_EQ(G().GetCell(TPerf758::cLimit, 8), "±0.2");
  EXPECT_EQ(G().GetCell(TPerf758::cCertified, 0), "");
}

TEST_F(Perf758Test, GroupsFillThePeriodicRowsAndJudgeItem13) {
  struct TCase {
    int Row;
    double Error;
    bool Pass;
    int Group;
  };
  // Row 4 is a 40 dB row and is judged in group 0, where 0.09 passes and -0.11 fails. Rows 5 and 8
  // are 60 dB rows in group 1, whose limit is 0.2.
  for (const TCase& c : {TCase{4, 0.09, true, 0}, TCase{4, -0.11, false, 0}, TCase{5, 0.19, true, 1},
                         TCase{8, -0.25, false, 1}}) {
    SCOPED_TRACE(c.Row);
    FillWithin();
    const double certified = G().GetValues(TPerf758::cCertified, c.Row);
    G().SetCell(TPerf758::cS21, c.Row, PerfValueText(-certified + c.Error));
    F.Page758->Evaluate();
    // Each group has its own data row, 17 or 18, while the conclusion for both stands in row 17.
    EXPECT_EQ(F.Report->PeriodGrid()->GetCell(scTestData, 17 + c.Group), PerfValueText(c.Error));
    EXPECT_EQ(F.Report->PeriodGrid()->GetCell(scConclusion, 17), c.Pass ? "Pass" : "Fail");
  }
}

TEST_F(Perf758Test, AnEmptyCertifiedValueLeavesItsRowsErrorsEmptyAndTheItemOpen) {
  FillWithin();
  G().SetCell(TPerf758::cCertified, 3, "");
  F.Page758->Evaluate();
  EXPECT_EQ(G().GetCell(TPerf758::cS21Error, 3), "");
  EXPECT_EQ(G().GetCell(TPerf758::cS12Error, 3), "");
  // One row without errors is enough to leave the item without a conclusion, neither Pass nor
  // Fail.
  EXPECT_EQ(F.Report->PeriodGrid()->GetCell(scConclusion, 17), "");
  G().SetCell(TPerf758::cCertified, 3, "x");
  F.Page758->CellEdited(TPerf758::cCertified, 3);
  // The edit handler turns text that is no number into 0, which then counts as a value, unlike an
  // empty cell.
  EXPECT_EQ(G().GetCell(TPerf758::cCertified, 3), "0");
}

TEST(Perf758Bench, FixedAttenuatorsOfKnownValueGiveAPass) {
  TServiceBench bench;
  TInstrumentModel model{5};
  model.SetLookup(bench.Scanner->EmulationLookup());
  // The model answers for the fake device, so it is attached before the bench connects and sweeps.
  model.Attach(*bench.Fake);
  bench.Sweep(3, 1e9, 2e9, 1000, 2);
  bench.Connect();
  {
    TPerfReport report(true);
    TPerf758 page(report, &bench.Host);
    page.SetUp();
    TChannel& channel = *bench.Host.ActiveChannel();
    ASSERT_EQ(channel.Range->GetTotalSegmentPoints(), 3);
    EXPECT_EQ(channel.Count(), 3);
    const double certified[3] = {20.04, 39.97, 60.08};
    for (int step = 0; step < 3; ++step) {
      // One step measures one attenuator at all three frequencies, so its rows are three apart:
      // step 1 fills rows 1, 4 and 7.
      for (int f = 0; f < 3; ++f) page.Grid().SetCell(TPerf758::cCertified, step + 3 * f, PerfValueText(certified[step]));
      TTestObject object;
      object.Kind = TTestObject::Attenuator;
      object.AttenuationDb = certified[step];
      // The attenuator has to be in place before `Measure`, since the step's sweep reads whatever
      // object the model holds at that moment.
      ASSERT_TRUE(model.SetTestObject(object));
      ASSERT_TRUE(page.Measure(step));
    }
    for (int r = 0; r < TPerf758::Rows; ++r) EXPECT_LE(std::fabs(page.Grid().GetValues(TPerf758::cS12Error, r)), 0.01);
    EXPECT_EQ(report.PeriodGrid()->GetCell(scConclusion, 17), "Pass");
  }
  // The model is declared after the bench and is therefore destroyed first; the callbacks are
  // taken out so that the fake device keeps none into it.
  bench.Fake->SetRequestHook(nullptr);
  bench.Fake->SetResponder(nullptr);
  bench.Fake->SetTemperatureSource(nullptr);
}

}  // namespace
