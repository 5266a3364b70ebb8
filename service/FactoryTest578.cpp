// Tabs 5, 7 and 8 of the factory form: the two-hour temperature runs and the eight-hour
// spur count. The runs wait on the loop for hours; the labels follow the evaluation, so a
// loaded report shows its maxima as a measured one does.
#include <QLabel>
#include <QPushButton>

#include "controls/TableGrid.h"
#include "service/FactoryTest.h"
#include "service/ServiceFormKit.h"
#include "service/model/factory/FactoryTest5.h"
#include "service/model/factory/FactoryTest7.h"

namespace {

constexpr int Factory578GridTop = 80;
constexpr int Factory578TimeWidth = 60;
constexpr int Factory578ValueWidth = 90;

struct TFactoryTemperatureTab {
  const char* Page;
  const char* Title;
  int Test;
  const char* Labels[3];
};
constexpr TFactoryTemperatureTab FactoryTemperatureTabs[] = {
    {"ts5", "5. Температурная стабильность S11 и S22", FactoryTest5Index, {"lb5_S11", "lb5_S22", "lb5_Res"}},
    {"ts8", "8. Температурная стабильность S21 и S12", FactoryTest8Index, {"lb8_S21", "lb8_S12", "lb8_Res"}},
};

}  // namespace

void TFactoryTest::BuildTests578() {
  for (const TFactoryTemperatureTab& tab : FactoryTemperatureTabs) {
    QWidget* content = PageContent(tab.Page);
    const std::string n = std::string(tab.Page).substr(2);
    ServiceLabel(content, "lb" + n + "_Title", tab.Title, 10, 14, FormWidth - 200);
    const int test = tab.Test;
    connect(AddButton(content, "bt" + n + "_m", "Измерить", 10, 44, 100), &QPushButton::clicked, this,
            [this, test] { MeasureFactoryTemperature(*Report, test); });
    const char* gridName = test == FactoryTest5Index ? "gr5" : "gr8";
    PlaceGrid(gridName, Factory578GridTop,
              {Factory578TimeWidth, Factory578ValueWidth, Factory578ValueWidth, Factory578ValueWidth,
               Factory578ValueWidth, Factory578ValueWidth, Factory578ValueWidth});
    TTableGrid* grid = Grid(gridName);
    grid->setEnabled(false);
    const int below = grid->geometry().bottom() + 10;
    // The maxima stand under the coefficient columns 4, 5 and 6.
    const int column4 = 10 + Factory578TimeWidth + 3 * Factory578ValueWidth;
    ServiceLabel(content, "lb" + n + "_Max", "Максимум:", column4 - 100, below, 90);
    for (int i = 0; i < 3; ++i) {
      ServiceLabel(content, tab.Labels[i], "", column4 + i * Factory578ValueWidth, below, Factory578ValueWidth);
    }
    SetShowHandler(tab.Page, [this, test] { FactoryTemperatureShow(*Report, test); });
  }

  QWidget* ts7 = PageContent("ts7");
  ServiceLabel(ts7, "lb7_Title", "7. Тест игл", 10, 14, FormWidth - 200);
  connect(AddButton(ts7, "bt7_m", "Измерить", 10, 44, 100), &QPushButton::clicked, this, [this] {
    if (SpurSearch) MeasureFactoryTest7(*Report, *SpurSearch);
  });
  PlaceGrid("gr7", Factory578GridTop, {100, 80});
  Grid("gr7")->setEnabled(false);
  SetShowHandler("ts7", [this] { FactoryTest7Show(*Report); });

  // After the handler the form had: the labels of tests 5 and 8 follow every evaluation.
  Report->Evaluated = [this, previous = Report->Evaluated](int test) {
    if (previous) previous(test);
    for (const TFactoryTemperatureTab& tab : FactoryTemperatureTabs) {
      if (tab.Test != test) continue;
      const TFactoryTemperatureMaxima maxima = FactoryTemperatureMaxima(*Report, test);
      const std::string* texts[3] = {&maxima.First, &maxima.Second, &maxima.Result};
      for (int i = 0; i < 3; ++i) {
        if (auto* label = findChild<QLabel*>(tab.Labels[i])) label->setText(QString::fromStdString(*texts[i]));
      }
    }
  };
}
