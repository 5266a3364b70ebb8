/*
 * Judges item 10 by a single typed spur level: a number goes into the test data and is held
 * against Limit, anything else clears both. Show prepares the slow sweep and selects the cell.
 * StartSweep runs it and ignores the outcome, because the reading comes from the spectrum
 * analyser.
 */
#include "service/model/verification/Perf756.h"

#include "controls/model/TableGrid.h"
#include "service/model/verification/Perf75Texts.h"
#include "engine/ranges/ScanRange.h"
#include "service/model/ServiceHost.h"

TPerf756::TPerf756(TPerfReport& report, IServiceHost* host) : TPerfPageModel(report, host, TPerfGrid::T756) {
  ApplyPerf75GridColumns(report, TPerfGrid::T756);
}

void TPerf756::Register() {
  TTableGridModel* g = Grid();
  Report.RegisterSection({"7.5.6", {{g, 0, 0, 0, 0}}, {}, [this] { Evaluate(); }, {}});
}

void TPerf756::Show() {
  PresetRange([](TScanRange& range) {
    range.SetFixedPower(0);
    range.SetIFBW(SlowIFBW);
  });
  SelectCell(0, 0);
  Focus();
}

void TPerf756::StartSweep() {
  if (Host) Host->WaitForMeasurement();
}

void TPerf756::Evaluate() {
  const TTableGridModel* g = Grid();
  if (g->GetIsNumber(0, 0)) {
    const double level = g->GetValues(0, 0);
    Report.SetTestData(Item, PerfValueText(level));
    // Exactly -30 still passes.
    Report.SetConclusion(Item, level <= Limit);
  } else {
    Report.SetTestData(Item, "");
    Report.ClearConclusion(Item);
  }
}
