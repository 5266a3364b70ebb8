#pragma once
// The factory acceptance protocol without its window: the protocol table and every test
// grid as text cells, the conclusions, the report file "<serial>.fct" and the registry in
// which each test hands over its grids, its report section, how its results are cleared
// and how it evaluates them. The form shows this model; the tests register on it.

#include <array>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "service/model/factory/FactoryProtocol.h"
#include "service/model/verification/PerfCells.h"

class IServiceHost;
class TCustomIniFile;
class TTableGridModel;

// What one test keeps in the report: its blocks, saved and loaded as they stand; Evaluate
// refills its derived cells, its protocol rows and its conclusion after every load and
// clear; Clear, when set, empties instead of the blocks' own emptying (a test with more
// to empty), before the evaluation.
struct TFactorySection {
  std::string Name;
  TPerfBlocks Blocks;
  std::function<void()> Evaluate;
  std::function<void()> Clear;
};

class TFactoryReport {
 public:
  // Makes the widget of a grid by its component name ("grProtocol", "gr2", ...); the
  // widget stays its maker's. Null, or a source that gives null: the model owns one.
  using TGridSource = std::function<TTableGridModel*(const std::string& name)>;

  explicit TFactoryReport(bool english, TGridSource source = {});
  ~TFactoryReport();
  TFactoryReport(const TFactoryReport&) = delete;
  TFactoryReport& operator=(const TFactoryReport&) = delete;

  const bool English;
  // The conclusion words of the interface language; conclusion cells compare with them.
  const std::string PassText;
  const std::string FailText;

  // --- Grids. AddGrid shapes a new grid (or returns the one of that name, reshaped);
  // Grid is null for a name never added.
  TTableGridModel* AddGrid(const std::string& name, int cols, int rows);
  TTableGridModel* Grid(std::string_view name) const;
  TTableGridModel* Protocol() const { return FProtocol; }

  // --- The registry of the tests' sections. A section of the same name replaces the one
  // before; a name outside the report's sections throws std::invalid_argument.
  void RegisterSection(TFactorySection section);
  const TFactorySection* Section(std::string_view name) const;

  // --- The protocol: column 4 (3) of the test's first row, by test index (test 1 = 0).
  void SetConclusion(int test, bool pass);
  void ClearConclusion(int test);
  void SetTestData(int test, const std::string& text);
  // Column 3 of any protocol row: the further result rows of a test.
  void SetProtocolData(int row, const std::string& text);
  // A test judged on one value: protocol row `row` shows it and the conclusion follows
  // `pass`, or both are emptied while the value is incomplete; then the listeners are told.
  void JudgeValue(int test, int row, bool complete, double value, bool pass);
  // Test 1: the pass text, unless the cell holds it already, then the fail text.
  void ToggleTest1();

  // Columns 3 and 4 of every protocol row emptied, then every test's results.
  void ClearResults();

  // The report at ReportPath (".fct" added, PerformanceTest folder when it has no
  // folder): written whole, or removed when no result cell was written. Throws EFileError
  // naming the path.
  void SaveReport();
  // Reads the report into the model and evaluates every test. A missing file reads as
  // empty; one that exists but cannot be read (or is a folder) throws EFileError naming
  // the path, with nothing changed.
  void LoadReport();

  // --- Entry points of the main window's keys (FactoryReportRun.cpp). Boxes go through
  // the operator notifier; the form is shown through ShowMainTab and RunModal.
  void NewReport();
  void OpenReport(const std::string& fileName);

  std::string SerialNumber;
  std::string ReportPath;
  // The text of the date edit, as the operator left it.
  std::string Date;
  // Fired after the model changed the serial number or the date (the form refreshes).
  std::function<void()> HeaderChanged;

  // Hooks of the window and the program. ShowMainTab brings the main tab up; RunModal
  // shows the form modally and returns once it closed (by the operator or a shutdown).
  std::function<void()> ShowMainTab;
  std::function<void()> RunModal;
  // The instrument's serial number; null: the scanner's.
  std::function<std::string()> ReadSerialNumber;
  // Today in the system's short date format; null: "dd.MM.yyyy" of the wall clock.
  std::function<std::string()> TodayText;
  // The main window's preset, active channel and waits, for the tests' measurements.
  IServiceHost* Host = nullptr;
  // Fired by a test after its evaluation, with its index (the form refreshes what it
  // shows besides the grids).
  std::function<void(int test)> Evaluated;
  void NotifyEvaluated(int test) const {
    if (Evaluated) Evaluated(test);
  }

 private:
  void WriteTestCell(int test, int col, const std::string& text);
  // Shows the form, saves the report when it closes, reports a failed save.
  void RunAndSave();

  TGridSource Source;
  TTableGridModel* FProtocol = nullptr;
  std::map<std::string, TTableGridModel*, std::less<>> Grids;
  std::map<std::string, std::unique_ptr<TTableGridModel>, std::less<>> OwnedGrids;
  std::array<TFactorySection, FactorySectionCount> Sections;
};

// A number as the tests write it into a cell: x rounded to the step (floor(x / step +
// 0.5) * step), in the shortest text of at most 15 significant digits with ".".
std::string FactoryRoundedText(double x, double step);

// Column titles from column 0 on; ";" breaks a title's line, a backslash puts a group title
// over the columns that share it (Group\Title).
void SetFactoryTitles(TTableGridModel* grid, std::initializer_list<std::string_view> titles);
