/*
 * Lets tests work the verification pages without a form. A test writes cells through a page's grid
 * and has the page evaluate them, then reads test data and conclusions from the report's summaries
 * with Summary and Conclusion. All pages share one report, which therefore has to be created
 * before them.
 */
#pragma once
// The verification protocol on a temporary data root with the transmission and
// reflection pages registered, and no host: the pages' cells, evaluations and files.

#include <memory>
#include <string>

#include "controls/model/TableGrid.h"
#include "core/DataFolders.h"
#include "service/model/verification/Perf757a.h"
#include "service/model/verification/Perf757b.h"
#include "service/model/verification/Perf758.h"
#include "service/model/verification/Perf759.h"
#include "service/model/verification/PerfItems.h"
#include "service/model/verification/PerfReport.h"
#include "tests/support/TempDir.h"

// Not copyable, because it sets the data root on construction and resets it on destruction; a copy
// would reset it too early.
class TPerf757Fixture {
 public:
  explicit TPerf757Fixture(bool english = true) {
    // The root is set before the report and pages exist, so whatever they look up there already
    // lies in the temporary folder.
    SetDataRoot(Dir.Path("data"));
    Report = std::make_unique<TPerfReport>(english);
    Page757a = std::make_unique<TPerf757a>(*Report, nullptr);
    Page757b = std::make_unique<TPerf757b>(*Report, nullptr);
    Page758 = std::make_unique<TPerf758>(*Report, nullptr);
    Page759 = std::make_unique<TPerf759>(*Report, nullptr, false);
    Page759s = std::make_unique<TPerf759>(*Report, nullptr, true);
  }
  ~TPerf757Fixture() { ResetDataRoot(); }
  TPerf757Fixture(const TPerf757Fixture&) = delete;
  TPerf757Fixture& operator=(const TPerf757Fixture&) = delete;

  // Test data (column 3) of the item's row + k in the summary that has it.
  std::string Summary(int item, int k) const {
    // The primary summary is used if the item has a row there, otherwise the periodic one. at()
    // throws for an item outside the table.
    const TVerificationItem& it = VerificationItems.at(static_cast<std::size_t>(item));
    return it.PrimaryRow >= 0 ? Report->PrimaryGrid()->GetCell(scTestData, it.PrimaryRow + k)
                              : Report->PeriodGrid()->GetCell(scTestData, it.PeriodicRow + k);
  }
  // Chooses the summary as Summary does, but reads the item's first row only, where its one
  // conclusion stands.
  std::string Conclusion(int item) const {
    const TVerificationItem& it = VerificationItems.at(static_cast<std::size_t>(item));
    return it.PrimaryRow >= 0 ? Report->PrimaryGrid()->GetCell(scConclusion, it.PrimaryRow)
                              : Report->PeriodGrid()->GetCell(scConclusion, it.PeriodicRow);
  }

  // Declared first and so destroyed last, after the report and the pages.
  TTempDir Dir;
  std::unique_ptr<TPerfReport> Report;
  std::unique_ptr<TPerf757a> Page757a;
  std::unique_ptr<TPerf757b> Page757b;
  std::unique_ptr<TPerf758> Page758;
  std::unique_ptr<TPerf759> Page759;
  std::unique_ptr<TPerf759> Page759s;
};
