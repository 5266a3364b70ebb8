// Page 7.6.2 on the form: frequency and port buttons, the two automatic readings, the
// deviation label, the grid and the instructions.

#include <QLabel>
#include <QPushButton>

#include "controls/ScrollBox2.h"
#include "controls/TableGrid.h"
#include "service/Perf75PageKit.h"
#include "service/Perf75Pages.h"
#include "service/PerformanceTest.h"
#include "service/ServiceFormKit.h"
#include "service/model/verification/Perf752.h"

// Lays the controls out at fixed pixel positions and binds them to the page model in both
// directions. Button clicks call the model's methods, and the model answers through the
// ResultChanged, PortChanged and EnableScroll callbacks. The handlers hold the model by reference,
// so it has to stay at its address as long as the form's buttons can be clicked. PortChanged is
// called once by hand, after both port buttons exist.
void BuildPerf752Page(TPerformanceTest& form, IServiceHost* host) {
  QWidget* content = form.PageContent("ts752");
  TPerf752& page = HoldPerf75Page<TPerf752>(form, "ts752", host);
  ServiceLabel(content, "lb752_1", "7.6.2 Определение абсолютной погрешности установки мощности источника сигнала", 10,
               10, 620);
  ServiceLabel(content, "lb752_2", "Максимальное отклонение от заданного уровня выходного сигнала, дБ:", 10, 34, 560);
  QLabel* result = ServiceLabel(content, "lb752Res", "0,0", 580, 34, 100);
  // The callback carries no value: the label pulls the text from the model on each call. Until the
  // first call it shows the 0,0 it was made with.
  page.ResultChanged = [result, &page] { result->setText(QString::fromStdString(page.ResultText())); };
  Perf75FrequencyButtons(&form, content, "bt752_F", 60, [&page](int tag) { page.SelectFrequency(tag); });
  QPushButton* port1 = ServiceButton(content, "bt752_P1", "1", 10, 92, 44, 44);
  QPushButton* port2 = ServiceButton(content, "bt752_P2", "2", 60, 92, 44, 44);
  // The model counts ports from zero, so the button captioned 1 selects port 0 and the one
  // captioned 2 selects port 1.
  QObject::connect(port1, &QPushButton::clicked, &form, [&page] { page.SelectPort(0); });
  QObject::connect(port2, &QPushButton::clicked, &form, [&page] { page.SelectPort(1); });
  page.PortChanged = [&page, port1, port2] {
    for (int port = 0; port < 2; ++port) {
      QPushButton* button = port == 0 ? port1 : port2;
      // The font is copied, resized and set back, so only the point size changes and the button
      // keeps its face.
      QFont font = button->font();
      font.setPointSize(page.PortFont(port));
      button->setFont(font);
    }
  };
  // Without this call both buttons would keep the font they were made with until the model first
  // reported a port change.
  page.PortChanged();
  ServiceLabel(content, "lb752_3", "Измерить измерителем мощности 0 дБм:", 120, 94, 300);
  ServiceLabel(content, "lb752_4", "Измерить 10, -10, -30, -45 дБм:", 120, 118, 300);
  QPushButton* meter = ServiceButton(content, "bt752_PM", "Автомат", 430, 90, 110);
  QPushButton* receiver = ServiceButton(content, "bt752_NA", "Выполнить", 430, 114, 110);
  QObject::connect(meter, &QPushButton::clicked, &form, [&page] { page.MeterFill(); });
  QObject::connect(receiver, &QPushButton::clicked, &form, [&page] { page.ReceiverFill(); });
  auto* scroll = form.Page("ts752")->findChild<TScrollBox2*>();
  page.EnableScroll = [scroll](bool on) {
    // In Qt a disabled widget disables its children too, so switching the box off also blocks the
    // controls inside it. If no box was found, the call does nothing.
    if (scroll) scroll->setEnabled(on);
  };
  Perf75PlaceGrid(form, TPerfGrid::T752, 10, 145, 740, 290);
  Perf75Memo(
      content, "me752",
      {"1. Измерить измертелем мощности уровень выходного сигнала 0 дБм и заполнить соответствущую строку для порта 1 "
       "и для порта 2. ",
       "Измерение может осуществлятся в ручном, либо в автоматическом режиме.", "",
       "1.1. В ручном режиме измерения выбрать порт кнопкой \"1\" или  \"2\", подключить к выбранному порту измеритель "
       "мощности, и ",
       "устанавливая ", "частоту с помощью кнопок, занести результат измерения в строку 0 дБм.", "",
       "1.2. В автоматическом режиме измерения подключить измеритель мощности кабелем USB к компьютеру, выбрать порт "
       "кнопкой \"1\" или  \"2\", ",
       "подключить к выбранному порту измеритель мощности, и нажать кнопку измерения мощности \"Автомат\".", "",
       "2. Измерить уровни выходного сигнала 10, -10, -30, -45 дБм в автоматическом режиме.", "",
       "2.1.Соединить порт 1 и порт 2 измерительным кабелем C916NMNM.01.", "",
       "2.2. Выбрать порт кнопкой \"1\" или  \"2\", и осуществить измерение, нажав кнопку \"Выполнить\".", "",
       "3. Величина мощности при заданных уровнях 10, -10,-30, -45 дБм получается сложением значений строки 0 дБм и "
       "соответствущей строки ",
       "таблицы."},
      10, 445, 740, 250);
  // The memo ends at 445 + 250 = 695, and ten more pixels are left below it.
  Perf75FitContent(content, 705);
}
