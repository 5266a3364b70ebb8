// The evaluations of factory tests 2, 3, 4 and 9 over the texts their grids hold, and the
// rounding of what the measurements store.

#include <gtest/gtest.h>

#include "service/model/factory/FactoryReport.h"
#include "service/model/factory/FactoryTests.h"
#include "controls/model/TableGrid.h"

namespace {

// Feeds text into a report's measurement grids and compares the text that comes out, in the grid's
// own derived cells and in the protocol grid, where column 3 holds the result and column 4 the
// conclusion. Setup registers the evaluations on a report that each test gets fresh. Test 2 is
// evaluated by the cell edits themselves, tests 3, 4 and 9 by a direct call once the grid is
// filled. The cases of a table share one report, so a blank expectation also shows that the
// previous case's value was removed.
class FactoryEvaluation : public ::testing::Test {
 protected:
  void SetUp() override { RegisterFactoryTests2349(Report); }
  std::string Protocol(int col, int row) const { return Report.Protocol()->GetCell(col, row); }
  TFactoryReport Report{true};
};

TEST(FactoryRounding, AStepIsRoundedHalfUpAndWrittenShortest) {
  const struct {
    double X, Step;
    const char* Text;
  } cases[] = {
      {5.004, 0.01, "5"},       {5.006, 0.01, "5.01"},    {0.00504, 0.0001, "0.005"}, {0.00506, 0.0001, "0.0051"},
      {0.043, 0.001, "0.043"},  {-0.03, 0.001, "-0.03"},  {0.00014, 0.0001, "0.0001"}, {-0.00016, 0.0001, "-0.0002"},
      {12.345678, 0.0001, "12.3457"},
  };
  for (const auto& c : cases) EXPECT_EQ(FactoryRoundedText(c.X, c.Step), c.Text) << c.X;
}

// The deviation is the typed value minus the 5.22 in column 2, so 5.263 gives 0.043. The larger
// magnitude of the two ports is judged and keeps its sign, as -0.05 against 0.03 shows. The limit
// itself passes: 0.04 is Pass, 0.043 is Fail. A decimal comma is read like a point, while "5.2x"
// counts as no value.
TEST_F(FactoryEvaluation, Test2JudgesTheLargerDeviationOfBothPorts) {
  const struct {
    const char *Port1, *Port2, *Dev1, *Dev2, *Label, *Result, *Conclusion;
  } cases[] = {
      {"5.25", "5.19", "0.03", "-0.03", "0.03", "0.03", "Pass"},  // the earlier of equal magnitudes
      {"5.263", "5.2", "0.043", "-0.02", "0.043", "0.043", "Fail"},
      {"5.26", "5.20", "0.04", "-0.02", "0.04", "0.04", "Pass"},
      {"5.27", "5.20", "0.05", "-0.02", "0.05", "0.05", "Fail"},
      {"5.17", "5.25", "-0.05", "0.03", "-0.05", "-0.05", "Fail"},
      {"5,23", "5.21", "0.01", "-0.01", "0.01", "0.01", "Pass"},
      {"5.25", "", "0.03", "", "0.03", "", ""},  // one port only: shown, not judged
      {"", "5.2x", "", "", "", "", ""},
  };
  TTableGridModel* g = Report.Grid("gr2");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Port1) + " " + c.Port2);
    // As the operator types: each cell's edit evaluates.
    g->InternalSetCell(1, 0, c.Port1, true, true);
    // After the first edit the grid still pairs this case's port 1 with the previous case's port
    // 2, so nothing may be compared until this second edit is done.
    g->InternalSetCell(1, 1, c.Port2, true, true);
    EXPECT_EQ(g->GetCell(3, 0), c.Dev1);
    EXPECT_EQ(g->GetCell(3, 1), c.Dev2);
    EXPECT_EQ(FactoryTest2Result(Report), c.Label);
    EXPECT_EQ(Protocol(3, 1), c.Result);
    EXPECT_EQ(Protocol(4, 1), c.Conclusion);
  }
  // Only the typed column takes the operator's text.
  g->InternalSetCell(2, 0, "1", true, true);
  EXPECT_EQ(g->GetCell(2, 0), "5.22");
}

// Rows 0 to 3 and rows 4 to 5 each have their own maximum and inclusive limit, 5 and 3, but share
// one conclusion. An empty cell in the first group still shows the partial maximum 2 in the grid,
// blanks that group's protocol row and the conclusion, and leaves the other group's row filled.
TEST_F(FactoryEvaluation, Test3JudgesTheReceiversAndTheReflectionsApart) {
  const struct {
    const char* Cells[6];
    const char *Max1, *Max2, *Row4, *Row5, *Conclusion;
  } cases[] = {
      {{"1", "5", "2", "0.5", "3", "2"}, "5", "3", "5", "3", "Pass"},
      {{"1", "5.01", "2", "0.5", "3", "2"}, "5.01", "3", "5.01", "3", "Fail"},
      {{"1", "2", "2", "0.5", "3.01", "2"}, "2", "3.01", "2", "3.01", "Fail"},
      {{"1", "", "2", "0.5", "1", "2"}, "2", "2", "", "2", ""},  // a stopped measurement
      {{"", "", "", "", "", ""}, "", "", "", "", ""},
  };
  TTableGridModel* g = Report.Grid("gr3");
  for (const auto& c : cases) {
    for (int r = 0; r < 6; ++r) g->SetCell(1, r, c.Cells[r]);
    EvaluateFactoryTest3(Report);
    EXPECT_EQ(g->GetCell(2, 0), c.Max1);
    EXPECT_EQ(g->GetCell(2, 4), c.Max2);
    EXPECT_EQ(Protocol(3, 4), c.Row4);
    EXPECT_EQ(Protocol(3, 5), c.Row5);
    EXPECT_EQ(Protocol(4, 3), c.Conclusion);
  }
}

// The 20 rows form eight groups, the first two of four rows and the others of two. Reaching a
// limit already fails: 0.15 in row 13 is Fail, 0.1499 is Pass. The comparison is signed, so -1
// passes, and one unreadable cell leaves the whole test without a conclusion.
TEST_F(FactoryEvaluation, Test4NeedsEveryGroupStrictlyBelowItsLimit) {
  TTableGridModel* g = Report.Grid("gr4");
  const auto fill = [g](const char* text) {
    for (int r = 0; r < 20; ++r) g->SetCell(3, r, text);
  };
  fill("0.0001");
  EvaluateFactoryTest4(Report);
  EXPECT_EQ(Protocol(4, 6), "Pass");
  const int groupRows[8] = {0, 4, 8, 10, 12, 14, 16, 18};
  const int protocolRows[8] = {7, 8, 10, 11, 12, 13, 14, 15};
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(g->GetCell(4, groupRows[k]), "0.0001") << k;
    EXPECT_EQ(Protocol(3, protocolRows[k]), "0.0001") << k;
  }
  // A group's maximum stands only beside its first row; the other rows stay blank.
  EXPECT_EQ(g->GetCell(4, 1), "");
  const struct {
    int Row;
    const char* Text;
    const char* Conclusion;
  } cases[] = {
      {13, "0.15", "Fail"}, {13, "0.1499", "Pass"}, {2, "0.01", "Fail"},  {2, "0.0099", "Pass"},
      {5, "0.001", "Fail"}, {19, "0.08", "Fail"},   {19, "-1", "Pass"},   {9, "x", ""},
  };
  // The case with the unreadable cell has to stay last, because the checks after the loop read the
  // state it leaves behind.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Row) + " " + c.Text);
    // Refilling removes the previous case's value, so the conclusion depends on the one cell set
    // next.
    fill("0.0001");
    g->SetCell(3, c.Row, c.Text);
    EvaluateFactoryTest4(Report);
    EXPECT_EQ(Protocol(4, 6), c.Conclusion);
  }
  // The incomplete group shows its partial value, not its protocol row.
  EXPECT_EQ(g->GetCell(4, 8), "0.0001");
  EXPECT_EQ(Protocol(3, 10), "");
  EXPECT_EQ(Protocol(3, 7), "0.0001");
}

// The limit 0.005 still passes and 0.0051 fails. With one port measured the grid shows its value,
// but the result in protocol row 25 and the conclusion in row 24 stay blank.
TEST_F(FactoryEvaluation, Test9JudgesTheLargerDeviationOfBothPorts) {
  const struct {
    const char *Port1, *Port2, *Max, *Row25, *Conclusion;
  } cases[] = {
      {"0.005", "0.004", "0.005", "0.005", "Pass"},
      {"0.0051", "0.004", "0.0051", "0.0051", "Fail"},
      {"0.005", "", "0.005", "", ""},
      {"", "", "", "", ""},
  };
  TTableGridModel* g = Report.Grid("gr9");
  for (const auto& c : cases) {
    g->SetCell(1, 0, c.Port1);
    g->SetCell(1, 1, c.Port2);
    EvaluateFactoryTest9(Report);
    EXPECT_EQ(g->GetCell(2, 0), c.Max);
    EXPECT_EQ(Protocol(3, 25), c.Row25);
    EXPECT_EQ(Protocol(4, 24), c.Conclusion);
  }
}

TEST_F(FactoryEvaluation, EveryEvaluationIsAnnouncedWithItsTest) {
  std::vector<int> told;
  Report.Evaluated = [&told](int test) { told.push_back(test); };
  Report.ClearResults();
  // Clearing evaluates each registered test again, and the callback gets zero-based indices: 1, 2,
  // 3 and 8 stand for tests 2, 3, 4 and 9.
  EXPECT_EQ(told, (std::vector<int>{1, 2, 3, 8}));
}

}  // namespace
