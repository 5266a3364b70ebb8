// The factory protocol form offscreen: its tabs and Russian texts in either language, the
// main tab's buttons, the modal run with its report, test 2 typed in, and printing.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "controls/ScrollBox2.h"
#include "controls/TableGrid.h"
#include "core/DataFolders.h"
#include "core/FastIni.h"
#include "core/FileIO.h"
#include "core/Lang.h"
#include "service/FactoryTest.h"
#include "tests/service/ServiceFormFixture.h"
#include "tests/service/perfgui/GridTitlesFit.h"
#include "ui/Modal.h"
#include "service/model/factory/FactoryProtocol.h"
#include "service/model/factory/FactoryReport.h"
#include "tests/support/FileUsingChild.h"
#include "tests/support/gui/GuiTest.h"

namespace {

class FactoryTestForm : public TServiceFormTest<TFactoryTest> {
 protected:
  void SetUp() override {
    TServiceFormTest::SetUp();
    TAppContext::Instance().Attach<IDesktopOpener>(&Opener);
  }
  TFactoryTest& Make(bool english) {
    UseLanguage(english);
    Form = std::make_unique<TFactoryTest>(nullptr, runModal);
    Form->Report->ReadSerialNumber = [this] { return Serial; };
    Form->Report->TodayText = [] { return std::string("13.12.2026"); };
    return *Form;
  }
  std::string ReportFile() const { return GetPerformanceTestFolder(false) + "AB12CD34.fct"; }

  TServiceFormOpener Opener;
};

TEST_F(FactoryTestForm, TwelveTabsInScrollBoxesWithRussianTextsInEitherLanguage) {
  for (bool english : {false, true}) {
    SCOPED_TRACE(english);
    TFactoryTest& form = Make(english);
    EXPECT_TRUE(form.windowFlags() & Qt::Tool);
    ASSERT_EQ(form.PageControl1->count(), 12);
    const char* captions[12] = {"Главная", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11-15", "16"};
    for (int i = 0; i < 12; ++i) {
      EXPECT_EQ(form.PageControl1->tabText(i).toStdString(), captions[i]);
      auto* box = form.PageControl1->widget(i)->findChild<TScrollBox2*>();
      ASSERT_NE(box, nullptr) << i;
      EXPECT_FALSE(box->AutoScrollInViewEnabled()) << i;
    }
    EXPECT_EQ(Current(), "tsProtocol");
    EXPECT_EQ(Text("lbHeader1"),
              "Протокол приемо-сдаточных испытаний измерителя комплексных коэффициентов передачи и отражения "
              "\"Квезо-716\"");
    EXPECT_EQ(Text("lbHeader2"), "Серийный номер прибора: ");
    EXPECT_EQ(Text("lbHeader3"), "Дата испытаний: ");
    EXPECT_FALSE(form.edDate->hasFrame());
    TTableGrid* protocol = form.Grid("grProtocol");
    EXPECT_FALSE(protocol->isEnabled());
    EXPECT_EQ(protocol->parentWidget(), form.pnProtocol);
    EXPECT_EQ(protocol->GetCell(2, 34), "Не более ");
    for (const char* name : {"gr3", "gr4", "gr9"}) EXPECT_FALSE(form.Grid(name)->isEnabled()) << name;
    EXPECT_TRUE(form.Grid("gr2")->isEnabled());
    for (const char* name : {"bt1", "bt2", "bt11", "bt16"}) EXPECT_EQ(Text(name), "Выполнить");
    EXPECT_EQ(Text("btClose"), "Закрыть");
    EXPECT_EQ(Text("btPrint"), "Печать");
    EXPECT_EQ(Text("bt9_Main"), "На Главную");
    EXPECT_EQ(Text("lb9_After2"), "После воздействия");
    EXPECT_EQ(Text("bt_m4"), "Измерить");
    Click("bt1");
    EXPECT_EQ(protocol->GetCell(4, 0), english ? "Pass" : "Соответствует");
    Form.reset();
  }
}

// The test tables were filled and sized before their tabs were ever shown: once shown,
// each holds its whole table without scroll bars of its own.
TEST_F(FactoryTestForm, EveryTestTableShowsWholeOnItsTab) {
  Make(false);
  Form->resize(1000, 760);
  Form->show();
  for (const char* name : {"gr2", "gr3", "gr4", "gr5", "gr7", "gr8", "gr9"}) {
    SCOPED_TRACE(name);
    Form->ShowPage(std::string("ts") + (name + 2));
    Form->grab();  // painted as the screen shows it
    TTableGrid* grid = Form->Grid(name);
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(grid->isVisible());
    EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(grid->verticalScrollBar()->isVisible());
    EXPECT_GE(grid->ClientWidth(), grid->TotalWidth());
  }
}

TEST_F(FactoryTestForm, RunButtonsShowTheirTabsAndEveryTabReturns) {
  TFactoryTest& form = Make(false);
  const struct {
    const char* Button;
    const char* Page;
  } cases[] = {{"bt2", "ts2"}, {"bt5", "ts5"}, {"bt9", "ts9"}, {"bt11", "ts11"}, {"bt16", "ts16"}};
  std::vector<std::string> shown;
  form.SetShowHandler("ts5", [&shown] { shown.push_back("ts5"); });
  for (const auto& c : cases) {
    Click(c.Button);
    EXPECT_EQ(Current(), c.Page);
    Click((std::string("bt") + (c.Page + 2) + "_Main").c_str());
    EXPECT_EQ(Current(), "tsProtocol");
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"ts5"}));
  // Showing test 2 puts the current cell on port 1's value.
  TTableGrid* gr2 = form.Grid("gr2");
  EXPECT_EQ(gr2->Row(), 0);
  EXPECT_EQ(gr2->Col(), 1);
}

TEST_F(FactoryTestForm, ANewReportRunsModallyAndIsSavedWhenTheFormCloses) {
  TFactoryTest& form = Make(false);
  WhenShown([this] {
    EXPECT_TRUE(Form->isModal());
    EXPECT_EQ(Text("lbSerial"), "AB12CD34");
    EXPECT_EQ(Text("edDate"), "13.12.2026");
    Form->edDate->selectAll();
    QTest::keyClicks(Form->edDate, "14.12.2026");
    // The operator types both ports' values.
    TTableGrid* gr2 = Form->Grid("gr2");
    gr2->InternalSetCell(1, 0, "5.25", true, true);
    EXPECT_EQ(Text("lb2_Res"), "0.03");
    gr2->InternalSetCell(1, 1, "5.17", true, true);
    EXPECT_EQ(Text("lb2_Res"), "-0.05");
    EXPECT_EQ(Form->Grid("grProtocol")->GetCell(4, 1), "Не соотв.");
    Click("btClose");
  });
  form.NewReport();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(ReadBytes(ReportFile()),
            "[Report]\r\nS/N=AB12CD34\r\nDate=14.12.2026\r\n\r\n[2]\r\nCell[1][0]=5.25\r\nCell[1][1]=5.17\r\n\r\n");

  // A shutdown ends the modal run as a close does: the report is saved.
  WhenShown([this] {
    EXPECT_EQ(Text("edDate"), "14.12.2026");
    EXPECT_EQ(Text("lb2_Res"), "-0.05");
    Click("bt1");
    Loop->requestShutdown();
  });
  form.OpenReport(ReportFile());
  // On disk in code page 1251.
  EXPECT_EQ(TFastIni(ReportFile()).ReadString("Report", "Cell[4][0]", ""), "Соответствует");
}

TEST_F(FactoryTestForm, PrintingSavesTheProtocolPanelAsABitmapForTheDesktop) {
  std::filesystem::create_directories(GetDataRoot());
  TFactoryTest& form = Make(false);
  Click("btPrint");
  const std::string path = GetDataRoot() + "$$temp.bmp";
  ASSERT_EQ(Opener.Opened, (std::vector<std::string>{path}));
  ExpectBitmapOf(path, *form.pnProtocol);
}

// Two instances sharing the data root print a protocol at once: the second waits, the loop
// running, until the other's use of "$$temp.bmp" has ended, then writes and hands on its own.
TEST_F(FactoryTestForm, PrintingTakesTurnsWithAnotherInstanceUsingThePrintImage) {
  std::filesystem::create_directories(GetDataRoot());
  const std::string path = GetDataRoot() + "$$temp.bmp";
  TFileUsingChild other(path, "the other instance's protocol");
  ASSERT_TRUE(other.Holding());
  TFactoryTest& form = Make(false);
  // A second try of the claim follows a refused first one: the other's use ends there.
  int tries = 0;
  auto faults = std::make_unique<TFileFaults>();
  faults->Inject = [&](TFileStep step, const std::string& at) {
    if (step == TFileStep::Lock && at + "/" == GetDataRoot() && ++tries == 2) other.Release();
    return 0;
  };
  TAppContext::Instance().Install(std::move(faults));
  Click("btPrint");
  EXPECT_TRUE(other.Release()) << "the other instance's image was replaced while in use";
  EXPECT_EQ(tries, 2);
  EXPECT_TRUE(Notifier.Boxes.empty());
  ASSERT_EQ(Opener.Opened, (std::vector<std::string>{path}));
  ExpectBitmapOf(path, *form.pnProtocol);
}

// The protocol's headers read whole in either language: "Номер;пункта;методики" takes
// three lines in a column that had room for two of them.
TEST_F(FactoryTestForm, EveryLineOfTheProtocolHeadersFitsItsColumn) {
  for (bool english : {false, true}) {
    SCOPED_TRACE(english ? "English" : "Russian");
    TFactoryTest& form = Make(english);
    TTableGrid& grid = *form.Grid("grProtocol");
    ASSERT_EQ(grid.Columns[1].Title(), "Номер;пункта;методики");
    ExpectTitlesFit(grid, 4);
    // The printed panel still holds the grid with its right border.
    EXPECT_LE(grid.geometry().right(), form.pnProtocol->width());
    EXPECT_GE(grid.width(), grid.TotalWidth() + 2);
  }
}

// The printed panel holds the whole protocol: the longest conclusion shows uncut inside
// its column, the grid's right border lies inside the panel, and the run buttons of tests
// 1 and 2 (adjacent rows) stay apart.
TEST_F(FactoryTestForm, TheConclusionFitsItsColumnAndTheGridKeepsItsRightBorder) {
  TFactoryTest& form = Make(false);
  form.Report->ToggleTest1();
  TTableGrid* grid = form.Grid("grProtocol");
  ASSERT_EQ(grid->GetCell(fcConclusion, 0), "Соответствует");
  const QImage image = form.pnProtocol->grab().toImage();
  SaveGrabForPeople(image, "factory-protocol");

  const TRect cell = grid->CellRectToClient(grid->GetCellRect(fcConclusion, 0));
  const QPoint topLeft = grid->viewport()->mapTo(form.pnProtocol, QPoint(cell.Left, cell.Top));
  const QPoint bottomRight = grid->viewport()->mapTo(form.pnProtocol, QPoint(cell.Right, cell.Bottom));
  ASSERT_LT(bottomRight.x(), image.width() - 1) << "the grid's right border lies inside the panel";
  auto dark = [&image](int x, int y) { return qGray(image.pixel(x, y)) < 128; };
  int ink = 0, rightmostInk = -1;
  for (int y = topLeft.y() + 3; y < bottomRight.y() - 2; ++y)
    for (int x = topLeft.x() + 2; x < bottomRight.x() - 1; ++x)
      if (dark(x, y)) {
        ++ink;
        rightmostInk = std::max(rightmostInk, x);
      }
  EXPECT_GT(ink, 20);
  // Clipped text runs into the cell's edge; whole text ends before it.
  EXPECT_LT(rightmostInk, bottomRight.x() - 3);
  // The right border: a line down the whole cell at its right edge.
  int border = 0;
  for (int y = topLeft.y() + 1; y < bottomRight.y(); ++y)
    border += dark(bottomRight.x(), y) || dark(bottomRight.x() - 1, y) ? 1 : 0;
  EXPECT_GE(border, bottomRight.y() - topLeft.y() - 2);

  auto* first = form.findChild<QPushButton*>("bt1");
  auto* second = form.findChild<QPushButton*>("bt2");
  ASSERT_TRUE(first && second);
  EXPECT_FALSE(first->geometry().intersects(second->geometry()));
  EXPECT_GE(first->x(), form.pnProtocol->width());
}

}  // namespace
