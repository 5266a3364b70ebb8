/*
 * Builds the transmission pages of the form and holds the models behind them and behind the
 * reflection pages. The constructor makes the five models first and then runs the builders, which
 * take plain pointers to them. Each builder here moves the grid into a panel, stacks rows of
 * buttons below it with a running y, sizes the content and connects the clicks. Control goes from
 * buttons and typed cells to the models, which answer through callbacks such as the cell
 * selection. A page's SetUp runs when its tab becomes current.
 */
#include "service/Perf757Pages.h"

#include <algorithm>

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>

#include "controls/ScrollBox2.h"
#include "controls/TableGrid.h"
#include "platform/Canvas.h"
#include "service/Perf75PageKit.h"
#include "service/PerformanceTest.h"
#include "service/ServiceFormKit.h"
#include "service/model/verification/Perf757Texts.h"
#include "service/model/verification/Perf757a.h"
#include "service/model/verification/Perf757b.h"
#include "service/model/verification/Perf758.h"
#include "service/model/verification/Perf759.h"

namespace {

constexpr int Perf757RowHeight = 18;
constexpr int Perf757PageWidth = TPerformanceTest::FormWidth - 40;

// What pages 7.6.7 (1), 7.6.7 (2) and 7.6.8 share: their section of the set-up file saved
// and recalled (a recalled one evaluated), typed cells through the page's rules, the
// model's cell selection on the grid, and the set-up whenever the page becomes current.
template <class TPage>
void WirePerf757Page(TPerf757Pages& pages, TPage* page, TTableGrid* grid, const std::string& name,
                     const std::string& section, QPushButton* save, QPushButton* recall) {
  TPerformanceTest& form = pages.Form;
  QObject::connect(save, &QPushButton::clicked, &pages,
                   [&form, page, section] { form.SaveSetupSection(section, page->SetupBlocks()); });
  QObject::connect(recall, &QPushButton::clicked, &pages, [&form, page, section] {
    // Results are recomputed only after a successful recall; when it returns false, Evaluate is
    // not run.
    if (form.RecallSetupSection(section, page->SetupBlocks())) page->Evaluate();
  });
  pages.EditThrough(grid, [page](int col, int row) { page->CellEdited(col, row); });
  page->SelectCell = [&pages, grid](int col, int row) { pages.Select(grid, col, row); };
  pages.OnShow(name, [page] { page->SetUp(); });
}

}  // namespace

TPerf757Pages::TPerf757Pages(TPerformanceTest& form, IServiceHost* host) : QObject(&form), Form(form) {
  setObjectName("Perf757Pages");
  // The report is dereferenced at once, so the form must have created it before this constructor
  // runs.
  TPerfReport& report = *form.Report;
  Page757a = std::make_unique<TPerf757a>(report, host);
  Page757b = std::make_unique<TPerf757b>(report, host);
  Page758 = std::make_unique<TPerf758>(report, host);
  // One class serves both reflection pages; the last argument matches the flag of Build759, false
  // for the short table and true for the full one.
  Page759 = std::make_unique<TPerf759>(report, host, false);
  Page759s = std::make_unique<TPerf759>(report, host, true);
  Build757a();
  Build757b();
  Build758();
  Build759(false);
  Build759(true);
}

// Defined here because unique_ptr needs the complete model types to delete them, and the header
// only declares them.
TPerf757Pages::~TPerf757Pages() = default;

QPlainTextEdit* TPerf757Pages::Memo(QWidget* parent, const std::string& name, const std::vector<std::string>& lines,
                                    int x, int y, int w, int h) {
  QPlainTextEdit* memo = Perf75Memo(parent, name, lines, x, y, w, h);
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  return memo;
}

namespace {

// The room a cell leaves beside its text: its lines and the inset of the text.
constexpr int Perf757CellPadding = 6;

}  // namespace

// Sizes each column to the largest of its listed width, its cell texts and its title lines, then
// fits the panel to the total. The texts are measured now, so the cells and the fonts must be set
// before the call, and a longer text written later does not widen its column. Every column is
// locked except those listed in editable, whose indices must lie within the grid.
int TPerf757Pages::GridPanel(QWidget* content, TTableGrid* grid, const std::string& panel, int y, int headerLines,
                             const std::vector<int>& widths, const std::vector<int>& editable) {
  auto* frame = new QFrame(content);
  frame->setObjectName(QString::fromStdString(panel));
  // Without this flag Qt would not fill a child widget with the Window colour of its palette.
  frame->setAutoFillBackground(true);
  QPalette palette = frame->palette();
  palette.setColor(QPalette::Window, Qt::white);
  frame->setPalette(palette);
  grid->setParent(frame);
  grid->SetHeaderLine(headerLines);
  grid->SetDefRowHeight(Perf757RowHeight);
  std::vector<std::string> titles;
  for (int c = 0; c < grid->ColCount(); ++c) {
    int w = c < static_cast<int>(widths.size()) ? widths[static_cast<std::size_t>(c)] : 60;
    // A column is at least as wide as the texts its cells are made with.
    for (int r = 0; r < grid->RowCount(); ++r) {
      const std::string text = grid->GetCell(c, r);
      // A listed 60 with a text 70 pixels wide gives 70 + 6 = 76; a text 40 wide leaves the 60.
      if (!text.empty()) w = std::max(w, grid->CellTextWidth(text) + Perf757CellPadding);
    }
    grid->Columns[c].SetWidth(w);
    grid->Columns[c].ReadOnly = true;
    titles.push_back(grid->Columns[c].Title());
  }
  // And as wide as its header's lines, a title over several columns as wide as they are.
  FitGridColumnsToTitles(*grid, titles, Perf757CellPadding);
  // Summed only after the titles are fitted, with one extra pixel a column: widths of 60, 66 and
  // 74 give 203, and the panel becomes 207 wide.
  int width = 0;
  for (int c = 0; c < grid->ColCount(); ++c) width += grid->Columns[c].Width() + 1;
  for (int c : editable) grid->Columns[c].ReadOnly = false;
  // With 6 header lines and 10 rows this is 16 * 18 + 6 = 294.
  const int height = (headerLines + grid->RowCount()) * Perf757RowHeight + 6;
  grid->setGeometry(0, 0, width + 4, height);
  // In Qt setParent hides the widget it moves, so the grid has to be shown again.
  grid->show();
  frame->setGeometry(10, y, width + 4, height);
  return y + height;
}

void TPerf757Pages::ScrollTo(const std::string& page, int y) {
  QWidget* widget = Form.Page(page);
  // A missing page or box is passed over silently, and the scroll bar clamps y to its own range.
  if (auto* box = widget ? widget->findChild<TScrollBox2*>() : nullptr) box->verticalScrollBar()->setValue(y);
}

void TPerf757Pages::OnShow(const std::string& page, std::function<void()> setUp) {
  QTabWidget* tabs = Form.PageControl1;
  // The signal comes on every tab change, so the handler compares the current tab with its own
  // page. Connecting does not send it, so a page that is already current is set up only when it is
  // left and shown again.
  connect(tabs, &QTabWidget::currentChanged, this, [this, tabs, page, setUp = std::move(setUp)](int) {
    if (tabs->currentWidget() == Form.Page(page)) setUp();
  });
}

void TPerf757Pages::EditThrough(TTableGrid* grid, std::function<void(int col, int row)> cellEdited) {
  grid->OnCellAssignment = [grid, cellEdited = std::move(cellEdited)](int col, int row, std::string& text) {
    // The rule gets only the column and row, so the typed text must be in the cell before it runs.
    grid->SetCell(col, row, text);
    cellEdited(col, row);
    // The text is a reference, and reading the cell back into it hands the caller whatever the
    // rule changed.
    text = grid->GetCell(col, row);
  };
}

void TPerf757Pages::Select(TTableGrid* grid, int col, int row) {
  grid->SetCol(col);
  grid->SetRow(row);
  grid->setFocus();
}

void TPerf757Pages::Build757a() {
  QWidget* content = Form.PageContent("ts757a");
  TTableGrid* grid = Form.Grid(TPerfGrid::T757a);
  TPerf757a* page = Page757a.get();
  ServiceLabel(content, "lb757a_1",
               "7.6.7 Определение абсолютной погрешности измерения модуля коэффициента передачи S21 и S12 ", 10, 4,
               620);
  ServiceLabel(content, "lb757a_2", "в диапазоне |S21| и |S12| от плюс 15 дБ до минус 90 дБ.", 10, 20, 620);
  int y = GridPanel(content, grid, "pn757agr", 44, 6, {60, 66, 74, 74, 74, 66, 74, 66, 74}, {TPerf757a::cCertified});
  y += 10;
  ServiceButton(content, "bt757aCal", "Калибровка", 10, y, 140);
  const char* names[6] = {"bt757a5dB", "bt757a15dB", "bt757a_15dB", "bt757a_50dB", "bt757a_70dB", "bt757a_90dB"};
  const char* captions[6] = {"Измерение 5 дБ",   "Измерение 15 дБ",  "Измерение -15 дБ",
                             "Измерение -50 дБ", "Измерение -70 дБ", "Измерение -90 дБ"};
  for (int i = 0; i < 6; ++i) {
    // The buttons make two rows of three: i = 4 lands at x = 310 in the second row, 30 pixels
    // down.
    QPushButton* b = ServiceButton(content, names[i], captions[i], 160 + (i % 3) * 150, y + (i / 3) * 30, 140);
    // MeasureStep is given numbers from 1, so the -90 dB button sends 6. The copy gives each
    // handler its own number.
    const int step = i + 1;
    connect(b, &QPushButton::clicked, this, [page, step] { page->MeasureStep(step); });
  }
  auto* automatic = new QCheckBox("Автоматическое управление аттенюатором QMV-46.", content);
  automatic->setObjectName("cbACT757a");
  automatic->setGeometry(10, y + 64, 400, 20);
  automatic->setEnabled(false);
  automatic->hide();
  y += 64;
  QPushButton* print = ServiceButton(content, "bt757aPrint", "Печать таблицы", 10, y, 140);
  QPushButton* save = ServiceButton(content, "bt757aSaveAtt", "Сохранить знач. аттенюатора", 160, y, 200);
  QPushButton* recall = ServiceButton(content, "bt757aRecallAtt", "Загрузить знач. аттенюатора", 370, y, 200);
  QPushButton* help = ServiceButton(content, "bt757aHelp", "Помощь", 580, y, 100);
  y += 40;
  QPlainTextEdit* memo = Memo(content, "me757a", Perf757RussianMemo("me757a"), 10, y, Perf757PageWidth - 20, 560);
  QPushButton* back = ServiceButton(content, "bt757aHRet", "Возврат к тесту", 10, y + 570, 140);
  content->resize(Perf757PageWidth, y + 610);

  // The pointer to this button was not kept, so it is found by its object name, which must match
  // the one given above.
  connect(Form.findChild<QPushButton*>("bt757aCal"), &QPushButton::clicked, this, [page] { page->Calibrate(); });
  connect(print, &QPushButton::clicked, this, [this, grid] { Form.PrintGrid(grid, grid->parentWidget()); });
  // The section string is the key in the set-up file: saving and recalling must use the same one,
  // and each page has its own.
  WirePerf757Page(*this, page, grid, "ts757a", "7.5.7(1)d", save, recall);
  connect(help, &QPushButton::clicked, this, [this, memo] { ScrollTo("ts757a", memo->y()); });
  connect(back, &QPushButton::clicked, this, [this] { ScrollTo("ts757a", 0); });
  page->SetAttenuator = [this](int dB) { Form.SetAttenuator(dB); };
}

void TPerf757Pages::Build757b() {
  QWidget* content = Form.PageContent("ts757b");
  TTableGrid* grid = Form.Grid(TPerfGrid::T757b);
  TPerf757b* page = Page757b.get();
  ServiceLabel(content, "lb757b_1",
               "7.6.7 Определение абсолютной погрешности измерения фазы коэффициента передачи S21 и S12 ", 10, 4, 620);
  ServiceLabel(content, "lb757b_6", "в диапазоне |S21| и |S12| от плюс 15 дБ до минус 90 дБ.", 10, 20, 620);
  // Twelve columns of these titles in the grids' default face are wider than the page, and
  // the page would cut the table. In the forms' own face at its size, as the protocol's
  // summary grids have it, the table is whole on the page and so in its print.
  const TFont face{"Kvezo Tahoma", 11, false, clWindowText};
  // Both faces are set before GridPanel, because it takes the column widths from the measured
  // texts.
  grid->SetFont(face);
  grid->SetHeaderFont(face);
  int y = GridPanel(content, grid, "pn757bgr", 44, 6, {56, 62, 60, 58, 58, 60, 58, 58, 58, 60, 58, 50},
                    {TPerf757b::cLine});
  y += 10;
  ServiceButton(content, "bt757b21Cal", "Калибровка S21 (Атт=15 дБ)", 10, y, 220);
  ServiceButton(content, "bt757b12Cal", "Калибровка S12 (Атт=15 дБ)", 240, y, 220);
  y += 34;
  const char* rows[4] = {"Фаза S21 без линии:", "Фаза S21 с линией:", "Фаза S12 без линии:", "Фаза S12 с линией:"};
  const char* stems[4] = {"bt757b21_", "bt757b21_", "bt757b12_", "bt757b12_"};
  // The rows, stems and columns go together by k: entry 2 is S12 without the line, with the
  // bt757b12_ stem and the cS12Without column.
  const int columns[4] = {TPerf757b::cS21Without, TPerf757b::cS21With, TPerf757b::cS12Without, TPerf757b::cS12With};
  const char* steps[5] = {"0", "10", "65", "85", "105"};
  for (int k = 0; k < 4; ++k) {
    ServiceLabel(content, "lb757b_" + std::to_string(k + 2), rows[k], 10, y + 3, 150);
    for (int a = 0; a < 5; ++a) {
      // Odd rows are the ones with the line: k = 1 and a = 2 give bt757b21_65dB_L, while k = 2 and
      // a = 0 give bt757b12_0dB.
      const std::string name = std::string(stems[k]) + steps[a] + "dB" + (k % 2 ? "_L" : "");
      QPushButton* b =
          ServiceButton(content, name, std::string("Атт = ") + steps[a] + " дБ", 160 + a * 104, y, 100);
      const int column = columns[k];
      // The model gets the index of the attenuation, not its decibels: the 65 dB button sends 2.
      connect(b, &QPushButton::clicked, this, [page, column, a] { page->Measure(column, a); });
    }
    y += 30;
  }
  auto* automatic = new QCheckBox("Автоматическое управление атт. QMV-46.", content);
  automatic->setObjectName("cb757bAuto");
  automatic->setGeometry(10, y, 400, 20);
  automatic->setEnabled(false);
  automatic->hide();
  y += 6;
  QPushButton* print = ServiceButton(content, "bt757bPrint", "Печать таблицы", 10, y, 140);
  QPushButton* save = ServiceButton(content, "bt757bSaveLine", "Сохранить данные возд. линии", 160, y, 200);
  QPushButton* recall = ServiceButton(content, "bt757bRecallLine", "Загрузить данные возд. линии", 370, y, 200);
  // This button sits in a second row under the save button, which is why y then moves by 70.
  QPushButton* reset = ServiceButton(content, "bt757bResetLine", "Начальные данные возд. линии", 160, y + 30, 200);
  QPushButton* help = ServiceButton(content, "bt757bHelp", "Помощь", 580, y, 100);
  y += 70;
  QPlainTextEdit* memo = Memo(content, "me757b", Perf757RussianMemo("me757b"), 10, y, Perf757PageWidth - 20, 420);
  content->resize(Perf757PageWidth, y + 440);

  // The flag picks the direction: false for S21, true for S12.
  connect(Form.findChild<QPushButton*>("bt757b21Cal"), &QPushButton::clicked, this, [page] { page->Calibrate(false); });
  connect(Form.findChild<QPushButton*>("bt757b12Cal"), &QPushButton::clicked, this, [page] { page->Calibrate(true); });
  connect(print, &QPushButton::clicked, this, [this, grid] { Form.PrintGrid(grid, grid->parentWidget()); });
  WirePerf757Page(*this, page, grid, "ts757b", "7.5.7(2)d", save, recall);
  // The evaluation follows the reset, so that the results are worked out again after the line data
  // change.
  connect(reset, &QPushButton::clicked, this, [page] {
    page->ResetAirline();
    page->Evaluate();
  });
  connect(help, &QPushButton::clicked, this, [this, memo] { ScrollTo("ts757b", memo->y()); });
}

void TPerf757Pages::Build758() {
  QWidget* content = Form.PageContent("ts758");
  TTableGrid* grid = Form.Grid(TPerfGrid::T758);
  TPerf758* page = Page758.get();
  ServiceLabel(content, "lb758_1",
               "7.6.8 Определение абсолютной погрешности измерения модуля коэффициента передачи  |S21| и |S12|.",
               10, 4, 620);
  int y = GridPanel(content, grid, "pn758gr", 44, 7, {60, 66, 66, 80, 80, 80, 80, 60}, {TPerf758::cCertified});
  y += 10;
  ServiceButton(content, "bt758Cal", "Калибровка", 10, y, 140);
  const char* names[3] = {"bt758M20", "bt758M40", "bt758M60"};
  const char* captions[3] = {"Измерение -20 дБ", "Измерение -40 дБ", "Измерение -60 дБ"};
  for (int i = 0; i < 3; ++i) {
    QPushButton* b = ServiceButton(content, names[i], captions[i], 160 + i * 150, y, 140);
    // The index counts from 0 here, unlike the step of MeasureStep: the -40 dB button sends 1.
    connect(b, &QPushButton::clicked, this, [page, i] { page->Measure(i); });
  }
  y += 34;
  QPushButton* save = ServiceButton(content, "bt758SaveAtt", "Сохранить знач. аттенюатора", 160, y, 200);
  QPushButton* recall = ServiceButton(content, "bt758RecallAtt", "Загрузить знач. аттенюатора", 370, y, 200);
  y += 40;
  Memo(content, "me758", Perf757RussianMemo("me758"), 10, y, Perf757PageWidth - 20, 360);
  content->resize(Perf757PageWidth, y + 380);

  connect(Form.findChild<QPushButton*>("bt758Cal"), &QPushButton::clicked, this, [page] { page->Calibrate(); });
  WirePerf757Page(*this, page, grid, "ts758", "7.5.8d", save, recall);
}

// The pointer can be dropped because the form, as the Qt parent, deletes the object together with
// its other children.
void AddPerf757Pages(TPerformanceTest& form, IServiceHost* host) { new TPerf757Pages(form, host); }
