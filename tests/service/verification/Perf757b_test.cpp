// Page 7.6.7 (2): the phase differences, their errors against the air line's calculated
// shift brought into a half turn, the groups of item 12 and the typed air-line values.

#include <gtest/gtest.h>

#include "tests/service/verification/Perf757Fixture.h"

namespace {

// Each test writes text into the grid, calls `Evaluate` or `CellEdited` as the program would, and
// reads back text cells or the report's summary.
class Perf757bTest : public ::testing::Test {
 protected:
  TTableGridModel& G() { return F.Page757b->Grid(); }
  // Every row of both directions with the line's shift plus `error`.
  void FillWithin(double error = 0.1) {
    for (int r = 0; r < TPerf757b::Rows; ++r) {
      // The line's shift stands only in the middle row of each block of five: integer division
      // gives row 2 for r = 3, row 7 for r = 9 and row 12 for r = 14.
      const double line = G().GetValues(TPerf757b::cLine, r / 5 * 5 + 2);
      for (int col : {TPerf757b::cS21Without, TPerf757b::cS12Without}) {
        G().SetCell(col, r, "-10");
        // `col + 1` relies on the With column following its Without column directly. With a line
        // of -240.25 and an error of 0.1 the reading is -250.15, so the difference is -240.15 and
        // the error 0.1.
        G().SetCell(col + 1, r, PerfValueText(-10 + line + error));
      }
    }
  }
  TPerf757Fixture F;
};

TEST_F(Perf757bTest, DesignCellsAndAirLineDefaults) {
  EXPECT_EQ(G().GetCell(TPerf757b::cFreq, 7), "2000");
  EXPECT_EQ(G().GetCell(TPerf757b::cLine, 2), "-0.04");
  EXPECT_EQ(G().GetCell(TPerf757b::cLine, 7), "-240.25");
  EXPECT_EQ(G().GetCell(TPerf757b::cLine, 12), "-384.4");
  EXPECT_EQ(G().GetCell(TPerf757b::cAtt, 14), "105");
  EXPECT_EQ(G().GetCell(TPerf757b::cLimit, 14), "±6");
}

TEST_F(Perf757bTest, DifferenceAndErrorAgainstTheBlocksLineRow) {
  struct TCase {
    int Row;
    const char* Without;
    const char* With;
    const char* Line;
    const char* Difference;
    const char* Error;
  };
  // Row 6 gives -200.5 + 20 = -180.5, which is 0.1 below the line. In rows 0, 11 and 14 the raw
  // error is a full turn, as in 175 + 185 = 360, and must come back as 0. A reading that is no
  // number empties both results.
  for (const TCase& c : {TCase{6, "-20.00", "-200.50", "-180.40", "-180.5", "-0.1"},
                         TCase{5, "-10.00", "-250.30", "-240.25", "-240.3", "-0.05"},
                         TCase{0, "0", "175", "-185", "175", "0"},
                         TCase{11, "0", "170", "-190", "170", "0"},
                         TCase{14, "0", "-170", "190", "-170", "0"},
                         TCase{3, "5", "abc", "1", "", ""}}) {
    SCOPED_TRACE(c.Row);
    G().SetCell(TPerf757b::cLine, c.Row / 5 * 5 + 2, c.Line);
    G().SetCell(TPerf757b::cS12Without, c.Row, c.Without);
    G().SetCell(TPerf757b::cS12With, c.Row, c.With);
    F.Page757b->Evaluate();
    EXPECT_EQ(G().GetCell(TPerf757b::cS12Difference, c.Row), c.Difference);
    EXPECT_EQ(G().GetCell(TPerf757b::cS12Error, c.Row), c.Error);
  }
}

TEST_F(Perf757bTest, GroupsJudgeAgainstTwoOneAndSixDegrees) {
  struct TCase {
    int Row;
    double Error;
    bool Pass;
    int Group;
  };
  // Rows 6 and 9 share a frequency block but belong to groups 1 and 2, so the group does not
  // follow from the block. The errors lie close to both sides of the limits 2, 1 and 6.
  for (const TCase& c : {TCase{3, 1.9, true, 0}, TCase{3, 2.1, false, 0}, TCase{6, -1.1, false, 1},
                         TCase{9, 5.9, true, 2}, TCase{14, -6.5, false, 2}}) {
    SCOPED_TRACE(c.Row);
    // Refilling removes the previous case's deviation and leaves 0.1 everywhere else, so the
    // case's own error is the largest of its group.
    FillWithin();
    const double line = G().GetValues(TPerf757b::cLine, c.Row / 5 * 5 + 2);
    G().SetCell(TPerf757b::cS21With, c.Row, PerfValueText(-10 + line + c.Error));
    F.Page757b->Evaluate();
    EXPECT_EQ(F.Conclusion(TPerf757b::Item), c.Pass ? "Pass" : "Fail");
    // The summary shows the error of largest magnitude with its sign: -1.1 wins over the 0.1 of
    // the other rows.
    EXPECT_EQ(F.Summary(TPerf757b::Item, c.Group), PerfValueText(c.Error));
  }
}

TEST_F(Perf757bTest, TypedLineValueMovesToItsFrequencysRow) {
  G().SetCell(TPerf757b::cLine, 4, "77");
  F.Page757b->CellEdited(TPerf757b::cLine, 4);
  EXPECT_EQ(G().GetCell(TPerf757b::cLine, 4), "");
  // Row 4 lies in the block of rows 0 to 4, whose value belongs in row 2; the typed cell itself is
  // emptied.
  EXPECT_EQ(G().GetCell(TPerf757b::cLine, 2), "77");
  G().SetCell(TPerf757b::cLine, 10, "abc");
  F.Page757b->CellEdited(TPerf757b::cLine, 10);
  EXPECT_EQ(G().GetCell(TPerf757b::cLine, 10), "");
  // Text that is no number is moved as well, but arrives as 0.
  EXPECT_EQ(G().GetCell(TPerf757b::cLine, 12), "0");
  G().SetCell(TPerf757b::cLine, 7, "-240.250");
  F.Page757b->CellEdited(TPerf757b::cLine, 7);
  // A value typed in the right row stays there and is only rewritten in the number format, without
  // the trailing zero.
  EXPECT_EQ(G().GetCell(TPerf757b::cLine, 7), "-240.25");
}

TEST_F(Perf757bTest, ClearEmptiesTheReadingsAndPutsTheDefaultsBack) {
  FillWithin();
  G().SetCell(TPerf757b::cLine, 7, "-241");
  // Row 8 is not a line row, so clearing has to empty it, whereas row 7 gets its default back.
  G().SetCell(TPerf757b::cLine, 8, "5");
  F.Report->ClearResults();
  EXPECT_EQ(G().GetCell(TPerf757b::cLine, 7), "-240.25");
  EXPECT_EQ(G().GetCell(TPerf757b::cLine, 8), "");
  EXPECT_EQ(G().GetCell(TPerf757b::cS21With, 7), "");
  EXPECT_EQ(G().GetCell(TPerf757b::cS12Error, 7), "");
  EXPECT_EQ(G().GetCell(TPerf757b::cAtt, 7), "65");
}

}  // namespace
