// Page 7.6.4 on the form: the grid, the calibration and the measuring buttons.

#include <QPushButton>

#include "controls/TableGrid.h"
#include "service/Perf75PageKit.h"
#include "service/Perf75Pages.h"
#include "service/PerformanceTest.h"
#include "service/ServiceFormKit.h"
#include "service/model/verification/Perf754.h"

// Builds the page from the top down: the grid, then a calibration row and a measuring row with one
// button for each port. A click passes the zero-based port to the page model, which gets no
// callbacks from here. The instruction labels put the open-circuit calibration before the
// matched-load measurement, and the rows follow that order.
void BuildPerf754Page(TPerformanceTest& form, IServiceHost* host) {
  QWidget* content = form.PageContent("ts754");
  TPerf754& page = HoldPerf75Page<TPerf754>(form, "ts754", host);
  ServiceLabel(content, "lb754_1", "7.6.4 Определение нескорректированной направленности", 10, 10, 620);
  Perf75PlaceGrid(form, TPerfGrid::T754, 10, 40, 400, 110);
  ServiceLabel(content, "lb754_2",
               "Присоединить калибровочную меру холостого хода CSO916NM.1. Выполнить Калибровку:", 10, 165, 740);
  ServiceLabel(content, "lb754_3",
               "Присоединить калибровочную меру согласованная нагрузка CL916NM.1. Выполнить Измерение:", 10, 225, 740);
  const char* const calibrate[2] = {"bt754_C1", "bt754_C2"};
  const char* const measure[2] = {"bt754_M1", "bt754_M2"};
  for (int tag = 0; tag < 2; ++tag) {
    // Both buttons of a port share this caption, and only their rows and names tell them apart:
    // tag 1 gives two buttons at x = 120, one at y = 188 and one at 248.
    const std::string caption = "Порт " + std::to_string(tag + 1);
    QPushButton* c = ServiceButton(content, calibrate[tag], caption, 10 + tag * 110, 188, 100);
    QObject::connect(c, &QPushButton::clicked, &form, [&page, tag] { page.Calibrate(tag); });
    QPushButton* m = ServiceButton(content, measure[tag], caption, 10 + tag * 110, 248, 100);
    QObject::connect(m, &QPushButton::clicked, &form, [&page, tag] { page.Measure(tag); });
  }
  Perf75FitContent(content, 280);
}
