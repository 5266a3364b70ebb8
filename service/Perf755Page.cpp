// Page 7.6.5 on the form: frequency and port buttons, the maximum label, the grid and the
// instructions.

#include <QLabel>
#include <QPushButton>

#include "controls/TableGrid.h"
#include "service/Perf75PageKit.h"
#include "service/Perf75Pages.h"
#include "service/PerformanceTest.h"
#include "service/model/Perf755.h"

namespace {

constexpr const char* P755FrequencyCaptions[10] = {"0.3",   "1.0",   "5.0",    "20.0",   "100.0",
                                                   "500.0", "1000.0", "1500.0", "2500.0", "3200.0"};

}  // namespace

void BuildPerf755Page(TPerformanceTest& form, IServiceHost* host) {
  QWidget* content = form.PageContent("ts755");
  TPerf755& page = HoldPerf75Page(form, "ts755", std::make_unique<TPerf755>(*form.Report, host));
  page.Register();
  Perf75Label(content, "lb755_1", "7.6.5 Определение уровня гармонических составляющих источника сигнала", 10, 10,
              620);
  Perf75Label(content, "lb755_2", "Максимальный уровень, дБс:", 10, 34, 250);
  QLabel* result = Perf75Label(content, "lb755_Res", "", 270, 34, 100);
  page.ResultChanged = [result, &page] { result->setText(QString::fromStdString(page.ResultText())); };
  for (int tag = 0; tag < 10; ++tag) {
    const std::string name = "bt755_F" + std::to_string(tag + 1);
    QPushButton* button = Perf75Button(content, name.c_str(), P755FrequencyCaptions[tag], 10 + tag * 74, 60, 70);
    QObject::connect(button, &QPushButton::clicked, &form, [&page, tag] { page.SelectFrequency(tag); });
  }
  // The second port's button has always been named so.
  const char* const portNames[2] = {"bt755_P1", "bt755_2"};
  for (int tag = 0; tag < 2; ++tag) {
    QPushButton* button = Perf75Button(content, portNames[tag], std::to_string(tag + 1), 10 + tag * 50, 92, 44, 30);
    QObject::connect(button, &QPushButton::clicked, &form, [&page, tag] { page.SelectPort(tag); });
  }
  Perf75PlaceGrid(form.Grid(TPerfGrid::T755), 10, 130, 740, 110);
  Perf75Memo(content, "me755",
             {"1. Присоединить анализатор спектра E4408B (или подобный) к порту 1 прибора. Установить опорный уровень "
              "анализатора спектра 10 ",
              "дБм.", "", "2. Выбрать в качестве источника сигнала порт 1 кнопкой  \"1\".", "",
              "3. Устанавливая частоту с помощью кнопок, измерить уровень гармонических составляющих источника сигнала "
              "и занести ",
              "результат ", "измерения в соответствующую ячейку.", "", "4. Повторить п. 1-3 для порта 2."},
             10, 250, 740, 200);
  Perf75FitContent(content, 460);
}
