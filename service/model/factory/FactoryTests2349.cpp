// Factory tests 2, 3, 4 and 9: the registration of their grids and report sections, and
// the evaluations of tests 2 and 9 (values per port, their extremum, the conclusion).
#include <cmath>

#include "controls/model/TableGrid.h"
#include "service/model/factory/FactoryReport.h"
#include "service/model/factory/FactoryTests.h"

namespace {

// Sets up the grids of four tests, ties the measured column of each to an evaluation, and holds
// two of those evaluations. A value typed into gr2 reaches EvaluateFactoryTest2 through the grid's
// assignment event; that call rewrites the deviation column, takes its extremum and hands text and
// verdict to the report. The test 9 evaluation works on the values already in gr9. The grids carry
// the state between calls, so registration has to come before an evaluation.
constexpr int FactoryTest2Index = 1;
constexpr double FactoryTest2Limit = 0.04;

// Fills the column from row 0 down without checking the row count, so a list must be no longer
// than its grid has rows.
void FactoryColumn(TTableGridModel* grid, int col, std::initializer_list<const char*> texts) {
  int r = 0;
  for (const char* text : texts) grid->SetCell(col, r++, text);
}

void FactoryReadOnly(TTableGridModel* grid) {
  grid->SetReadOnly(true);
  for (int c = 0; c < grid->ColCount(); ++c) grid->Columns[c].ReadOnly = true;
}

// The signed extremum of one column's rows: its text when any cell is a number.
int FactoryColumnExtremum(const TTableGridModel* grid, int col, int firstRow, int lastRow, double& value) {
  return RangeExtremum(value, col, firstRow, col, lastRow, grid, false);
}

}  // namespace

void RegisterFactoryTests2349(TFactoryReport& report) {
  // The lambdas below run after this function has returned and keep this pointer, so the report
  // must outlive its grids and sections.
  TFactoryReport* r = &report;

  TTableGridModel* gr2 = report.AddGrid("gr2", 4, 2);
  SetFactoryTitles(gr2, {"Порт", "Данные испытаний, мм", "Номинал, мм", "Отклонение, мм"});
  FactoryColumn(gr2, 0, {"1", "2"});
  FactoryColumn(gr2, 2, {"5.22", "5.22"});
  // Only the typed values are the operator's.
  for (int c : {0, 2, 3}) gr2->Columns[c].ReadOnly = true;
  gr2->OnCellAssignment = [r, gr2](int col, int row, std::string& text) {
    // The grid stores the text after this event; the evaluation reads it now.
    gr2->SetCell(col, row, text);
    EvaluateFactoryTest2(*r);
  };
  // The four numbers name the measured cells as column, row, column, row: here column 1, rows 0 to
  // 1.
  report.RegisterSection({"2", {{gr2, 1, 0, 1, 1}}, [r] { EvaluateFactoryTest2(*r); }, {}});

  TTableGridModel* gr3 = report.AddGrid("gr3", 3, 6);
  SetFactoryTitles(gr3, {"Канал", "Измерение, дБ", "Максимум, дБ"});
  FactoryColumn(gr3, 0, {"A(1)", "R1", "B(2)", "R2", "S11", "S22"});
  FactoryReadOnly(gr3);
  report.RegisterSection({"3", {{gr3, 1, 0, 1, 5}}, [r] { EvaluateFactoryTest3(*r); }, {}});

  TTableGridModel* gr4 = report.AddGrid("gr4", 5, 20);
  SetFactoryTitles(gr4, {"Канал", "ПЧ, кГц", "Аттенюатор, дБ", "Измерение, дБ", "Максимум, дБ"});
  // The three lists are matched by row: row 12 is S11 at 30 kHz with 50 dB. An entry added to one
  // list must be added to the others at the same place.
  FactoryColumn(gr4, 0, {"A(1)", "R1",  "B(2)", "R2",  "A(1)", "R1",  "B(2)", "R2",  "S11", "S22",
                         "S11",  "S22", "S11",  "S22", "S11",  "S22", "S11",  "S22", "S11", "S22"});
  FactoryColumn(gr4, 1, {"30", "30", "30", "30", "1",  "1",  "1",  "1",  "30", "30",
                         "30", "30", "30", "30", "3",  "3",  "3",  "3",  "3",  "3"});
  FactoryColumn(gr4, 2, {"10", "10", "10", "10", "10", "10", "10", "10", "10", "10",
                         "30", "30", "50", "50", "10", "10", "30", "30", "50", "50"});
  FactoryReadOnly(gr4);
  report.RegisterSection({"4", {{gr4, 3, 0, 3, 19}}, [r] { EvaluateFactoryTest4(*r); }, {}});

  TTableGridModel* gr9 = report.AddGrid("gr9", 3, 2);
  SetFactoryTitles(gr9, {"Порт", "Отклонение после;воздействия, дБ", "Максимум, дБ"});
  FactoryColumn(gr9, 0, {"1", "2"});
  FactoryReadOnly(gr9);
  report.RegisterSection({"9", {{gr9, 1, 0, 1, 1}}, [r] { EvaluateFactoryTest9(*r); }, {}});
}

void EvaluateFactoryTest2(TFactoryReport& report) {
  TTableGridModel* g = report.Grid("gr2");
  for (int row = 0; row < 2; ++row) {
    // A row without a number gets an empty deviation, so an old one cannot stay in the extremum.
    g->SetCell(3, row, g->GetIsNumber(1, row) ? FactoryRoundedText(g->GetValues(1, row) - g->GetValues(2, row), 0.001)
                                              : "");
  }
  double worst = 0;
  const int code = RangeExtremum(worst, 3, 0, 3, 1, g, true);
  if (code < ExtremumEmpty) {
    report.SetTestData(FactoryTest2Index, "");
    report.ClearConclusion(FactoryTest2Index);
  } else {
    report.SetTestData(FactoryTest2Index, PerfValueText(worst));
    // The sign is dropped only for the verdict: 5.17 against 5.22 gives -0.05, which fails the
    // limit of 0.04, while 5.25 gives 0.03 and passes.
    report.SetConclusion(FactoryTest2Index, std::fabs(worst) <= FactoryTest2Limit);
  }
  report.NotifyEvaluated(FactoryTest2Index);
}

// Reads the deviations as EvaluateFactoryTest2 last left them; it does not recompute them from the
// typed values.
std::string FactoryTest2Result(const TFactoryReport& report) {
  double worst = 0;
  return RangeExtremum(worst, 3, 0, 3, 1, report.Grid("gr2"), true) > ExtremumNone ? PerfValueText(worst) : "";
}

void EvaluateFactoryTest9(TFactoryReport& report) {
  // Zero-based, like FactoryTest2Index: test 9 has index 8.
  constexpr int test = 8;
  TTableGridModel* g = report.Grid("gr9");
  double worst = 0;
  const int code = FactoryColumnExtremum(g, 1, 0, 1, worst);
  // One extremum covers both ports, so only row 0 of the last column is filled.
  g->SetCell(2, 0, code > ExtremumNone ? PerfValueText(worst) : "");
  report.JudgeValue(test, 25, code >= ExtremumEmpty, worst, worst <= 0.005);
}
