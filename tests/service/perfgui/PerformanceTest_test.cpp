// The verification protocol form offscreen: its pages and texts in both languages, the
// item buttons, the modal run with its report, printing, and the calibration hand-off.

#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <filesystem>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

#include "controls/TableGrid.h"
#include "core/DataFolders.h"
#include "core/Lang.h"
#include "service/PerfEnglishApply.h"
#include "service/PerformanceTest.h"
#include "ui/FrameFit.h"
#include "ui/Modal.h"
#include "tests/service/ServiceFormFixture.h"
#include "tests/service/perfgui/GridTitlesFit.h"
#include "tests/support/FakeClock.h"
#include "tests/support/RecordingKeyServices.h"
#include "tests/support/ServiceBench/FakeServiceHost.h"
#include "tests/support/gui/GuiTest.h"

namespace {

// Drives the verification protocol form offscreen through its own widgets and checks what ends up
// on the pages, in the grids and on disk. Make sets the language, builds the form and gives its
// report a fixed serial number; the tests then click buttons by name and read the texts back.
// Tests of a modal run queue their actions with WhenShown before they start the run, because
// NewReport and OpenReport return only after the form has closed. The desktop opener is replaced
// by one that records paths, so the printing test can see which file was passed on.
class PerformanceTestForm : public TServiceFormTest<TPerformanceTest> {
 protected:
  void SetUp() override {
    TServiceFormTest::SetUp();
    TAppContext::Instance().Attach<IDesktopOpener>(&Opener);
  }
  // The form in the language given (read once, at its construction).
  TPerformanceTest& Make(bool english, IServiceHost* host = nullptr) {
    // A second Make replaces the form, so references and grid pointers from an earlier call must
    // not be used after it. The new form is complete before the old one is destroyed.
    UseLanguage(english);
    Form = std::make_unique<TPerformanceTest>(host, runModal);
    // Set after construction, since the report belongs to the form. The lambda reads the fixture's
    // Serial at the time of the call.
    Form->Report->ReadSerialNumber = [this] { return Serial; };
    return *Form;
  }
  // Tabs are addressed by index, so the page is first looked up in the tab widget. A page that
  // isn't in it gives index -1 and an empty text.
  std::string TabText(const char* page) const {
    return Form->PageControl1->tabText(Form->PageControl1->indexOf(Form->Page(page))).toStdString();
  }
  // Qt reports false for index -1 too, so a false here does not by itself prove that the page
  // exists.
  bool TabVisible(const char* page) const {
    return Form->PageControl1->isTabVisible(Form->PageControl1->indexOf(Form->Page(page)));
  }

  TServiceFormOpener Opener;
};

// A protocol is either primary or periodic, and only the main page of the current kind is shown.
// The full-service flag decides which of ts759 and ts759s goes with it.
TEST_F(PerformanceTestForm, RussianPagesTextsAndTheKindsMainPage) {
  TPerformanceTest& form = Make(false);
  EXPECT_EQ(form.width(), 800);
  EXPECT_EQ(form.height(), 619);
  EXPECT_EQ(TabText("tsPrimary"), "Главная");
  EXPECT_EQ(TabText("ts756"), "7.5.6");
  EXPECT_EQ(TabText("ts757a"), "7.6.7 (1)");
  EXPECT_EQ(Text("lbPrimHeader1"),
            "Протокол первичной поверки измерителя комплексных коэффициентов передачи и отражения "
            "\"Квезо-716/1\"");
  EXPECT_EQ(Text("lbPrimA5"), "P719NF75VIIIM.1");
  EXPECT_EQ(Text("btPrim757a"), "Выполнить");
  EXPECT_EQ(Text("bt751_Main"), "На Главную");
  EXPECT_EQ(form.Report->PassText, "Соответствует");
  // The widgets are the model's grids.
  EXPECT_EQ(static_cast<TTableGridModel*>(form.Grid(TPerfGrid::Primary)), form.Report->PrimaryGrid());
  EXPECT_EQ(form.Grid(TPerfGrid::Primary)->GetCell(scName, 0), "Внешний осмотр");

  EXPECT_TRUE(TabVisible("tsPrimary"));
  EXPECT_FALSE(TabVisible("tsPeriod"));
  EXPECT_TRUE(TabVisible("ts759"));
  EXPECT_FALSE(TabVisible("ts759s"));
  EXPECT_EQ(Current(), "tsPrimary");
  // The second SetPrimary(false) changes nothing, so OnChange must fire once for the two calls.
  int changes = 0;
  form.OnChange = [&changes, &form](TObject* sender) {
    EXPECT_EQ(sender, static_cast<TObject*>(&form));
    ++changes;
  };
  form.SetPrimary(false);
  form.SetPrimary(false);
  EXPECT_EQ(changes, 1);
  TAppContext::Instance().FullServiceMode = true;
  // The flag was changed after the kind, so the tabs have to be worked out again before the checks
  // below.
  form.ShowMainTabs();
  EXPECT_TRUE(TabVisible("tsPeriod"));
  EXPECT_FALSE(TabVisible("tsPrimary"));
  EXPECT_TRUE(TabVisible("ts759s"));
  EXPECT_FALSE(TabVisible("ts759"));
  EXPECT_EQ(Current(), "tsPeriod");
}

// The summary grids' headers read whole in either language, "Номер;пункта;методики" and
// "Данные;методики" included, and the printed panel still holds each grid.
TEST_F(PerformanceTestForm, EveryLineOfTheSummaryHeadersFitsItsColumn) {
  for (bool english : {false, true}) {
    TPerformanceTest& form = Make(english);
    for (TPerfGrid id : {TPerfGrid::Primary, TPerfGrid::Period}) {
      SCOPED_TRACE(std::string(english ? "English " : "Russian ") + (id == TPerfGrid::Primary ? "primary" : "periodic"));
      // Fetched anew on each pass, because Make has just replaced the form that owned the previous
      // grid.
      TTableGrid& grid = *form.Grid(id);
      ExpectTitlesFit(grid, 4);
      // The widget must be wide enough for all its columns and 2 pixels more, so no column is cut
      // off, and it must still end within its parent.
      EXPECT_GE(grid.width(), grid.TotalWidth() + 2);
      EXPECT_LE(grid.geometry().right(), grid.parentWidget()->width());
    }
  }
}

// The form is 800 x 619 where the screen's work area has room for it with its frame;
// on a smaller one (the test screen is 800 pixels wide) it shrinks so that its frame stays
// inside, and the bottom of every page can still be scrolled to.
TEST_F(PerformanceTestForm, TheFormWithItsFrameStaysInsideTheWorkArea) {
  TPerformanceTest& form = Make(false);
  // The form has to be shown before its screen and its final geometry can be relied on.
  form.show();
  const QScreen* screen = form.screen();
  ASSERT_NE(screen, nullptr);
  const QRect work = screen->availableGeometry();
  const QMargins frame = FrameEstimate(form, nullptr);
  // With a frame of zero height the containment check below would say nothing about the frame.
  ASSERT_GT(frame.top(), 0);
  // geometry() leaves out the window frame, so the estimated margins are added to get the outer
  // rectangle.
  const QRect framed = form.geometry().marginsAdded(frame);
  EXPECT_TRUE(work.contains(framed)) << framed.x() << ',' << framed.y() << ' ' << framed.width() << 'x'
                                     << framed.height();
  // Each way the form keeps its size where the work area has room for it with the frame.
  const int roomWidth = work.width() - frame.left() - frame.right();
  const int roomHeight = work.height() - frame.top() - frame.bottom();
  // With a work area 800 wide and a frame of, say, 4 pixels on each side, the room is 792 and the
  // form must be 792 wide instead of 800. Width and height are limited independently of each
  // other.
  EXPECT_EQ(form.width(), std::min(TPerformanceTest::FormWidth, roomWidth)) << "work " << work.width();
  EXPECT_EQ(form.height(), std::min(TPerformanceTest::FormHeight, roomHeight)) << "work " << work.height();
  for (const char* page : {"tsPrimary", "ts751", "ts757b"}) {
    SCOPED_TRACE(page);
    form.ShowPage(page);
    // Lets the layout of the page just selected settle before positions are measured.
    QApplication::processEvents();
    auto* scroll = form.Page(page)->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    const QWidget* content = scroll->widget();
    // The lower edge of the scroll area is mapped into the form's coordinates; if it lay below the
    // form, the last part of the page could not be seen even when scrolled fully down.
    EXPECT_LE(scroll->mapTo(&form, QPoint(0, scroll->height())).y(), form.height());
    // Scrolled to the end, the view reaches maximum plus viewport height. Content 600 high in a
    // viewport of 400 therefore needs a maximum of at least 200.
    EXPECT_GE(scroll->verticalScrollBar()->maximum() + scroll->viewport()->height(), content->height());
  }
  form.hide();
}

// An item button steps its conclusion from empty to pass, to fail and back to empty. Primary and
// periodic buttons alike write to both summaries, so the two grids agree whichever page was used.
TEST_F(PerformanceTestForm, ItemButtonsCycleConclusionsAndShowTheirPages) {
  TPerformanceTest& form = Make(false);
  std::vector<std::string> cycle;
  for (int i = 0; i < 3; ++i) {
    Click("btPrim74");
    cycle.push_back(form.Grid(TPerfGrid::Primary)->GetCell(scConclusion, 4));
    EXPECT_EQ(form.Grid(TPerfGrid::Period)->GetCell(scConclusion, 4), cycle.back());
  }
  EXPECT_EQ(cycle, (std::vector<std::string>{"Соответствует", "Не соотв.", ""}));
  // A button of the periodic page is clicked, but the result is read from the primary grid.
  Click("btPrd72");
  EXPECT_EQ(form.Grid(TPerfGrid::Primary)->GetCell(scConclusion, 1), "Соответствует");
  // Item 5 gets data and a conclusion before the grab, so the picture shows a filled row.
  form.Report->SetTestData(5, "1.2E-7");
  form.Report->SetConclusion(5, true);
  SaveGrabForPeople(form.grab().toImage(), "PerformanceTest");

  Click("btPrim757a");
  EXPECT_EQ(Current(), "ts757a");
  Click("bt757a_Main");
  EXPECT_EQ(Current(), "tsPrimary");
  Click("btPrim759");
  EXPECT_EQ(Current(), "ts759");
  // In full-service mode btPrd759 leads to ts759s, while btPrim759 led to ts759 above.
  TAppContext::Instance().FullServiceMode = true;
  form.SetPrimary(false);
  Click("btPrd759");
  EXPECT_EQ(Current(), "ts759s");
  Click("bt759s_Main");
  EXPECT_EQ(Current(), "tsPeriod");
}

// Walks the whole text table and compares each entry with its widget, then spot-checks particular
// strings, the grids and the conclusions.
TEST_F(PerformanceTestForm, EnglishTextsComeFromTheTableAndTheAdaptersHide) {
  TPerformanceTest& form = Make(true);
  int checked = 0;
  for (const TPerfEnglishText& entry : PerfEnglishTexts()) {
    QWidget* widget = form.findChild<QWidget*>(QString::fromStdString(entry.Name));
    // Entries with no widget of that name are passed over, and grids are checked separately below
    // because they have titles and cells instead of one text.
    if (!widget || entry.Kind == TPerfTextKind::Grid) continue;
    // An entry without lines means that the widget's text must be empty, not that it keeps its
    // Russian text.
    const std::string want = entry.Lines.empty() ? "" : entry.Lines[0];
    // The title of a page is held by the tab widget, not by the page itself.
    if (entry.Kind == TPerfTextKind::TabSheet) {
      EXPECT_EQ(form.PageControl1->tabText(form.PageControl1->indexOf(widget)).toStdString(), want) << entry.Name;
    } else {
      EXPECT_EQ(Text(entry.Name.c_str()), want) << entry.Name;
    }
    ++checked;
  }
  // Guards against a silent pass: if the names no longer matched any widgets, the loop would skip
  // every entry and compare nothing.
  EXPECT_GT(checked, 60);
  EXPECT_EQ(Text("lbPrimSign"), "Signture:");
  EXPECT_EQ(TabText("ts756"), "7.6.6");
  EXPECT_EQ(form.Grid(TPerfGrid::Primary)->GetCell(scName, 19), "Harmonic Distortion ");
  EXPECT_EQ(form.Grid(TPerfGrid::Primary)->Columns[3].Title(), "Test;Result");
  // The full-service page has no English counterpart.
  EXPECT_EQ(Text("bt759s_Main"), "На главную");
  for (const std::string& name : PerfAdapterBlockNames()) {
    // The form isn't shown in this test, so isVisible() would be false for every child; isHidden()
    // singles out those hidden explicitly.
    EXPECT_TRUE(Child<QWidget>(name.c_str())->isHidden()) << name;
  }
  Click("btPrim71");
  EXPECT_EQ(form.Grid(TPerfGrid::Primary)->GetCell(scConclusion, 0), "Pass");
  Click("btPrim71");
  EXPECT_EQ(form.Grid(TPerfGrid::Period)->GetCell(scConclusion, 0), "Fail");
}

// Applies the text table to a small widget tree made for the test, so that each rule can be seen
// apart from the real form.
TEST_F(PerformanceTestForm, TheTextRuleEmptiesMatchesClassesAndIgnoresExtraColumns) {
  QWidget root;
  auto* label = new QLabel("Вторая строка", &root);
  label->setObjectName("lb753_2");
  // A push button under a name whose entry is for a label: the classes differ, so its text must
  // stay.
  auto* notALabel = new QPushButton("Кнопка", &root);
  notALabel->setObjectName("lbMismatch");
  auto* grid = new TTableGrid(&root);
  grid->setObjectName("grSmall");
  grid->SetColCount(2);
  grid->SetRowCount(2);
  grid->SetCell(0, 0, "А");
  const TPerfEnglishText mismatch{"lbMismatch", TPerfTextKind::Label, {"Label"}, {}};
  // Three columns for a grid that has two: the third is ignored and the grid must not grow. Column
  // "Two" has a title but no cells.
  const TPerfEnglishText small{"grSmall", TPerfTextKind::Grid, {}, {{"One", {"a", "b"}}, {"Two", {}}, {"Three", {"x"}}}};
  // Two names get entries made for the test; every other name falls through to the real table,
  // whose entry for lb753_2 empties that label.
  ApplyPerfEnglishTexts(&root, nullptr, [&](const std::string& name) -> const TPerfEnglishText* {
    if (name == "lbMismatch") return &mismatch;
    if (name == "grSmall") return &small;
    return FindPerfEnglishText(name);
  });
  EXPECT_EQ(label->text().toStdString(), "");
  EXPECT_EQ(notALabel->text().toStdString(), "Кнопка");
  EXPECT_EQ(grid->ColCount(), 2);
  EXPECT_EQ(grid->Columns[0].Title(), "One");
  // Cells are addressed column first: this is row 1 of column "One".
  EXPECT_EQ(grid->GetCell(0, 1), "b");
  EXPECT_EQ(grid->Columns[1].Title(), "Two");
}

TEST_F(PerformanceTestForm, ANewReportRunsModallyAndIsSavedWhenTheFormCloses) {
  TPerformanceTest& form = Make(false);
  // A fixed date makes the expected file header exact.
  form.Report->TodayText = [] { return std::string("13.12.2026"); };
  // Queued before NewReport, which does not return until the actions here have closed the form.
  WhenShown([this] {
    EXPECT_TRUE(Form->isModal());
    EXPECT_EQ(Text("lbSerial_1"), "AB12CD34");
    EXPECT_EQ(Text("lbSerial_2"), "AB12CD34");
    EXPECT_EQ(Text("edDate_2"), "13.12.2026");
    EXPECT_EQ(Text("edPeriodA6"), "B12C34");
    // The keys are added to the text already in the field, so B12C34 becomes B12C34-7, saved below
    // as Adapter2.
    QTest::keyClicks(Child<QLineEdit>("edPrimA2"), "-7");
    // One click passes the item, which the file records as Cell[4][6]=1: column 4, row 6.
    Click("btPrim75");
    Click("btClose_1");
  });
  form.NewReport();
  EXPECT_FALSE(form.isVisible());
  // The report's own keys first; the pages' air-line data always follow.
  const std::string saved = ReadBytes(GetPerformanceTestFolder(false) + "AB12CD34-1.prf");
  const std::string head =
      "[Report]\r\nPrimary=1\r\nS/N=AB12CD34\r\nDate=13.12.2026\r\nAdapter1=B12C34\r\nAdapter2=B12C34-7\r\n"
      "Adapter3=B12C34\r\nAdapter4=B12C34\r\nAdapter5=B12C34\r\nAdapter6=B12C34\r\nCell[4][6]=1\r\n\r\n[7.5.7b]\r\n";
  // Only the start of the file is compared, up to the header of the first page section, since the
  // pages' own data follow.
  EXPECT_EQ(saved.substr(0, head.size()), head);
  EXPECT_NE(saved.find("[7.5.9s]\r\nCell[0][0]=11.570676\r\n"), std::string::npos);

  // A shutdown ends the modal run as a close does: the report is saved.
  WhenShown([this] {
    Click("btPrim71");
    Loop->requestShutdown();
  });
  // Reopens the file saved by the first run, so the new conclusion in row 0 must be written back
  // to the same path.
  form.OpenReport(GetPerformanceTestFolder(false) + "AB12CD34-1.prf");
  EXPECT_NE(ReadBytes(GetPerformanceTestFolder(false) + "AB12CD34-1.prf").find("Cell[4][0]=1"), std::string::npos);
}

TEST_F(PerformanceTestForm, PrintingSavesThePanelAsABitmapForTheDesktop) {
  // The bitmap is written straight into the data root, so the folder must exist first.
  std::filesystem::create_directories(GetDataRoot());
  TPerformanceTest& form = Make(false);
  TTableGrid* grid = form.Grid(TPerfGrid::T751);
  // A selection is made on purpose: printing must clear it, and four times -1 stands for no
  // selection.
  grid->SetSelectArea({0, 0, 1, 1});
  form.PrintGrid(grid, form.PageContent("ts751"));
  EXPECT_EQ(grid->SelectArea(), (TGridSelection{-1, -1, -1, -1}));
  Click("btPrintPrim");
  const std::string path = GetDataRoot() + "$$temp.bmp";
  // Both printings use the same file name, so the second overwrites the first and the bitmap
  // compared below is the primary panel's.
  ASSERT_EQ(Opener.Opened, (std::vector<std::string>{path, path}));
  ExpectBitmapOf(path, *form.pnPrimary);
}

// The form is shown twice, and one callback serves both showings. The first asks for a
// calibration, which closes the form; the second checks the page it came back on and finishes the
// report.
TEST_F(PerformanceTestForm, ACalibrationClosesTheFormWhichReopensOnItsPage) {
  FakeClock clock;
  TFakeServiceHost host(*Loop);
  TPerformanceTest& form = Make(false, &host);
  int showings = 0;
  std::function<void()> during = [&] {
    if (++showings == 1) {
      form.Report->ReturnFromCalibration(TCalibrationPage::Full1Port, "ts759");
      // The operator calibrates and leaves the page, from the main loop.
      Loop->startTimer(20, false, [&host] { host.HideCalibrationPage(TCalibrationPage::Full1Port); });
    } else {
      EXPECT_EQ(Current(), "ts759");
      Click("bt759_Main");
      Click("btPrim72");
      Click("btClose_1");
    }
  };
  WhenShown(during);
  form.NewReport();
  EXPECT_EQ(showings, 1);
  EXPECT_EQ(host.Calls, (std::vector<std::string>{"ShowCalibrationPage", "SetCalibrationReturn 0"}));
  // The reopened form runs from the loop; the test's own pump stands for the main loop.
  WhenShown(during);
  // Both conditions are needed: the count is already 2 while the second showing is still open, and
  // the report is saved only when that one closes.
  Loop->pumpUntil([&showings, &form] { return showings == 2 && !form.isVisible(); }, 5000);
  EXPECT_EQ(showings, 2);
  // Row 1 was passed by btPrim72 during the second showing, so the reopened form still saves to
  // the same report.
  EXPECT_NE(ReadBytes(GetPerformanceTestFolder(false) + "AB12CD34-1.prf").find("Cell[4][1]=1"), std::string::npos);
}

TEST_F(PerformanceTestForm, SetupSectionsGoThroughTheFormsDialogs) {
  TPerformanceTest& form = Make(false);
  // Each Expect sets out the next dialog before the call that opens it, and the last field is the
  // path the dialog returns.
  TRecordingFileDialogs dialogs;
  form.FileDialogs = &dialogs;
  TTableGridModel* grid = form.Report->Grid(TPerfGrid::T758);
  const TPerfBlocks attenuators{{grid, 2, 0, 2, 8}};
  grid->SetCell(2, 4, "40.02");
  const std::string path = GetPerformanceTestFolder(false) + "bench.dat";
  dialogs.Expect({TFileDialogKind::Save, "Test Setup Data Files (*.dat)|*.dat|All files (*.*)|*.*", "",
                  GetPerformanceTestFolder(false), path});
  EXPECT_TRUE(form.SaveSetupSection("7.5.8d", attenuators));
  // Emptied between saving and recalling, so the value checked at the end can only have come from
  // the file.
  grid->SetCell(2, 4, "");
  dialogs.Expect({TFileDialogKind::Open, "", "", "", path});
  EXPECT_TRUE(form.RecallSetupSection("7.5.8d", attenuators));
  EXPECT_EQ(grid->GetCell(2, 4), "40.02");
}

}  // namespace
