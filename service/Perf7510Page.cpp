// Page 7.6.10 on the form: the instructions, the measuring button and the grid.

#include <QPushButton>

#include "controls/TableGrid.h"
#include "service/Perf75PageKit.h"
#include "service/Perf75Pages.h"
#include "service/PerformanceTest.h"
#include "service/ServiceFormKit.h"
#include "service/model/verification/Perf7510.h"

// Fills the tab ts7510 from top to bottom at fixed positions. The tab must already exist on the
// form.
void BuildPerf7510Page(TPerformanceTest& form, IServiceHost* host) {
  QWidget* content = form.PageContent("ts7510");
  TPerf7510& page = HoldPerf75Page<TPerf7510>(form, "ts7510", host);
  ServiceLabel(content, "lb7510_1",
               "7.6.10 Определение уровня собственного шума приемника сигнала при полосе измерительного фильтра 10 Гц.",
               10, 10, 700);
  ServiceLabel(content, "lb7510_2",
               "К портам 1 и 2 присоединить калибровочные меры согласованные нагрузки. Выполнить измерение.", 10, 34,
               700);
  QPushButton* measure = ServiceButton(content, "bt7510", "Измерить", 10, 60, 120);
  // The click keeps a reference to the page object, so that object must live as long as the form,
  // which is the connection's context.
  QObject::connect(measure, &QPushButton::clicked, &form, [&page] { page.Measure(); });
  Perf75PlaceGrid(form, TPerfGrid::T7510, 10, 95, 600, 80);
  // The grid ends at 95 + 80 = 175, and 185 leaves ten below it; change both together.
  Perf75FitContent(content, 185);
}
