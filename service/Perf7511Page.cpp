// Page 7.6.11 on the form: the reflection and transmission buttons and the grid.

#include <QPushButton>

#include "controls/TableGrid.h"
#include "service/Perf75PageKit.h"
#include "service/Perf75Pages.h"
#include "service/PerformanceTest.h"
#include "service/ServiceFormKit.h"
#include "service/model/verification/Perf7511.h"

// Lays out two measuring steps, each an instruction with its pair of buttons below, and then one
// grid for the page.
void BuildPerf7511Page(TPerformanceTest& form, IServiceHost* host) {
  QWidget* content = form.PageContent("ts7511");
  TPerf7511& page = HoldPerf75Page<TPerf7511>(form, "ts7511", host);
  ServiceLabel(content, "lb7511_1", "7.6.11 Определение среднеквадратического отклонения трассы.", 10, 10, 700);
  ServiceLabel(content, "lb7511_2",
               "Присоединить к выбранному порту калибровочную меру холостого хода CSO916NM.1. Выполнить измерение:", 10,
               34, 740);
  ServiceLabel(content, "lb7511_3",
               "Соединить измерительным кабелем C916NMNM.01 порт 1 и порт 2. Выполнить измерение:", 10, 94, 740);
  const char* const reflection[2] = {"bt7511_S11", "bt7511_S22"};
  const char* const transmission[2] = {"bt7511_S21", "bt7511_S12"};
  const char* const reflectionCaptions[2] = {"S11", "S22"};
  const char* const transmissionCaptions[2] = {"S21", "S12"};
  // The tag picks one button of each pair: 0 gives S11 and S21, 1 gives S22 and S12. It also sets
  // the column, x = 10 for tag 0 and 100 for tag 1, so the four name and caption arrays must keep
  // the same order.
  for (int tag = 0; tag < 2; ++tag) {
    QPushButton* r = ServiceButton(content, reflection[tag], reflectionCaptions[tag], 10 + tag * 90, 58, 80);
    // The tag is captured by value because the loop variable is gone by the time of a click; the
    // page is captured by reference and must outlive the connection.
    QObject::connect(r, &QPushButton::clicked, &form, [&page, tag] { page.MeasureReflection(tag); });
    QPushButton* t = ServiceButton(content, transmission[tag], transmissionCaptions[tag], 10 + tag * 90, 118, 80);
    QObject::connect(t, &QPushButton::clicked, &form, [&page, tag] { page.MeasureTransmission(tag); });
  }
  Perf75PlaceGrid(form, TPerfGrid::T7511, 10, 155, 700, 80);
  // The grid ends at 155 + 80 = 235, plus a margin of ten.
  Perf75FitContent(content, 245);
}
