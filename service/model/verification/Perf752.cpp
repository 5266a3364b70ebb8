/*
 * Judges source power over ten frequency columns and ten rows, five per port, the first row of
 * each five being the absolute reference for the four below it. Cell selection drives the
 * instrument: ColRowChanged tunes the source, picks the receiver trace and records the current
 * port. Evaluate rebuilds absolute levels from the grid and keeps the largest deviation for the
 * label and the judgement.
 */
#include "service/model/verification/Perf752.h"

#include <cmath>

#include "controls/model/TableGrid.h"
#include "service/model/verification/Perf75Texts.h"
#include "engine/ranges/MeasParam.h"

namespace {

constexpr int P752FirstFrequencyCol = 2;
constexpr int P752LastFrequencyCol = 11;
constexpr int P752Rows = 10;

}  // namespace

TPerf752::TPerf752(TPerfReport& report, IServiceHost* host) : TPerfPageModel(report, host, TPerfGrid::T752) {
  ApplyPerf75GridColumns(report, TPerfGrid::T752);
  TTableGridModel* g = Grid();
  g->Columns[0].ReadOnly = true;
  g->Columns[1].ReadOnly = true;
}

void TPerf752::Register() {
  TTableGridModel* g = Grid();
  // The callbacks capture this page and its grid, so both must outlive the report's use of the
  // section.
  Report.RegisterSection({"7.5.2",
                          {{g, P752FirstFrequencyCol, 0, P752LastFrequencyCol, P752Rows - 1}},
                          [this, g] {
                            ClearGridCells(g, P752FirstFrequencyCol, 0, P752LastFrequencyCol, P752Rows - 1);
                            SetResultText("");
                          },
                          [this] { Evaluate(); },
                          {}});
}

void TPerf752::Show() {
  Preset();
  TuneSource(SourceTestFrequencies[0]);
  SetTrace1Parameter(MeasParam::R1);
  SelectCell(P752FirstFrequencyCol, 0);
  Focus();
}

void TPerf752::SelectFrequency(int tag) {
  if (tag < 0 || tag >= static_cast<int>(SourceTestFrequencies.size())) return;
  // Integer division finds the port's reference row: row 7 gives 5, row 3 gives 0. With nothing
  // selected port 0 is taken.
  const int row = Grid()->Row() < 0 ? 0 : Grid()->Row() / 5 * 5;
  SelectCell(tag + P752FirstFrequencyCol, row);
  Focus();
}

void TPerf752::SelectPort(int port) {
  const int col = Grid()->Col() < 0 ? P752FirstFrequencyCol : Grid()->Col();
  SelectCell(col, port == 1 ? 5 : 0);
  Focus();
}

void TPerf752::ColRowChanged(int col, int row) {
  if (row < 0) return;
  // The source is retuned on the two reference rows alone; moving among the relative rows changes
  // just the trace and the port.
  if ((row == 0 || row == 5) && col >= P752FirstFrequencyCol && col <= P752LastFrequencyCol) {
    TuneSource(SourceTestFrequencies[static_cast<std::size_t>(col - P752FirstFrequencyCol)]);
  }
  SetTrace1Parameter(row > 4 ? MeasParam::R2 : MeasParam::R1);
  FPort = row > 4 ? 1 : 0;
  // Called after FPort is set, because PortFont reads it when the window redraws its buttons.
  if (PortChanged) PortChanged();
}

void TPerf752::SetResultText(std::string text) {
  FResultText = std::move(text);
  if (ResultChanged) ResultChanged();
}

void TPerf752::Evaluate() {
  const TTableGridModel* g = Grid();
  bool complete = true;
  bool any = false;
  double worst = 0;
  for (int col = P752FirstFrequencyCol; col <= P752LastFrequencyCol; ++col) {
    for (int row = 0; row < P752Rows; ++row) {
      // Row 7 has k = 2 and reference row 5.
      const int k = row % 5;
      const int reference = row - k;
      // A relative level means nothing without its port's 0 dBm level.
      if (!g->GetIsNumber(col, row) || (k > 0 && !g->GetIsNumber(col, reference))) {
        complete = false;
        continue;
      }
      // A reference of 0.1 and a relative reading of -10.05 make -9.95, which is then compared
      // with the nominal level for k.
      const double value = g->GetValues(col, row) + (k > 0 ? g->GetValues(col, reference) : 0.0);
      const double deviation = value - PowerTestLevels[static_cast<std::size_t>(k)];
      if (std::fabs(deviation) > std::fabs(worst)) worst = deviation;
      any = true;
    }
  }
  // The label is rounded to 0.01, but JudgeWorst gets the unrounded deviation. With no usable cell
  // the label is emptied.
  const std::string text = any ? PerfValueText(PerfRoundTo(worst, 100)) : std::string();
  SetResultText(text);
  JudgeWorst(Item, complete, text, worst, Limit);
}
