// Factory test 6 on the instrument: the noise of the reflection against an open standard
// for a falling series of synthesizer settling delays.
#include "service/model/factory/FactoryTest6.h"

#include "engine/power/Synthez716.h"
#include "calibration/Calibrator.h"
#include "engine/ranges/CalType.h"
#include "engine/ranges/MeasParam.h"
#include "service/model/factory/FactorySweep.h"
#include "service/model/factory/FactoryTest6Trace.h"

namespace {

// Steps the synthesizer through a falling list of delays and records the deviation of a reflection
// trace at five centre frequencies, first for one port and then for the other. Each port is preset
// and, when a calibrator exists, corrected with its open standard before its sweeps start. List
// positions are grid positions: a delay's index is its row, and a centre's index gives its column
// within the port's block of five. The evaluation runs after each cell and compares every column
// with its own row 0, so the longest delay must stay first.
constexpr int SettlingDelaysUs[FactoryTest6Delays] = {90, 80, 70, 65, 60, 55, 50, 45, 40, 35, 30, 25};
constexpr double SettlingCentresMHz[FactoryTest6Centres] = {1650, 2000, 2400, 2800, 3150};

// Preset and the port's open standard measured and applied as a response calibration.
// False when the calibration wait was cancelled: the run ends as for a cancelled sweep,
// nothing applied from a partial measurement.
bool PrepareSettlingPort(TFactoryReport& report, int port) {
  IServiceHost& host = *report.Host;
  FactoryPreset(host);
  TScanRange* range = FactoryActiveRange(report);
  TChannel* channel = FactoryActiveChannel(report);
  if (!range || !channel) return false;
  range->SetPoints(1000);
  // The standard is swept with a narrow IF bandwidth, which keeps noise out of the correction; the
  // wider 30 kHz and the 100 MHz span follow only after the calibration is applied. One
  // calibration thus serves all five centres.
  range->SetIFBW(100);
  if (port == 1) {
    if (TTrace* trace = FactoryActiveTrace(report, 0)) trace->SetParameter(MeasParam::S22);
  }
  TCalibrator* calibrator = host.Calibrator();
  if (calibrator) {
    calibrator->MeasureStandard(channel, 0, static_cast<std::uint8_t>(port), -1, false, false);
    if (!host.WaitForCalibration()) return false;
    // The channel is looked up again because the pointer from before the wait may no longer be the
    // active channel.
    channel = FactoryActiveChannel(report);
    if (!channel) return false;
    calibrator->ApplyCalibration(channel, TCalType::ResponseOpen, static_cast<std::uint8_t>(port));
  }
  range = FactoryActiveRange(report);
  if (!range) return false;
  range->SetAverageEnabled(true);
  range->SetAverageFactor(10);
  range->SetFrequencySpan(100e6);
  range->SetIFBW(30e3);
  return true;
}

// False when a wait was cancelled.
bool MeasureSettlingPort(TFactoryReport& report, int port) {
  if (!PrepareSettlingPort(report, port)) return false;
  TTableGridModel* g = report.Grid("gr6");
  for (int row = 0; row < FactoryTest6Delays; ++row) {
    // The list holds microseconds and the factor makes them milliseconds: 90 is passed as 0.09.
    if (Synt716) Synt716->SetDelayAboveThreshold(SettlingDelaysUs[row] * 0.001);
    for (int k = 0; k < FactoryTest6Centres; ++k) {
      if (TScanRange* range = FactoryActiveRange(report)) range->SetCenterFrequency(SettlingCentresMHz[k] * 1e6);
      if (!report.Host->WaitForMeasurement()) return false;
      TFactoryStatistics stats;
      // Port index 1 with k = 2 lands in column 1 + 5 + 2 = 8. Without statistics the cell is
      // emptied, and the evaluation passes over it.
      g->SetCell(1 + 5 * port + k, row,
                 FactoryTraceStatistics(report, 0, stats) ? FactoryRoundedText(stats.Deviation, 0.0001) : "");
      EvaluateFactoryTest6(report);
    }
  }
  return true;
}

}  // namespace

void RegisterFactoryTest6(TFactoryReport& report) {
  TTableGridModel* g = report.AddGrid("gr6", 11, 13);
  for (int row = 0; row < FactoryTest6Delays; ++row) g->SetCell(0, row, std::to_string(SettlingDelaysUs[row]));
  g->SetCell(0, FactoryTest6ResultRow, "Время уст:");
  const char* centres[FactoryTest6Centres] = {"1650 МГц", "2000 МГц", "2400 МГц", "2800 МГц", "3150 МГц"};
  g->Columns[0].SetTitle("Задержка,;мкс");
  for (int k = 0; k < FactoryTest6Centres; ++k) {
    g->Columns[1 + k].SetTitle(std::string("СКО S11 в полосе 100 МГц с центром:\\") + centres[k]);
    g->Columns[6 + k].SetTitle(std::string("СКО S22 в полосе 100 МГц с центром:\\") + centres[k]);
  }
  TFactoryReport* r = &report;
  // Only the measured rows belong to the section; the result row is derived by the callback. The
  // callback keeps the report's address, so the report must not move while it is registered.
  report.RegisterSection({"6", {{g, 1, 0, 10, FactoryTest6Delays - 1}}, [r] { EvaluateFactoryTest6(*r); }, {}});
}

void MeasureFactoryTest6(TFactoryReport& report) {
  if (!report.Host) return;
  for (int port = 0; port < 2; ++port) {
    if (!MeasureSettlingPort(report, port)) {
      report.Host->Preset();
      return;
    }
  }
  report.Host->Preset();
}

void EvaluateFactoryTest6(TFactoryReport& report) {
  constexpr int test = 5;
  TTableGridModel* g = report.Grid("gr6");
  for (int col = 1; col <= 10; ++col) {
    double ref = 0;
    // Without a number at the longest delay there is nothing to compare with, so the column gets
    // no result.
    if (!FactoryCellNumber(g, col, 0, ref)) {
      g->SetCell(col, FactoryTest6ResultRow, "");
      continue;
    }
    int settle = SettlingDelaysUs[0];
    for (int row = 1; row < FactoryTest6Delays; ++row) {
      double value = 0;
      if (!FactoryCellNumber(g, col, row, value)) continue;
      // The first value at or above twice the reference ends the search, even if shorter delays
      // look quiet again. With 0.0010 at 90, then 0.0012 at 80, 0.0015 at 70 and 0.0021 at 65, the
      // result is 70. A reference of 0 leaves it at 90.
      if (!(value < 2 * ref)) break;
      settle = SettlingDelaysUs[row];
    }
    g->SetCell(col, FactoryTest6ResultRow, std::to_string(settle));
  }
  double worst = 0;
  const int code = RangeExtremum(worst, 1, FactoryTest6ResultRow, 10, FactoryTest6ResultRow, g, false);
  // The slowest column decides: nine columns at 45 and one at 55 give 55, above the limit of 50.
  report.JudgeValue(test, 19, code >= ExtremumEmpty, worst, worst <= 50);
}

std::string FactoryTest6Result(const TFactoryReport& report) {
  double worst = 0;
  const int code = RangeExtremum(worst, 1, FactoryTest6ResultRow, 10, FactoryTest6ResultRow, report.Grid("gr6"), false);
  return code > ExtremumNone ? PerfValueText(worst) : "";
}
