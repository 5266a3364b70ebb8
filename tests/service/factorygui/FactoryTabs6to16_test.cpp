// The factory form's tabs for tests 6, 10, 11 to 15 and 16 offscreen: their controls and
// texts, the result label of test 6, and each button and set-up reaching its test on the
// instrument bench.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "controls/TableGrid.h"
#include "engine/ranges/ScanRange.h"
#include "engine/sweep/ServiceSettings.h"
#include "service/FactoryTest.h"
#include "service/model/factory/FactoryTest6.h"
#include "tests/support/ServiceBench/ServiceBench.h"
#include "traces/Trace.h"

namespace {

// Drives the factory form through its own widgets: buttons are found by object name and clicked,
// tabs are opened with ShowPage, and the effect is read back from labels, tables and the bench
// host. The fixture prepares and connects the bench, then builds the form on the bench's host, so
// a click runs the form's handler against the simulated instrument. The host's call list and wait
// count add up through a test, so a test with several steps clears the list or compares with an
// earlier count. Cancelled waits keep the measuring runs short.
class FactoryTabs6to16 : public ::testing::Test {
 protected:
  void SetUp() override {
    Bench.Sweep(11, 1e9, 2e9, 1000, 2);
    Bench.Connect();
    // The handler returns 0 without running the dialog it is given, so a dialog passed to it
    // cannot block the test.
    Form = std::make_unique<TFactoryTest>(&Bench.Host, [](QDialog&) { return 0; });
  }
  // The form was given a pointer to Bench.Host, so it has to go while the bench still exists.
  void TearDown() override { Form.reset(); }
  // May return null: EXPECT_NE records the failure but does not stop the test, and the ASSERT
  // macros cannot be used in a function that returns a value. Callers check the pointer, as Click
  // does.
  QPushButton* Button(const char* name) const {
    auto* button = Form->findChild<QPushButton*>(name);
    EXPECT_NE(button, nullptr) << name;
    return button;
  }
  // Looks for a label first, then for a button. A missing control has to be reported explicitly,
  // because the empty string returned for it would match the empty text expected of lb6_Res.
  std::string Text(const char* name) const {
    if (auto* label = Form->findChild<QLabel*>(name)) return label->text().toStdString();
    if (auto* button = Form->findChild<QPushButton*>(name)) return button->text().toStdString();
    ADD_FAILURE() << "no control " << name;
    return {};
  }
  void Click(const char* name) {
    if (QPushButton* button = Button(name)) QTest::mouseClick(button, Qt::LeftButton);
  }
  TTrace* Trace(int index) const { return Bench.View->Channel->Trace(index); }

  TServiceBench Bench;
  std::unique_ptr<TFactoryTest> Form;
};

TEST_F(FactoryTabs6to16, ControlsWithTheirTextsOnTheirTabs) {
  const struct {
    const char* Page;
    const char* Name;
    const char* Text;
  } cases[] = {
      {"ts6", "lb6_Title", "6. Время установления синтезаторов"},
      {"ts6", "lb6_Max", "Максимум:"},
      {"ts6", "lb6_Res", ""},
      {"ts6", "bt6_m", "Измерить"},
      {"ts10", "lb10_Title", "10. Определение развязки портов"},
      {"ts10", "bt10_Cal", "Калибровка"},
      {"ts10", "bt10_m", "Измерение"},
      {"ts11", "lb11_Title", "11. Проверка уровня мощности 10 дБм"},
      {"ts11", "lb12_Title", "12. Компрессия приемников"},
      {"ts11", "lb13_Title", "13. Изменение крутизны ЦАП в динамическом диапазоне"},
      {"ts11", "lb13a_Title", "Определение кода ЦАП +2 дБ"},
      {"ts11", "lb14_Title", "14. Характеристика рабочего участка ЦАП"},
      {"ts11", "lb15_Title", "15. Проверка минимального уровня мощности"},
      {"ts11", "bt11_m1", "Измерить мощность порт 1"},
      {"ts11", "bt11_m2", "Измерить мощность порт 2"},
      {"ts11", "bt11_m3", "Соединить кабелем порт 1 и 2"},
      {"ts11", "Button2", "Уст. \"0\" мощн."},
      {"ts11", "bt11_Main", "На Главную"},
      {"ts16", "lb16_Title", "16. Переходные процессы"},
      {"ts16", "bt16_1", "Измерить"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Text(c.Name), c.Text);
    // Text searches the whole form; this second search starts at the page's content and so shows
    // that the control sits on the right tab.
    QWidget* control = Form->PageContent(c.Page)->findChild<QWidget*>(c.Name);
    EXPECT_NE(control, nullptr);
  }
  // The measured tables take no typing; the operator's +2 dB codes and test 11's do.
  for (const char* name : {"gr6", "gr10", "gr13", "gr14", "gr16"}) EXPECT_FALSE(Form->Grid(name)->isEnabled()) << name;
  for (const char* name : {"gr11", "gr12", "gr13a", "gr15"}) EXPECT_TRUE(Form->Grid(name)->isEnabled()) << name;
  // The six tables of tab 11-15 do not overlap.
  const char* stacked[] = {"gr11", "gr12", "gr13", "gr13a", "gr14", "gr15"};
  // Comparing neighbours is enough, as the list runs from top to bottom. QRect's bottom() is the
  // last row inside the rectangle, so tables that just touch still pass the strict comparison.
  for (int i = 0; i + 1 < 6; ++i) {
    EXPECT_LT(Form->Grid(stacked[i])->geometry().bottom(), Form->Grid(stacked[i + 1])->geometry().top()) << i;
  }
}

// Every table shows whole on its tab, inside the tab's scroll box, with no scroll bar of
// its own, under its column titles.
TEST_F(FactoryTabs6to16, EachTableShowsWholeUnderItsTitles) {
  const struct {
    const char* Page;
    const char* Grid;
    std::vector<std::string> Titles;  // from column 0; fewer than the columns: the first ones
  } cases[] = {
      {"ts6", "gr6", {"Задержка,;мкс", "СКО S11 в полосе 100 МГц с центром:\\1650 МГц"}},
      {"ts10", "gr10", {"Частота, МГц", "Развязка, дБ\\Порт 1", "Развязка, дБ\\Порт 2", "Развязка, дБ\\Минимум"}},
      {"ts11", "gr11", {"Порт", "Мин. ступень;аттенюатора, дБ", "Макс. ступень;аттенюатора, дБ",
                        "Макс. регулировка;ЦАП, дБ"}},
      {"ts11", "gr12", {"Порт", "Компрессия приемника, дБ\\Опорного сигнала",
                        "Компрессия приемника, дБ\\Тестового сигнала"}},
      {"ts11", "gr13", {"Ступень;атт.", "P, дБ", "P, дБ", "P, дБ", "P, дБ", "S, дБ"}},
      {"ts11", "gr13a", {"Порт 1", "Порт 2"}},
      {"ts11", "gr14", {"Код ЦАП", "дБ", "дБ", "дБ", "дБ", "Код ЦАП"}},
      {"ts11", "gr15", {"Порт", "Минимальная; мощность, дБм"}},
      {"ts16", "gr16", {"Наименование;теста", "Порт1", "Порт2", "Максимум"}},
  };
  // A widget in a hidden window reports isVisible() as false, so without showing the form, and
  // each page in turn, the scroll bar checks below would pass whatever the layout.
  Form->show();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Grid);
    Form->ShowPage(c.Page);
    TTableGrid* grid = Form->Grid(c.Grid);
    for (std::size_t i = 0; i < c.Titles.size(); ++i) EXPECT_EQ(grid->Columns[static_cast<int>(i)].Title(), c.Titles[i]) << i;
    EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(grid->verticalScrollBar()->isVisible());
    EXPECT_GE(grid->ClientWidth(), grid->TotalWidth());
    // The height needed is the header lines plus the data rows, all at the default row height.
    EXPECT_GE(grid->ClientHeight(), (grid->HeaderLine() + grid->RowCount()) * grid->DefRowHeight());
    EXPECT_LE(grid->geometry().right(), grid->parentWidget()->width());
  }
  EXPECT_EQ(Form->Grid("gr6")->GetCell(0, 12), "Время уст:");
  EXPECT_EQ(Form->Grid("gr15")->GetCell(0, 2), "Максимум:");
}

TEST_F(FactoryTabs6to16, TheSettlingLabelFollowsEveryEvaluationAndTest2KeepsItsOwn) {
  TTableGrid* gr6 = Form->Grid("gr6");
  // Rows 0 to 6 are the delays from 90 down to 50 us. Row 7, 45 us, holds 0.0031, which is over
  // twice the first value (2 * 0.0015 = 0.003), so column 1 settles at 50.
  for (int row = 0; row < FactoryTest6Delays; ++row) gr6->SetCell(1, row, row < 7 ? "0.0015" : "0.0031");
  EvaluateFactoryTest6(*Form->Report);
  EXPECT_EQ(Text("lb6_Res"), "50");
  // Clearing evaluates the test again, and that empties the label without a separate call.
  Form->Report->ClearResults();
  EXPECT_EQ(Text("lb6_Res"), "");
  // Test 2's label is still updated through the same hook.
  Form->Grid("gr2")->InternalSetCell(1, 0, "5.25", true, true);
  EXPECT_EQ(Text("lb2_Res"), "0.03");
  // The change in test 2's table must leave test 6's label as the clearing left it.
  EXPECT_EQ(Text("lb6_Res"), "");
}

TEST_F(FactoryTabs6to16, ShowingTabs10And11SetsThemUpAndTabs6And16DoNothing) {
  Form->ShowPage("ts6");
  Form->ShowPage("ts16");
  EXPECT_TRUE(Bench.Host.Calls.empty());
  Form->ShowPage("ts10");
  EXPECT_EQ(Bench.Host.Calls, (std::vector<std::string>{"Preset", "SetShowSegmBaseOrder 1"}));
  Bench.Host.Calls.clear();
  // Moves the level off 10 first, so that the 10 read below can only come from showing the tab.
  Service->SetTestLevel(0);
  Form->ShowPage("ts11");
  EXPECT_EQ(Bench.Host.Calls, (std::vector<std::string>{"Preset"}));
  EXPECT_EQ(Service->TestLevel, 10);
}

TEST_F(FactoryTabs6to16, ZeroingDisablesTheFormMeanwhile) {
  std::vector<bool> enabledWhileZeroing;
  // Runs in the middle of the zeroing. Collecting the states in a vector also proves that the hook
  // ran exactly once; a single flag could not tell that.
  Bench.Host.Zero = [this, &enabledWhileZeroing] { enabledWhileZeroing.push_back(Form->isEnabled()); };
  Click("Button2");
  EXPECT_EQ(enabledWhileZeroing, (std::vector<bool>{false}));
  EXPECT_EQ(Bench.Host.Calls, (std::vector<std::string>{"ZeroPowerSensor"}));
  EXPECT_TRUE(Form->isEnabled());
}

TEST_F(FactoryTabs6to16, TheMeasureButtonsRunTheirTests) {
  // Test 6: a cancelled first wait presets and ends the run.
  Bench.Host.CancelWaitAt(1);
  Click("bt6_m");
  EXPECT_EQ(Bench.Host.Waits(), 1);
  // The first preset opens the run, the second follows the cancelled wait.
  EXPECT_EQ(Bench.Host.Calls, (std::vector<std::string>{"Preset", "Preset"}));
  EXPECT_EQ(Form->Grid("gr6")->GetCell(1, 0), "");

  // Test 10, on the tab's segments: the normalisation sweeps at 100 Hz and divides both
  // traces by their memory; a cancelled measurement sweeps at 1 Hz and writes nothing.
  Form->ShowPage("ts10");
  Bench.View->SetEnabled(true);
  // Drops the calls made by showing the tab, so the empty list expected at the end of this part
  // shows that neither button presets the instrument.
  Bench.Host.Calls.clear();
  TScanRange& range = *Bench.View->Channel->Range;
  Click("bt10_Cal");
  EXPECT_DOUBLE_EQ(range.IFBW, 100);
  EXPECT_EQ(Trace(0)->DataMath, TDataMath::Div);
  EXPECT_EQ(Trace(1)->DataMath, TDataMath::Div);
  // A known value in the cell reveals both an overwrite and a clearing by the cancelled run; an
  // empty cell would hide the latter.
  Form->Grid("gr10")->SetCell(1, 1, "150");
  Bench.Host.CancelWaitAt(1);
  Click("bt10_m");
  EXPECT_DOUBLE_EQ(range.IFBW, 1);
  EXPECT_EQ(Form->Grid("gr10")->GetCell(1, 1), "150");
  EXPECT_TRUE(Bench.Host.Calls.empty());

  // Test 16: a cancelled first sweep ends the run with no cell written.
  const int waits = Bench.Host.Waits();
  // CancelWaitAt counts from this call, while Waits() is the running total, hence the comparison
  // with the count saved before.
  Bench.Host.CancelWaitAt(1);
  Click("bt16_1");
  EXPECT_EQ(Bench.Host.Waits(), waits + 1);
  for (int row = 0; row < 4; ++row) EXPECT_EQ(Form->Grid("gr16")->GetCell(1, row), "") << row;
}

}  // namespace
