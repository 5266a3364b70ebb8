// Factory test 16 on the instrument: transients on the reference receiver of a port.
#include "service/model/factory/FactoryTest16.h"

#include "engine/ranges/MeasParam.h"
#include "engine/sweep/ServiceSettings.h"
#include "service/model/factory/FactoryTest6Trace.h"
#include "traces/Marker.h"

namespace {

// The largest peak-to-peak value that passes, in the order of the rows of "gr16".
constexpr double TransientLimits[4] = {0.1, 0.05, 0.4, 0.05};

TMeasParam ReferenceReceiver(int port) { return port == 0 ? MeasParam::R1 : MeasParam::R2; }

void TransientTraceParameter(TFactoryReport& report, TMeasParam parameter) {
  if (TTrace* trace = FactoryActiveTrace(report, 0)) trace->SetParameter(parameter);
}

void TransientMarkerStatistics(TFactoryReport& report) {
  if (TTrace* trace = FactoryActiveTrace(report, 0); trace && trace->Markers) trace->Markers->SetStatistics(true);
}

void TransientScale(TFactoryReport& report, double perDivision) {
  if (TTrace* trace = FactoryActiveTrace(report, 0)) trace->SetScaleDiv(perDivision);
}

// Preset with the attenuator under control at 0 and the sweep on one frequency.
void TransientSetUp(TFactoryReport& report, double ifbw, double centre) {
  report.Host->Preset();
  if (TScanRange* range = FactoryActiveRange(report)) {
    range->SetIFBW(ifbw);
    range->SetFrequencySpan(0);
    range->SetCenterFrequency(centre);
  }
  TransientScale(report, 0.05);
  if (TServiceSettings* service = Service.get()) {
    service->SetAttControl(true);
    service->SetStepAtt(0);
  }
}

// Stops at the first wait that fails; the callers then return false and leave `worst` as it is.
bool TransientSweeps(TFactoryReport& report, int count) {
  for (int i = 0; i < count; ++i) {
    if (!report.Host->WaitForMeasurement()) return false;
  }
  return true;
}

void TransientReference(TFactoryReport& report) {
  if (TTrace* trace = FactoryActiveTrace(report, 0)) {
    trace->StoreDataToMemory();
    trace->SetDataMath(TDataMath::Div);
  }
}

// Only raises `worst`, so several measurements can share one variable: 0.03 followed by 0.02 keeps
// 0.03. Without statistics it stays unchanged.
void TransientPeakToPeak(TFactoryReport& report, double& worst) {
  TFactoryStatistics stats;
  if (FactoryTraceStatistics(report, 0, stats) && stats.PeakToPeak > worst) worst = stats.PeakToPeak;
}

void SetCentre(TFactoryReport& report, double hz) {
  if (TScanRange* range = FactoryActiveRange(report)) range->SetCenterFrequency(hz);
}

void SetDacCodeRel(int code) {
  if (TServiceSettings* service = Service.get()) service->SetDACCodeRel(code);
}

}  // namespace

// Shows what a port change leaves behind on the reference receiver. The second of two sweeps
// becomes the memory, and the trace is divided by it, so the steady shape drops out. A single
// sweep follows the return to the port, because further sweeps would give the transient time to
// settle before it is read.
bool MeasurePortSwitch(TFactoryReport& report, int port, double& worst, double frequency) {
  if (!report.Host) return false;
  TransientSetUp(report, 100, frequency);
  TransientMarkerStatistics(report);
  TransientTraceParameter(report, ReferenceReceiver(port));
  if (!TransientSweeps(report, 2)) return false;
  TransientReference(report);
  // The source moves to the other port and back.
  TransientTraceParameter(report, ReferenceReceiver(1 - port));
  if (!TransientSweeps(report, 1)) return false;
  TransientTraceParameter(report, ReferenceReceiver(port));
  if (!TransientSweeps(report, 1)) return false;
  TransientPeakToPeak(report, worst);
  return true;
}

// Works like MeasurePortSwitch, but the disturbance is one sweep at the `jump` frequency. The
// reference has to be stored before the jump, and only the first sweep back at `measured` is
// judged.
bool MeasureRetune(TFactoryReport& report, int port, double& worst, double measured, double jump) {
  if (!report.Host) return false;
  TransientSetUp(report, 100, measured);
  TransientTraceParameter(report, ReferenceReceiver(port));
  TransientMarkerStatistics(report);
  if (!TransientSweeps(report, 2)) return false;
  TransientReference(report);
  SetCentre(report, jump);
  if (!TransientSweeps(report, 1)) return false;
  SetCentre(report, measured);
  if (!TransientSweeps(report, 1)) return false;
  TransientPeakToPeak(report, worst);
  return true;
}

bool MeasureAttRamp(TFactoryReport& report, int port, double& worst, double frequency) {
  if (!report.Host) return false;
  report.Host->Preset();
  if (TScanRange* range = FactoryActiveRange(report)) {
    range->SetIFBW(3);
    // From 62 to 0 inclusive there are 63 settings, so each point gets its own.
    range->SetPoints(63);
    range->SetFrequencySpan(0);
    range->SetCenterFrequency(frequency);
  }
  TransientScale(report, 0.1);
  // Over the 63 points the attenuator runs from 62 down to 0.
  if (TServiceSettings* service = Service.get()) {
    service->SetAttControl(true);
    service->SetStepAtt(62);
    service->SetStepAtt2(0);
    service->SetStepRamp(true);
  }
  TransientTraceParameter(report, ReferenceReceiver(port));
  TransientMarkerStatistics(report);
  // The settled reference at 3 Hz, then the ramp at 100 Hz.
  if (!TransientSweeps(report, 1)) return false;
  // The ramp is already running in this sweep, so the division cancels the attenuator's steady
  // steps and leaves the difference that the faster sweep makes.
  TransientReference(report);
  if (TScanRange* range = FactoryActiveRange(report)) range->SetIFBW(100);
  // Three sweeps are waited for, and the statistics are read once, after the last.
  if (!TransientSweeps(report, 3)) return false;
  TransientPeakToPeak(report, worst);
  return true;
}

bool MeasureDacStep(TFactoryReport& report, int port, double& worst, double frequency) {
  double value = 0;
  // Needs the +2 dB code that the power run of the same port stores in "gr13a". Without it the
  // function returns false before changing anything on the instrument.
  if (!report.Host || !FactoryCellNumber(report.Grid("gr13a"), port, 0, value)) return false;
  const int code = FactorySaturatedInt(value);
  TransientSetUp(report, 1000, frequency);
  TransientMarkerStatistics(report);
  TransientTraceParameter(report, ReferenceReceiver(port));
  // Code 0 is the state in which the reference is taken and to which the level returns. One sweep
  // at the stored code lies between, and the first sweep after the return is judged.
  SetDacCodeRel(0);
  if (!TransientSweeps(report, 2)) return false;
  TransientReference(report);
  SetDacCodeRel(code);
  if (!TransientSweeps(report, 1)) return false;
  SetDacCodeRel(0);
  if (!TransientSweeps(report, 1)) return false;
  TransientPeakToPeak(report, worst);
  return true;
}

void RegisterFactoryTest16(TFactoryReport& report) {
  TTableGridModel* g = report.AddGrid("gr16", 4, 4);
  const char* names[4] = {"Переключение портов", "Перестойка частоты", "Линейное изменение аттенюатора 62 - 0 дБ",
                          "Изменение ЦАП 0 - 2 дБ"};
  for (int row = 0; row < 4; ++row) g->SetCell(0, row, names[row]);
  SetFactoryTitles(g, {"Наименование;теста", "Порт1", "Порт2", "Максимум"});
  TFactoryReport* r = &report;
  // The callback holds a pointer to the report, which has to outlive it. The block covers both
  // port columns over the four rows, without the derived maximum.
  report.RegisterSection({"15", {{g, 1, 0, 2, 3}}, [r] { EvaluateFactoryTest16(*r); }, {}});
}

void RunFactoryTest16(TFactoryReport& report) {
  if (!report.Host) return;
  TTableGridModel* g = report.Grid("gr16");
  // Runs one measurement for one cell, starting from a worst value of 0. The cell is written and
  // evaluated at once, so results already obtained stay when a later measurement fails; a failed
  // one leaves its own cell untouched.
  const auto cell = [&](int row, int port, auto measure) {
    double worst = 0;
    if (!measure(port, worst)) return false;
    g->SetCell(1 + port, row, FactoryRoundedText(worst, 0.001));
    EvaluateFactoryTest16(report);
    return true;
  };
  for (int port = 0; port < 2; ++port) {
    if (!cell(0, port, [&](int p, double& w) {
          // Both frequencies feed the same `w`, so the cell gets the larger of the two. If the
          // first fails, the second is skipped and nothing is written.
          return MeasurePortSwitch(report, p, w, 0.3e6) && MeasurePortSwitch(report, p, w, 3.2e9);
        }))
      return;
  }
  for (int port = 0; port < 2; ++port) {
    if (!cell(1, port, [&](int p, double& w) {
          return MeasureRetune(report, p, w, 0.3e6, 3.2e9) && MeasureRetune(report, p, w, 3.2e9, 0.3e6);
        }))
      return;
  }
  for (int port = 0; port < 2; ++port) {
    if (!cell(2, port, [&](int p, double& w) { return MeasureAttRamp(report, p, w, 3.2e9); })) return;
  }
  // Comes last, so missing codes in "gr13a" end the run only after the other three rows are
  // filled.
  for (int port = 0; port < 2; ++port) {
    if (!cell(3, port, [&](int p, double& w) {
          return MeasureDacStep(report, p, w, 1e6) && MeasureDacStep(report, p, w, 3.2e9);
        }))
      return;
  }
}

void EvaluateFactoryTest16(TFactoryReport& report) {
  constexpr int test = 15;
  TTableGridModel* g = report.Grid("gr16");
  double values[4] = {0, 0, 0, 0};
  bool complete = true;
  for (int row = 0; row < 4; ++row) {
    // Keeps the value of larger magnitude of the two ports for the maximum column. Ports at 0.03
    // and 0.06 in the second row give 0.06, above its limit of 0.05.
    const int code = RangeExtremum(values[row], 1, row, 2, row, g, true);
    g->SetCell(3, row, code > ExtremumNone ? PerfValueText(values[row]) : "");
    if (code < ExtremumEmpty) complete = false;
  }
  bool pass = true;
  for (int row = 0; row < 4; ++row) {
    // One incomplete row empties all four protocol rows, 45 to 48. `pass` is worked out in any
    // case but used only when every row is complete.
    report.SetProtocolData(45 + row, complete ? PerfValueText(values[row]) : "");
    if (!(values[row] <= TransientLimits[row])) pass = false;
  }
  if (complete) {
    report.SetConclusion(test, pass);
  } else {
    report.ClearConclusion(test);
  }
  report.NotifyEvaluated(test);
}
