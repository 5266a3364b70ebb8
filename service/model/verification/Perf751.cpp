/*
 * Checks the source frequency at two test frequencies against typed counter readings. Selecting a
 * reading cell moves the range's centre to that row's frequency, and Evaluate turns the readings
 * into relative errors and passes the largest on for judgement.
 */
#include "service/model/verification/Perf751.h"

#include <cmath>

#include "controls/model/TableGrid.h"
#include "service/model/verification/Perf75Texts.h"
#include "core/FloatText.h"
#include "engine/ranges/ScanRange.h"

TPerf751::TPerf751(TPerfReport& report, IServiceHost* host) : TPerfPageModel(report, host, TPerfGrid::T751) {
  ApplyPerf75GridColumns(report, TPerfGrid::T751);
  TTableGridModel* g = Grid();
  // Column 1 stays editable for the readings; the others hold fixed or computed text.
  for (int c : {0, 2, 3}) g->Columns[c].ReadOnly = true;
}

void TPerf751::Register() {
  RegisterCells("7.5.1", {1, 0, 1, 1}, {1, 0, 3, 1});
}

std::string TPerf751::ErrorText(double error) { return FormatExponent(error, 0); }

void TPerf751::Show() {
  Preset();
  TuneSource(SourceTestFrequency(0));
  SelectCell(1, 0);
  Focus();
}

void TPerf751::SelectRow(int row) {
  SelectCell(1, row);
  Focus();
}

void TPerf751::ColRowChanged(int col, int row) {
  if (col != 1 || row < 0 || row > 1) return;
  if (TScanRange* range = Range()) range->SetCenterFrequency(SourceTestFrequency(row));
}

void TPerf751::Evaluate() {
  TTableGridModel* g = Grid();
  bool complete = true;
  bool any = false;
  double worst = 0;
  for (int row = 0; row < 2; ++row) {
    if (!g->GetIsNumber(1, row)) {
      // A reading that is no number is no reading: it goes, with its error.
      g->SetCell(1, row, "");
      g->SetCell(2, row, "");
      complete = false;
      continue;
    }
    const double nominal = SourceTestFrequency(row);
    // Relative to nominal: 1000001 Hz read at a nominal 1000000 Hz gives 1e-6, within the limit of
    // 5e-6.
    const double error = (g->GetValues(1, row) - nominal) / nominal;
    g->SetCell(2, row, ErrorText(error));
    // Compared by magnitude but stored with its sign, so the page shows the direction of the
    // error.
    if (std::fabs(error) > std::fabs(worst)) worst = error;
    any = true;
  }
  // One valid row is enough to show a figure, while complete tells JudgeWorst that a reading is
  // absent.
  const std::string text = any ? ErrorText(worst) : std::string();
  g->SetCell(3, 0, text);
  JudgeWorst(Item, complete, text, worst, Limit);
}
