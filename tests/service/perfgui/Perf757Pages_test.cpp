// The transmission and reflection pages on the verification form offscreen: their
// controls and texts in both languages, the set-up when a page becomes current, the
// typed-cell rules through the grids, help scrolling, and a calibration hand-off that
// brings the form back on its page without a new set-up.

#include <gtest/gtest.h>

#include <string>

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <algorithm>
#include <filesystem>

#include <QApplication>
#include <QImage>

#include "controls/ScrollBox2.h"
#include "controls/TableGrid.h"
#include "core/DataFolders.h"
#include "core/Lang.h"
#include "service/PerformanceTest.h"
#include "service/model/verification/Perf757b.h"
#include "ui/Modal.h"
#include "tests/service/ServiceFormFixture.h"
#include "tests/service/perfgui/GridTitlesFit.h"
#include "tests/support/ServiceBench/FakeServiceHost.h"
#include "tests/support/gui/GuiTest.h"

namespace {

class Perf757PagesForm : public TServiceFormTest<TPerformanceTest> {
 protected:
  void SetUp() override {
    TServiceFormTest::SetUp();
    Host = std::make_unique<TFakeServiceHost>(*Loop);
  }
  void TearDown() override {
    Form.reset();
    Host.reset();
    TServiceFormTest::TearDown();
  }
  TPerformanceTest& Make(bool english) {
    UseLanguage(english);
    Form = std::make_unique<TPerformanceTest>(Host.get(), runModal);
    Form->Report->ReadSerialNumber = [] { return std::string("AB12CD34"); };
    return *Form;
  }
  std::string Caption(const char* name) const {
    auto* button = Child<QPushButton>(name);
    return button ? button->text().toStdString() : std::string();
  }
  std::string MemoLine(const char* name, int line) const {
    auto* memo = Child<QPlainTextEdit>(name);
    return memo ? memo->toPlainText().split('\n').value(line).toStdString() : std::string();
  }
  // `text` typed into a cell of the grid: the text the grid's rule leaves for the cell.
  static std::string Type(TTableGrid* grid, int col, int row, std::string text) {
    grid->SetCell(col, row, text);
    grid->OnCellAssignment(col, row, text);
    return text;
  }
  int Presets() const { return static_cast<int>(std::count(Host->Calls.begin(), Host->Calls.end(), "Preset")); }

  std::unique_ptr<TFakeServiceHost> Host;
  TServiceFormOpener Opener;
};

TEST_F(Perf757PagesForm, RussianControlsMemosAndHiddenAttenuatorControl) {
  Make(false);
  EXPECT_EQ(Caption("bt757a_15dB"), "Измерение -15 дБ");
  EXPECT_EQ(Caption("bt757b12_105dB_L"), "Атт = 105 дБ");
  EXPECT_EQ(Caption("bt758M60"), "Измерение -60 дБ");
  EXPECT_EQ(Caption("bt759Cal22"), "Калибровка 2");
  EXPECT_EQ(Caption("bt759_21s"), "Измерение 1");
  EXPECT_EQ(Caption("bt759sResetLine"), "Начальные данные возд. линии");
  // The full-service table has neither the second calibration buttons nor instructions.
  EXPECT_EQ(Form->findChild<QPushButton*>("bt759Cal12s"), nullptr);
  EXPECT_EQ(Form->findChild<QPlainTextEdit*>("me759s"), nullptr);
  EXPECT_EQ(MemoLine("me757a", 2), "@», а");
  for (const char* name : {"cbACT757a", "cb757bAuto"}) {
    auto* box = Child<QCheckBox>(name);
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isVisibleTo(Form.get())) << name;
    EXPECT_FALSE(box->isEnabled()) << name;
  }
  EXPECT_TRUE(Form->Grid(TPerfGrid::T757a)->Columns[3].Title().starts_with("Аттестов."));
}

TEST_F(Perf757PagesForm, EnglishTextsOfTheFourPagesAndARussianFullServiceTable) {
  Make(true);
  EXPECT_EQ(Caption("bt757b21Cal"), "S21 Calibration  (Att = 15 dB)");
  EXPECT_EQ(Caption("bt759Cal12"), "Calibration 2");
  EXPECT_EQ(Caption("bt759_12s"), "Измерение 2");
  EXPECT_EQ(Child<QCheckBox>("cb757bAuto")->text().toStdString(), "Automatically Control Stepped Att. QMV-46");
  // The output cable goes to Port 1, as the Russian text has it.
  EXPECT_EQ(MemoLine("me757a", 2),
            "to Port 1 of the Analyzer by C916NMNM.01 coaxial cable. Arrange the coaxial cables to minimize cable "
            "repeatability errors.");
  EXPECT_EQ(MemoLine("me759", 0), "1. Place the Analyzer in vertical position.");
  EXPECT_EQ(Form->Grid(TPerfGrid::T757a)->Columns[3].Title(), "Stepped;Attenuator;Certified;Value;;[dB]");
  EXPECT_EQ(Form->Grid(TPerfGrid::T757a)->GetCell(3, 0), "0");
  EXPECT_EQ(Form->Grid(TPerfGrid::T759)->Columns[20].Title(), "Reflection Phase [°]\\Error;Limit");
  EXPECT_TRUE(Form->Grid(TPerfGrid::T759s)->Columns[20].Title().starts_with("Фаза"));
}

TEST_F(Perf757PagesForm, APageSetsUpOnlyWhenItBecomesCurrent) {
  TPerformanceTest& form = Make(false);
  const int before = Presets();
  form.ShowPage("ts757b");
  EXPECT_EQ(Presets(), before + 1);
  form.ShowPage("ts757b");
  EXPECT_EQ(Presets(), before + 1);
  form.ShowPage("ts759");
  EXPECT_EQ(Presets(), before + 2);
  // Every edit of the reflection table builds its sweep again.
  TTableGrid* grid = form.Grid(TPerfGrid::T759);
  EXPECT_EQ(Type(grid, 0, 3, "abc"), "0");
  EXPECT_EQ(grid->GetCell(0, 3), "0");
  EXPECT_EQ(Presets(), before + 3);
}

TEST_F(Perf757PagesForm, TypedCellsFollowEachPagesRule) {
  TPerformanceTest& form = Make(false);
  TTableGrid* phase = form.Grid(TPerfGrid::T757b);
  EXPECT_EQ(Type(phase, 1, 4, "77"), "");
  EXPECT_EQ(phase->GetCell(1, 4), "");
  EXPECT_EQ(phase->GetCell(1, 2), "77");
  TTableGrid* magnitude = form.Grid(TPerfGrid::T758);
  Type(magnitude, 2, 1, "40,020");
  EXPECT_EQ(magnitude->GetCell(2, 1), "40.02");
  // Only the typed columns can be edited.
  EXPECT_FALSE(phase->Columns[1].ReadOnly);
  EXPECT_TRUE(phase->Columns[3].ReadOnly);
  EXPECT_FALSE(form.Grid(TPerfGrid::T759)->Columns[1].ReadOnly);
  EXPECT_TRUE(form.Grid(TPerfGrid::T759s)->Columns[1].ReadOnly);
}

TEST_F(Perf757PagesForm, HelpScrollsToTheInstructionsAndBack) {
  TPerformanceTest& form = Make(false);
  form.resize(800, 619);
  form.ShowPage("ts757a");
  auto* box = form.Page("ts757a")->findChild<TScrollBox2*>();
  ASSERT_NE(box, nullptr);
  Click("bt757aHelp");
  EXPECT_EQ(box->verticalScrollBar()->value(),
            std::min(Child<QPlainTextEdit>("me757a")->y(), box->verticalScrollBar()->maximum()));
  EXPECT_GT(box->verticalScrollBar()->value(), 0);
  Click("bt757aHRet");
  EXPECT_EQ(box->verticalScrollBar()->value(), 0);
}

TEST_F(Perf757PagesForm, CalibrationClosesTheFormAndBringsItBackOnThePageWithoutANewSetUp) {
  TPerformanceTest& form = Make(false);
  int showings = 0;
  int presetsAtReturn = -1;
  WhenShown([&] {
    ++showings;
    form.ShowPage("ts758");
    Click("bt758Cal");
  });
  form.NewReport();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(Host->Calls.back(), "SetCalibrationReturn 1");
  const int presets = Presets();
  Host->HideCalibrationPage(TCalibrationPage::Full2Port);
  WhenShown([&] {
    ++showings;
    presetsAtReturn = Presets();
    EXPECT_EQ(form.PageControl1->currentWidget(), form.Page("ts758"));
    form.done(QDialog::Accepted);
  });
  Loop->pumpUntil([&] { return showings == 2 && !form.isVisible(); }, 5000);
  EXPECT_EQ(showings, 2);
  EXPECT_EQ(presetsAtReturn, presets);
}

// The pages 7.6.7 to 7.6.9 keep their own header heights; every design text of their
// cells and header fits its column, the thirteen frequencies of the full 7.6.9 table
// included.
TEST_F(Perf757PagesForm, DesignTextsFitTheirColumnsAndEveryPageIsGrabbed) {
  TPerformanceTest& form = Make(false);
  form.resize(1000, 800);
  form.show();
  const struct {
    const char* Page;
    TPerfGrid Grid;
  } pages[] = {{"ts757a", TPerfGrid::T757a}, {"ts757b", TPerfGrid::T757b}, {"ts758", TPerfGrid::T758},
               {"ts759", TPerfGrid::T759},   {"ts759s", TPerfGrid::T759s}};
  for (const auto& p : pages) {
    SCOPED_TRACE(p.Page);
    form.ShowPage(p.Page);
    SaveGrabForPeople(form.Page(p.Page)->grab().toImage(), std::string("verification-") + p.Page + "-ru");
    TTableGrid& grid = *form.Grid(p.Grid);
    for (int c = 0; c < grid.ColCount(); ++c)
      for (int r = 0; r < grid.RowCount(); ++r) {
        const std::string text = grid.GetCell(c, r);
        if (text.empty()) continue;
        EXPECT_LE(grid.CellTextWidth(text) + 4, grid.Columns[c].Width()) << c << "," << r << " " << text;
      }
    // Nor is a line of its header.
    ExpectTitlesFit(grid, 4);
    // The grid is not cut by the page: its panel holds it whole.
    EXPECT_GE(grid.parentWidget()->width(), grid.TotalWidth());
  }
}

// At the form's own size the phase table of 7.6.7 (2) is whole on its page, in both
// languages: inside the page's content (which would cut it) and inside the scroll box's
// client width, so no part of it waits behind a horizontal scroll. Its print holds it
// whole too: the last column's text is in the bitmap.
TEST_F(Perf757PagesForm, ThePhaseGridFitsItsPageAndPrintsWhole) {
  std::filesystem::create_directories(GetDataRoot());
  TAppContext::Instance().Attach<IDesktopOpener>(&Opener);
  for (const bool english : {false, true}) {
    SCOPED_TRACE(english ? "English" : "Russian");
    TPerformanceTest& form = Make(english);
    form.resize(TPerformanceTest::FormWidth, TPerformanceTest::FormHeight);
    form.show();
    form.ShowPage("ts757b");
    QApplication::processEvents();
    auto* box = form.Page("ts757b")->findChild<TScrollBox2*>();
    ASSERT_NE(box, nullptr);
    TTableGrid* grid = form.Grid(TPerfGrid::T757b);
    QWidget* panel = grid->parentWidget();
    QWidget* content = form.PageContent("ts757b");
    SaveGrabForPeople(form.grab().toImage(), std::string("verification-ts757b-800x619-") + (english ? "en" : "ru"));
    EXPECT_LE(panel->geometry().right(), content->width() - 1);
    EXPECT_LE(panel->mapTo(box->viewport(), QPoint(panel->width(), 0)).x(), box->viewport()->width());
    EXPECT_LE(content->width(), box->viewport()->width());
    EXPECT_LE(grid->geometry().right(), panel->width() - 1);
    EXPECT_EQ(grid->HorzOffset(), 0);
    EXPECT_EQ(grid->MaxHorzOffset(), 0);

    Opener.Opened.clear();
    Click("bt757bPrint");
    ASSERT_EQ(Opener.Opened.size(), 1u);
    const QImage print(QString::fromStdString(Opener.Opened[0]));
    ASSERT_EQ(print.size(), panel->size());
    SaveGrabForPeople(print, std::string("verification-ts757b-print-") + (english ? "en" : "ru"));
    // The last column's cell of the -90 dB step ("±6") has dark text in the print, inside
    // the cell's lines.
    const int last = TPerf757b::cLimit;
    const TRect cell = grid->CellRectToClient(grid->GetCellRect(last, 4));
    const QPoint topLeft = grid->viewport()->mapTo(panel, QPoint(cell.Left + 2, cell.Top + 2));
    const QPoint bottomRight = grid->viewport()->mapTo(panel, QPoint(cell.Right - 3, cell.Bottom - 3));
    ASSERT_LT(bottomRight.x(), print.width());
    int dark = 0;
    for (int y = topLeft.y(); y <= bottomRight.y(); ++y)
      for (int x = topLeft.x(); x <= bottomRight.x(); ++x)
        if (qGray(print.pixel(x, y)) < 128) ++dark;
    EXPECT_GT(dark, 4);
    Form.reset();
  }
}

}  // namespace
