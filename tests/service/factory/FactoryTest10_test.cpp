// Factory test 10: the smaller isolation of both directions per band against its limit.

#include <gtest/gtest.h>

#include <string>

#include "controls/model/TableGrid.h"
#include "service/model/factory/FactoryReport.h"
#include "service/model/factory/FactoryTest10.h"
#include "tests/support/ServiceBench/ServiceBench.h"

namespace {

// Judges the three bands of gr10, first from typed cells, then through the set-up, normalisation
// and measurement on the bench. Fill writes the two directions of each band and evaluates; the
// results are then read from column 3 of the grid, from protocol rows 27 to 29 and from the
// conclusion in row 26. Both fixtures register the test before they use gr10. The bench fixture
// also needs its host set in the report, because waits and presets go through it and a test can
// cancel them there.
class FactoryIsolation : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterFactoryTest10(Report);
    Grid = Report.Grid("gr10");
  }
  // Rewrites all six cells before evaluating, so no direction keeps a value from the case before.
  void Fill(const std::string (&cells)[3][2]) {
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 2; ++col) Grid->SetCell(1 + col, row, cells[row][col]);
    EvaluateFactoryTest10(Report);
  }
  std::string Conclusion() const { return Report.Protocol()->GetCell(4, 26); }
  TFactoryReport Report{true};
  TTableGridModel* Grid = nullptr;
};

TEST_F(FactoryIsolation, TheSmallerDirectionOfEachBandMeetsItsLimit) {
  // The cases fix the limits from both sides: 140 passes and 139.9 fails in the first band, 145
  // passes and 144.9 fails in the second, 140 passes in the third. The smaller direction decides,
  // so 150 and 141.2 give 141.2. The result is written as a number, so "140.0" comes back as
  // "140".
  const struct {
    std::string Cells[3][2];
    const char* Minimum[3];
    bool Pass;
  } cases[] = {
      {{{"150", "141.2"}, {"150", "146"}, {"140.5", "150"}}, {"141.2", "146", "140.5"}, true},
      {{{"150", "150"}, {"144.9", "150"}, {"150", "150"}}, {"150", "144.9", "150"}, false},
      {{{"150", "150"}, {"150", "150"}, {"150", "140.0"}}, {"150", "150", "140"}, true},
      {{{"140", "150"}, {"145", "150"}, {"150", "140"}}, {"140", "145", "140"}, true},
      {{{"139.9", "150"}, {"150", "150"}, {"150", "150"}}, {"139.9", "150", "150"}, false},
      {{{"150", "150"}, {"150", ""}, {"150", "150"}}, {"150", "0", "150"}, false},  // missing counts as 0
      {{{"150", "150"}, {"150", "150"}, {"abc", "150"}}, {"150", "150", "0"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Cells[1][0] + " " + c.Cells[1][1]);
    Fill(c.Cells);
    for (int row = 0; row < 3; ++row) {
      EXPECT_EQ(Grid->GetCell(3, row), c.Minimum[row]) << row;
      EXPECT_EQ(Report.Protocol()->GetCell(3, 27 + row), c.Minimum[row]) << row;
    }
    EXPECT_EQ(Conclusion(), c.Pass ? Report.PassText : Report.FailText);
  }
}

// An empty first cell means there is no measurement, unlike an empty cell elsewhere, which counts
// as 0 and fails. The full grid is judged first, so the blanks expected afterwards show that old
// results are removed.
TEST_F(FactoryIsolation, NoFirstCellNoConclusion) {
  Fill({{"150", "150"}, {"150", "150"}, {"150", "150"}});
  ASSERT_EQ(Conclusion(), Report.PassText);
  Fill({{"", "150"}, {"150", "150"}, {"150", "150"}});
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(Report.Protocol()->GetCell(3, 27 + row), "") << row;
    EXPECT_EQ(Grid->GetCell(3, row), "") << row;
  }
  EXPECT_EQ(Conclusion(), "");
}

}  // namespace

namespace {

// The isolation set-up, normalisation and measurement on the bench.
class FactoryIsolationBench : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterFactoryTest10(Report);
    Report.Host = &Bench.Host;
    Bench.Connect();
  }
  TServiceBench Bench;
  TFactoryReport Report{true};
};

TEST_F(FactoryIsolationBench, ThreeBandsOfSegmentsBothDirectionsAgainstMemory) {
  FactoryTest10Show(Report);
  TChannel* channel = Bench.View->Channel;
  TScanRange& range = *channel->Range;
  EXPECT_EQ(range.SweepType, TSweepType::Segment);
  ASSERT_EQ(range.GetSegmentCount(), 3);
  const double bands[3][2] = {{0.3e6, 2e6}, {2e6, 2.5e9}, {2.5e9, 3.2e9}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(range.GetSegmentPoints(i), 50) << i;
    EXPECT_DOUBLE_EQ(range.GetSegmentStart(i), bands[i][0]) << i;
    EXPECT_DOUBLE_EQ(range.GetSegmentStop(i), bands[i][1]) << i;
  }
  EXPECT_EQ(Service->StepAtt, 0);
  EXPECT_TRUE(Service->AttControl);
  ASSERT_EQ(channel->Count(), 2);
  EXPECT_EQ(channel->Trace(0)->Parameter, MeasParam::S21);
  EXPECT_EQ(channel->Trace(1)->Parameter, MeasParam::S12);
  EXPECT_EQ(Bench.Host.Calls, (std::vector<std::string>{"Preset", "SetShowSegmBaseOrder 1"}));

  // A cancelled normalisation leaves the traces as they were.
  Bench.Host.CancelWaitAt(1);
  // The cancelled call leaves the math at Norm; only the second call, whose waits complete, brings
  // both traces to Div.
  FactoryTest10Normalise(Report);
  EXPECT_EQ(channel->Trace(0)->DataMath, TDataMath::Norm);
  FactoryTest10Normalise(Report);
  EXPECT_EQ(channel->Trace(0)->DataMath, TDataMath::Div);
  EXPECT_EQ(channel->Trace(1)->DataMath, TDataMath::Div);

  // A cancelled measurement changes nothing.
  Report.Grid("gr10")->SetCell(1, 0, "150");
  // The count starts again from this call, so 1 means the next wait, whatever number the
  // normalisations used.
  Bench.Host.CancelWaitAt(1);
  MeasureFactoryTest10(Report);
  EXPECT_EQ(Report.Grid("gr10")->GetCell(1, 0), "150");
  EXPECT_EQ(Report.Grid("gr10")->GetCell(1, 1), "");
  EXPECT_DOUBLE_EQ(range.IFBW, 1);
}

}  // namespace
