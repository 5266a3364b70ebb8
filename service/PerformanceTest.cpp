/*
 * Builds the verification protocol form around its report model and carries data between the two.
 * The constructor adds the tab pages first, then the report, whose grid callback creates the table
 * widgets on those pages, then the controls, and last the English texts. After that the operator's
 * typing goes into Report->Pages, while the report calls back to refresh the edits, switch tabs or
 * run and close the form. Buttons move between the main page and the sub-test pages. Destruction
 * takes the report down before the widgets that serve as its grids.
 */
#include "service/PerformanceTest.h"

#include <QDate>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

#include "controls/TableGrid.h"
#include "core/AppContext.h"
#include "core/DataFolders.h"
#include "core/Lang.h"
#include "platform/DesktopOpener.h"
#include "platform/ImageFile.h"
#include "platform/LocalClock.h"
#include "platform/OperatorNotifier.h"
#include "service/Perf757Pages.h"
#include "service/Perf75Pages.h"
#include "service/PerfEnglishApply.h"
#include "service/ProtocolPrint.h"
#include "service/ServiceFormKit.h"
#include "service/model/verification/PerfSetupFile.h"
#include "ui/FrameFit.h"
#include "ui/MainForm.h"
#include "ui/model/keys/KeyContext.h"

namespace {

// Where the main pages' parts lie, in pixels of the page content.
constexpr int PerfPanelWidth = 640;
constexpr int PerfGridTop = 250;
constexpr int PerfSummaryRowHeight = 18;
constexpr int PerfSummaryHeaderLines = 3;
// Buttons stand 20 pixels right of the panel, so they are not part of the picture when the panel
// is printed.
constexpr int PerfButtonColumn = PerfPanelWidth + 20;
constexpr int PerfButtonWidth = 90;

const char* const PerfAdapterLabels[6] = {"P719NF75NM.1", "P719NM75NF.1", "P719NF50EM.1",
                                      "P719NM50EF.1", "P719NF75VIIIM.1", "P719NM75VIIIF.1"};

// The parent owns the edit. The object name matters, since lookups by name such as the one for
// English texts rely on it.
QLineEdit* MakePerfEdit(QWidget* parent, const std::string& name, const std::string& text, int x, int y, int w) {
  auto* edit = new QLineEdit(QString::fromStdString(text), parent);
  edit->setObjectName(QString::fromStdString(name));
  edit->setGeometry(x, y, w, 20);
  return edit;
}

struct TPerfSubTestPage {
  const char* Page;
  const char* Caption;
  // The constructor's grid callback searches this table by grid id to find the page a new grid
  // belongs on, so an id should stand in one row only.
  TPerfGrid Grid;
  const char* MainButton;
  const char* MainCaption;
};

// "7.5.6" is the Russian caption of the 7.6.6 page as the form always had it.
constexpr TPerfSubTestPage PerfSubTestPages[] = {
    {"ts751", "7.6.1", TPerfGrid::T751, "bt751_Main", "На Главную"},
    {"ts752", "7.6.2", TPerfGrid::T752, "bt752_Main", "На Главную"},
    {"ts753", "7.6.3", TPerfGrid::T753, "bt753_Main", "На Главную"},
    {"ts754", "7.6.4", TPerfGrid::T754, "bt754_Main", "На Главную"},
    {"ts755", "7.6.5", TPerfGrid::T755, "bt755_Main", "На Главную"},
    {"ts756", "7.5.6", TPerfGrid::T756, "bt756_Main", "На Главную"},
    {"ts757a", "7.6.7 (1)", TPerfGrid::T757a, "bt757a_Main", "На главную"},
    {"ts757b", "7.6.7 (2)", TPerfGrid::T757b, "bt757b_Main", "На главную"},
    {"ts758", "7.6.8", TPerfGrid::T758, "bt758_Main", "На главную"},
    {"ts759", "7.6.9", TPerfGrid::T759, "bt759_Main", "На главную"},
    {"ts759s", "7.6.9", TPerfGrid::T759s, "bt759s_Main", "На главную"},
    {"ts7510", "7.6.10", TPerfGrid::T7510, "bt7510_Main", "На Главную"},
    {"ts7511", "7.6.11", TPerfGrid::T7511, "bt7511_Main", "На Главную"},
};

// The item buttons of a main page: name, tag (the inspection item) or the page shown.
struct TPerfItemButton {
  const char* Name;
  // An index into VerificationItems, not the row itself: the row is looked up there separately for
  // the primary and the periodic summary.
  int Item;          // its row in the summary is the item's
  int Inspection;    // the tag of a conclusion button, -1 for a page button
  const char* Page;  // the page it shows; "759" chooses by the service mode
};

// Item 13 has no button here, as the periodic table alone leads to ts758. Buttons are placed by
// item row, so the order of entries does not affect the layout.
constexpr TPerfItemButton PerfPrimaryButtons[] = {
    {"btPrim71", 0, 0, ""},          {"btPrim72", 1, 1, ""},           {"btPrim73", 2, 2, ""},
    {"btPrim74", 3, 3, ""},          {"btPrim75", 4, 4, ""},           {"btPrim751", 5, -1, "ts751"},
    {"btPrim752", 6, -1, "ts752"},   {"btPrim753", 7, -1, "ts753"},    {"btPrim754", 8, -1, "ts754"},
    {"btPrim755", 9, -1, "ts755"},   {"btPrim756", 10, -1, "ts756"},   {"btPrim757a", 11, -1, "ts757a"},
    {"btPrim757b", 12, -1, "ts757b"}, {"btPrim759", 14, -1, "759"},    {"btPrim7510", 15, -1, "ts7510"},
    {"btPrim7511", 16, -1, "ts7511"},
};
// Items 4, 7, 8, 11 and 12 have no periodic button, so the rows beside them stay without one.
constexpr TPerfItemButton PerfPeriodicButtons[] = {
    {"btPrd71", 0, 0, ""},         {"btPrd72", 1, 1, ""},          {"btPrd73", 2, 2, ""},
    {"btPrd74", 3, 3, ""},         {"btPrd751", 5, -1, "ts751"},   {"btPrd752", 6, -1, "ts752"},
    {"btPrd755", 9, -1, "ts755"},  {"btPrd756", 10, -1, "ts756"},  {"btPrd758", 13, -1, "ts758"},
    {"btPrd759", 14, -1, "759"},   {"btPrd7510", 15, -1, "ts7510"}, {"btPrd7511", 16, -1, "ts7511"},
};

}  // namespace

TPerformanceTest::TPerformanceTest(IServiceHost* host, TModalRunner runner, QWidget* parent)
    : QDialog(parent, Qt::Tool), English(Lang && Lang->UsesEnglish != 0), Runner(std::move(runner)) {
  setObjectName("PerformanceTest");
  resize(FormWidth, FormHeight);
  // Centred in the work area with its frame; where the work area is smaller than the form
  // with its frame the form shrinks and its pages scroll.
  (new TFrameFit(
       *this,
       [](const QMargins& frame, const QRect& work) {
         // The frame margins and the work area come in as arguments, so the placement is computed
         // from the actual desktop and not fixed in advance.
         return ToQRect(CentredPlacement(FormWidth, FormHeight, ToFrame(frame), ToRect(work)));
       },
       MainForm.get()))
      ->Place();
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(PageControl1);

  const std::string mainCaption = "Главная";
  AddPage("tsPrimary", mainCaption);
  AddPage("tsPeriod", mainCaption);
  // All pages must exist before the report is made, because its grid callback puts the new grids
  // on their contents.
  for (const TPerfSubTestPage& page : PerfSubTestPages) AddPage(page.Page, page.Caption);

  // The grids are the model's cells: the report shapes and fills the widgets themselves.
  Report = std::make_unique<TPerfReport>(English, [this](TPerfGrid id) -> TTableGridModel* {
    std::string page;
    if (id == TPerfGrid::Primary) page = "tsPrimary";
    if (id == TPerfGrid::Period) page = "tsPeriod";
    for (const TPerfSubTestPage& p : PerfSubTestPages) {
      if (p.Grid == id) page = p.Page;
    }
    // One object serves two owners' needs: as a widget it belongs to the page content, and as a
    // TTableGridModel it is the report's cells. Grids keeps it by id for Grid().
    auto* grid = new TTableGrid(PageContent(page));
    grid->setObjectName(QString::fromUtf8(PerfGridName(id).data(), static_cast<int>(PerfGridName(id).size())));
    Grids[static_cast<std::size_t>(id)] = grid;
    return grid;
  });
  // The callbacks are set once the report is constructed, so they cannot be relied on during its
  // construction, unlike the grid callback passed in above.
  Report->Host = host;
  Report->PrimaryChanged = [this] {
    if (OnChange) OnChange(this);
  };
  Report->PagesChanged = [this] { PagesToEdits(); };
  Report->ShowMainTabs = [this] { ShowMainTabs(); };
  // An empty page name leaves the current tab as it is. Without a runner the page is switched but
  // nothing is shown modally.
  Report->RunModal = [this](const TPerfPageName& page) {
    if (!page.empty()) ShowPage(page);
    if (Runner) Runner(*this);
  };
  Report->CloseModal = [this] { done(QDialog::Accepted); };
  Report->TodayText = [this] { return TodayText(); };

  // Main pages come after the report because they take its grids and move them into the printed
  // panels.
  BuildMainPage(true);
  BuildMainPage(false);
  for (const TPerfSubTestPage& page : PerfSubTestPages) BuildSubTestPage(page.Page, page.Grid, page.MainButton);
  // The buttons were built with empty captions; they get the Russian ones here, before English
  // texts may replace them.
  for (const TPerfSubTestPage& page : PerfSubTestPages) {
    if (auto* button = findChild<QPushButton*>(page.MainButton)) button->setText(QString::fromUtf8(page.MainCaption));
  }
  BuildPerf75Pages(*this, host);
  AddPerf757Pages(*this, host);
  // Must follow the page builders, since texts are matched by object name and widgets added later
  // would keep their Russian captions.
  if (English) ApplyEnglishTexts();
  ShowMainTabs();
}

TPerformanceTest::~TPerformanceTest() {
  // The pages' handlers reach the model: nothing may call them while the widgets go.
  PageControl1->blockSignals(true);
  // A slot stays null if no grid was made for its id, hence the check.
  for (TTableGrid* grid : Grids) {
    if (grid) grid->OnCellAssignment = nullptr;
  }
  // The model goes before the widgets its grids are.
  Report.reset();
  // The pages go while this is still the form: their holders' filters read Report, and the
  // base class would destroy the pages after this form's members are gone.
  delete PageControl1;
  PageControl1 = nullptr;
}

QWidget* TPerformanceTest::AddPage(const std::string& name, const std::string& caption) {
  return Tabs.Add(PageControl1, name, caption, FormWidth - 30, FormHeight, true);
}

QPushButton* TPerformanceTest::AddButton(QWidget* parent, const std::string& name, const std::string& caption, int x,
                                         int y, int w) {
  return ServiceButton(parent, name, caption, x, y, w, PerfSummaryRowHeight + 2);
}

// Builds one of the two summary pages; both share this layout and differ in names, rows, item
// buttons and the members filled. Everything to be printed is a child of the panel, while the
// buttons are children of the content around it.
void TPerformanceTest::BuildMainPage(bool primary) {
  QWidget* content = PageContent(primary ? "tsPrimary" : "tsPeriod");
  auto* panel = new QFrame(content);
  panel->setObjectName(primary ? "pnPrimary" : "pnPeriod");
  panel->setAutoFillBackground(true);
  QPalette palette = panel->palette();
  palette.setColor(QPalette::Window, Qt::white);
  palette.setColor(QPalette::WindowText, Qt::black);
  panel->setPalette(palette);
  (primary ? pnPrimary : pnPeriod) = panel;

  const std::string header =
      std::string(primary ? "Протокол первичной поверки" : "Протокол периодической поверки") +
      " измерителя комплексных коэффициентов передачи и отражения " + std::string(PerfModelName);
  QLabel* title =
      ServiceLabel(panel, primary ? "lbPrimHeader1" : "lbPeriodHeader1", header, 10, 10, PerfPanelWidth - 20);
  title->setWordWrap(true);
  title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  title->setGeometry(10, 10, PerfPanelWidth - 20, 36);
  ServiceLabel(panel, primary ? "lbPrimHeader2" : "lbPeriodHeader2", "Заводской номер:", 10, 56, 120);
  QLabel* serial = ServiceLabel(panel, primary ? "lbSerial_1" : "lbSerial_2", "00000000", 135, 56, 120);
  ServiceLabel(panel, primary ? "lbPrimHead_3" : "lbPeriodHead_3", "Дата:", 10, 80, 120);
  QLineEdit* date = MakePerfEdit(panel, primary ? "edDate_1" : "edDate_2", "", 135, 78, 120);
  ServiceLabel(panel, primary ? "lbPrimExec" : "lbPeriodExec", "Должность:", 330, 56, 240);
  ServiceLabel(panel, primary ? "lbPrimName" : "lbPeriodName", "Ф.И.О:", 330, 80, 240);
  ServiceLabel(panel, primary ? "lbPrimSign" : "lbPeriodSign", "Подпись:", 330, 104, 240);
  ServiceLabel(panel, primary ? "lbPrimHeader3" : "lbPeriodHeader3", "Адаптеры - переходы:", 10, 130, 200);
  std::array<QLineEdit*, 6>& adapters = primary ? edPrimA : edPeriodA;
  // Three adapters to a row, label above edit. For i = 4, x = 10 + 1 * 210 = 220 and y = 154 + 1 *
  // 44 = 198, so the edit spans 216 to 236 and clears the grid at 250.
  for (int i = 0; i < 6; ++i) {
    const int x = 10 + (i % 3) * 210;
    const int y = 154 + (i / 3) * 44;
    const std::string n = std::to_string(i + 1);
    ServiceLabel(panel, (primary ? "lbPrimA" : "lbPeriodA") + n, PerfAdapterLabels[i], x, y, 200);
    adapters[static_cast<std::size_t>(i)] = MakePerfEdit(panel, (primary ? "edPrimA" : "edPeriodA") + n, "000000", x, y + 18, 100);
  }
  (primary ? lbSerial_1 : lbSerial_2) = serial;
  (primary ? edDate_1 : edDate_2) = date;

  // The summary grid shows every row: the page scrolls, the grid does not.
  TTableGrid* grid = Grid(primary ? TPerfGrid::Primary : TPerfGrid::Period);
  const int rows = primary ? PrimaryRowCount : PeriodicRowCount;
  // The grid was created on the page content; it moves into the panel so that rendering the panel
  // draws it too.
  grid->setParent(panel);
  grid->setFrameShape(QFrame::NoFrame);
  grid->SetHeaderLine(PerfSummaryHeaderLines);
  // The row height must equal the constant used for the button positions below, or the buttons
  // drift away from their rows.
  grid->SetDefRowHeight(PerfSummaryRowHeight);
  // The program's own face at its size, so a protocol page prints as it always did.
  const TFont font{"Kvezo Tahoma", 11, false, clWindowText};
  grid->SetFont(font);
  grid->SetHeaderFont(font);
  // The widths add up to 600, within the grid's 620 pixels.
  const int widths[SummaryColumnCount] = {316, 56, 72, 72, 84};
  for (int c = 0; c < SummaryColumnCount; ++c) {
    grid->Columns[c].SetFont(font);
    grid->Columns[c].SetWidth(widths[c]);
  }
  // Ten rows, for example, would give (3 + 10) * 18 + 4 = 238 pixels, and a panel 250 + 238 + 20 =
  // 508 high.
  const int gridHeight = (PerfSummaryHeaderLines + rows) * PerfSummaryRowHeight + 4;
  grid->setGeometry(10, PerfGridTop, PerfPanelWidth - 20, gridHeight);
  panel->setGeometry(0, 0, PerfPanelWidth, PerfGridTop + gridHeight + 20);
  // The width comes to 660 + 90 + 20 = 770, the same as the FormWidth - 30 given to AddPage.
  content->resize(PerfButtonColumn + PerfButtonWidth + 20, panel->height());

  // Outside the printed panel: print, close and one button beside each item's row.
  AddButton(content, primary ? "btPrintPrim" : "btPrdPrint", "Печать", PerfButtonColumn, 10, PerfButtonWidth);
  AddButton(content, primary ? "btClose_1" : "btClose_2", "Закрыть", PerfButtonColumn, 40, PerfButtonWidth);
  connect(findChild<QPushButton*>(primary ? "btPrintPrim" : "btPrdPrint"), &QPushButton::clicked, this,
          [this, panel] { PrintPanel(panel); });
  connect(findChild<QPushButton*>(primary ? "btClose_1" : "btClose_2"), &QPushButton::clicked, this,
          [this] { done(QDialog::Accepted); });
  // The first data row starts at 250 + 3 * 18 = 304, so a button for row 5 is placed at 304 + 5 *
  // 18 = 394.
  const int firstRowY = PerfGridTop + PerfSummaryHeaderLines * PerfSummaryRowHeight;
  auto addItem = [&](const TPerfItemButton& b) {
    const TVerificationItem& item = VerificationItems[static_cast<std::size_t>(b.Item)];
    const int row = primary ? item.PrimaryRow : item.PeriodicRow;
    QPushButton* button = AddButton(content, b.Name, "Выполнить", PerfButtonColumn, firstRowY + row * PerfSummaryRowHeight, PerfButtonWidth);
    const int inspection = b.Inspection;
    const std::string page = b.Page;
    // The handler outlives this call, so it copies the inspection number and page name instead of
    // referring to the locals.
    connect(button, &QPushButton::clicked, this, [this, inspection, page] {
      if (inspection >= 0) {
        Report->CycleInspection(inspection);
      } else {
        // The service mode is read at the click, not when the button is built, so a later change
        // of mode is followed.
        ShowPage(page == "759" ? (TAppContext::Instance().FullServiceMode ? "ts759s" : "ts759") : page);
      }
    });
  };
  if (primary) {
    for (const TPerfItemButton& b : PerfPrimaryButtons) addItem(b);
  } else {
    for (const TPerfItemButton& b : PerfPeriodicButtons) addItem(b);
  }

  // The operator's entries go straight into the model, which saves them.
  const int index = primary ? PrimaryPage : PeriodicPage;
  // textEdited fires for the operator's typing but not for setText, so filling the edits in
  // PagesToEdits does not write back into the model.
  connect(date, &QLineEdit::textEdited, this,
          [this, index](const QString& text) { Report->Pages[static_cast<std::size_t>(index)].Date = text.toStdString(); });
  for (int i = 0; i < 6; ++i) {
    connect(adapters[static_cast<std::size_t>(i)], &QLineEdit::textEdited, this, [this, index, i](const QString& text) {
      Report->Pages[static_cast<std::size_t>(index)].Adapters[static_cast<std::size_t>(i)] = text.toStdString();
    });
  }
}

// Gives the grid a first size from its row count and adds the button back to the main page. With
// 10 rows of 18 pixels the height is 30 + 180 + 40 = 250. Perf75PlaceGrid sets the geometry anew
// for the pages that use it.
void TPerformanceTest::BuildSubTestPage(const std::string& page, TPerfGrid id, const std::string& mainButton) {
  QWidget* content = PageContent(page);
  TTableGrid* grid = Grid(id);
  grid->setGeometry(10, 40, FormWidth - 60, 30 + PerfGridRows(id) * grid->DefRowHeight() + 40);
  QPushButton* button = AddButton(content, mainButton, "", FormWidth - 150, 10, 100);
  connect(button, &QPushButton::clicked, this, [this] { ShowMainPage(); });
}

QWidget* TPerformanceTest::Page(const std::string& name) const { return Tabs.Page(name); }

QWidget* TPerformanceTest::PageContent(const std::string& name) const { return Tabs.Content(name); }

// Null until the report has asked for that grid, so callers must come after the report's
// construction.
TTableGrid* TPerformanceTest::Grid(TPerfGrid grid) const { return Grids[static_cast<std::size_t>(grid)]; }

// Exactly one of the two main tabs and one of the two 7.6.9 tabs stays visible. The main page is
// selected last, after hiding tabs, which can itself change the current one.
void TPerformanceTest::ShowMainTabs() {
  const bool primary = Report->Primary();
  const bool full = TAppContext::Instance().FullServiceMode;
  PageControl1->setTabVisible(PageControl1->indexOf(Page("tsPrimary")), primary);
  PageControl1->setTabVisible(PageControl1->indexOf(Page("tsPeriod")), !primary);
  PageControl1->setTabVisible(PageControl1->indexOf(Page("ts759")), !full);
  PageControl1->setTabVisible(PageControl1->indexOf(Page("ts759s")), full);
  ShowMainPage();
}

void TPerformanceTest::ShowMainPage() { ShowPage(Report->Primary() ? "tsPrimary" : "tsPeriod"); }

void TPerformanceTest::ShowPage(const std::string& name) {
  // If no page is found under the name, the current one stays.
  if (QWidget* page = Page(name)) PageControl1->setCurrentWidget(page);
}

// Refreshes the edits of both main pages, whichever is visible. The label and date arrays list
// primary first, so they rely on PrimaryPage being index 0 of Report->Pages.
void TPerformanceTest::PagesToEdits() {
  const std::array<QLabel*, 2> serials{lbSerial_1, lbSerial_2};
  const std::array<QLineEdit*, 2> dates{edDate_1, edDate_2};
  for (std::size_t k = 0; k < 2; ++k) {
    const TPerfMainPage& page = Report->Pages[k];
    serials[k]->setText(QString::fromStdString(page.Serial));
    dates[k]->setText(QString::fromStdString(page.Date));
    const std::array<QLineEdit*, 6>& edits = k == PrimaryPage ? edPrimA : edPeriodA;
    for (std::size_t i = 0; i < 6; ++i) edits[i]->setText(QString::fromStdString(page.Adapters[i]));
  }
}

std::string TPerformanceTest::TodayText() const {
  const TLocalDateTime now = WallClock().Now();
  // The date follows the system's short format, not the language chosen for the form.
  return QLocale::system().toString(QDate(now.Year, now.Month, now.Day), QLocale::ShortFormat).toStdString();
}

void TPerformanceTest::PrintPanel(QWidget* panel) { PrintProtocolPanel(panel); }

void TPerformanceTest::PrintGrid(TTableGrid* grid, QWidget* panel) {
  // The grid keeps a current cell once it has one; what must not print is the selection.
  grid->ForceEditEnd();
  // Must precede PrintPanel, which draws the panel in whatever state it is in.
  grid->SetSelectArea({-1, -1, -1, -1});
  PrintPanel(panel);
}

void TPerformanceTest::ApplyEnglishTexts() {
  ApplyPerfEnglishTexts(this, PageControl1, FindPerfEnglishText);
  // The adapter numbers are still filled, saved and read; the English protocol does not
  // show them.
  for (const std::string& name : PerfAdapterBlockNames()) {
    // Hidden, not deleted: the edits stay reachable through edPrimA and edPeriodA, which
    // PagesToEdits fills without a null check.
    if (QWidget* widget = findChild<QWidget*>(QString::fromStdString(name))) widget->hide();
  }
}

void TPerformanceTest::SetFileDialogs(std::unique_ptr<IKeyFileDialogs> dialogs) { OwnDialogs = std::move(dialogs); }

// FileDialogs is a plain pointer that the form does not own; while set it takes precedence over
// the owned dialogs. The result may be null.
IKeyFileDialogs* TPerformanceTest::Dialogs() { return FileDialogs ? FileDialogs : OwnDialogs.get(); }

bool TPerformanceTest::SaveSetupSection(const std::string& section, const TPerfBlocks& blocks) {
  IKeyFileDialogs* dialogs = Dialogs();
  // Without dialogs this is false before SavePerfSetup is reached.
  return dialogs && SavePerfSetup(*dialogs, section, blocks);
}

bool TPerformanceTest::RecallSetupSection(const std::string& section, const TPerfBlocks& blocks) {
  IKeyFileDialogs* dialogs = Dialogs();
  // False without dialogs, so the calling page keeps its values and does not evaluate.
  return dialogs && RecallPerfSetup(*dialogs, section, blocks);
}
