/*
 * Puts the controls on the form's tabs ts6, ts10, ts11 and ts16 and wires them to the test
 * functions. A click goes through a lambda straight to a model function working on the form's
 * report, and the results come back in the form's own grids, which are looked up by name and only
 * sized and placed here. The lambdas keep references to the form or to the object behind
 * form.Report, so that object must not be replaced once the tabs are built. Vertical positions are
 * chained: a grid's bottom edge decides where the next control goes.
 */
#include "service/FactoryTest6to16Tabs.h"

#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <functional>
#include <string>

#include "controls/TableGrid.h"
#include "service/FactoryTest.h"
#include "service/ServiceFormKit.h"
#include "service/model/factory/FactoryTest10.h"
#include "service/model/factory/FactoryTest11.h"
#include "service/model/factory/FactoryTest16.h"
#include "service/model/factory/FactoryTest6.h"

namespace {

// Below the tab's title, where the tests' controls start.
constexpr int Tabs616Top = 50;

// Fixes the label height at 17, which the spacing of captions and grids on tab ts11 counts on.
QLabel* Tabs616Label(QWidget* parent, const char* name, const std::string& text, int x, int y, int w) {
  return ServiceLabel(parent, name, text, x, y, w, 17);
}

// The button is also the context of its connection, so the handler goes when the button is
// deleted. Whatever the handler captures by reference must live at least that long.
QPushButton* Tabs616Button(QWidget* parent, const char* name, const std::string& caption, int x, int y, int w,
                           std::function<void()> click) {
  QPushButton* button = ServiceButton(parent, name, caption, x, y, w, 25);
  QObject::connect(button, &QPushButton::clicked, button, std::move(click));
  return button;
}

void Tabs616Title(QWidget* content, const char* name, const std::string& title) {
  ServiceTabTitle(content, name, title, TFactoryTest::FormWidth - 200);
}

// The grid at (x, y): every column `columnWidth` wide but the first, `firstWidth` (0: the
// same). Returns the grid's bottom.
int Tabs616PlaceGrid(TTableGrid* grid, int x, int y, int columnWidth, int firstWidth = 0) {
  // A missing grid takes no room: the caller gets its own y back and the layout goes on from
  // there.
  if (!grid) return y;
  // With columnWidth 68 and firstWidth 84, column 0 becomes 84 wide and the others 68. The widths
  // are set before the grid is placed.
  for (int c = 0; c < grid->ColCount(); ++c) grid->Columns[c].SetWidth(c == 0 && firstWidth > 0 ? firstWidth : columnWidth);
  return PlaceServiceGrid(grid, x, y);
}

void BuildTab6(TFactoryTest& form) {
  QWidget* content = form.PageContent("ts6");
  TFactoryReport& report = *form.Report;
  Tabs616Title(content, "lb6_Title", "6. Время установления синтезаторов");
  Tabs616Button(content, "bt6_m", "Измерить", 10, Tabs616Top, 100, [&report] { MeasureFactoryTest6(report); });
  // The grid starts at 50 + 35 = 85, ten below the button, which ends at 50 + 25 = 75. The
  // maximum's label then hangs on the returned bottom, so it moves with the grid's height.
  const int bottom = Tabs616PlaceGrid(form.Grid("gr6"), 10, Tabs616Top + 35, 68, 84);
  Tabs616Label(content, "lb6_Max", "Максимум:", 10, bottom + 12, 80);
  QLabel* result = Tabs616Label(content, "lb6_Res", "", 100, bottom + 12, 120);
  // A disabled widget takes no mouse or keyboard input, so the operator cannot edit the measured
  // values.
  if (TTableGrid* grid = form.Grid("gr6")) grid->setEnabled(false);
  // The label follows every evaluation of test 6 (index 5), from a run or a loaded report.
  auto before = report.Evaluated;
  // Evaluated holds a single handler, so the earlier one is copied and called first; plain
  // assignment would cut off the labels of other tests that listen on it. The lambda keeps a bare
  // pointer to the label, so no evaluation may come after the label is deleted.
  report.Evaluated = [before, result, &report](int test) {
    if (before) before(test);
    if (test == 5) result->setText(QString::fromStdString(FactoryTest6Result(report)));
  };
}

void BuildTab10(TFactoryTest& form) {
  QWidget* content = form.PageContent("ts10");
  TFactoryReport& report = *form.Report;
  Tabs616Title(content, "lb10_Title", "10. Определение развязки портов");
  Tabs616Button(content, "bt10_Cal", "Калибровка", 10, Tabs616Top, 100,
                [&report] { FactoryTest10Normalise(report); });
  Tabs616Button(content, "bt10_m", "Измерение", 120, Tabs616Top, 100, [&report] { MeasureFactoryTest10(report); });
  Tabs616PlaceGrid(form.Grid("gr10"), 10, Tabs616Top + 35, 120, 130);
  if (TTableGrid* grid = form.Grid("gr10")) grid->setEnabled(false);
  // The form keeps one show handler per tab, so a later SetShowHandler for ts10 would replace this
  // one.
  form.SetShowHandler("ts10", [&report] { FactoryTest10Show(report); });
}

void BuildTab11(TFactoryTest& form) {
  QWidget* content = form.PageContent("ts11");
  TFactoryReport& report = *form.Report;
  // The second argument counts ports from zero: 0 for the button of port 1, 1 for that of port 2.
  Tabs616Button(content, "bt11_m1", "Измерить мощность порт 1", 10, 10, 200,
                [&report] { RunFactoryPowerTest(report, 0); });
  Tabs616Button(content, "bt11_m2", "Измерить мощность порт 2", 220, 10, 200,
                [&report] { RunFactoryPowerTest(report, 1); });
  Tabs616Button(content, "bt11_m3", "Соединить кабелем порт 1 и 2", 10, 40, 200,
                [&report] { RunFactoryTCompression(report); });
  // Captures the form, not just the report, because the model gets a callback that enables or
  // disables the whole dialog, with its tabs and buttons.
  Tabs616Button(content, "Button2", "Уст. \"0\" мощн.", 220, 40, 200, [&form] {
    FactoryTest11ZeroSensor(*form.Report, [&form](bool enabled) { form.setEnabled(enabled); });
  });
  // The six tables one below the other, each under its caption.
  const struct {
    const char* Label;
    const char* Text;
    const char* Grid;
    int ColumnWidth;
    int FirstWidth;
  } blocks[] = {
      {"lb11_Title", "11. Проверка уровня мощности 10 дБм", "gr11", 130, 0},
      {"lb12_Title", "12. Компрессия приемников", "gr12", 170, 0},
      {"lb13_Title", "13. Изменение крутизны ЦАП в динамическом диапазоне", "gr13", 44, 64},
      {"lb13a_Title", "Определение кода ЦАП +2 дБ", "gr13a", 80, 0},
      {"lb14_Title", "14. Характеристика рабочего участка ЦАП", "gr14", 70, 0},
      {"lb15_Title", "15. Проверка минимального уровня мощности", "gr15", 150, 0},
  };
  // The first caption starts below the two button rows, the lower of which ends at 40 + 25 = 65.
  int y = 80;
  int right = content->width();
  for (const auto& b : blocks) {
    Tabs616Label(content, b.Label, b.Text, 10, y, TFactoryTest::FormWidth - 60);
    // Each block starts where the one before ended. The caption at 80 puts its grid at 100; if
    // that grid ends at 200, the next caption stands at 214. A missing grid leaves its caption and
    // moves y on by 34.
    y = Tabs616PlaceGrid(form.Grid(b.Grid), 10, y + 20, b.ColumnWidth, b.FirstWidth) + 14;
    if (TTableGrid* grid = form.Grid(b.Grid)) right = std::max(right, grid->geometry().right() + 20);
  }
  for (const char* name : {"gr13", "gr14"}) {
    if (TTableGrid* grid = form.Grid(name)) grid->setEnabled(false);
  }
  // Done after the loop, when the extent of the tables is known: the content grows to the widest
  // grid plus 20 and to the last y, so the scroll box can reach everything. It never gets smaller
  // than it was.
  content->resize(right, std::max(content->height(), y));
  form.SetShowHandler("ts11", [&report] { FactoryTest11Show(report); });
}

void BuildTab16(TFactoryTest& form) {
  QWidget* content = form.PageContent("ts16");
  TFactoryReport& report = *form.Report;
  Tabs616Title(content, "lb16_Title", "16. Переходные процессы");
  Tabs616Button(content, "bt16_1", "Измерить", 10, Tabs616Top, 100, [&report] { RunFactoryTest16(report); });
  TTableGrid* grid = form.Grid("gr16");
  Tabs616PlaceGrid(grid, 10, Tabs616Top + 35, 90, 310);
  // Tabs616PlaceGrid copes with a null grid by itself, but this call needs its own check.
  if (grid) grid->setEnabled(false);
}

}  // namespace

// Needs a form whose report and tab pages already exist, as the builders use both unchecked; only
// the grids may be missing. Call it once per form: a second call would add a second set of
// controls.
void BuildFactoryTabs6to16(TFactoryTest& form) {
  BuildTab6(form);
  BuildTab10(form);
  BuildTab11(form);
  BuildTab16(form);
}
