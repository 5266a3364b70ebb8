#pragma once
// The verification protocol without its window: the summary grids and the sub-test grids
// as text cells, the item conclusions, the report file ("<serial>-<n>.prf") and the
// registry through which each sub-test page hands over what its report section keeps,
// how its results are cleared and how it evaluates them. The form shows this model; the
// sub-test pages register their sections on it.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/base/EventLoop.h"
#include "service/model/ServiceHost.h"
#include "service/model/verification/PerfCells.h"
#include "service/model/verification/PerfItems.h"

class TCustomIniFile;
class TTableGridModel;

// Every grid of the protocol: the two summary grids, then the sub-test grids in the
// order of their report sections.
enum class TPerfGrid : int {
  Primary, Period,
  T751, T752, T753, T754, T755, T756, T757a, T757b, T758, T759, T759s, T7510, T7511,
};
inline constexpr int PerfGridCount = 15;
// "grPrimary", "grPeriod", "gr751" ...: the grid's component name.
std::string_view PerfGridName(TPerfGrid grid);
int PerfGridRows(TPerfGrid grid);
int PerfGridCols(TPerfGrid grid);

// The report's sub-test sections in the order they are written, read and cleared.
inline constexpr int PerfSectionCount = 13;
inline constexpr std::array<std::string_view, PerfSectionCount> PerfReportSections{
    "7.5.1", "7.5.2", "7.5.3", "7.5.4", "7.5.5", "7.5.6", "7.5.7a", "7.5.7b", "7.5.8", "7.5.9", "7.5.9s", "7.5.10",
    "7.5.11"};
// The index of a section in that order, -1 for another name.
int PerfSectionIndex(std::string_view name);

// What one sub-test keeps in the report. The blocks are saved and loaded as they stand;
// Clear empties the results at a new or opened report (null: the blocks are emptied);
// Evaluate refills the derived cells, the test data and the conclusion after a load;
// Load, when set, replaces the blocks' load and the evaluation (a page that evaluates
// only complete data).
struct TPerfSection {
  std::string Name;
  TPerfBlocks Blocks;
  std::function<void()> Clear;
  std::function<void()> Evaluate;
  std::function<void(const TCustomIniFile& ini)> Load;
};

// The fields of one main page: the serial label, the date and the six adapter numbers.
struct TPerfMainPage {
  std::string Serial;
  std::string Date;
  std::array<std::string, 6> Adapters;
};
inline constexpr int PrimaryPage = 0;
inline constexpr int PeriodicPage = 1;

// The page the form shows when it opens or reopens: a main page, or a sub-test page by
// its report section's name.
using TPerfPageName = std::string;

class TPerfReport {
 public:
  using TGridSource = std::function<TTableGridModel*(TPerfGrid)>;

  // The grids come from `source` (the form's widgets, which stay theirs) or, without
  // one, are made and owned here. Either way they are shaped and the summary texts of
  // the language put in.
  explicit TPerfReport(bool english, const TGridSource& source = {});
  ~TPerfReport();
  TPerfReport(const TPerfReport&) = delete;
  TPerfReport& operator=(const TPerfReport&) = delete;

  const bool English;
  // The conclusion words of this protocol's language; conclusion cells compare with them.
  const std::string PassText;
  const std::string FailText;

  TTableGridModel* Grid(TPerfGrid grid) const { return Grids[static_cast<std::size_t>(grid)]; }
  TTableGridModel* PrimaryGrid() const { return Grid(TPerfGrid::Primary); }
  TTableGridModel* PeriodGrid() const { return Grid(TPerfGrid::Period); }

  // A new report's kind, before the operator or a report file chooses.
  static constexpr bool PrimaryAtStart = true;
  bool Primary() const { return FPrimary; }
  // Nothing when equal; else stored and PrimaryChanged fired.
  void SetPrimary(bool primary);
  std::function<void()> PrimaryChanged;

  std::string SerialNumber;
  std::string ReportPath;
  std::array<TPerfMainPage, 2> Pages;
  TPerfMainPage& CurrentPage() { return Pages[FPrimary ? PrimaryPage : PeriodicPage]; }
  // Fired after the model changed the main pages' fields (the form refreshes its edits).
  std::function<void()> PagesChanged;

  // --- The registry of the sub-test sections. A section of the same name replaces the
  // one before; a name outside the report's sections throws std::invalid_argument.
  void RegisterSection(TPerfSection section);
  const TPerfSection* Section(std::string_view name) const;

  // --- Items: column 4 (3) of the item's row in each summary grid where it has one.
  void SetConclusion(int item, bool pass);
  void ClearConclusion(int item);
  void SetTestData(int item, const std::string& text);
  // The inspection click: empty -> pass -> fail -> empty, read from the primary grid.
  void CycleInspection(int item);

  // Test data and conclusions of both summaries emptied, then every section's results.
  void ClearResults();

  // The report at ReportPath (".prf" added, PerformanceTest folder when it has no folder):
  // written whole, or removed when no cell and no conclusion was written. Throws
  // EFileError naming the path.
  void SaveReport();
  // Reads the report into the model. A missing file reads as empty; one that exists but
  // cannot be read (or is a folder) throws EFileError naming the path, with nothing
  // changed.
  void LoadReport();

  // --- Entry points of the main window's keys (PerfReportRun.cpp). Boxes go through the
  // operator notifier; the form is shown through ShowMainTabs and RunModal.
  void NewReport();
  void OpenReport(const std::string& fileName);
  // A calibration page of the main window is brought up and the form closed; when the
  // operator leaves `page`, the form opens again on `returnPage` by a posted call;
  // `beforeShow` runs just before it opens (a page that measures once the form is up).
  void ReturnFromCalibration(TCalibrationPage page, const TPerfPageName& returnPage,
                             std::function<void()> beforeShow = {});

  // Hooks of the window and the program. ShowMainTabs shows the current kind's main page;
  // RunModal shows the form modally on the page given (empty: as ShowMainTabs left it)
  // and returns once it closed; CloseModal ends a RunModal that runs with OK.
  std::function<void()> ShowMainTabs;
  std::function<void(const TPerfPageName& page)> RunModal;
  std::function<void()> CloseModal;
  // The instrument's serial number; null: the scanner's.
  std::function<std::string()> ReadSerialNumber;
  // Today in the system's short date format; null: "dd.MM.yyyy" of the wall clock.
  std::function<std::string()> TodayText;
  // The main window's calibration pages and the loop the return is posted on.
  IServiceHost* Host = nullptr;
  IEventLoop* Loop = nullptr;

  // True between a calibration hand-off and the form's reopening.
  bool AwaitingReturn() const { return Away || ReturnTimer != 0; }

 private:
  // Shows the form on `page`, saves the report when it closes, reports a failed save.
  void RunAndSave(const TPerfPageName& page);
  void SaveConclusions(TCustomIniFile& ini, bool& written) const;
  void LoadConclusions(const TCustomIniFile& ini);
  void WriteItemCell(int item, int col, const std::string& text);

  bool FPrimary = PrimaryAtStart;
  std::array<TTableGridModel*, PerfGridCount> Grids{};
  std::array<std::unique_ptr<TTableGridModel>, PerfGridCount> OwnedGrids;
  std::array<TPerfSection, PerfSectionCount> Sections;
  // Between a hand-off and the reopening: the page whose hide brings the form back.
  bool Away = false;
  TCalibrationPage AwayPage = TCalibrationPage::Full1Port;
  TTimerId ReturnTimer = 0;
  IEventLoop* ReturnLoop = nullptr;  // the loop ReturnTimer runs on
};
