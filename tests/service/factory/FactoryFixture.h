#pragma once
// A factory protocol on a data root of its own, with tests 2, 3, 4 and 9 registered and
// stand-ins for the sections other tests keep: "5" (a block of three columns whose
// largest value is derived and judged), "13", "15a", "13a" and "15" (blocks kept as they
// stand). The stand-ins are registered out of the report's order on purpose.

#include <memory>
#include <string>

#include "controls/model/TableGrid.h"
#include "core/DataFolders.h"
#include "service/model/factory/FactoryReport.h"
#include "service/model/factory/FactoryTests.h"
#include "tests/service/StandInJudgement.h"
#include "tests/support/TempDir.h"

inline void EvaluateFactoryFixture5(TFactoryReport& report) {
  TTableGridModel* g = report.Grid("gr5");
  double worst = 0;
  const int code = RangeExtremum(worst, 1, 0, 3, 12, g, false);
  JudgeStandInLargest(report, g, code, worst, 4, 0.02, ExtremumPartial);
}

inline void RegisterFactoryFixtureSections(TFactoryReport& report) {
  TFactoryReport* r = &report;
  report.RegisterSection({"15", {{report.AddGrid("gr16", 3, 4), 1, 0, 2, 3}}, {}, {}});
  report.RegisterSection({"13a", {{report.AddGrid("gr13a", 2, 1), 0, 0, 1, 0}}, {}, {}});
  report.RegisterSection({"15a", {{report.AddGrid("gr15", 2, 2), 1, 0, 1, 1}}, {}, {}});
  report.RegisterSection({"13", {{report.AddGrid("gr13", 17, 9), 1, 0, 16, 8}}, {}, {}});
  report.RegisterSection({"5", {{report.AddGrid("gr5", 5, 13), 1, 0, 3, 12}}, [r] { EvaluateFactoryFixture5(*r); }, {}});
}

// The model on a temporary data root, with the tests and the stand-in sections.
class TFactoryFixture {
 public:
  explicit TFactoryFixture(bool english = true) {
    SetDataRoot(Dir.Path("data"));
    Report = Make(english);
  }
  ~TFactoryFixture() { ResetDataRoot(); }
  TFactoryFixture(const TFactoryFixture&) = delete;
  TFactoryFixture& operator=(const TFactoryFixture&) = delete;

  static std::unique_ptr<TFactoryReport> Make(bool english) {
    auto report = std::make_unique<TFactoryReport>(english);
    RegisterFactoryTests2349(*report);
    RegisterFactoryFixtureSections(*report);
    return report;
  }

  std::string ReportFile(const std::string& name) const { return GetPerformanceTestFolder(true) + name; }

  TTempDir Dir;
  std::unique_ptr<TFactoryReport> Report;
};
