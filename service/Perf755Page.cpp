// Page 7.6.5 on the form: frequency and port buttons, the maximum label, the grid and the
// instructions.

#include <QLabel>
#include <QPushButton>

#include "controls/TableGrid.h"
#include "service/Perf75PageKit.h"
#include "service/Perf75Pages.h"
#include "service/PerformanceTest.h"
#include "service/ServiceFormKit.h"
#include "service/model/verification/Perf755.h"

// Lets the operator pick a frequency and a port through the page model, and shows the maximum that
// the model reports. Clicks go to SelectFrequency and SelectPort with a tag; the result comes back
// through ResultChanged, which reads ResultText anew on each call. The handlers hold both the
// model and the label, so these have to live as long as the handlers can run.
void BuildPerf755Page(TPerformanceTest& form, IServiceHost* host) {
  QWidget* content = form.PageContent("ts755");
  TPerf755& page = HoldPerf75Page<TPerf755>(form, "ts755", host);
  ServiceLabel(content, "lb755_1", "7.6.5 Определение уровня гармонических составляющих источника сигнала", 10, 10,
               620);
  ServiceLabel(content, "lb755_2", "Максимальный уровень, дБс:", 10, 34, 250);
  QLabel* result = ServiceLabel(content, "lb755_Res", "", 270, 34, 100);
  // The label is made empty and stays so until the model first calls this, since no call is made
  // here.
  page.ResultChanged = [result, &page] { result->setText(QString::fromStdString(page.ResultText())); };
  Perf75FrequencyButtons(&form, content, "bt755_F", 60, [&page](int tag) { page.SelectFrequency(tag); });
  // The second port's button has always been named so.
  const char* const portNames[2] = {"bt755_P1", "bt755_2"};
  for (int tag = 0; tag < 2; ++tag) {
    QPushButton* button = ServiceButton(content, portNames[tag], std::to_string(tag + 1), 10 + tag * 50, 92, 44, 30);
    // The tag is zero-based, so the button captioned 2 selects port 1.
    QObject::connect(button, &QPushButton::clicked, &form, [&page, tag] { page.SelectPort(tag); });
  }
  Perf75PlaceGrid(form, TPerfGrid::T755, 10, 130, 740, 110);
  Perf75Memo(content, "me755",
             {"1. Присоединить анализатор спектра E4408B (или подобный) к порту 1 прибора. Установить опорный уровень "
              "анализатора спектра 10 ",
              "дБм.", "", "2. Выбрать в качестве источника сигнала порт 1 кнопкой  \"1\".", "",
              "3. Устанавливая частоту с помощью кнопок, измерить уровень гармонических составляющих источника сигнала "
              "и занести ",
              "результат ", "измерения в соответствующую ячейку.", "", "4. Повторить п. 1-3 для порта 2."},
             10, 250, 740, 200);
  // The memo ends at 250 + 200 = 450, which leaves ten pixels below it.
  Perf75FitContent(content, 460);
}
