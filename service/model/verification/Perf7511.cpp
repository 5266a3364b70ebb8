/*
 * Measures trace noise as the standard deviation of a trace swept after a response calibration.
 * The four buttons lead through MeasureInto, which selects the parameter, calibrates, sweeps and
 * reads the statistics, in that order. PutDeviation then writes the cell and re-evaluates the row,
 * so the figure and conclusion follow after each single measurement.
 */
#include "service/model/verification/Perf7511.h"

#include "controls/model/TableGrid.h"
#include "service/model/verification/Perf75Texts.h"
#include "engine/ranges/CalType.h"
#include "engine/ranges/MeasParam.h"
#include "engine/ranges/ScanRange.h"
#include "service/model/ServiceHost.h"
#include "traces/Marker.h"
#include "traces/Trace.h"

TPerf7511::TPerf7511(TPerfReport& report, IServiceHost* host) : TPerfPageModel(report, host, TPerfGrid::T7511) {
  ApplyPerf75GridColumns(report, TPerfGrid::T7511);
  Grid()->SetReadOnly(true);
}

void TPerf7511::Register() {
  RegisterCells("7.5.11", {0, 0, 3, 0}, {0, 0, 4, 0});
}

void TPerf7511::Show() {
  PresetRange([](TScanRange& range) {
    range.SetIFBW(3000);
    range.SetPoints(5000);
  });
  if (TTrace* trace = Trace1()) {
    trace->SetParameter(MeasParam::S11);
    trace->Markers->SetStatistics(true);
  }
}

// Ports other than 1 are treated as port 0. The port is also the column: S11 goes to 0 and S22 to
// 1.
void TPerf7511::MeasureReflection(int port) {
  const int p = port == 1 ? 1 : 0;
  MeasureInto(p, p == 1 ? MeasParam::S22 : MeasParam::S11, 0, static_cast<int>(TCalType::ResponseOpen), p);
}

void TPerf7511::MeasureTransmission(int port) {
  const int p = port == 1 ? 1 : 0;
  // Transmission fills the columns after the two reflection ones, so source port 1 writes S12 into
  // column 3.
  MeasureInto(p + 2, p == 1 ? MeasParam::S12 : MeasParam::S21, 3, static_cast<int>(TCalType::ResponseThru), p);
}

void TPerf7511::MeasureInto(int col, int parameter, int standard, int kind, int port) {
  SetTrace1Parameter(parameter);
  // Without a completed calibration there is no sweep, and the cell and conclusion stay as they
  // were.
  if (!ResponseCalibration(standard, kind, port)) return;
  // A cancelled sweep leaves the cell as it was.
  if (!Host || !Host->WaitForMeasurement()) return;
  const TTrace* trace = Trace1();
  const TScanRange* range = Range();
  if (!trace || !range || range->GetPointCount() < 1) return;
  double mean = 0, deviation = 0, peakToPeak = 0;
  // The statistics span the whole axis of the range as it stands after the sweep.
  if (!trace->GetStatistics(range->GetAxisStart(), range->GetAxisStop(), mean, deviation, peakToPeak)) return;
  PutDeviation(col, deviation);
}

void TPerf7511::PutDeviation(int col, double db) {
  // Five decimals are kept, so 0.0012346 becomes 0.00123. Evaluate reads the cell, so the
  // judgement rests on the rounded value.
  Grid()->SetCell(col, 0, PerfValueText(PerfRoundTo(db, 100000)));
  Evaluate();
}

void TPerf7511::Evaluate() {
  TTableGridModel* g = Grid();
  double worst = 0;
  const int code = RangeExtremum(worst, 0, 0, 3, 0, g, false);
  // With some cells still empty the largest so far is shown; below that code the result cell is
  // blanked so no old figure remains. JudgeHighest receives the code as well.
  g->SetCell(4, 0, code >= ExtremumPartial ? PerfValueText(worst) : std::string());
  JudgeHighest(Item, code, worst, Limit);
}
