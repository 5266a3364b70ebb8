#pragma once
// A verification protocol on a data root of its own, with three sub-test sections
// registered as the pages do it: "7.5.1" (two measured columns, the difference derived),
// "7.5.7b" (air-line values, kept as typed) and "7.5.11" (four values, their maximum
// derived and judged). Registered out of the report's order on purpose.

#include <memory>
#include <string>

#include "controls/model/TableGrid.h"
#include "core/DataFolders.h"
#include "service/model/verification/PerfReport.h"
#include "tests/service/StandInJudgement.h"
#include "tests/support/TempDir.h"

// The evaluation of the two fixture sections that derive cells.
inline void EvaluateFixture751(TPerfReport& report) {
  TTableGridModel* g = report.Grid(TPerfGrid::T751);
  for (int r = 0; r < 2; ++r) {
    const bool both = g->GetIsNumber(1, r) && g->GetIsNumber(2, r);
    g->SetCell(3, r, both ? PerfValueText(g->GetValues(2, r) - g->GetValues(1, r)) : "");
  }
  double worst = 0;
  if (RangeExtremum(worst, 3, 0, 3, 1, g, true) >= ExtremumEmpty) {
    report.SetTestData(5, PerfValueText(worst));
    report.SetConclusion(5, worst <= 1 && worst >= -1);
  } else {
    report.SetTestData(5, "");
    report.ClearConclusion(5);
  }
}

inline void EvaluateFixture7511(TPerfReport& report) {
  TTableGridModel* g = report.Grid(TPerfGrid::T7511);
  double worst = 0;
  const int code = RangeExtremum(worst, 0, 0, 3, 0, g, false);
  JudgeStandInLargest(report, g, code, worst, 16, 0.001, ExtremumEmpty);
}

inline void RegisterFixtureSections(TPerfReport& report) {
  TPerfReport* r = &report;
  report.RegisterSection({"7.5.11", {{r->Grid(TPerfGrid::T7511), 0, 0, 3, 0}},
                          [r] { ClearGridCells(r->Grid(TPerfGrid::T7511), 0, 0, 4, 0); },
                          [r] { EvaluateFixture7511(*r); }, {}});
  report.RegisterSection({"7.5.7b", {{r->Grid(TPerfGrid::T757b), 1, 0, 1, 14}}, {}, {}, {}});
  report.RegisterSection({"7.5.1", {{r->Grid(TPerfGrid::T751), 1, 0, 2, 1}},
                          [r] { ClearGridCells(r->Grid(TPerfGrid::T751), 1, 0, 3, 1); },
                          [r] { EvaluateFixture751(*r); }, {}});
}

// The model on a temporary data root, with the fixture's sections.
class TPerfFixture {
 public:
  explicit TPerfFixture(bool english = true) {
    SetDataRoot(Dir.Path("data"));
    Report = std::make_unique<TPerfReport>(english);
    RegisterFixtureSections(*Report);
  }
  ~TPerfFixture() { ResetDataRoot(); }
  TPerfFixture(const TPerfFixture&) = delete;
  TPerfFixture& operator=(const TPerfFixture&) = delete;

  std::string ReportFile(const std::string& name) const { return GetPerformanceTestFolder(true) + name; }

  TTempDir Dir;
  std::unique_ptr<TPerfReport> Report;
};
