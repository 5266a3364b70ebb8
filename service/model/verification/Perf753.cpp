/*
 * Judges item 7 from four typed match readings, the ports in rows 0 and 1, source and load in
 * columns 1 and 2. Show and the button methods work by selecting a cell, and ColRowChanged puts
 * the reflection parameter that belongs to the cell on trace 1. Evaluate writes the higher reading
 * of each column into row 2 and the primary summary, and gives a conclusion once all four cells
 * hold numbers.
 */
#include "service/model/verification/Perf753.h"

#include "controls/model/TableGrid.h"
#include "service/model/verification/Perf75Texts.h"
#include "engine/ranges/MeasParam.h"
#include "engine/ranges/ScanRange.h"

TPerf753::TPerf753(TPerfReport& report, IServiceHost* host) : TPerfPageModel(report, host, TPerfGrid::T753) {
  ApplyPerf75GridColumns(report, TPerfGrid::T753);
  TTableGridModel* g = Grid();
  g->Columns[0].ReadOnly = true;
}

void TPerf753::Register() {
  RegisterCells("7.5.3", {1, 0, 2, 1}, {1, 0, 2, 2});
}

void TPerf753::Show() {
  PresetRange([](TScanRange& range) {
    range.SetFixedPower(0);
    range.SetPoints(10);
    range.SetCenterFrequency(2e9);
    range.SetFrequencySpan(10e6);
  });
  SelectCell(1, 0);
  Focus();
}

void TPerf753::SelectPort(int port) {
  SelectCell(Grid()->Col() < 1 ? 1 : Grid()->Col(), port == 1 ? 1 : 0);
  Focus();
}

void TPerf753::SelectMode(int mode) {
  SelectCell(mode == 1 ? 2 : 1, Grid()->Row() < 0 ? 0 : Grid()->Row());
  Focus();
}

// Cells (1, 0) and (2, 1) are read with S11, cells (1, 1) and (2, 0) with S22.
void TPerf753::ColRowChanged(int col, int row) {
  if (row < 0 || col < 0) return;
  // Port 1 as source and port 2 as load both see port 1 drive.
  SetTrace1Parameter(row == col - 1 ? MeasParam::S11 : MeasParam::S22);
}

void TPerf753::Evaluate() {
  TTableGridModel* g = Grid();
  TTableGridModel* summary = Report.PrimaryGrid();
  const int itemRow = VerificationItems[Item].PrimaryRow;
  bool complete[2] = {true, true};
  double maximum[2] = {-200, -200};
  for (int c = 1; c <= 2; ++c) {
    for (int r = 0; r <= 1; ++r) {
      if (!g->GetIsNumber(c, r)) {
        // The other column is still worked out and shown; the conclusion waits for both.
        complete[c - 1] = false;
        continue;
      }
      if (g->GetValues(c, r) > maximum[c - 1]) maximum[c - 1] = g->GetValues(c, r);
    }
    const std::string text = complete[c - 1] ? PerfValueText(maximum[c - 1]) : std::string();
    g->SetCell(c, 2, text);
    summary->SetCell(scTestData, itemRow + c, text);
  }
  if (complete[0] && complete[1]) {
    // A maximum of -18 passes as source against -15 but would fail as load against -25.
    Report.SetConclusion(Item, maximum[0] <= SourceLimit && maximum[1] <= LoadLimit);
  } else {
    Report.ClearConclusion(Item);
  }
}
