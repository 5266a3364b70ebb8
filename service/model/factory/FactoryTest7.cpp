// Factory test 7: eight hours of spur search in five-minute runs. The elapsed times come
// from the monotonic clock: a step of the wall clock (daylight saving, a remote time set)
// must neither end the test early nor lengthen it.
#include "service/model/factory/FactoryTest7.h"

#include "calibration/CalKitsDM.h"
#include "controls/model/TableGrid.h"
#include "platform/base/Clock.h"
#include "platform/base/EventLoop.h"
#include "service/model/SpurSearch.h"
#include "service/model/factory/FactoryReport.h"
#include "service/model/factory/FactorySweep.h"
#include "service/model/factory/FactoryTest5.h"

namespace {

// The whole test, and the shortest time that gives it a result.
constexpr const char* FactoryTest7RunTime = "8:00";
constexpr const char* FactoryTest7MinTime = "0:05";

std::int64_t FactoryTest7Seconds(const char* text) {
  std::int64_t seconds = 0;
  ParseFactoryTime(text, seconds);
  return seconds;
}

}  // namespace

void RegisterFactoryTest7(TFactoryReport& report) {
  TFactoryReport* r = &report;
  TTableGridModel* g = report.AddGrid("gr7", 2, 1);
  g->Columns[0].SetTitle("Время;теста");
  g->Columns[1].SetTitle("Число;игл");
  g->SetReadOnly(true);
  for (int c = 0; c < 2; ++c) g->Columns[c].ReadOnly = true;
  report.RegisterSection({"7", {{g, 0, 0, 1, 0}}, [r] { EvaluateFactoryTest7(*r); }, {}});
}

void FactoryTest7Show(TFactoryReport& report) {
  if (report.Host) FactoryPreset(*report.Host);
}

void MeasureFactoryTest7(TFactoryReport& report, ISpurSearchRuns& search) {
  TTableGridModel* g = report.Grid("gr7");
  if (!g) return;
  // The spur search's calibrations use the first kit's thru.
  if (TCalKitsDM* kits = GetCalKitStore()) kits->SetActiveKitIndex(0);
  const std::int64_t t0 = MonotonicClock().NowMs();
  search.ClearFindings();
  // An early "Exit" must not leave an earlier run's result standing.
  ClearGridCells(g, 0, 0, 1, 0);
  EvaluateFactoryTest7(report);
  const std::int64_t end = t0 + FactoryTest7Seconds(FactoryTest7RunTime) * 1000;
  for (;;) {
    if (end <= MonotonicClock().NowMs()) break;
    const TModalResult result = search.RunTimed(FactorySpurRunMs);
    if (EventLoop && EventLoop->shuttingDown()) return;
    // A run that did not search (its calibration cancelled) counts as little as "Exit".
    if (result != TModalResult::OK || !search.LastRunSearched()) break;
    g->SetCell(0, 0, FactoryElapsedText((MonotonicClock().NowMs() - t0) / 1000));
    g->SetCell(1, 0, std::to_string(search.FindingCount()));
  }
  EvaluateFactoryTest7(report);
}

void EvaluateFactoryTest7(TFactoryReport& report) {
  const TTableGridModel* g = report.Grid("gr7");
  if (!g) return;
  std::int64_t elapsed = 0;
  if (!ParseFactoryTime(g->GetCell(0, 0), elapsed)) elapsed = 0;
  const int protocolRow = FactoryProtocolRow[FactoryTest7Index];
  if (elapsed >= FactoryTest7Seconds(FactoryTest7MinTime) && g->GetIsNumber(1, 0)) {
    report.SetProtocolData(protocolRow, FactoryElapsedText(elapsed));
    report.SetProtocolData(protocolRow + 1, g->GetCell(1, 0));
    report.SetConclusion(FactoryTest7Index,
                         elapsed >= FactoryTest7Seconds(FactoryTest7RunTime) && g->GetValues(1, 0) <= 3);
  } else {
    report.SetProtocolData(protocolRow, "");
    report.SetProtocolData(protocolRow + 1, "");
    report.ClearConclusion(FactoryTest7Index);
  }
  report.NotifyEvaluated(FactoryTest7Index);
}
