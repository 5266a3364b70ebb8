#pragma once
// Page 7.6.8: the magnitude of |S21| and |S12| at -20, -40 and -60 dB with fixed
// attenuators (60 dB: both in series), at 0.3, 2000 and 3200 MHz, for the periodic
// verification's item 13. Three blocks of three rows in gr758.

#include <functional>

#include "service/model/verification/PerfCells.h"

class IServiceHost;
class TPerfReport;
class TTableGridModel;
struct TPerfEnglishText;

class TPerf758 {
 public:
  static constexpr int Item = 13;
  static constexpr int Rows = 9;
  enum : int { cFreq, cRated, cCertified, cS21, cS21Error, cS12, cS12Error, cLimit };

  // Registers section "7.5.8" and puts the design texts in.
  TPerf758(TPerfReport& report, IServiceHost* host);
  TPerf758(const TPerf758&) = delete;
  TPerf758& operator=(const TPerf758&) = delete;

  TTableGridModel& Grid() const;
  TPerfBlocks ReportBlocks() const;
  TPerfBlocks SetupBlocks() const;

  // Preset, three one-point segments, three traces (S21, S12 in log magnitude), markers.
  void SetUp();
  // Step 0, 1, 2 (20, 40, 60 dB): one sweep, both traces into the step's rows. False, with
  // the cells as they were, when the wait was cancelled.
  bool Measure(int step);
  void Evaluate();
  void Clear();
  void CellEdited(int col, int row);
  // Two-port calibration, back from "Full 2-Port Cal".
  void Calibrate();

  std::function<void(int col, int row)> SelectCell;

  static TPerfEnglishText EnglishGrid();

 private:
  TPerfReport& Report;
  IServiceHost* Host;
};

void FillPerf758Design(TTableGridModel& grid, bool english);
