#pragma once
// What the verification pages of the source, port, directivity and noise tests share: the
// test frequencies and levels, and the frame of one page's model (its grid, the active
// channel's range and first trace, the selection and typed-cell hooks of the grid). The
// window adds focus and scroll hooks; the model runs without it.

#include <array>
#include <functional>
#include <string>

#include "service/model/verification/PerfReport.h"

class IServiceHost;
class TChannel;
class TScanRange;
class TTableGridModel;
class TTrace;

// The ten frequencies of the source tests, Hz.
inline constexpr std::array<double, 10> SourceTestFrequencies{0.3e6, 1e6, 5e6, 20e6, 100e6,
                                                              500e6, 1000e6, 1500e6, 2500e6, 3200e6};
// The nominal source levels of the power test, dBm; index 0 is the reference level.
inline constexpr std::array<double, 5> PowerTestLevels{0, 10, -10, -30, -45};
// The frequency of a row of the frequency test: the lowest in row 0, the highest else.
double SourceTestFrequency(int row);

// x rounded to `step` (0.1, 0.01 ...) half up: floor(x / step + 0.5) * step, computed with
// the step's inverse so that the stored text is the short one ("-25", not "-25.000000001").
double PerfRoundTo(double x, double inverseStep);

// Cells of a page's grid: first column and row, last column and row.
struct TPerfCellArea {
  int FirstCol;
  int FirstRow;
  int LastCol;
  int LastRow;
};

class TPerfPageModel {
 public:
  TPerfPageModel(TPerfReport& report, IServiceHost* host, TPerfGrid grid);
  virtual ~TPerfPageModel();
  TPerfPageModel(const TPerfPageModel&) = delete;
  TPerfPageModel& operator=(const TPerfPageModel&) = delete;

  TTableGridModel* Grid() const { return Report.Grid(GridId); }
  TPerfGrid PageGrid() const { return GridId; }
  // The page became visible: the instrument preset and set up for the test.
  virtual void Show() {}
  // The page is left.
  virtual void Hide() {}
  // Derived cells, test data and conclusion from the cells as they stand.
  virtual void Evaluate() = 0;
  // Selects the cell; the selection handler runs also when it was selected already, so
  // the source always follows the cell.
  void SelectCell(int col, int row);

  // Hooks of the window; nothing when unset.
  std::function<void()> FocusGrid;

 protected:
  // The selection of the grid changed (by the operator or the program).
  virtual void ColRowChanged(int /*col*/, int /*row*/) {}
  // Section `name` on the report: it keeps the cells `kept` of the page's grid, its clear
  // empties `cleared` (derived cells included) and its load evaluates.
  void RegisterCells(const std::string& name, TPerfCellArea kept, TPerfCellArea cleared);
  TChannel* Channel() const;
  TScanRange* Range() const;
  TTrace* Trace1() const;
  // Trace 1's parameter, when there is a trace.
  void SetTrace1Parameter(int parameter);
  void Focus() const {
    if (FocusGrid) FocusGrid();
  }
  void Preset();
  // The preset, then `setUp` on the active range in one update of it; only the preset
  // without a range.
  void PresetRange(const std::function<void(TScanRange&)>& setUp);
  // The source held on one frequency: zero span at 0 dBm, in one update of the range.
  void TuneSource(double frequency);
  // One standard (0 open, 3 thru) measured on the port and, once the calibration wait
  // ended normally, the response calibration of that kind (1 open, 0 thru) applied. A
  // cancelled wait ends the measurement and applies nothing: the channel keeps its
  // correction. False when nothing was applied.
  bool ResponseCalibration(int standard, int kind, int port);
  // The item judged by the highest of its cells (`code` and `highest` as RangeExtremum
  // gave them): with no cell missing, its text is the test data and it passes at `limit`
  // or below; else the test data and conclusion are cleared.
  void JudgeHighest(int item, int code, double highest, double limit);
  // The item judged by its worst deviation: with no cell missing, `text` is the test data
  // and it passes with |worst| at `limit` or below; else the test data and conclusion are
  // cleared.
  void JudgeWorst(int item, bool complete, const std::string& text, double worst, double limit);

  TPerfReport& Report;
  IServiceHost* const Host;
  const TPerfGrid GridId;
};
