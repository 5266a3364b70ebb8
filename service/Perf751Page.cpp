// Page 7.6.1 on the form: the two frequency buttons, the grid and the instructions.

#include <QPushButton>

#include "controls/TableGrid.h"
#include "service/Perf75PageKit.h"
#include "service/Perf75Pages.h"
#include "service/PerformanceTest.h"
#include "service/ServiceFormKit.h"
#include "service/model/verification/Perf751.h"

// Stacks the title, buttons, grid and instructions at fixed heights, so moving one means shifting
// those below it and the final content height.
void BuildPerf751Page(TPerformanceTest& form, IServiceHost* host) {
  QWidget* content = form.PageContent("ts751");
  TPerf751& page = HoldPerf75Page<TPerf751>(form, "ts751", host);
  ServiceLabel(content, "lb751", "7.6.1 Определение относительной погрешности установки частоты источника сигнала", 10,
               10, 620);
  const char* const names[2] = {"bt751_1", "bt751_2"};
  const char* const captions[2] = {"0.3", "3200"};
  for (int tag = 0; tag < 2; ++tag) {
    QPushButton* button = ServiceButton(content, names[tag], captions[tag], 10 + tag * 90, 40, 80);
    // A click passes the button's index, not the frequency in its caption: "0.3" selects row 0 and
    // "3200" row 1. The captions must therefore keep the order of the page's rows.
    QObject::connect(button, &QPushButton::clicked, &form, [&page, tag] { page.SelectRow(tag); });
  }
  Perf75PlaceGrid(form, TPerfGrid::T751, 10, 75, 740, 100);
  Perf75Memo(content, "me751",
             {"1. Для установки частоты источника сигнала - нажмите кнопку с соответствующим значением частоты.", "",
              "2. Измерьте частотомером значение частоты порта 1 прибора.", "",
              "3. Занесите значение измеренной частоты в соответствующую ячейку. "},
             10, 190, 740, 130);
  // The instructions are the lowest item and end at 190 + 130 = 320; ten more are left below.
  Perf75FitContent(content, 330);
}

// Call it once per form, after the tabs are made: the page builders look up their content by tab
// name, and a second call would add the controls again.
void BuildPerf75Pages(TPerformanceTest& form, IServiceHost* host) {
  BuildPerf751Page(form, host);
  BuildPerf752Page(form, host);
  BuildPerf755Page(form, host);
  BuildPerf756Page(form, host);
  BuildPerf753Page(form, host);
  BuildPerf754Page(form, host);
  BuildPerf7510Page(form, host);
  BuildPerf7511Page(form, host);
}
