// The reflection page, in its six-frequency form (ts759) and the full service mode's
// thirteen-frequency form (ts759s, without the second calibration buttons and the memo).
#include <QPlainTextEdit>
#include <QPushButton>

#include "controls/TableGrid.h"
#include "service/Perf757Pages.h"
#include "service/PerformanceTest.h"
#include "service/ServiceFormKit.h"
#include "service/model/verification/Perf757Texts.h"
#include "service/model/verification/Perf759.h"

// Builds either form of the reflection page: the flag picks the page, the grid, the model and the
// suffix of the control names. Rows are stacked below the grid panel with a running y, which in
// the end gives the content height. Clicks and typed cells go to the model, and showing the page
// runs its SetUp. Recall and reset both run SetUp before Evaluate, so the results are worked out
// on a page that is already set up.
void TPerf757Pages::Build759(bool full) {
  const std::string pageName = full ? "ts759s" : "ts759";
  QWidget* content = Form.PageContent(pageName);
  TTableGrid* grid = Form.Grid(full ? TPerfGrid::T759s : TPerfGrid::T759);
  TPerf759* page = full ? Page759s.get() : Page759.get();
  // The full page's controls carry an "s" (or "_s") in their names.
  const std::string s = full ? "s" : "";
  ServiceLabel(content, "lb759_1" + s,
               "7.6.9 Определение абсолютной погрешности измерения модуля и фазы коэффициента отражения S11 и S22.",
               10, 4, 620);
  // Every column starts at 34 pixels and three are then widened; these are minimums that GridPanel
  // may raise.
  std::vector<int> widths(TPerf759::Cols, 34);
  widths[TPerf759::cFreq] = 66;
  widths[TPerf759::cNominalMag] = 40;
  widths[TPerf759::cNominalPhase] = 44;
  std::vector<int> editable{TPerf759::cFreq, TPerf759::cNominalPhase};
  if (!full) editable.push_back(TPerf759::cNominalMag);
  int y = GridPanel(content, grid, full ? "pn759gr_s" : "pn759gr", 30, 5, widths, editable);
  y += 10;
  for (int port = 0; port < 2; ++port) {
    const std::string p = std::to_string(port + 1);
    ServiceLabel(content, "lb759P" + p + s, "Порт " + p, 10, y + 3, 60);
    QPushButton* cal1 = ServiceButton(content, "bt759Cal" + p + s, "Калибровка 1", 80, y, 120);
    connect(cal1, &QPushButton::clicked, this, [page, port] { page->Calibrate(port); });
    if (!full) {
      QPushButton* cal2 = ServiceButton(content, "bt759Cal" + p + "2", "Калибровка 2", 330, y, 120);
      // This makes the same call as the first calibration button. It stands between the two
      // measuring buttons, so the port can be calibrated again before the second measurement.
      connect(cal2, &QPushButton::clicked, this, [page, port] { page->Calibrate(port); });
    }
    for (int m = 1; m <= 2; ++m) {
      // Ports are counted from 0 and measurements from 1: the second measurement on the first port
      // is bt759_12 and calls Measure(0, 2).
      QPushButton* b = ServiceButton(content, "bt759_" + p + std::to_string(m) + s, "Измерение " + std::to_string(m),
                                     m == 1 ? 205 : 455, y, 120);
      connect(b, &QPushButton::clicked, this, [page, port, m] { page->Measure(port, m); });
    }
    y += 30;
  }
  y += 4;
  QPushButton* print = ServiceButton(content, full ? "bt759Print_s" : "bt759Print", "Печать таблицы", 10, y, 140);
  QPushButton* save = ServiceButton(content, "bt759" + s + "SaveLine", "Сохранить данные возд. линии", 160, y, 200);
  QPushButton* recall = ServiceButton(content, "bt759" + s + "RecallLine", "Загрузить данные возд. линии", 370, y, 200);
  QPushButton* reset = ServiceButton(content, "bt759" + s + "ResetLine", "Начальные данные возд. линии", 580, y, 200);
  y += 40;
  if (!full) {
    Memo(content, "me759", Perf757RussianMemo("me759"), 10, y, 1200, 400);
    y += 420;
  }
  // The panel can be wider than the content, so the width grows to hold it with ten pixels on each
  // side, and it never shrinks.
  content->resize(std::max(content->width(), grid->parentWidget()->width() + 20), y);

  connect(print, &QPushButton::clicked, this, [this, grid] { Form.PrintGrid(grid, grid->parentWidget()); });
  // The model names its own section, so the same handler serves both forms of the page.
  connect(save, &QPushButton::clicked, this,
          [this, page] { Form.SaveSetupSection(page->SetupSection(), page->SetupBlocks()); });
  connect(recall, &QPushButton::clicked, this, [this, page] {
    // After a failed recall neither SetUp nor Evaluate runs.
    if (!Form.RecallSetupSection(page->SetupSection(), page->SetupBlocks())) return;
    page->SetUp();
    page->Evaluate();
  });
  connect(reset, &QPushButton::clicked, this, [page] {
    page->Reset();
    page->SetUp();
    page->Evaluate();
  });
  EditThrough(grid, [page](int col, int row) { page->CellEdited(col, row); });
  OnShow(pageName, [page] { page->SetUp(); });
}
