// Page 7.6.3 on the form: port and mode buttons, the grid and the instructions.

#include <QPushButton>

#include "controls/TableGrid.h"
#include "service/Perf75PageKit.h"
#include "service/Perf75Pages.h"
#include "service/PerformanceTest.h"
#include "service/ServiceFormKit.h"
#include "service/model/verification/Perf753.h"

// Places two port buttons and two mode buttons in one loop and sends their clicks to the page
// model as a zero-based tag. It gives the model no callbacks, so in this function control runs
// only from the buttons to the model. The grid and the instructions follow below at fixed
// positions.
void BuildPerf753Page(TPerformanceTest& form, IServiceHost* host) {
  QWidget* content = form.PageContent("ts753");
  TPerf753& page = HoldPerf75Page<TPerf753>(form, "ts753", host);
  ServiceLabel(content, "lb753",
               "7.6.3 Определение нескорректированного модуля коэффициента отражения портов в режимах", 10, 10, 620);
  ServiceLabel(content, "lb753_2", "источника сигнала и приемника сигнала", 10, 28, 620);
  const char* const ports[2] = {"bt753_P1", "bt753_P2"};
  const char* const modes[2] = {"bt753_R1", "bt753_R2"};
  const char* const modeCaptions[2] = {"Источник сигнала", "Приемник сигнала"};
  // Tag 0 gives port button 1 at x = 10 and the source mode at x = 130; tag 1 gives port button 2
  // at x = 60 and the receiver mode at x = 290.
  for (int tag = 0; tag < 2; ++tag) {
    QPushButton* port = ServiceButton(content, ports[tag], std::to_string(tag + 1), 10 + tag * 50, 55, 44, 30);
    // The tag is captured by value because the loop variable is gone when the click comes; the
    // model is taken by reference and must outlive the connection.
    QObject::connect(port, &QPushButton::clicked, &form, [&page, tag] { page.SelectPort(tag); });
    QPushButton* mode = ServiceButton(content, modes[tag], modeCaptions[tag], 130 + tag * 160, 58, 150);
    QObject::connect(mode, &QPushButton::clicked, &form, [&page, tag] { page.SelectMode(tag); });
  }
  Perf75PlaceGrid(form, TPerfGrid::T753, 10, 95, 600, 120);
  Perf75Memo(content, "me753",
             {"1. Выберите измеряемый порт кнопкой \"1\" или \"2\".", "",
              "2. Выберите режим измеряемого порта кнопкой \"Источник сигнала\" или \"Приемник сигнала\".", "",
              "3. Измерьте с помощью измерителя параметров многополюсника E5071B или подобным, коэффициент отражения ",
              "порта. ", "Занесите значение измеренного коэффициента отражения портов в соответствующую ячейку.", "",
              "4. Повторите пп. 1-3 для всех портов и режимов. "},
             10, 225, 740, 190);
  Perf75FitContent(content, 425);
}
