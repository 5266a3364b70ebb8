// The grids and report sections of factory tests 5 and 8.
#include <array>

#include "controls/model/TableGrid.h"
#include "service/model/factory/FactoryReport.h"
#include "service/model/factory/FactoryTest5.h"

namespace {

// Builds the tables of the two temperature tests and registers each as a report section whose
// callback evaluates it under its own test index. Both share one layout and one list of times,
// which the temperature run later reads back from column 0 as its targets, so registration has to
// come first.
constexpr std::array<const char*, FactoryTemperatureRows> FactoryTemperatureTimes{
    "0:00", "0:05", "0:10", "0:15", "0:20", "0:30", "0:40", "0:50", "1:00", "1:15", "1:30", "1:45", "2:00"};

TTableGridModel* AddFactoryTemperatureGrid(TFactoryReport& report, const char* name, const char* first,
                                           const char* second) {
  TTableGridModel* g = report.AddGrid(name, 7, FactoryTemperatureRows);
  // The column order is a contract with the run and the evaluation, which address temperature,
  // drifts and coefficients by number.
  const std::string titles[7] = {"Время",
                                 "Температура,;°",
                                 std::string("Дрейф ") + first + ",;дБ",
                                 std::string("Дрейф ") + second + ",;дБ",
                                 std::string("Темп. стаб;") + first + ", дБ/°",
                                 std::string("Темп. стаб;") + second + ", дБ/°",
                                 "Темп. стаб,; дБ/°"};
  for (int c = 0; c < 7; ++c) g->Columns[c].SetTitle(titles[c]);
  // The texts must suit ParseFactoryTime and rise down the rows: an unreadable one counts as
  // offset 0, and its row is then taken without waiting.
  for (int r = 0; r < FactoryTemperatureRows; ++r) g->SetCell(0, r, FactoryTemperatureTimes[static_cast<std::size_t>(r)]);
  g->SetReadOnly(true);
  for (int c = 0; c < 7; ++c) g->Columns[c].ReadOnly = true;
  return g;
}

}  // namespace

void RegisterFactoryTests58(TFactoryReport& report) {
  TFactoryReport* r = &report;
  TTableGridModel* gr5 = AddFactoryTemperatureGrid(report, "gr5", "S11", "S22");
  // Only columns 1 to 3 belong to the section, since 4 to 6 are recomputed from them by the
  // callback.
  report.RegisterSection({"5", {{gr5, 1, 0, 3, FactoryTemperatureRows - 1}},
                          [r] { EvaluateFactoryTemperature(*r, FactoryTest5Index); }, {}});
  TTableGridModel* gr8 = AddFactoryTemperatureGrid(report, "gr8", "S21", "S12");
  report.RegisterSection({"8", {{gr8, 1, 0, 3, FactoryTemperatureRows - 1}},
                          [r] { EvaluateFactoryTemperature(*r, FactoryTest8Index); }, {}});
}
