// Page 7.6.7 (1): the design cells, the errors and the three judged groups of item 11.

#include <gtest/gtest.h>

#include "tests/service/verification/Perf757Fixture.h"

namespace {

// Checks the arithmetic and the verdicts of the page by typing readings straight into its grid,
// without any instrument. FillWithin makes a complete table that passes; a test then alters a
// cell, calls Evaluate and reads the errors, the three group summaries and the conclusion. Rows
// run in blocks of seven attenuator steps, one block for each of the three frequencies.
class Perf757aTest : public ::testing::Test {
 protected:
  TTableGridModel& G() { return F.Page757a->Grid(); }
  // Every certified value typed and every reading giving an error of `error` on both
  // directions.
  void FillWithin(double error = 0.01) {
    for (int r = 0; r < TPerf757a::Rows; ++r) {
      const int step = r % 7;
      // The first three steps have no attenuation. Step 4 is certified as 19, so with the default
      // error S21 reads -18.99 and S12 reads -19.01, giving errors of 0.01 and -0.01.
      const double certified = step < 3 ? 0 : 15.0 + step;
      G().SetCell(TPerf757a::cCertified, r, PerfValueText(certified));
      G().SetCell(TPerf757a::cS21, r, PerfValueText(-certified + error));
      G().SetCell(TPerf757a::cS12, r, PerfValueText(-certified - error));
    }
  }
  TPerf757Fixture F;
};

TEST_F(Perf757aTest, DesignCellsHoldTheStepsOfEveryBlock) {
  const char* const frequencies[3] = {"0.3", "2000", "3200"};
  for (int f = 0; f < 3; ++f) {
    EXPECT_EQ(G().GetCell(0, 7 * f + 3), frequencies[f]);
    EXPECT_EQ(G().GetCell(1, 7 * f + 2), "+10");
    EXPECT_EQ(G().GetCell(2, 7 * f + 0), "-");
    EXPECT_EQ(G().GetCell(2, 7 * f + 6), "90");
    EXPECT_EQ(G().GetCell(3, 7 * f + 1), "0");
    EXPECT_EQ(G().GetCell(3, 7 * f + 4), "");
    EXPECT_EQ(G().GetCell(8, 7 * f + 6), "±1.0");
  }
  EXPECT_EQ(G().Columns[3].Title(), "Stepped;Attenuator;Certified;Value;;[dB]");
}

TEST_F(Perf757aTest, ErrorIsCertifiedPlusMeasuredToAThousandth) {
  G().SetCell(TPerf757a::cCertified, 11, "50.12");
  G().SetCell(TPerf757a::cS21, 11, "-50.19");
  G().SetCell(TPerf757a::cS12, 11, "abc");
  F.Page757a->Evaluate();
  // 50.12 + (-50.19) = -0.07. Readings are negative, so a perfect one cancels the certified value.
  EXPECT_EQ(G().GetCell(TPerf757a::cS21Error, 11), "-0.07");
  // A reading that isn't a number leaves its error empty instead of counting as zero, and the item
  // stays without a conclusion.
  EXPECT_EQ(G().GetCell(TPerf757a::cS12Error, 11), "");
  EXPECT_EQ(F.Conclusion(TPerf757a::Item), "");
}

TEST_F(Perf757aTest, EachGroupIsJudgedAgainstItsOwnLimit) {
  struct TCase {
    int Row;
    double Error;
    bool Pass;
    int Group;
  };
  // The cases close in on each limit: group 0 passes 0.19 and fails 0.21, group 1 passes 0.1 and
  // fails 0.11, group 2 passes 0.95 and fails 1.05. An error equal to the limit passes, as the
  // last case shows.
  for (const TCase& c : {TCase{3, 0.11, false, 1}, TCase{9, 0.19, true, 0}, TCase{20, -0.95, true, 2},
                         TCase{5, -0.21, false, 0}, TCase{13, 1.05, false, 2}, TCase{0, 0.1, true, 1}}) {
    SCOPED_TRACE(c.Row);
    // Refilled for each case, so the altered reading of the previous one is gone.
    FillWithin();
    const double certified = G().GetValues(TPerf757a::cCertified, c.Row);
    // In row 3 the certified value is 18, so an error of 0.11 needs a reading of -17.89.
    G().SetCell(TPerf757a::cS12, c.Row, PerfValueText(-certified + c.Error));
    F.Page757a->Evaluate();
    EXPECT_EQ(F.Conclusion(TPerf757a::Item), c.Pass ? "Pass" : "Fail");
    // The summary gives the error largest in size, with its sign: -0.95 stays negative. The other
    // errors are only 0.01, so the altered one is chosen.
    EXPECT_EQ(F.Summary(TPerf757a::Item, c.Group), PerfValueText(c.Error));
  }
}

TEST_F(Perf757aTest, AnIncompleteGroupKeepsItsSummaryAndClearsOnlyTheConclusion) {
  FillWithin(0.02);
  F.Page757a->Evaluate();
  ASSERT_EQ(F.Conclusion(TPerf757a::Item), "Pass");
  ASSERT_EQ(F.Summary(TPerf757a::Item, 2), "0.02");
  // Row 13 is step 6 of the second block, a row of group 2; one empty reading is enough to make
  // the group incomplete.
  G().SetCell(TPerf757a::cS21, 13, "");
  F.Page757a->Evaluate();
  EXPECT_EQ(F.Conclusion(TPerf757a::Item), "");
  EXPECT_EQ(F.Summary(TPerf757a::Item, 2), "0.02");
}

TEST_F(Perf757aTest, TypedCellsBecomeTheirShortestNumberOrZero) {
  struct TCase {
    const char* Typed;
    const char* Kept;
  };
  // Trailing zeros go, spaces around the number are dropped and a decimal comma is accepted; text
  // that isn't a number and an empty cell both become 0.
  for (const TCase& c : {TCase{"15.020", "15.02"}, TCase{"abc", "0"}, TCase{" 50,5 ", "50.5"}, TCase{"", "0"}}) {
    G().SetCell(TPerf757a::cCertified, 3, c.Typed);
    F.Page757a->CellEdited(TPerf757a::cCertified, 3);
    EXPECT_EQ(G().GetCell(TPerf757a::cCertified, 3), c.Kept) << c.Typed;
  }
}

TEST_F(Perf757aTest, ClearingKeepsTheCertifiedValues) {
  FillWithin();
  F.Report->ClearResults();
  // Row 4 was filled as 15 + 4. Certified values describe the equipment, so clearing the results
  // must not touch them.
  EXPECT_EQ(G().GetCell(TPerf757a::cCertified, 4), "19");
  EXPECT_EQ(G().GetCell(TPerf757a::cS21, 4), "");
  EXPECT_EQ(G().GetCell(TPerf757a::cS12Error, 4), "");
  EXPECT_EQ(G().GetCell(TPerf757a::cLimit, 4), "±0.1");
}

}  // namespace
