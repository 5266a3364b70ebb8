/*
 * Collects twenty typed harmonic levels, ten frequencies by two ports, and judges item 9 by the
 * highest. Show and the button methods move the selection, and ColRowChanged tunes the range to
 * the frequency of the column and picks the parameter of the row. Evaluate passes the maximum to
 * the result text, which tells its listener through ResultChanged, and to the judging.
 */
#include "service/model/verification/Perf755.h"

#include "controls/model/TableGrid.h"
#include "service/model/verification/Perf75Texts.h"
#include "engine/ranges/MeasParam.h"
#include "engine/ranges/ScanRange.h"

TPerf755::TPerf755(TPerfReport& report, IServiceHost* host) : TPerfPageModel(report, host, TPerfGrid::T755) {
  ApplyPerf75GridColumns(report, TPerfGrid::T755);
  TTableGridModel* g = Grid();
  g->Columns[0].ReadOnly = true;
}

void TPerf755::Register() {
  TTableGridModel* g = Grid();
  Report.RegisterSection({"7.5.5", {{g, 1, 0, 10, 1}},
                          [this, g] {
                            ClearGridCells(g, 1, 0, 10, 1);
                            // The maximum is kept outside the grid, so clearing the cells would
                            // leave it standing.
                            SetResultText("");
                          },
                          [this] { Evaluate(); }, {}});
}

void TPerf755::Show() {
  Preset();
  TuneSource(SourceTestFrequencies[0]);
  SelectCell(1, 0);
  Focus();
}

void TPerf755::SelectFrequency(int tag) {
  if (tag < 0 || tag >= static_cast<int>(SourceTestFrequencies.size())) return;
  SelectCell(tag + 1, Grid()->Row() < 0 ? 0 : Grid()->Row());
  Focus();
}

void TPerf755::SelectPort(int port) {
  SelectCell(Grid()->Col() < 0 ? 1 : Grid()->Col(), port == 1 ? 1 : 0);
  Focus();
}

void TPerf755::ColRowChanged(int col, int row) {
  if (row < 0) return;
  if (TScanRange* range = Range()) {
    range->BeginUpdate();
    range->SetFrequencySpan(0);
    // Zero span holds the whole sweep on one frequency. Column 3 tunes to
    // SourceTestFrequencies[2]; column 0 leaves the centre as it was.
    if (col >= 1 && col <= 10) range->SetCenterFrequency(SourceTestFrequencies[static_cast<std::size_t>(col - 1)]);
    range->EndUpdate();
  }
  // The selected port drives.
  SetTrace1Parameter(row == 1 ? MeasParam::S22 : MeasParam::S11);
}

void TPerf755::SetResultText(std::string text) {
  FResultText = std::move(text);
  if (ResultChanged) ResultChanged();
}

void TPerf755::Evaluate() {
  double worst = 0;
  const int code = RangeExtremum(worst, 1, 0, 10, 1, Grid(), false);
  SetResultText(code >= ExtremumPartial ? PerfValueText(worst) : std::string());
  JudgeHighest(Item, code, worst, Limit);
}
