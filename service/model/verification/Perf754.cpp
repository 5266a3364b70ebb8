/*
 * Measures the uncorrected directivity of each port in two operator steps and judges item 8 by the
 * higher result. Calibrate puts the port's reflection parameter on trace 1 and runs the open
 * response calibration; Measure then sweeps and hands the trace maximum to PutDirectivity, which
 * fills the cell and evaluates. Show switches the system correction off and Hide switches it on
 * again, so both steps belong between those two calls.
 */
#include "service/model/verification/Perf754.h"

#include <cmath>

#include "controls/model/TableGrid.h"
#include "service/model/verification/Perf75Texts.h"
#include "engine/ranges/CalType.h"
#include "engine/ranges/MeasParam.h"
#include "engine/ranges/ScanRange.h"
#include "service/model/ServiceHost.h"
#include "traces/Trace.h"

TPerf754::TPerf754(TPerfReport& report, IServiceHost* host) : TPerfPageModel(report, host, TPerfGrid::T754) {
  ApplyPerf75GridColumns(report, TPerfGrid::T754);
  TTableGridModel* g = Grid();
  g->SetReadOnly(true);
}

void TPerf754::Register() {
  RegisterCells("7.5.4", {1, 0, 1, 1}, {1, 0, 1, 2});
}

void TPerf754::Show() {
  PresetRange([](TScanRange& range) {
    range.SetIFBW(100);
    range.SetSystemCorrection(false);
  });
  Grid()->SetSelectArea({-1, -1, -1, -1});
}

void TPerf754::Hide() {
  if (TScanRange* range = Range()) range->SetSystemCorrection(true);
}

void TPerf754::Calibrate(int port) {
  // Any port number but 1 counts as the first port, so p is 0 or 1.
  const int p = port == 1 ? 1 : 0;
  SetTrace1Parameter(p == 1 ? MeasParam::S22 : MeasParam::S11);
  ResponseCalibration(0, static_cast<int>(TCalType::ResponseOpen), p);
}

void TPerf754::Measure(int port) {
  const int p = port == 1 ? 1 : 0;
  SetTrace1Parameter(p == 1 ? MeasParam::S22 : MeasParam::S11);
  // A cancelled sweep leaves the cell: the trace holds no complete sweep.
  if (!Host || !Host->WaitForMeasurement()) return;
  if (const TTrace* trace = Trace1()) PutDirectivity(p, trace->GetDataMax());
}

void TPerf754::PutDirectivity(int port, double db) {
  // Evaluate reads the rounded cell back, so -31.26 is judged as -31.3.
  Grid()->SetCell(1, port == 1 ? 1 : 0, PerfValueText(PerfRoundTo(db, 10)));
  Evaluate();
}

void TPerf754::Evaluate() {
  TTableGridModel* g = Grid();
  double worst = 0;
  const int code = RangeExtremum(worst, 1, 0, 1, 1, g, false);
  g->SetCell(1, 2, code >= ExtremumPartial ? PerfValueText(worst) : std::string());
  JudgeHighest(Item, code, worst, Limit);
}
