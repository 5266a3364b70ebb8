// Factory test 10: the smaller isolation of both directions per band against its limit.

#include <gtest/gtest.h>

#include <string>

#include "controls/model/TableGrid.h"
#include "service/model/FactoryReport.h"
#include "service/model/FactoryTest10.h"

namespace {

// Writes six isolation values as text into grid "gr10", runs the evaluation and reads the results
// back as text. The smaller value of a row is expected both in grid column 3 and in protocol rows
// 27 to 29, the conclusion in protocol cell (4, 26). Registration comes first, because the grid
// pointer is taken from the report it fills.
class FactoryIsolation : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterFactoryTest10(Report);
    Grid = Report.Grid("gr10");
  }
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
  // The rows pin limits of 140, 145 and 140, each met by equality: the fourth case passes exactly
  // on them, while 144.9 in the second row alone fails the whole test. "140.0" comes back as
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

TEST_F(FactoryIsolation, NoFirstCellNoConclusion) {
  Fill({{"150", "150"}, {"150", "150"}, {"150", "150"}});
  ASSERT_EQ(Conclusion(), Report.PassText);
  // The passing fill before this one leaves results behind, so the blanks below show that they are
  // cleared, not merely never written.
  Fill({{"", "150"}, {"150", "150"}, {"150", "150"}});
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(Report.Protocol()->GetCell(3, 27 + row), "") << row;
    EXPECT_EQ(Grid->GetCell(3, row), "") << row;
  }
  EXPECT_EQ(Conclusion(), "");
}

}  // namespace
