#pragma once
// The judgement the protocols' stand-in sections give the largest value of their block:
// cell (4, 0) of the grid shows it once any cell is a number; from the completeness code
// `judgedFrom` on it is the item's test data and the item passes at `limit` or below,
// below that code both are cleared. The factory and the verification report alike.

#include <string>

#include "controls/model/TableGrid.h"
#include "service/model/verification/PerfCells.h"

template <class TReport>
void JudgeStandInLargest(TReport& report, TTableGridModel* grid, int code, double largest, int item, double limit,
                         int judgedFrom) {
  grid->SetCell(4, 0, code >= ExtremumPartial ? PerfValueText(largest) : "");
  if (code >= judgedFrom) {
    report.SetTestData(item, PerfValueText(largest));
    report.SetConclusion(item, largest <= limit);
  } else {
    report.SetTestData(item, "");
    report.ClearConclusion(item);
  }
}
