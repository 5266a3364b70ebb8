#pragma once
// Page 7.6.7 (2): the phase of S21 and S12 against an air line, with the stepped
// attenuator at 0, 10, 65, 85 and 105 dB, at 0.3, 2000 and 3200 MHz. Three blocks of five
// rows in gr757b; each attenuator button reads trace 2's unwrapped phase with or without
// the line, and the phase difference is judged against the line's calculated shift for
// item 12.

#include <functional>

#include "service/model/verification/PerfCells.h"

class IServiceHost;
class TPerfReport;
class TTableGridModel;
struct TPerfEnglishText;

class TPerf757b {
 public:
  static constexpr int Item = 12;
  static constexpr int Rows = 15;
  enum : int {
    cFreq, cLine, cAtt,
    cS21Without, cS21With, cS21Difference, cS21Error,
    cS12Without, cS12With, cS12Difference, cS12Error,
    cLimit
  };

  // Registers section "7.5.7b" and puts the design texts and the air-line defaults in.
  TPerf757b(TPerfReport& report, IServiceHost* host);
  TPerf757b(const TPerf757b&) = delete;
  TPerf757b& operator=(const TPerf757b&) = delete;

  TTableGridModel& Grid() const;
  TPerfBlocks ReportBlocks() const;
  TPerfBlocks SetupBlocks() const;

  // Preset, +10 dBm, nine one-point segments, both traces S21 (magnitude and unwrapped
  // phase), markers.
  void SetUp();
  // Both traces S21 (false) or S12 (true).
  void SelectTransmissionPair(bool reverse);
  // One attenuator button: column 3, 4, 7 or 8 and step 0..4. False, with the cells as
  // they were, when the wait was cancelled.
  bool Measure(int column, int step);
  void Evaluate();
  void Clear();
  // The calculated shifts of the air line back in column 1.
  void ResetAirline();
  // A typed air-line value lands in its frequency's row; the typed cell empties.
  void CellEdited(int col, int row);
  // One-path calibration of S21 (false) or S12 (true), back from "One Path 2-Port".
  void Calibrate(bool reverse);

  std::function<void(int col, int row)> SelectCell;

  static TPerfEnglishText EnglishGrid();

 private:
  TPerfReport& Report;
  IServiceHost* Host;
};

void FillPerf757bDesign(TTableGridModel& grid, bool english);
