// Page 7.6.6 on the form: the slow sweep's button, the one cell and the instructions.

#include <QPushButton>

#include "controls/TableGrid.h"
#include "service/Perf75PageKit.h"
#include "service/Perf75Pages.h"
#include "service/PerformanceTest.h"
#include "service/ServiceFormKit.h"
#include "service/model/verification/Perf756.h"

// Gives the page one action, a button that calls StartSweep on the page model, above a small grid
// and the instructions. The level is read on an external spectrum analyser, so the page gets no
// result callback and the operator enters the reading in the grid. The handler holds the model by
// reference, so the model has to outlive the button's connection.
void BuildPerf756Page(TPerformanceTest& form, IServiceHost* host) {
  QWidget* content = form.PageContent("ts756");
  TPerf756& page = HoldPerf75Page<TPerf756>(form, "ts756", host);
  ServiceLabel(content, "lb756_1", "7.5.6 Определение уровня негармонических составляющих источника сигнала", 10, 10,
               620);
  QPushButton* sweep = ServiceButton(content, "bt756", "Старт сканирования 0.3 - 3200 МГц", 10, 40, 300);
  QObject::connect(sweep, &QPushButton::clicked, &form, [&page] { page.StartSweep(); });
  // The grid ends at 75 + 70 = 145 and the memo at 160 + 180 = 340, so the content height of 350
  // leaves ten pixels at the bottom.
  Perf75PlaceGrid(form, TPerfGrid::T756, 10, 75, 300, 70);
  Perf75Memo(content, "me756",
             {"1. Присоединить анализатор спектра E4408B (или подобный) к порту 1 прибора. Установить E4408B начальную "
              "частоту ",
              "обзора ", "10 кГц, конечную - 10 ГГц, полосу анализирующего фильтра 300 кГц, опорный уровень 10 дБм.", "",
              "2. Перевести ИККПО в режим медленного сканирования в полосе 0.3 - 3200 МГц кнопкой \"Старт сканирования "
              "0.3 - 3200 МГц\".",
              "",
              "3. Во время сканирования измерить анализатором спектра  минимальную разницу уровней полезного и "
              "паразитного ",
              "негармонического сигналов, занести результат измерения в соответствующую ячейку."},
             10, 160, 740, 180);
  Perf75FitContent(content, 350);
}
