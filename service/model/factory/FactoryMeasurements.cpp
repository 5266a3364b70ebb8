// Factory tests 3, 4 and 9 on the instrument (flatness, trace noise and the connectors'
// repeatability, measured on the active channel through the main window's sweep waits),
// with the evaluations of tests 3 and 4.
#include <cmath>
#include <string>

#include "controls/model/TableGrid.h"
#include "engine/ranges/ScanRange.h"
#include "engine/sweep/ServiceSettings.h"
#include "service/model/ServiceHost.h"
#include "service/model/factory/FactoryReport.h"
#include "service/model/factory/FactorySweep.h"
#include "service/model/factory/FactoryTest6Trace.h"
#include "service/model/factory/FactoryTests.h"
#include "traces/Channel.h"
#include "traces/Trace.h"

namespace {

// One statistic of trace 1 over the whole sweep axis as its cell keeps it (to `step`);
// empty without the trace or a complete sweep.
std::string FactoryStatisticCell(const TFactoryReport& report, double TFactoryStatistics::*which, double step) {
  TFactoryStatistics statistics;
  return FactoryTraceStatistics(report, 0, statistics) ? FactoryRoundedText(statistics.*which, step) : "";
}

// Takes hertz, while the noise table holds kHz; callers convert.
void FactoryIFBW(TFactoryReport& report, double hz) {
  TChannel* channel = report.Host ? report.Host->ActiveChannel() : nullptr;
  if (channel && channel->Range) channel->Range->SetIFBW(hz);
}

// Column `col` of `grid` for the given rows: the extremum into (`col` + 1, first row), the
// protocol row (when set) with it while complete. The code of the extremum.
int FactoryGroup(TFactoryReport& report, TTableGridModel* grid, int col, int firstRow, int lastRow, int protocolRow,
                 double& value) {
  // The two thresholds differ: a code above ExtremumNone already shows the value in the grid, but
  // the protocol row is filled only from ExtremumEmpty up.
  const int code = RangeExtremum(value, col, firstRow, col, lastRow, grid, false);
  grid->SetCell(col + 1, firstRow, code > ExtremumNone ? PerfValueText(value) : "");
  report.SetProtocolData(protocolRow, code >= ExtremumEmpty ? PerfValueText(value) : "");
  return code;
}

// The rows of test 4: IF bandwidth kHz and step setting of each.
struct TFactoryNoiseRow {
  double IFkHz;
  int Attenuator;
};
// The index is the row of grid "gr4", so the order here must follow that grid. All rows of one
// group in FactoryNoiseGroups share the same setting.
constexpr TFactoryNoiseRow FactoryNoiseRows[20] = {
    {30, 10}, {30, 10}, {30, 10}, {30, 10}, {1, 10},  {1, 10},  {1, 10},  {1, 10},  {30, 10}, {30, 10},
    {30, 30}, {30, 30}, {30, 50}, {30, 50}, {3, 10},  {3, 10},  {3, 30},  {3, 30},  {3, 50},  {3, 50},
};

// Both row bounds are inclusive. Together the groups cover rows 0 to 19 without gap or overlap,
// and their protocol rows lie within test 4's rows 6 to 15.
struct TFactoryNoiseGroup {
  int FirstRow;
  int LastRow;
  int ProtocolRow;
  double Limit;
};
constexpr TFactoryNoiseGroup FactoryNoiseGroups[8] = {
    {0, 3, 7, 0.01},    {4, 7, 8, 0.001},    {8, 9, 10, 0.005},   {10, 11, 11, 0.02},
    {12, 13, 12, 0.15}, {14, 15, 13, 0.001}, {16, 17, 14, 0.006}, {18, 19, 15, 0.08},
};

}  // namespace

// The preset runs before the test's own settings, so it cannot overwrite them.
void FactoryTest3Show(TFactoryReport& report) {
  if (!report.Host) return;
  FactoryPreset(*report.Host);
  SetFactorySegmentSweep(*report.Host);
  TChannel* channel = report.Host->ActiveChannel();
  if (!channel || !channel->Range) return;
  channel->Range->SetIFBW(1000);
  channel->Range->SetSystemCorrection(false);
}

// Column 0 of each row names what trace 1 has to measure. A failed wait ends the loop, but the
// rows measured so far stay and are still evaluated.
void MeasureFactoryTest3(TFactoryReport& report) {
  TTableGridModel* g = report.Grid("gr3");
  for (int row = 0; row < g->RowCount() && report.Host; ++row) {
    SetTraceChannel(report.Host->ActiveChannel(), g->GetCell(0, row));
    if (!report.Host->WaitForMeasurement()) break;
    g->SetCell(1, row, FactoryStatisticCell(report, &TFactoryStatistics::PeakToPeak, 0.01));
  }
  EvaluateFactoryTest3(report);
}

// Test index 2 has its first protocol row at 3, which takes the conclusion; the two group values
// go to rows 4 and 5. In the grid they appear in column 2 at rows 0 and 4.
void EvaluateFactoryTest3(TFactoryReport& report) {
  constexpr int test = 2;
  TTableGridModel* g = report.Grid("gr3");
  double channels = 0;
  double reflections = 0;
  const int first = FactoryGroup(report, g, 1, 0, 3, 4, channels);
  const int second = FactoryGroup(report, g, 1, 4, 5, 5, reflections);
  // An incomplete group empties the conclusion instead of failing the test.
  if (first < ExtremumEmpty || second < ExtremumEmpty) {
    report.ClearConclusion(test);
  } else {
    // Inclusive limits, unlike test 4: exactly 5 and exactly 3 still pass.
    report.SetConclusion(test, channels <= 5 && reflections <= 3);
  }
  report.NotifyEvaluated(test);
}

void FactoryTest4Show(TFactoryReport& report) {
  if (!report.Host) return;
  FactoryPreset(*report.Host);
  SetFactorySegmentSweep(*report.Host);
}

// Measures each row twice: a reference at a tenth of the IF bandwidth goes into memory, then the
// sweep at the full bandwidth is divided by it. What both sweeps share drops out, and the
// deviation left is mainly noise.
void MeasureFactoryTest4(TFactoryReport& report) {
  TTableGridModel* g = report.Grid("gr4");
  for (int row = 0; row < 20 && report.Host; ++row) {
    const TFactoryNoiseRow& setting = FactoryNoiseRows[row];
    // For a 30 kHz row the reference is swept at 3000 Hz, for a 1 kHz row at 100 Hz.
    FactoryIFBW(report, setting.IFkHz * 1000 * 0.1);
    if (TServiceSettings* service = Service.get()) service->SetStepAtt(setting.Attenuator);
    SetTraceChannel(report.Host->ActiveChannel(), g->GetCell(0, row));
    if (!report.Host->WaitForMeasurement()) break;
    if (TTrace* trace = FactoryActiveTrace(report, 0)) {
      // Stored before the division is switched on and before the bandwidth changes, so the memory
      // holds the narrow sweep.
      trace->StoreDataToMemory();
      trace->SetDataMath(TDataMath::Div);
    }
    FactoryIFBW(report, setting.IFkHz * 1000);
    if (!report.Host->WaitForMeasurement()) break;
    // Rounded to 0.0001, a tenth of the tightest limit, 0.001.
    g->SetCell(3, row, FactoryStatisticCell(report, &TFactoryStatistics::Deviation, 0.0001));
  }
  EvaluateFactoryTest4(report);
}

void EvaluateFactoryTest4(TFactoryReport& report) {
  constexpr int test = 3;
  TTableGridModel* g = report.Grid("gr4");
  bool complete = true;
  bool pass = true;
  // Runs through all groups even after one has failed, so every group cell and protocol row is
  // refreshed. Completeness is kept apart from the verdict because an unfilled group must empty
  // the conclusion, not decide it.
  for (const TFactoryNoiseGroup& group : FactoryNoiseGroups) {
    double value = 0;
    const int code = FactoryGroup(report, g, 3, group.FirstRow, group.LastRow, group.ProtocolRow, value);
    if (code < ExtremumEmpty) complete = false;
    // Strictly below: a value at its limit fails.
    if (!(value < group.Limit)) pass = false;
  }
  if (complete) {
    report.SetConclusion(test, pass);
  } else {
    report.ClearConclusion(test);
  }
  report.NotifyEvaluated(test);
}

void FactoryTest9Show(TFactoryReport& report) {
  if (report.Host) ShowFactoryTracePair(*report.Host, MeasParam::S11, MeasParam::S22);
}

// First half of a pair: the sweep before reconnecting becomes the memory, and FactoryTest9After
// reads the ratio to it. It has to run first for the same port.
void FactoryTest9Before(TFactoryReport& report, int port) {
  if (!report.Host || !report.Host->WaitForMeasurement()) return;
  if (TTrace* trace = FactoryActiveTrace(report, port)) {
    trace->StoreDataToMemory();
    trace->SetDataMath(TDataMath::Div);
  }
}

void FactoryTest9After(TFactoryReport& report, int port) {
  if (!report.Host || !report.Host->WaitForMeasurement()) return;
  TTrace* trace = FactoryActiveTrace(report, port);
  if (!trace) return;
  // The largest departure from the stored sweep in either direction: a minimum of -0.03 and a
  // maximum of 0.02 give 0.03.
  const double deviation = std::fmax(std::fabs(trace->GetDataMin()), std::fabs(trace->GetDataMax()));
  // The port index, counted from 0, serves as both trace index and grid row.
  report.Grid("gr9")->SetCell(1, port, FactoryRoundedText(deviation, 0.0001));
  EvaluateFactoryTest9(report);
}
