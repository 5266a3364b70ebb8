// Factory test 10 on the instrument: the transmission in both directions relative to a
// normalisation sweep, in the three bands of a segment sweep.
#include "service/model/factory/FactoryTest10.h"

#include <algorithm>

#include "engine/ranges/MeasParam.h"
#include "engine/sweep/ServiceSettings.h"
#include "service/model/factory/FactoryTest6Trace.h"

namespace {

struct TIsolationBand {
  double StartHz;
  double StopHz;
};
// These edges set both the sweep segments and the windows of the statistics, so the two stay in
// step. The titles in RegisterFactoryTest10 are separate text and have to be changed along with
// them.
constexpr TIsolationBand IsolationBands[3] = {{0.3e6, 2e6}, {2e6, 2.5e9}, {2.5e9, 3.2e9}};
// The smallest isolation in dB that passes, in the order of the bands.
constexpr double IsolationLimits[3] = {140, 145, 140};
constexpr int IsolationProtocolRow = 27;

void IsolationIFBW(TFactoryReport& report, double hz) {
  if (TScanRange* range = FactoryActiveRange(report)) range->SetIFBW(hz);
}

}  // namespace

void RegisterFactoryTest10(TFactoryReport& report) {
  TTableGridModel* g = report.AddGrid("gr10", 4, 3);
  const char* bands[3] = {"0.3 - 2.0 МГц", "2.0 - 2500 МГц", "2500 - 3200 МГц"};
  for (int row = 0; row < 3; ++row) g->SetCell(0, row, bands[row]);
  SetFactoryTitles(g, {"Частота, МГц", "Развязка, дБ\\Порт 1", "Развязка, дБ\\Порт 2", "Развязка, дБ\\Минимум"});
  TFactoryReport* r = &report;
  // The callback holds a pointer to the report, so the report has to outlive it. The block covers
  // the two measured columns; the minimum in column 3 is derived again by the evaluation.
  report.RegisterSection({"10", {{g, 1, 0, 2, 2}}, [r] { EvaluateFactoryTest10(*r); }, {}});
}

void FactoryTest10Show(TFactoryReport& report) {
  if (!report.Host) return;
  report.Host->Preset();
  // The step attenuator at 0, not at the factory preset's 10.
  if (TServiceSettings* service = Service.get()) {
    service->SetAttControl(true);
    service->SetStepAtt(0);
    service->SetDACCodeRel(0);
  }
  TChannel* channel = FactoryActiveChannel(report);
  if (!channel || !channel->Range) return;
  TScanRange& range = *channel->Range;
  for (int i = 0; i < 3; ++i) {
    range.SetSegmentPoints(i, 50);
    range.SetSegmentStart(i, IsolationBands[i].StartHz);
    range.SetSegmentStop(i, IsolationBands[i].StopHz);
    if (i < 2) range.InsertSegment(i);
  }
  range.SetSweepType(TSweepType::Segment);
  // The three bands take equal widths on the screen.
  report.Host->SetShowSegmBaseOrder(true);
  range.SetIFBW(100);
  channel->SetTraceCount(2);
  const TMeasParam parameters[2] = {MeasParam::S21, MeasParam::S12};
  for (int t = 0; t < 2; ++t) {
    if (TTrace* trace = FactoryActiveTrace(report, t)) {
      trace->SetParameter(parameters[t]);
      trace->SetRefValue(-100);
    }
  }
}

// Has to run before MeasureFactoryTest10, which reads the traces as data divided by the memory
// stored here. If the wait fails, memory and trace math stay as they were, but the bandwidth is
// already 100 Hz.
void FactoryTest10Normalise(TFactoryReport& report) {
  if (!report.Host) return;
  IsolationIFBW(report, 100);
  if (!report.Host->WaitForMeasurement()) return;
  for (int t = 0; t < 2; ++t) {
    if (TTrace* trace = FactoryActiveTrace(report, t)) {
      trace->StoreDataToMemory();
      trace->SetDataMath(TDataMath::Div);
    }
  }
}

void MeasureFactoryTest10(TFactoryReport& report) {
  if (!report.Host) return;
  IsolationIFBW(report, 1);
  if (!report.Host->WaitForMeasurement()) return;
  TTableGridModel* g = report.Grid("gr10");
  for (int row = 0; row < 3; ++row) {
    for (int t = 0; t < 2; ++t) {
      TFactoryStatistics stats;
      const bool ok = FactoryTraceStatistics(report, t, stats, IsolationBands[row].StartHz, IsolationBands[row].StopHz);
      // The sign is dropped, so a band mean of -142.3 dB is entered as an isolation of 142.3. A
      // band without statistics gets an empty cell.
      g->SetCell(1 + t, row, ok ? FactoryRoundedText(std::fabs(stats.Mean), 0.1) : "");
    }
  }
  EvaluateFactoryTest10(report);
}

void EvaluateFactoryTest10(TFactoryReport& report) {
  // Conclusions are indexed from 0, so test 10 has index 9.
  constexpr int test = 9;
  TTableGridModel* g = report.Grid("gr10");
  double first = 0;
  // The first cell of port 1 alone decides whether the test counts as measured. Without a number
  // there, the minimum column, protocol rows 27 to 29 and the conclusion are all cleared.
  if (!FactoryCellNumber(g, 1, 0, first)) {
    for (int row = 0; row < 3; ++row) {
      g->SetCell(3, row, "");
      report.SetProtocolData(IsolationProtocolRow + row, "");
    }
    report.ClearConclusion(test);
    report.NotifyEvaluated(test);
    return;
  }
  bool pass = true;
  for (int row = 0; row < 3; ++row) {
    // A cell without a number counts as no isolation at all.
    double port1 = 0;
    double port2 = 0;
    FactoryCellNumber(g, 1, row, port1);
    FactoryCellNumber(g, 2, row, port2);
    const double worst = std::min(port1, port2);
    g->SetCell(3, row, PerfValueText(worst));
    report.SetProtocolData(IsolationProtocolRow + row, PerfValueText(worst));
    // With 143 and 139 in the first band the minimum is 139, below 140, and the test fails. The
    // negated comparison also makes a NaN minimum fail.
    if (!(worst >= IsolationLimits[row])) pass = false;
  }
  report.SetConclusion(test, pass);
  report.NotifyEvaluated(test);
}
