/*
 * Builds a tabbed dialog around a TFactoryReport: a main tab with a printable protocol, and
 * further tabs for the tests. The report asks for its grids by name, and the widgets it gets back
 * are its cells, so the pages come first, then the report with its registered tests, and last the
 * layout that looks the grids up. Buttons call the report or the measuring functions, and the
 * report answers through callbacks that refresh the header, change the tab or show a result.
 * Changing tabs runs the handler stored for the new page.
 */
#include "service/FactoryTest.h"

#include <QDate>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <string_view>
#include <vector>

#include "controls/TableGrid.h"
#include "core/Lang.h"
#include "platform/LocalClock.h"
#include "service/FactoryTest6to16Tabs.h"
#include "service/ProtocolPrint.h"
#include "service/ServiceFormKit.h"
#include "service/model/factory/FactoryTests.h"
#include "service/model/verification/PerfItems.h"
#include "service/model/factory/FactoryTest6.h"
#include "service/model/factory/FactoryTest10.h"
#include "service/model/factory/FactoryTest11.h"
#include "service/model/factory/FactoryTest16.h"
#include "service/model/factory/FactoryTest5.h"
#include "service/model/factory/FactoryTest7.h"

namespace {

// Where the main tab's parts lie, in pixels of the tab's content. The printed panel is as
// wide as its grid and margins; the buttons stand to its right.
constexpr int FactoryPanelMargin = 10;
// Leaves room for the header above the grid: the date field, its lowest part, ends at 78 + 20 =
// 98.
constexpr int FactoryGridTop = 110;
// Shared by the protocol grid and the run buttons beside it; the two must agree for each button to
// stay level with its row.
constexpr int FactoryRowHeight = 18;
constexpr int FactoryButtonGap = 20;
constexpr int FactoryButtonWidth = 90;
// Beside the texts of a cell: its lines and the room the grid leaves inside them.
constexpr int FactoryCellPadding = 10;
// Clears the measure buttons of tabs 3 and 4, which start at 50 and are 18 + 4 px high, so end at
// 72.
constexpr int FactoryTestGridTop = 80;

struct TFactoryTab {
  // The page's object name, which is the key for finding its content, its grids and its show
  // handler; the caption is only shown.
  const char* Page;
  const char* Caption;
};
constexpr TFactoryTab FactoryTabs[] = {
    {"ts2", "2"}, {"ts3", "3"}, {"ts4", "4"},   {"ts5", "5"},      {"ts6", "6"},
    {"ts7", "7"}, {"ts8", "8"}, {"ts9", "9"},   {"ts10", "10"},    {"ts11", "11-15"}, {"ts16", "16"},
};

// The "Выполнить" buttons of the main tab: the protocol row they stand beside and the tab
// they show (test 1's toggles its conclusion instead).
struct TFactoryRunButton {
  const char* Name;
  // Counted from 0 below the header lines, so it has to follow the row order of the protocol.
  int Row;
  // Empty for test 1, which has no tab of its own.
  const char* Page;
};
constexpr TFactoryRunButton FactoryRunButtons[] = {
    {"bt1", 0, ""},       {"bt2", 1, "ts2"},    {"bt3", 3, "ts3"},    {"bt4", 6, "ts4"},
    {"bt5", 16, "ts5"},   {"bt6", 18, "ts6"},   {"bt7", 20, "ts7"},   {"bt8", 22, "ts8"},
    {"bt9", 24, "ts9"},   {"bt10", 26, "ts10"}, {"bt11", 30, "ts11"}, {"bt16", 44, "ts16"},
};

// The tab a grid of that name lies on: "gr<n>" on "ts<n>", tests 11 to 15 on "ts11".
std::string FactoryPageOfGrid(const std::string& name) {
  if (name == "grProtocol") return "tsProtocol";
  int number = 0;
  // Reads digits from the third character up to the first other one: "gr12" gives 12 and so
  // "ts11", "gr16" gives "ts16". A name without digits there gives "ts0", which is not among the
  // pages, and the caller then falls back to the main tab.
  for (std::size_t i = 2; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i) number = number * 10 + (name[i] - '0');
  if (number >= 11 && number <= 15) return "ts11";
  return "ts" + std::to_string(number);
}

}  // namespace

TFactoryTest::TFactoryTest(IServiceHost* host, TModalRunner runner, QWidget* parent)
    : QDialog(parent, Qt::Tool), Runner(std::move(runner)) {
  setObjectName("FactoryTest");
  setSizeGripEnabled(true);
  resize(FormWidth, FormHeight);
  // rect() already has the size set above, so this centres the dialog on the primary screen.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) move(screen->geometry().center() - rect().center());
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(PageControl1);

  AddPage("tsProtocol", "Главная");
  for (const TFactoryTab& tab : FactoryTabs) AddPage(tab.Page, tab.Caption);

  // The grids are the model's cells: the report shapes and fills the widgets themselves.
  const bool english = Lang && Lang->UsesEnglish != 0;
  // The language is fixed here for the life of the report; with no Lang object it is not English.
  // Each grid is owned by its parent widget, and Grids keeps a plain pointer for lookup by name.
  Report = std::make_unique<TFactoryReport>(english, [this](const std::string& name) -> TTableGridModel* {
    QWidget* content = PageContent(FactoryPageOfGrid(name));
    if (!content) content = PageContent("tsProtocol");
    auto* grid = new TTableGrid(content);
    grid->setObjectName(QString::fromStdString(name));
    Grids[name] = grid;
    return grid;
  });
  Report->Host = host;
  // Uses lbSerial and edDate without a check, and BuildMainTab makes both, so the report must not
  // raise this before then.
  Report->HeaderChanged = [this] {
    lbSerial->setText(QString::fromStdString(Report->SerialNumber));
    edDate->setText(QString::fromStdString(Report->Date));
  };
  Report->ShowMainTab = [this] { ShowMainTab(); };
  Report->RunModal = [this] {
    if (Runner) Runner(*this);
  };
  Report->TodayText = [this] { return TodayText(); };
  // Tests are counted from 0 here, so 1 is test 2. The label is checked because it does not exist
  // until BuildTestControls has run.
  Report->Evaluated = [this](int test) {
    if (test == 1 && lb2_Res) lb2_Res->setText(QString::fromStdString(FactoryTest2Result(*Report)));
  };
  RegisterFactoryTests2349(*Report);
  RegisterFactoryTest6(*Report);
  RegisterFactoryTest10(*Report);
  RegisterFactoryTests11to15(*Report);
  RegisterFactoryTest16(*Report);
  RegisterFactoryTests58(*Report);
  RegisterFactoryTest7(*Report);

  // From here on the grids are looked up by name, several of them without a null check, so the
  // report must have asked for them by now.
  BuildMainTab();
  BuildTestControls();
  // Connected after everything is built, so adding the pages does not run a show handler on
  // half-made tabs.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) { PageChanged(index); });
  ShowMainTab();
}

TFactoryTest::~TFactoryTest() {
  // The model goes before the widgets its grids are.
  Report.reset();
}

QWidget* TFactoryTest::AddPage(const std::string& name, const std::string& caption) {
  return Tabs.Add(PageControl1, name, caption, FormWidth - 30, FormHeight - 40, false);
}

QPushButton* TFactoryTest::AddButton(QWidget* parent, const std::string& name, const std::string& caption, int x,
                                     int y, int w) {
  return ServiceButton(parent, name, caption, x, y, w, FactoryRowHeight + 4);
}

void TFactoryTest::BuildMainTab() {
  QWidget* content = PageContent("tsProtocol");
  pnProtocol = new QFrame(content);
  pnProtocol->setObjectName("pnProtocol");
  pnProtocol->setAutoFillBackground(true);
  // Fixed black on white, which the child widgets inherit, so the printed panel does not follow a
  // dark desktop theme.
  QPalette palette = pnProtocol->palette();
  palette.setColor(QPalette::Window, Qt::white);
  palette.setColor(QPalette::WindowText, Qt::black);
  palette.setColor(QPalette::Base, Qt::white);
  palette.setColor(QPalette::Text, Qt::black);
  pnProtocol->setPalette(palette);

  // The protocol shows every row: the tab scrolls, the grid does not.
  TTableGrid* grid = Grid("grProtocol");
  // The report's request placed the grid directly on the tab; moving it into the panel makes it
  // part of what is printed.
  grid->setParent(pnProtocol);
  grid->setFrameShape(QFrame::NoFrame);
  grid->SetHeaderLine(FactoryProtocolHeaderLines);
  grid->SetDefRowHeight(FactoryRowHeight);
  // Starting widths in pixels; the last one may grow for the conclusions, and the titles are
  // fitted after that.
  int widths[FactoryProtocolCols] = {300, 60, 80, 80, 100};
  // The conclusion column holds the longest conclusion of either language, on screen and
  // in the printed panel.
  int& conclusion = widths[FactoryProtocolCols - 1];
  for (bool english : {false, true})
    for (std::string_view word : {PassWord(english), FailWord(english)})
      conclusion = std::max(conclusion, grid->CellTextWidth(std::string(word)) + FactoryCellPadding);
  for (int c = 0; c < FactoryProtocolCols; ++c) grid->Columns[c].SetWidth(widths[c]);
  // Every line of the three-line headers ("Номер;пункта;методики") whole as well.
  std::vector<std::string> titles;
  for (int c = 0; c < FactoryProtocolCols; ++c) titles.push_back(grid->Columns[c].Title());
  FitGridColumnsToTitles(*grid, titles, FactoryCellPadding);
  // A disabled widget takes no mouse or keyboard input, so the protocol cannot be edited here.
  grid->setEnabled(false);
  // The grid's last column line included, so its right border is drawn.
  const int gridWidth = grid->TotalWidth() + 2;
  // The layout follows the fitted grid: if its columns total 620, the grid is 622 wide, the panel
  // 642, and the buttons start at 662.
  const int panelWidth = gridWidth + 2 * FactoryPanelMargin;
  const int buttonColumn = panelWidth + FactoryButtonGap;
  // Header lines and rows all count as FactoryRowHeight, the same height given to the grid above,
  // so every row fits without scrolling.
  const int gridHeight = (FactoryProtocolHeaderLines + FactoryProtocolRows) * FactoryRowHeight + 4;
  grid->setGeometry(FactoryPanelMargin, FactoryGridTop, gridWidth, gridHeight);
  pnProtocol->setGeometry(0, 0, panelWidth, FactoryGridTop + gridHeight + 20);
  // Covers the button column as well as the panel, so the tab can scroll to both.
  content->resize(buttonColumn + FactoryButtonWidth + 20, pnProtocol->height());

  QLabel* header =
      ServiceLabel(pnProtocol, "lbHeader1", std::string(FactoryHeaderText), 10, 10, panelWidth - 20);
  header->setWordWrap(true);
  header->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  // Sets the geometry again to give the label a height of 36, room for the wrapped header text.
  header->setGeometry(10, 10, panelWidth - 20, 36);
  ServiceLabel(pnProtocol, "lbHeader2", "Серийный номер прибора: ", 10, 56, 180);
  lbSerial = ServiceLabel(pnProtocol, "lbSerial", "", 190, 56, 160);
  ServiceLabel(pnProtocol, "lbHeader3", "Дата испытаний: ", 10, 80, 180);
  edDate = new QLineEdit(pnProtocol);
  edDate->setObjectName("edDate");
  edDate->setFrame(false);
  edDate->setGeometry(190, 78, 160, 20);
  // textEdited is not raised by setText, so HeaderChanged can refresh the field without writing
  // the date back to the report.
  connect(edDate, &QLineEdit::textEdited, this, [this](const QString& text) { Report->Date = text.toStdString(); });

  // Outside the printed panel: close, print and one button beside each test's first row.
  connect(AddButton(content, "btClose", "Закрыть", buttonColumn, 10, FactoryButtonWidth), &QPushButton::clicked,
          this, [this] { done(QDialog::Accepted); });
  connect(AddButton(content, "btPrint", "Печать", buttonColumn, 40, FactoryButtonWidth), &QPushButton::clicked,
          this, [this] { PrintPanel(pnProtocol); });
  // The top of data row 0. The button for test 3, at row 3, stands 3 * 18 = 54 px below it.
  const int firstRowY = FactoryGridTop + FactoryProtocolHeaderLines * FactoryRowHeight;
  for (const TFactoryRunButton& b : FactoryRunButtons) {
    // No taller than a row: tests 1 and 2 begin on adjacent rows.
    QPushButton* button = ServiceButton(content, b.Name, "Выполнить", buttonColumn, firstRowY + b.Row * FactoryRowHeight,
                                        FactoryButtonWidth, FactoryRowHeight);
    // A copy for the handler to keep, as b ends with its loop pass.
    const std::string page = b.Page;
    connect(button, &QPushButton::clicked, this, [this, page] {
      if (page.empty()) {
        Report->ToggleTest1();
      } else {
        ShowPage(page);
      }
    });
  }
}

// Gives a test tab its optional title and its way back. The names come from the page name without
// its two-letter prefix: "ts11" yields "lb11_Title" and "bt11_Main".
void TFactoryTest::BuildTestTab(const std::string& page, const std::string& title) {
  QWidget* content = PageContent(page);
  if (!title.empty()) ServiceTabTitle(content, "lb" + page.substr(2) + "_Title", title, FormWidth - 200);
  // "На Главную": every test tab has it; one handler for all.
  connect(AddButton(content, "bt" + page.substr(2) + "_Main", "На Главную", FormWidth - 150, 10, 100),
          &QPushButton::clicked, this, [this] { ShowMainTab(); });
}

// Widths go to the columns in order from the first, so there must not be more of them than the
// grid has columns. A grid the report did not make is skipped.
void TFactoryTest::PlaceGrid(const char* gridName, int top, std::initializer_list<int> widths) {
  TTableGrid* grid = Grid(gridName);
  if (!grid) return;
  int c = 0;
  for (int w : widths) grid->Columns[c++].SetWidth(w);
  PlaceServiceGrid(grid, 10, top);
}

void TFactoryTest::BuildTestControls() {
  BuildTestTab("ts2", "2. Определение основных присоединительных размеров");
  BuildTestTab("ts3", "3. Определение неравномерности АЧХ");
  BuildTestTab("ts4", "4. Определение СКО");
  for (const char* page : {"ts5", "ts6", "ts7", "ts8", "ts10", "ts11", "ts16"}) BuildTestTab(page, "");
  BuildTestTab("ts9", "9. Определение устойчивости разъемов к механическому воздействию");

  PlaceGrid("gr2", FactoryTestGridTop, {60, 160, 100, 120});
  QWidget* ts2 = PageContent("ts2");
  // Read only after PlaceGrid has positioned the grid, because the two labels hang 16 px below its
  // bottom edge.
  const int below2 = Grid("gr2")->geometry().bottom() + 16;
  ServiceLabel(ts2, "lb2_Max", "Максимальное отлонение:", 10, below2, 180);
  lb2_Res = ServiceLabel(ts2, "lb2_Res", "", 200, below2, 120);

  PlaceGrid("gr3", FactoryTestGridTop, {80, 120, 120});
  connect(AddButton(PageContent("ts3"), "bt_m3", "Измерить", 10, 50, 100), &QPushButton::clicked, this,
          [this] { MeasureFactoryTest3(*Report); });
  PlaceGrid("gr4", FactoryTestGridTop, {80, 80, 110, 110, 110});
  connect(AddButton(PageContent("ts4"), "bt_m4", "Измерить", 10, 50, 100), &QPushButton::clicked, this,
          [this] { MeasureFactoryTest4(*Report); });

  // Starts 70 px lower than the other grids to leave room for the two rows of port buttons: they
  // begin at 80 and 110, the second ends at 132, and the grid starts at 150.
  PlaceGrid("gr9", FactoryTestGridTop + 70, {60, 180, 120});
  QWidget* ts9 = PageContent("ts9");
  // The port is counted from 0 for the measuring calls and from 1 in names and captions. The
  // handlers capture it by value, since it changes with each pass.
  for (int port = 0; port < 2; ++port) {
    const std::string n = std::to_string(port + 1);
    const int y = FactoryTestGridTop + port * 30;
    ServiceLabel(ts9, "lb9_Port" + n, "Измерить порт " + n + ":", 10, y + 3, 130);
    connect(AddButton(ts9, "lb9_Before" + n, "До воздействия", 150, y, 150), &QPushButton::clicked, this,
            [this, port] { FactoryTest9Before(*Report, port); });
    connect(AddButton(ts9, "lb9_After" + n, "После воздействия", 310, y, 150), &QPushButton::clicked, this,
            [this, port] { FactoryTest9After(*Report, port); });
  }
  // gr2 is left out on purpose of this list: its show handler below gives it the focus, which a
  // disabled widget does not accept.
  for (const char* name : {"gr3", "gr4", "gr9"}) Grid(name)->setEnabled(false);

  // Puts the cursor in the first row's second column, so the user can use the keyboard in the grid
  // as soon as the tab opens.
  SetShowHandler("ts2", [this] {
    TTableGrid* grid = Grid("gr2");
    grid->SetRow(0);
    grid->SetCol(1);
    grid->setFocus();
  });
  SetShowHandler("ts3", [this] { FactoryTest3Show(*Report); });
  SetShowHandler("ts4", [this] { FactoryTest4Show(*Report); });
  SetShowHandler("ts9", [this] { FactoryTest9Show(*Report); });
  // These two run last, once every test tab has its return button.
  BuildTests578();
  BuildFactoryTabs6to16(*this);
}

QWidget* TFactoryTest::Page(const std::string& name) const { return Tabs.Page(name); }

QWidget* TFactoryTest::PageContent(const std::string& name) const { return Tabs.Content(name); }

// Null for a name the report never asked for; callers that use the result directly rely on the
// grid having been made.
TTableGrid* TFactoryTest::Grid(const std::string& name) const {
  const auto it = Grids.find(name);
  return it == Grids.end() ? nullptr : it->second;
}

// One handler per page: setting another for the same page replaces the first.
void TFactoryTest::SetShowHandler(const std::string& page, std::function<void()> handler) {
  ShowHandlers[page] = std::move(handler);
}

void TFactoryTest::ShowMainTab() { ShowPage("tsProtocol"); }

// An unknown name is ignored. Asking for the page already shown changes nothing and raises no
// currentChanged, so its show handler does not run again.
void TFactoryTest::ShowPage(const std::string& name) {
  if (QWidget* page = Page(name)) PageControl1->setCurrentWidget(page);
}

void TFactoryTest::PageChanged(int index) {
  const QWidget* page = PageControl1->widget(index);
  if (!page) return;
  // Handlers are keyed by page name, so the page widget's object name must match the name given to
  // SetShowHandler. Pages without a handler just appear.
  const auto it = ShowHandlers.find(page->objectName().toStdString());
  if (it != ShowHandlers.end() && it->second) it->second();
}

// The short date format follows the system locale, not the language of the report.
std::string TFactoryTest::TodayText() const {
  const TLocalDateTime now = WallClock().Now();
  return QLocale::system().toString(QDate(now.Year, now.Month, now.Day), QLocale::ShortFormat).toStdString();
}

void TFactoryTest::PrintPanel(QWidget* panel) { PrintProtocolPanel(panel); }
