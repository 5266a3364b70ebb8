/*
 * Measures the mean level of S21 and S12 over the full test frequency span and judges the result
 * as the noise floor. Show prepares power, bandwidth, point count and trace statistics; Measure
 * changes just the parameter and the frequency limits, so it depends on Show having run. The means
 * travel through the grid: PutNoise writes them and Evaluate reads them back.
 */
#include "service/model/verification/Perf7510.h"

#include "controls/model/TableGrid.h"
#include "service/model/verification/Perf75Texts.h"
#include "engine/ranges/MeasParam.h"
#include "engine/ranges/ScanRange.h"
#include "service/model/ServiceHost.h"
#include "traces/Marker.h"
#include "traces/Trace.h"

TPerf7510::TPerf7510(TPerfReport& report, IServiceHost* host) : TPerfPageModel(report, host, TPerfGrid::T7510) {
  ApplyPerf75GridColumns(report, TPerfGrid::T7510);
  TTableGridModel* g = Grid();
  g->SetReadOnly(true);
}

void TPerf7510::Register() {
  RegisterCells("7.5.10", {1, 0, 2, 0}, {1, 0, 3, 0});
}

void TPerf7510::Show() {
  PresetRange([](TScanRange& range) {
    range.SetFixedPower(0);
    range.SetIFBW(10);
    range.SetPoints(1000);
  });
  if (TTrace* trace = Trace1()) {
    trace->SetParameter(MeasParam::S21);
    trace->Markers->SetStatistics(true);
    trace->SetRefValue(-100);
  }
}

// Rounds to a tenth, so -123.46 is kept as -123.5. Evaluate judges this rounded figure, not the
// raw mean.
void TPerf7510::PutNoise(int col, double dbm) { Grid()->SetCell(col, 0, PerfValueText(PerfRoundTo(dbm, 10))); }

void TPerf7510::Measure() {
  const double start = SourceTestFrequencies.front();
  const double stop = SourceTestFrequencies.back();
  const struct {
    int Parameter;
    int Col;
  } runs[] = {{MeasParam::S21, 1}, {MeasParam::S12, 2}};
  for (const auto& run : runs) {
    SetTrace1Parameter(run.Parameter);
    if (TScanRange* range = Range()) {
      // Both limits change inside one update, so the range is not left between the old start and
      // the new stop.
      range->BeginUpdate();
      range->SetStartFrequency(start);
      range->SetStopFrequency(stop);
      range->EndUpdate();
    }
    // A cancelled sweep ends the measurement and leaves the cells: a sweep cut short is
    // no noise floor.
    if (!Host || !Host->WaitForMeasurement()) break;
    double mean = 0, deviation = 0, peakToPeak = 0;
    // The trace is fetched after the sweep, as waiting may have changed the channel. If the
    // statistics cannot be had, this column keeps its old value and the next run still goes ahead.
    const TTrace* trace = Trace1();
    if (trace && trace->GetStatistics(start, stop, mean, deviation, peakToPeak)) PutNoise(run.Col, mean);
  }
  // Runs after a cancel too, so the conclusion follows whatever the two cells now hold, including
  // values from an earlier measurement.
  Evaluate();
}

void TPerf7510::Evaluate() {
  TTableGridModel* g = Grid();
  double worst = 0;
  if (RangeExtremum(worst, 1, 0, 2, 0, g, false) >= ExtremumEmpty) {
    const std::string text = PerfValueText(worst);
    g->SetCell(3, 0, text);
    Report.SetTestData(Item, text);
    Report.SetConclusion(Item, worst <= Limit);
  } else {
    // As the page always did: the conclusion goes, the figures stay until the next result.
    Report.ClearConclusion(Item);
  }
}
