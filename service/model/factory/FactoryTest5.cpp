// The temperature run of factory tests 5 and 8 and its evaluation. Every target time is
// taken from the monotonic clock, so a change of the wall clock during the two hours moves
// no row.
#include <algorithm>
#include <cmath>

#include "controls/model/TableGrid.h"
#include "core/Types.h"
#include "engine/link/ScannerLink.h"
#include "engine/ranges/ScanRange.h"
#include "platform/base/Clock.h"
#include "service/model/ServiceHost.h"
#include "service/model/factory/FactoryReport.h"
#include "service/model/factory/FactorySweep.h"
#include "service/model/factory/FactoryTest5.h"
#include "traces/Channel.h"
#include "traces/Trace.h"

namespace {

// Records how far two S-parameter traces drift while the instrument's temperature changes, and
// turns each step into a coefficient per degree. The test index picks the grid, the protocol row
// and the trace pair, so both tests share one code path. The run reads its target times from
// column 0, which registration must have filled, writes the temperature to column 1 and the drifts
// to columns 2 and 3, and evaluates after each row. The evaluation derives columns 4 to 6 from
// those cells alone and hands the largest coefficient to the report.
struct TFactoryTemperatureSetup {
  const char* Grid;
  int ProtocolRow;
  TMeasParam First;
  TMeasParam Second;
};

TFactoryTemperatureSetup FactoryTemperatureOf(int test) {
  if (test == FactoryTest8Index) return {"gr8", 23, MeasParam::S21, MeasParam::S12};
  return {"gr5", 17, MeasParam::S11, MeasParam::S22};
}

// Trace `index` of the active channel, looked up again after every wait.
TTrace* FactoryTemperatureTrace(TFactoryReport& report, int index) {
  TChannel* channel = report.Host ? report.Host->ActiveChannel() : nullptr;
  return channel ? channel->Trace(index) : nullptr;
}

// The larger distance from zero on either side: a minimum of -0.03 and a maximum of 0.01 give
// 0.03. It is a drift only because the run has divided the trace by its memory.
double FactoryTraceDrift(TTrace* trace) {
  return std::fmax(std::fabs(trace->GetDataMin()), std::fabs(trace->GetDataMax()));
}

std::string FactoryExtremumText(const TTableGridModel* grid, int col) {
  double value = 0;
  return RangeExtremum(value, col, 1, col, FactoryTemperatureRows - 1, grid, false) > ExtremumNone
             ? PerfValueText(value)
             : "";
}

}  // namespace

void FactoryTemperatureShow(TFactoryReport& report, int test) {
  if (!report.Host) return;
  const TFactoryTemperatureSetup setup = FactoryTemperatureOf(test);
  ShowFactoryTracePair(*report.Host, setup.First, setup.Second);
}

void MeasureFactoryTemperature(TFactoryReport& report, int test) {
  TTableGridModel* g = report.Grid(FactoryTemperatureOf(test).Grid);
  if (!g || !report.Host || !report.Host->WaitForMeasurement()) return;
  const std::int64_t t0 = MonotonicClock().NowMs();
  // A run starts from an empty table: rows left from an earlier run would be judged with
  // this run's rows when it is cancelled.
  ClearGridCells(g, 1, 0, 6, FactoryTemperatureRows - 1);
  // Evaluating the emptied table at once keeps an earlier run's conclusion from standing until the
  // first row is done.
  EvaluateFactoryTemperature(report, test);
  for (int row = 0; row < FactoryTemperatureRows; ++row) {
    for (int t = 0; t < 2; ++t) {
      if (TTrace* trace = FactoryTemperatureTrace(report, t)) {
        // The reference is renewed at the start of each row, so a drift covers only the interval
        // since the previous row. The evaluation divides it by the temperature difference of the
        // same two rows; a single reference stored before the loop would no longer match that
        // difference.
        trace->StoreDataToMemory();
        trace->SetDataMath(TDataMath::Div);
      }
    }
    std::int64_t offset = 0;
    ParseFactoryTime(g->GetCell(0, row), offset);
    // Targets count from the common start, so sweeps that overrun do not add up: "0:05" gives t0 +
    // 300000 ms whatever the rows before it took.
    const std::int64_t target = t0 + offset * 1000;
    while (MonotonicClock().NowMs() < target) {
      if (!report.Host || !report.Host->WaitForMeasurement()) return;
    }
    const double temperature = ScannerLink ? ScannerLink->Temperature : 0.0;
    g->SetCell(1, row, FactoryRoundedText(temperature, 0.01));
    if (row > 0) {
      for (int t = 0; t < 2; ++t) {
        TTrace* trace = FactoryTemperatureTrace(report, t);
        g->SetCell(2 + t, row, trace ? FactoryRoundedText(FactoryTraceDrift(trace), 0.001) : "");
      }
    }
    EvaluateFactoryTemperature(report, test);
  }
}

void EvaluateFactoryTemperature(TFactoryReport& report, int test) {
  const TFactoryTemperatureSetup setup = FactoryTemperatureOf(test);
  TTableGridModel* g = report.Grid(setup.Grid);
  if (!g) return;
  for (int row = 1; row < FactoryTemperatureRows; ++row) {
    for (int c = 4; c <= 6; ++c) g->SetCell(c, row, "");
    // Both temperatures are needed: a missing one would make dT the absolute temperature.
    if (!g->GetIsNumber(1, row) || !g->GetIsNumber(1, row - 1)) continue;
    const double dT = g->GetValues(1, row) - g->GetValues(1, row - 1);
    // The coefficient cells were blanked above, so a row without a temperature change stays empty
    // instead of dividing by zero.
    if (IsZeroValue(dT)) continue;
    bool any = false;
    double larger = 0;
    for (int c = 2; c <= 3; ++c) {
      if (!g->GetIsNumber(c, row)) continue;
      // The sign of the temperature change is dropped and the quotient rounded to 0.001: a drift
      // of 0.01 at dT = -1.5 gives 6.67 steps, rounded to 7, hence 0.007.
      const double coefficient = std::floor(g->GetValues(c, row) / std::fabs(dT) / 0.001 + 0.5) * 0.001;
      g->SetCell(c + 2, row, PerfValueText(coefficient));
      larger = any ? std::max(larger, coefficient) : coefficient;
      any = true;
    }
    if (any) g->SetCell(6, row, PerfValueText(larger));
  }
  double worst = 0;
  const int code = RangeExtremum(worst, 6, 1, 6, FactoryTemperatureRows - 1, g, false);
  // The flag tells a found value from none; the initial 0 alone would meet the limit.
  report.JudgeValue(test, setup.ProtocolRow, code > ExtremumNone, worst, worst <= 0.02);
}

TFactoryTemperatureMaxima FactoryTemperatureMaxima(const TFactoryReport& report, int test) {
  const TTableGridModel* g = report.Grid(FactoryTemperatureOf(test).Grid);
  if (!g) return {};
  return {FactoryExtremumText(g, 4), FactoryExtremumText(g, 5), FactoryExtremumText(g, 6)};
}
