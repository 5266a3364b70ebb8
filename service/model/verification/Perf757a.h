#pragma once
// Page 7.6.7 (1): the magnitude of |S21| and |S12| from +15 to -90 dB against a stepped
// attenuator, at 0.3, 2000 and 3200 MHz. Three blocks of seven steps in gr757a; each
// step sets the source power (and the averaging), reads both traces and judges three
// groups of errors (certified attenuation + reading) for item 11.

#include <functional>
#include <string>

#include "platform/base/EventLoop.h"
#include "service/model/verification/PerfCells.h"

class IServiceHost;
class TPerfReport;
class TTableGridModel;
struct TPerfEnglishText;

class TPerf757a {
 public:
  static constexpr int Item = 11;
  static constexpr int Rows = 21;
  // Columns of gr757a.
  enum : int { cFreq, cPower, cReading, cCertified, cS21, cS21Error, cS12, cS12Error, cLimit };

  // Registers section "7.5.7a" on the report and puts the design texts into the grid.
  TPerf757a(TPerfReport& report, IServiceHost* host);
  ~TPerf757a();
  TPerf757a(const TPerf757a&) = delete;
  TPerf757a& operator=(const TPerf757a&) = delete;

  TTableGridModel& Grid() const;
  // Blocks of the report and of the setup section "7.5.7(1)d".
  TPerfBlocks ReportBlocks() const;
  TPerfBlocks SetupBlocks() const;

  // The page shown: preset, -5 dBm, nine one-point segments, S21 and S12, markers.
  void SetUp();
  // Steps 1 to 6: power, averaging and the attenuator hook, then the measurement. False,
  // with the cells as they were, when the wait was cancelled.
  bool MeasureStep(int step);
  // One sweep; both traces at the three frequencies into the step's rows.
  bool Measure(int step);
  void Evaluate();
  void Clear();
  // The operator typed a cell: its number's shortest text or "0", then the evaluation.
  void CellEdited(int col, int row);
  // The calibration hand-off: averaging off, -5 dBm, back from "Full 2-Port Cal" with
  // step 0 measured once 100 ms after the form is up.
  void Calibrate();

  // Called with the attenuation before steps 3 to 6; no automatic control exists.
  std::function<void(int dB)> SetAttenuator;
  // The cell the page selects when shown.
  std::function<void(int col, int row)> SelectCell;
  // The loop the timer runs on; null: the program's.
  IEventLoop* Loop = nullptr;
  bool TimerOn() const { return Timer != 0; }

  static TPerfEnglishText EnglishGrid();

 private:
  void StopTimer();
  TPerfReport& Report;
  IServiceHost* Host;
  TTimerId Timer = 0;
  IEventLoop* TimerLoop = nullptr;
};

// The design texts of gr757a in one language.
void FillPerf757aDesign(TTableGridModel& grid, bool english);
