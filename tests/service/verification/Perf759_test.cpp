// Page 7.6.9: the angle arithmetic, the default tables, the means and deviations, the six
// groups of item 14, and the report's load that evaluates only complete measurements.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/FastIni.h"
#include "service/model/verification/Perf757Common.h"
#include "tests/service/verification/Perf757Fixture.h"

namespace {

// Phases are compared as plain numbers to 1e-9, so the tests also fix which of two equal angles is
// returned, such as 180 and not -180.
TEST(Perf759Angles, MeanTakesTheShorterArcAndWrapBringsIntoAHalfTurn) {
  struct TMean {
    double A, B, Mean;
  };
  // A plain average of 170 and -170 would be 0, the opposite direction; over the shorter arc of 20
  // degrees the mean is 180. Likewise 350 and 10 give 0 and not 180. Swapping the two angles does
  // not change the result.
  for (const TMean& c : {TMean{10, -10, 0}, TMean{-10, 10, 0}, TMean{170, -170, 180}, TMean{-170, 170, 180},
                         TMean{-100, -120, -110}, TMean{179, -179, 180}, TMean{-35.1, -34.9, -35},
                         TMean{-4.2, -4.6, -4.4}, TMean{90, 100, 95}, TMean{350, 10, 0}}) {
    EXPECT_NEAR(AngleMean(c.A, c.B), c.Mean, 1e-9) << c.A << " " << c.B;
  }
  struct TWrap {
    double In, Out;
  };
  // 250 - 360 = -110, and 725 needs two turns to reach 5. Both ends, 180 and -180, are left as
  // they are.
  for (const TWrap& c : {TWrap{250, -110}, TWrap{-181, 179}, TWrap{-320, 40}, TWrap{360, 0}, TWrap{180, 180},
                         TWrap{-180, -180}, TWrap{725, 5}, TWrap{-0.5, -0.5}}) {
    EXPECT_NEAR(WrapAngle(c.In), c.Out, 1e-9) << c.In;
  }
}

// The six-row table and the full table are separate pages that write to the same summary rows of
// one report, so the page evaluated last determines what `Primary`, `Period` and `Verdict` return.
class Perf759Test : public ::testing::Test {
 protected:
  TTableGridModel& G(bool full = false) { return (full ? F.Page759s : F.Page759)->Grid(); }
  // Both measurements of both ports at the nominal values plus the deviations.
  void FillAtNominal(bool full, double magError = 0.1, double phaseError = 1) {
    TTableGridModel& g = G(full);
    for (int r = 0; r < g.RowCount(); ++r) {
      // Both measurements get the same value, so the mean equals the reading and the deviation
      // equals `magError` in every row.
      const double mag = g.GetValues(TPerf759::cNominalMag, r) + magError;
      const double phase = g.GetValues(TPerf759::cNominalPhase, r) + phaseError;
      for (int c : {TPerf759::cS11Mag1, TPerf759::cS11Mag2, TPerf759::cS22Mag1, TPerf759::cS22Mag2}) {
        g.SetCell(c, r, PerfValueText(mag));
      }
      for (int c : {TPerf759::cS11Phase1, TPerf759::cS11Phase2, TPerf759::cS22Phase1, TPerf759::cS22Phase2}) {
        // Adding the deviation can carry a nominal phase past 180 degrees, so the reading is
        // brought back into the half turn.
        g.SetCell(c, r, PerfValueText(WrapAngle(phase)));
      }
    }
  }
  std::string Primary(int row) { return F.Report->PrimaryGrid()->GetCell(scTestData, row); }
  std::string Period(int row) { return F.Report->PeriodGrid()->GetCell(scTestData, row); }
  std::string Verdict() { return F.Report->PrimaryGrid()->GetCell(scConclusion, 35); }
  TPerf757Fixture F;
};

TEST_F(Perf759Test, DefaultTablesAndDesignTexts) {
  EXPECT_EQ(G().GetCell(TPerf759::cFreq, 0), "14.9239");
  EXPECT_EQ(G().GetCell(TPerf759::cFreq, 5), "2971.362");
  EXPECT_EQ(G().GetCell(TPerf759::cNominalMag, 5), "-4.436");
  EXPECT_EQ(G().GetCell(TPerf759::cNominalPhase, 1), "-111.83");
  EXPECT_EQ(G().GetCell(TPerf759::cMagLimit, 0), "±4.0");
  EXPECT_EQ(G().GetCell(TPerf759::cPhaseLimit, 2), "±7.0");
  // The full table shows its design frequencies until the first New or Open.
  EXPECT_EQ(G(true).GetCell(TPerf759::cFreq, 12), "3137.0");
  // A dash instead of a number marks a row that has no limit.
  EXPECT_EQ(G(true).GetCell(TPerf759::cMagLimit, 8), "-");
  G(true).SetCell(TPerf759::cNominalMag, 1, "-30");
  F.Report->ClearResults();
  // Clearing replaces the design frequency 3137.0 by the default 3135.533, while the nominal
  // magnitude typed above stays.
  EXPECT_EQ(G(true).GetCell(TPerf759::cFreq, 12), "3135.533");
  EXPECT_EQ(G(true).GetCell(TPerf759::cFreq, 0), "11.570676");
  EXPECT_EQ(G(true).GetCell(TPerf759::cNominalMag, 1), "-30");  // design text, never reset
  EXPECT_EQ(G(true).GetCell(TPerf759::cNominalPhase, 0), "-93.263");
}

TEST_F(Perf759Test, MeansAndDeviationsOfMagnitudeAndPhase) {
  TTableGridModel& g = G();
  g.SetCell(TPerf759::cNominalMag, 0, "-35");
  g.SetCell(TPerf759::cS11Mag1, 0, "-35.1");
  g.SetCell(TPerf759::cS11Mag2, 0, "-34.9");
  g.SetCell(TPerf759::cNominalPhase, 0, "170");
  // The mean is -150, and -150 - 170 = -320 is a deviation of 40 once wrapped. For S11 the mean of
  // 10 and -10 is 0, and 0 - 170 = -170 needs no wrapping.
  g.SetCell(TPerf759::cS22Phase1, 0, "-140");
  g.SetCell(TPerf759::cS22Phase2, 0, "-160");
  g.SetCell(TPerf759::cS11Phase1, 0, "10");
  g.SetCell(TPerf759::cS11Phase2, 0, "-10");
  // Only the first of the two S22 magnitudes is given, so mean and deviation must stay empty
  // instead of resting on one reading.
  g.SetCell(TPerf759::cS22Mag1, 0, "-35");
  F.Page759->Evaluate();
  EXPECT_EQ(g.GetCell(TPerf759::cS11MagMean, 0), "-35");
  EXPECT_EQ(g.GetCell(TPerf759::cS11MagError, 0), "0");
  EXPECT_EQ(g.GetCell(TPerf759::cS22PhaseMean, 0), "-150");
  EXPECT_EQ(g.GetCell(TPerf759::cS22PhaseError, 0), "40");
  EXPECT_EQ(g.GetCell(TPerf759::cS11PhaseMean, 0), "0");
  EXPECT_EQ(g.GetCell(TPerf759::cS11PhaseError, 0), "-170");
  EXPECT_EQ(g.GetCell(TPerf759::cS22MagMean, 0), "");
  EXPECT_EQ(g.GetCell(TPerf759::cS22MagError, 0), "");
}

TEST_F(Perf759Test, SixGroupsFillBothSummariesAndJudgeTheItem) {
  struct TCase {
    int Row;
    double Mag;
    double Phase;
    bool Pass;
  };
  // Rows 4 and 5 are -15 and -4.436 dB (limits 0.4 dB, 4 degrees); row 2 is -25 dB.
  for (const TCase& c : {TCase{4, 0.38, 1, true}, TCase{4, 0.42, 1, false}, TCase{5, 0.41, 1, false},
                         TCase{2, 1.4, 1, true}, TCase{2, 0.1, 7.5, false}, TCase{0, 3.9, 21, true}}) {
    SCOPED_TRACE(c.Row);
    FillAtNominal(false);
    // The other S22 reading is 0.1 above nominal, so this one is chosen to make the mean deviate
    // by `c.Mag`: for 0.38 it is 0.66 above, and (0.1 + 0.66) / 2 = 0.38.
    G().SetCell(TPerf759::cS22Mag2, c.Row, PerfValueText(G().GetValues(TPerf759::cNominalMag, c.Row) + 2 * c.Mag - 0.1));
    // Same idea for the phase, where the other reading is 1 degree above nominal: for 7.5 this one
    // is 14 above, and (14 + 1) / 2 = 7.5.
    G().SetCell(TPerf759::cS11Phase1, c.Row,
                PerfValueText(G().GetValues(TPerf759::cNominalPhase, c.Row) + 2 * c.Phase - 1));
    F.Page759->Evaluate();
    EXPECT_EQ(Verdict(), c.Pass ? "Pass" : "Fail");
    // The periodic report has to reach the same conclusion as the primary one.
    EXPECT_EQ(F.Report->PeriodGrid()->GetCell(scConclusion, 21), Verdict());
  }
  FillAtNominal(false, 0.2, 2);
  F.Page759->Evaluate();
  // Three groups for magnitude and three for phase: primary rows 35 to 37 and 39 to 41, periodic
  // rows 21 to 23 and 25 to 27. Primary row 38 between them is not a group and stays empty.
  for (int k : {0, 1, 2}) {
    EXPECT_EQ(Primary(35 + k), "0.2") << k;
    EXPECT_EQ(Period(21 + k), "0.2") << k;
    EXPECT_EQ(Primary(39 + k), "2") << k;
    EXPECT_EQ(Period(25 + k), "2") << k;
  }
  EXPECT_EQ(Primary(38), "");
  // An incomplete group empties its summary cells and the conclusion.
  G().SetCell(TPerf759::cS22Phase1, 2, "");
  F.Page759->Evaluate();
  // Row 2 belongs to the middle group, k = 1, hence primary row 39 + 1 and periodic row 25 + 1.
  // The first phase group is complete and keeps its value.
  EXPECT_EQ(Primary(40), "");
  EXPECT_EQ(Period(26), "");
  EXPECT_EQ(Primary(39), "2");
  EXPECT_EQ(Verdict(), "");
}

TEST_F(Perf759Test, FullTableRowsWithoutALimitAreShownButJudgedByNoGroup) {
  // Clearing first loads the default table, whose nominal values the fill then uses.
  F.Report->ClearResults();
  FillAtNominal(true);
  for (int r : {0, 8, 9}) G(true).SetCell(TPerf759::cS11Mag1, r, "-10");
  F.Page759s->Evaluate();
  // With a nominal of -40 the readings are -10 and -39.9; their mean of -24.95 lies 15.05 above
  // nominal. Such a deviation would fail any judged row, yet the conclusion below is Pass.
  EXPECT_EQ(G(true).GetCell(TPerf759::cS11MagError, 8), "15.05");
  EXPECT_EQ(Verdict(), "Pass");
}

TEST_F(Perf759Test, LoadEvaluatesOnlyCompleteMeasurementsAndTheFullTableIsLeft) {
  // The report needs a path before it can be saved and loaded again.
  F.Report->ReportPath = "K2900023-1";
  F.Report->ClearResults();
  // Only port 1 of the six-row table, both ports of the full one failing.
  FillAtNominal(false);
  for (int r = 0; r < 6; ++r) {
    for (int c : {TPerf759::cS22Mag1, TPerf759::cS22Mag2, TPerf759::cS22Phase1, TPerf759::cS22Phase2}) G().SetCell(c, r, "");
  }
  F.Report->SaveReport();
  // Clearing between saving and loading proves that the values seen afterwards come from the
  // stored report and not from the grid.
  F.Report->ClearResults();
  F.Report->LoadReport();
  EXPECT_EQ(G().GetCell(TPerf759::cS11Mag1, 3), PerfValueText(-35 + 0.1));
  // Port 1 is complete, yet even its mean stays empty: loading evaluates a table only when both
  // ports are filled.
  EXPECT_EQ(G().GetCell(TPerf759::cS11MagMean, 3), "");
  EXPECT_EQ(Primary(35), "");
  EXPECT_EQ(Verdict(), "");

  FillAtNominal(false);
  // The full table deviates by 0.5 dB and the six-row one by 0.1, so the summary shows which of
  // them was written last.
  FillAtNominal(true, 0.5, 1);
  F.Report->SaveReport();
  F.Report->ClearResults();
  F.Report->LoadReport();
  EXPECT_EQ(G().GetCell(TPerf759::cS22MagError, 3), "0.1");
  EXPECT_EQ(G(true).GetCell(TPerf759::cS22MagError, 3), "0.5");
  // Both tables were evaluated, but the shared summary holds the full table's 0.5, and that is
  // what fails the item.
  EXPECT_EQ(Primary(37), "0.5");
  EXPECT_EQ(Verdict(), "Fail");
}

TEST_F(Perf759Test, TypedCellsBecomeNumbersOrZero) {
  G().SetCell(TPerf759::cFreq, 2, "abc");
  F.Page759->CellEdited(TPerf759::cFreq, 2);
  // A cell that does not hold a number becomes 0; a valid one is rewritten without trailing zeros,
  // as 38.920 below.
  EXPECT_EQ(G().GetCell(TPerf759::cFreq, 2), "0");
  G().SetCell(TPerf759::cNominalPhase, 2, "38.920");
  F.Page759->CellEdited(TPerf759::cNominalPhase, 2);
  EXPECT_EQ(G().GetCell(TPerf759::cNominalPhase, 2), "38.92");
}

}  // namespace
