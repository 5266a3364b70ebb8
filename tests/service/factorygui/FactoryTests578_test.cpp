// Tabs 5, 7 and 8 of the factory form offscreen: their controls, the maxima labels that
// follow the evaluation (measured or loaded), and test 7's button driving the program's
// spur search on fake time.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "controls/TableGrid.h"
#include "core/AppContext.h"
#include "core/DataFolders.h"
#include "service/FactoryTest.h"
#include "service/model/SpurSearch.h"
#include "service/model/factory/FactoryTest5.h"
#include "tests/service/ServiceFormFixture.h"
#include "tests/support/FakeClock.h"
#include "ui/Modal.h"

namespace {

// Every run takes its five minutes on the fake clock and finds one spur.
class TFactoryTabSpurRuns : public ISpurSearchRuns {
 public:
  explicit TFactoryTabSpurRuns(FakeClock& clock) : Clock(clock) {}
  TModalResult RunTimed(int milliseconds) override {
    ++Runs;
    Clock.AdvanceMs(milliseconds);
    if (Runs <= Spurs) ++Findings;
    return Runs == ExitAt ? TModalResult::Cancel : TModalResult::OK;
  }
  void ClearFindings() override { Findings = 0; }
  int FindingCount() const override { return Findings; }
  bool LastRunSearched() const override { return true; }

  FakeClock& Clock;
  int Runs = 0;
  int Findings = 0;
  int Spurs = 0;
  int ExitAt = -1;
};

class FactoryTabs578 : public TServiceFormTest<TFactoryTest> {
 protected:
  void SetUp() override {
    TServiceFormTest::SetUp();
    TAppContext::Instance().Attach<IClock>(&Clock);
    Form = std::make_unique<TFactoryTest>(nullptr, runModal);
  }
  void TearDown() override {
    Form.reset();
    TAppContext::Instance().Attach<IClock>(nullptr);
    TServiceFormTest::TearDown();
  }
  // A missing button ends the case.
  void Click(const char* name) {
    auto* button = Form->findChild<QPushButton*>(name);
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
  }
  std::string Protocol(int col, int row) const { return Form->Grid("grProtocol")->GetCell(col, row); }

  FakeClock Clock;
};

TEST_F(FactoryTabs578, TabsCarryTheirTitlesButtonsAndReadOnlyGrids) {
  const struct {
    const char* Name;
    const char* Text;
  } texts[] = {
      {"lb5_Title", "5. Температурная стабильность S11 и S22"},
      {"lb7_Title", "7. Тест игл"},
      {"lb8_Title", "8. Температурная стабильность S21 и S12"},
      {"bt5_m", "Измерить"},
      {"bt7_m", "Измерить"},
      {"bt8_m", "Измерить"},
      {"lb5_Max", "Максимум:"},
      {"lb8_Max", "Максимум:"},
      {"lb5_Res", ""},
      {"lb8_S12", ""},
  };
  for (const auto& t : texts) EXPECT_EQ(Text(t.Name), t.Text) << t.Name;
  const struct {
    const char* Grid;
    const char* Page;
    int Cols;
    int Rows;
  } grids[] = {{"gr5", "ts5", 7, 13}, {"gr7", "ts7", 2, 1}, {"gr8", "ts8", 7, 13}};
  for (const auto& g : grids) {
    TTableGrid* grid = Form->Grid(g.Grid);
    ASSERT_NE(grid, nullptr) << g.Grid;
    EXPECT_FALSE(grid->isEnabled()) << g.Grid;
    EXPECT_EQ(grid->parentWidget(), Form->PageContent(g.Page)) << g.Grid;
    EXPECT_EQ(grid->ColCount(), g.Cols) << g.Grid;
    EXPECT_EQ(grid->RowCount(), g.Rows) << g.Grid;
    // Every row is in view without scrolling the grid.
    EXPECT_GE(grid->height(), (2 + g.Rows) * grid->DefRowHeight()) << g.Grid;
  }
  EXPECT_EQ(Form->Grid("gr8")->GetCell(0, 12), "2:00");
  // The main tab's buttons lead to the three tabs; without an instrument the show
  // handlers set nothing up and must not fail.
  for (const char* page : {"5", "7", "8"}) {
    Click((std::string("bt") + page).c_str());
    EXPECT_EQ(Form->PageControl1->currentWidget()->objectName().toStdString(), std::string("ts") + page);
  }
}

TEST_F(FactoryTabs578, MaximaLabelsFollowEveryEvaluationOfTheirOwnTest) {
  TTableGridModel* gr5 = Form->Grid("gr5");
  gr5->SetCell(1, 0, "25");
  gr5->SetCell(1, 1, "25.25");
  gr5->SetCell(2, 1, "0.006");
  gr5->SetCell(3, 1, "0.004");
  EvaluateFactoryTemperature(*Form->Report, FactoryTest5Index);
  EXPECT_EQ(Text("lb5_S11"), "0.024");
  EXPECT_EQ(Text("lb5_S22"), "0.016");
  EXPECT_EQ(Text("lb5_Res"), "0.024");
  EXPECT_EQ(Protocol(3, 17), "0.024");
  // Test 8's labels stay as they were.
  EXPECT_EQ(Text("lb8_Res"), "");
  // The form's own handler still runs: test 2's result label.
  Form->Grid("gr2")->InternalSetCell(1, 0, "5.25", true, true);
  EXPECT_EQ(Text("lb2_Res"), "0.03");
  // A cleared table empties the labels again.
  for (int c = 1; c <= 3; ++c) gr5->SetCell(c, 1, "");
  EvaluateFactoryTemperature(*Form->Report, FactoryTest5Index);
  for (const char* name : {"lb5_S11", "lb5_S22", "lb5_Res"}) EXPECT_EQ(Text(name), "") << name;
  EXPECT_EQ(Protocol(3, 17), "");
}

TEST_F(FactoryTabs578, MeasureOnTest7RunsTheProgramsSpurSearch) {
  // Without the spur search the button does nothing.
  Click("bt7_m");
  EXPECT_EQ(Form->Grid("gr7")->GetCell(0, 0), "");

  TFactoryTabSpurRuns search(Clock);
  search.Spurs = 3;
  Form->SpurSearch = &search;
  Click("bt7_m");
  EXPECT_EQ(search.Runs, 96);
  EXPECT_EQ(Form->Grid("gr7")->GetCell(0, 0), "8:00:00");
  EXPECT_EQ(Form->Grid("gr7")->GetCell(1, 0), "3");
  EXPECT_EQ(Protocol(3, 21), "3");
  EXPECT_EQ(Protocol(4, 20), "Соответствует");

  // "Exit" in the third run: judged on the first two, which are too short.
  search.Runs = 0;
  search.ExitAt = 3;
  Click("bt7_m");
  EXPECT_EQ(Form->Grid("gr7")->GetCell(0, 0), "0:10:00");
  EXPECT_EQ(Protocol(4, 20), "Не соотв.");
}

}  // namespace
