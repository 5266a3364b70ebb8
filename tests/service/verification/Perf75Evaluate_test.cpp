// The evaluations of the source, port, directivity and noise pages over their cells: the
// derived cells, the summary's test data and conclusion, incomplete items, and the report
// sections each page keeps.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/model/TableGrid.h"
#include "core/FastIni.h"
#include "service/model/verification/Perf751.h"
#include "service/model/verification/Perf752.h"
#include "service/model/verification/Perf753.h"
#include "service/model/verification/Perf754.h"
#include "service/model/verification/Perf755.h"
#include "service/model/verification/Perf756.h"
#include "service/model/verification/Perf7510.h"
#include "service/model/verification/Perf7511.h"

namespace {

// Checks how typed, measured or loaded cells turn into derived cells, a result label, and the test
// data and conclusion in the summary grids. One report is shared by eight pages, which are
// registered in the constructor so that the report can find their sections and grids. A test puts
// values in through the operator's path, a page's own Put method or an ini file, then reads the
// outcome back from the page's grid and from the summary. Cells written straight into a grid are
// not judged until an edit ends or the page's Evaluate runs. The pages differ in whether the limit
// is held against the rounded or the unrounded value, and in what they still show when a reading
// is missing.
class Perf75EvaluateTest : public ::testing::Test {
 protected:
  Perf75EvaluateTest() {
    P751.Register();
    P752.Register();
    P753.Register();
    P754.Register();
    P755.Register();
    P756.Register();
    P7510.Register();
    P7511.Register();
  }
  TTableGridModel* Grid(TPerfGrid id) const { return Report.Grid(id); }
  // An item is an index into VerificationItems, not a grid row; PrimaryRow maps it to its line in
  // the primary summary grid. An empty text means that the item is still open.
  std::string Data(int item) const {
    return Report.PrimaryGrid()->GetCell(scTestData, VerificationItems[static_cast<std::size_t>(item)].PrimaryRow);
  }
  std::string Conclusion(int item) const {
    return Report.PrimaryGrid()->GetCell(scConclusion, VerificationItems[static_cast<std::size_t>(item)].PrimaryRow);
  }
  // The operator's typing: the cell selected and its edit ended.
  void Type(TTableGridModel* grid, int col, int row, const std::string& text) {
    grid->SetCol(col);
    grid->SetRow(row);
    if (!text.empty()) {
      // Pasting works for non-empty text, including a single blank. The empty text takes the other
      // path below, where the cell is emptied first and the end of the edit is reported by hand.
      grid->PasteText(text);
      return;
    }
    // An emptied cell: the edit's end reports the cell as it now stands.
    grid->SetCell(col, row, "");
    std::string now;
    grid->OnCellAssignment(col, row, now);
  }
  // Every 0 dBm cell at `zero`, every relative cell at its nominal level.
  void Fill752(double zero) {
    TTableGridModel* g = Grid(TPerfGrid::T752);
    for (int c = 2; c <= 11; ++c) {
      for (int r = 0; r < 10; ++r) {
        const int k = r % 5;
        g->SetCell(c, r, k == 0 ? PerfValueText(zero) : PerfValueText(PowerTestLevels[static_cast<std::size_t>(k)]));
      }
    }
  }

  // Declared before the pages because they are built on a reference to it, and so it also outlives
  // them. The false selects the Russian texts, which is why the verdicts below are in Russian.
  TPerfReport Report{false};
  TPerf751 P751{Report, nullptr};
  TPerf752 P752{Report, nullptr};
  TPerf753 P753{Report, nullptr};
  TPerf754 P754{Report, nullptr};
  TPerf755 P755{Report, nullptr};
  TPerf756 P756{Report, nullptr};
  TPerf7510 P7510{Report, nullptr};
  TPerf7511 P7511{Report, nullptr};
};

// The error is (reading - nominal) / nominal, with nominals of 300 kHz and 3.2 GHz. For 300002
// that is 2 / 300000 = 6.7e-6, shown as 7E-06; for 3199990000 it is -10000 / 3.2e9 = -3.1e-6. The
// larger magnitude goes to the maximum cell with its sign. The cases also cover a decimal comma
// and an exponent in the reading.
TEST_F(Perf75EvaluateTest, FrequencyErrorsInOneDigitAndTheWorstJudged) {
  TTableGridModel* g = Grid(TPerfGrid::T751);
  struct Case {
    const char *Low, *High, *LowError, *HighError, *Max, *Verdict;
  } cases[] = {
      {"300002", "3199990000", "7E-06", "-3E-06", "7E-06", "Не соотв."},
      {"300001", "3200001000", "3E-06", "3E-07", "3E-06", "Соответствует"},
      {"300000,15", "3.2e9", "5E-07", "0E+00", "5E-07", "Соответствует"},
      // The judgement takes the unrounded error: 5.3e-6 shows as 5E-06 but fails.
      {"300001.6", "3200000000", "5E-06", "0E+00", "5E-06", "Не соотв."},
  };
  // Both readings are typed before anything is checked, because between the two edits the grid
  // still mixes the new low reading with the high one of the previous case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Low);
    Type(g, 1, 0, c.Low);
    Type(g, 1, 1, c.High);
    EXPECT_EQ(g->GetCell(2, 0), c.LowError);
    EXPECT_EQ(g->GetCell(2, 1), c.HighError);
    EXPECT_EQ(g->GetCell(3, 0), c.Max);
    EXPECT_EQ(Data(TPerf751::Item), c.Max);
    EXPECT_EQ(Conclusion(TPerf751::Item), c.Verdict);
    // The periodic summary carries the item as well.
    EXPECT_EQ(Report.PeriodGrid()->GetCell(scConclusion, 7), c.Verdict);
  }
}

// Covers letters, a NaN, an overflowing exponent, two separators in one number, and a blank. Each
// of them is removed from the cell together with the error derived from it, while the other row
// keeps its own.
TEST_F(Perf75EvaluateTest, FrequencyReadingThatIsNoNumberIsErasedAndLeavesTheItemOpen) {
  TTableGridModel* g = Grid(TPerfGrid::T751);
  Type(g, 1, 1, "3199990000");
  for (const char* text : {"abc", "nan", "1e999", "1.5,2", " "}) {
    SCOPED_TRACE(text);
    // A valid failing reading goes in first on every pass, so that the empty verdict checked below
    // is proved to come from the bad text and not to be left over from the pass before.
    Type(g, 1, 0, "300002");
    ASSERT_EQ(Conclusion(TPerf751::Item), "Не соотв.");
    Type(g, 1, 0, text);
    EXPECT_EQ(g->GetCell(1, 0), "");
    EXPECT_EQ(g->GetCell(2, 0), "");
    EXPECT_EQ(g->GetCell(2, 1), "-3E-06");
    // The maximum of the row that has a reading, but no verdict.
    EXPECT_EQ(g->GetCell(3, 0), "-3E-06");
    EXPECT_EQ(Data(TPerf751::Item), "");
    EXPECT_EQ(Conclusion(TPerf751::Item), "");
  }
  // The loop leaves the low reading erased, so spoiling the high one as well takes away the last
  // error and the maximum has nothing to show.
  Type(g, 1, 1, "x");
  EXPECT_EQ(g->GetCell(3, 0), "");
}

TEST_F(Perf75EvaluateTest, PowerDeviationOfLargestMagnitudeWithItsSign) {
  TTableGridModel* g = Grid(TPerfGrid::T752);
  struct Case {
    int Col, Row;
    const char* Text;
    const char* Label;
    const char* Verdict;
  } cases[] = {
      // k = 2 (nominal -10) relative -11.0 over its 0 dBm cell 0.2: -10.8, deviation -0.8.
      {4, 2, "-11.0", "-0.8", "Соответствует"},
      {6, 5, "-1", "-1", "Соответствует"},
      {11, 4, "-46.206", "-1.01", "Не соотв."},
      {2, 1, "11,2", "1.4", "Не соотв."},
      // A 0 dBm cell itself: 0.2 + ... the absolute level deviates by itself.
      {3, 5, "1.004", "1", "Не соотв."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    // Refilled for each case, so that the cell typed in the previous case cannot supply the
    // largest deviation. The assertions before the typing fix the starting point: 0.2 everywhere
    // and a pass.
    Fill752(0.2);
    P752.Evaluate();
    ASSERT_EQ(P752.ResultText(), "0.2");
    ASSERT_EQ(Conclusion(TPerf752::Item), "Соответствует");
    Type(g, c.Col, c.Row, c.Text);
    EXPECT_EQ(P752.ResultText(), c.Label);
    EXPECT_EQ(Data(TPerf752::Item), c.Label);
    EXPECT_EQ(Conclusion(TPerf752::Item), c.Verdict);
  }
}

TEST_F(Perf75EvaluateTest, PowerItemOpenWhileACellOrItsReferenceIsMissing) {
  TTableGridModel* g = Grid(TPerfGrid::T752);
  Fill752(0.2);
  g->SetCell(7, 3, "-31.5");  // deviation -1.3 over the 0.2 of row 0
  P752.Evaluate();
  ASSERT_EQ(P752.ResultText(), "-1.3");
  // Without its 0 dBm cell the -1.3 has no value; the label shows the others.
  Type(g, 7, 0, "");
  EXPECT_EQ(P752.ResultText(), "0.2");
  EXPECT_EQ(Data(TPerf752::Item), "");
  EXPECT_EQ(Conclusion(TPerf752::Item), "");
  Fill752(0.2);
  // Unlike the frequency page, this one leaves unusable text in the cell; it merely counts as
  // missing.
  Type(g, 9, 9, "abc");
  EXPECT_EQ(g->GetCell(9, 9), "abc");  // kept as typed
  EXPECT_EQ(Conclusion(TPerf752::Item), "");
  ClearGridCells(g, 2, 0, 11, 9);
  P752.Evaluate();
  EXPECT_EQ(P752.ResultText(), "");
}

// Both pages take the largest value, not the largest magnitude, since a level closer to zero is
// worse. The limit is inclusive: -30 passes and -29.5 fails. With a cell missing, the harmonics
// label still shows the maximum of the rest, but the summary gets neither data nor verdict.
TEST_F(Perf75EvaluateTest, HarmonicsAndSpursJudgedAgainstMinus30) {
  TTableGridModel* g = Grid(TPerfGrid::T755);
  for (int c = 1; c <= 10; ++c) {
    for (int r = 0; r < 2; ++r) g->SetCell(c, r, "-45");
  }
  Type(g, 6, 1, "-29,5");
  EXPECT_EQ(P755.ResultText(), "-29.5");
  EXPECT_EQ(Data(TPerf755::Item), "-29.5");
  EXPECT_EQ(Conclusion(TPerf755::Item), "Не соотв.");
  Type(g, 6, 1, "-30");
  EXPECT_EQ(Conclusion(TPerf755::Item), "Соответствует");
  Type(g, 2, 0, "");
  EXPECT_EQ(P755.ResultText(), "-30");
  EXPECT_EQ(Data(TPerf755::Item), "");
  EXPECT_EQ(Conclusion(TPerf755::Item), "");

  TTableGridModel* spur = Grid(TPerfGrid::T756);
  const struct {
    const char *Text, *Data, *Verdict;
  } spurs[] = {{"-30", "-30", "Соответствует"}, {"-29.9", "-29.9", "Не соотв."}, {"-35,50", "-35.5", "Соответствует"},
               {"inf", "", ""}};
  // The test data is the number written anew, not the typed text: -35,50 becomes -35.5. An
  // infinity is not a reading, so it empties what the case before it left.
  for (const auto& s : spurs) {
    Type(spur, 0, 0, s.Text);
    EXPECT_EQ(Data(TPerf756::Item), s.Data) << s.Text;
    EXPECT_EQ(Conclusion(TPerf756::Item), s.Verdict) << s.Text;
  }
}

// One item judged on two columns, each with its own maximum and its own summary row (15 and 16)
// but a shared conclusion. Both limits must hold, -15 in the first column and -25 in the second,
// inclusive. So -16 with -24 fails on the second limit alone, and -14.9 with -30 on the first.
TEST_F(Perf75EvaluateTest, PortMatchMaximaPerModeAndBothLimits) {
  TTableGridModel* g = Grid(TPerfGrid::T753);
  struct Case {
    const char *S1, *S2, *L1, *L2, *MaxS, *MaxL, *Verdict;
  } cases[] = {
      {"-17", "-19", "-26", "-31", "-17", "-26", "Соответствует"},
      {"-18", "-16", "-30", "-24", "-16", "-24", "Не соотв."},
      {"-14.9", "-20", "-30", "-30", "-14.9", "-30", "Не соотв."},
      {"-15", "-20", "-25", "-30", "-15", "-25", "Соответствует"},
      // One load cell missing: its maximum and summary row empty, no verdict.
      {"-17", "-19", "-26", "", "-17", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.S1 + std::string(" ") + c.L2);
    Type(g, 1, 0, c.S1);
    Type(g, 1, 1, c.S2);
    Type(g, 2, 0, c.L1);
    Type(g, 2, 1, c.L2);
    EXPECT_EQ(g->GetCell(1, 2), c.MaxS);
    EXPECT_EQ(g->GetCell(2, 2), c.MaxL);
    EXPECT_EQ(Report.PrimaryGrid()->GetCell(scTestData, 15), c.MaxS);
    EXPECT_EQ(Report.PrimaryGrid()->GetCell(scTestData, 16), c.MaxL);
    EXPECT_EQ(Conclusion(TPerf753::Item), c.Verdict);
  }
}

// These pages round a value when they store it and judge the rounded one, the reverse of the
// frequency and power pages. So -24.96 is stored as -25 and passes, though the raw value is above
// the limit, while -24.94 becomes -24.9 and fails. Deviations keep three significant digits:
// 0.0010049 gives 0.001, and 0.0010051 gives 0.00101.
TEST_F(Perf75EvaluateTest, MeasuredValuesAreJudgedAsStored) {
  struct Case {
    int Item;
    std::function<void(double)> Put;
    TTableGridModel* Grid;
    int Col;
    double Value;
    const char *Stored, *Verdict;
  };
  const std::vector<Case> cases{
      {8, [this](double x) { P754.PutDirectivity(0, x); }, Grid(TPerfGrid::T754), 1, -25.04, "-25", "Соответствует"},
      {8, [this](double x) { P754.PutDirectivity(0, x); }, Grid(TPerfGrid::T754), 1, -24.94, "-24.9", "Не соотв."},
      {8, [this](double x) { P754.PutDirectivity(0, x); }, Grid(TPerfGrid::T754), 1, -24.96, "-25", "Соответствует"},
      {15, [this](double x) { P7510.PutNoise(1, x); P7510.Evaluate(); }, Grid(TPerfGrid::T7510), 3, -119.96, "-120",
       "Соответствует"},
      {15, [this](double x) { P7510.PutNoise(1, x); P7510.Evaluate(); }, Grid(TPerfGrid::T7510), 3, -119.94, "-119.9",
       "Не соотв."},
      {16, [this](double x) { P7511.PutDeviation(0, x); }, Grid(TPerfGrid::T7511), 4, 0.0010049, "0.001",
       "Соответствует"},
      {16, [this](double x) { P7511.PutDeviation(0, x); }, Grid(TPerfGrid::T7511), 4, 0.0010051, "0.00101",
       "Не соотв."},
  };
  // The other cells of each page complete and well inside the limits.
  P754.PutDirectivity(1, -40);
  P7510.PutNoise(2, -130);
  for (int c = 1; c <= 3; ++c) P7511.PutDeviation(c, 0.0002);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Value);
    // PutDirectivity and PutDeviation evaluate on their own, but PutNoise just stores, which is
    // why the noise cases call Evaluate themselves.
    c.Put(c.Value);
    EXPECT_EQ(c.Grid->GetCell(c.Col, 0), c.Stored);
    EXPECT_EQ(Data(c.Item), c.Stored);
    EXPECT_EQ(Conclusion(c.Item), c.Verdict);
  }
  // The measured cells still hold the last case run on their page, in rounded form.
  EXPECT_EQ(Grid(TPerfGrid::T754)->GetCell(1, 0), "-25");
  EXPECT_EQ(Grid(TPerfGrid::T7510)->GetCell(1, 0), "-119.9");
  EXPECT_EQ(Grid(TPerfGrid::T7511)->GetCell(0, 0), "0.00101");
}

TEST_F(Perf75EvaluateTest, IncompleteMeasuredPagesShowWhatTheyHave) {
  P754.PutDirectivity(1, -30.04);
  EXPECT_EQ(Grid(TPerfGrid::T754)->GetCell(1, 2), "-30");
  EXPECT_EQ(Data(TPerf754::Item), "");
  EXPECT_EQ(Conclusion(TPerf754::Item), "");
  P7511.PutDeviation(3, 0.0004);
  EXPECT_EQ(Grid(TPerfGrid::T7511)->GetCell(4, 0), "0.0004");
  EXPECT_EQ(Conclusion(TPerf7511::Item), "");
  // The noise page clears only its conclusion when incomplete.
  P7510.PutNoise(1, -121);
  P7510.PutNoise(2, -119);
  P7510.Evaluate();
  ASSERT_EQ(Conclusion(TPerf7510::Item), "Не соотв.");
  // The reading emptied here is the one that gave -119. The -119 expected below is therefore the
  // earlier result left standing, not a new maximum, which would be -121.
  Grid(TPerfGrid::T7510)->SetCell(2, 0, "");
  P7510.Evaluate();
  EXPECT_EQ(Conclusion(TPerf7510::Item), "");
  EXPECT_EQ(Data(TPerf7510::Item), "-119");
  EXPECT_EQ(Grid(TPerfGrid::T7510)->GetCell(3, 0), "-119");
}

// The lines mix measured cells with planted values for derived ones, such as 9E-01 for a frequency
// error and 5 for a port maximum. If loading let them in, or evaluation did not replace them, the
// expectations would show them.
TEST_F(Perf75EvaluateTest, ReportKeepsTheStoredBlocksAndEvaluatesAfterLoading) {
  TFastIni ini("");
  const std::vector<std::pair<std::string, std::string>> lines{
      {"7.5.1", "Cell[1][0]=300001"},  {"7.5.1", "Cell[1][1]=3200001000"}, {"7.5.1", "Cell[2][0]=9E-01"},
      {"7.5.3", "Cell[1][0]=-17"},     {"7.5.3", "Cell[1][1]=-19"},        {"7.5.3", "Cell[2][0]=-26"},
      {"7.5.3", "Cell[2][1]=-31"},     {"7.5.3", "Cell[1][2]=5"},          {"7.5.5", "Cell[3][1]=-33"},
      {"7.5.6", "Cell[0][0]=-40"},     {"7.5.10", "Cell[1][0]=-121"},      {"7.5.10", "Cell[2][0]=-122.5"},
      {"7.5.10", "Cell[3][0]=0"},      {"7.5.11", "Cell[2][0]=0.0002"},
  };
  for (const auto& [section, line] : lines) {
    const auto eq = line.find('=');
    ini.WriteString(section, line.substr(0, eq), line.substr(eq + 1));
  }
  Report.ClearResults();
  for (const char* name : {"7.5.1", "7.5.2", "7.5.3", "7.5.4", "7.5.5", "7.5.6", "7.5.10", "7.5.11"}) {
    const TPerfSection* section = Report.Section(name);
    ASSERT_NE(section, nullptr) << name;
    // Loading just fills the stored blocks; Evaluate has to follow to bring the derived cells and
    // the summary into line with them.
    LoadBlocks(&ini, name, section->Blocks);
    section->Evaluate();
  }
  // Cells outside the stored blocks are ignored; the derived ones are computed again.
  EXPECT_EQ(Grid(TPerfGrid::T751)->GetCell(2, 0), "3E-06");
  EXPECT_EQ(Conclusion(TPerf751::Item), "Соответствует");
  EXPECT_EQ(Grid(TPerfGrid::T753)->GetCell(1, 2), "-17");
  EXPECT_EQ(Conclusion(TPerf753::Item), "Соответствует");
  // One harmonic cell of twenty is loaded, enough for a label but not for a verdict.
  EXPECT_EQ(P755.ResultText(), "-33");
  EXPECT_EQ(Conclusion(TPerf755::Item), "");
  EXPECT_EQ(Conclusion(TPerf756::Item), "Соответствует");
  EXPECT_EQ(Grid(TPerfGrid::T7510)->GetCell(3, 0), "-121");
  EXPECT_EQ(Conclusion(TPerf7510::Item), "Соответствует");
  EXPECT_EQ(Grid(TPerfGrid::T7511)->GetCell(4, 0), "0.0002");

  // Saved back: only the stored blocks, only non-empty cells.
  TFastIni out("");
  // The frequency errors, the port maxima and the noise maximum are filled at this point, so their
  // absence from the output shows that the blocks exclude them.
  for (const char* name : {"7.5.1", "7.5.3", "7.5.10"}) SaveBlocks(&out, name, Report.Section(name)->Blocks);
  EXPECT_TRUE(out.ValueExists("7.5.1", "Cell[1][0]"));
  EXPECT_FALSE(out.ValueExists("7.5.1", "Cell[2][0]"));
  EXPECT_FALSE(out.ValueExists("7.5.3", "Cell[1][2]"));
  EXPECT_FALSE(out.ValueExists("7.5.10", "Cell[3][0]"));

  // Clearing empties the derived cells and labels too.
  Report.ClearResults();
  EXPECT_EQ(Grid(TPerfGrid::T751)->GetCell(3, 0), "");
  EXPECT_EQ(Grid(TPerfGrid::T753)->GetCell(2, 2), "");
  EXPECT_EQ(Grid(TPerfGrid::T7510)->GetCell(3, 0), "");
  EXPECT_EQ(Grid(TPerfGrid::T7511)->GetCell(4, 0), "");
  EXPECT_EQ(P755.ResultText(), "");
  // The nominal frequency belongs to the page's fixed design, so clearing the results must leave
  // it in place.
  EXPECT_EQ(Grid(TPerfGrid::T751)->GetCell(0, 1), "3200");
}

}  // namespace
