#pragma once
// Page 7.6.9: the magnitude and phase of S11 and S22 against an air line ended in a load,
// each port measured twice (the line's male end on the port, then its female end through
// an adapter), each after its own one-port calibration; the mean of the two readings is
// judged against the line's nominal values for item 14. Two tables: gr759 with six
// frequencies and, in the full service mode, gr759s with thirteen.

#include <functional>
#include <string>

#include "service/model/verification/PerfCells.h"

class IServiceHost;
class TPerfReport;
class TTableGridModel;
struct TPerfEnglishText;

class TPerf759 {
 public:
  static constexpr int Item = 14;
  static constexpr int Cols = 21;
  enum : int {
    cFreq, cNominalMag,
    cS11Mag1, cS11Mag2, cS11MagMean, cS11MagError,
    cS22Mag1, cS22Mag2, cS22MagMean, cS22MagError,
    cMagLimit, cNominalPhase,
    cS11Phase1, cS11Phase2, cS11PhaseMean, cS11PhaseError,
    cS22Phase1, cS22Phase2, cS22PhaseMean, cS22PhaseError,
    cPhaseLimit
  };

  // `full`: the thirteen-frequency table (section "7.5.9s"), else the six (section "7.5.9").
  // Registers the section and puts the design texts in.
  TPerf759(TPerfReport& report, IServiceHost* host, bool full);
  TPerf759(const TPerf759&) = delete;
  TPerf759& operator=(const TPerf759&) = delete;

  const bool Full;
  int Rows() const;
  TTableGridModel& Grid() const;
  const char* PageName() const { return Full ? "ts759s" : "ts759"; }
  std::string SetupSection() const { return Full ? "7.5.9sd" : "7.5.9d"; }
  TPerfBlocks ReportBlocks() const;
  TPerfBlocks SetupBlocks() const;

  // Preset; one-point segments at the column-0 frequencies with marker i + 1 of trace 1 on
  // each; both traces S11, trace 1 phase, trace 2 log magnitude. Run at show and after
  // every edit, recall and reset.
  void SetUp();
  // Port 0 or 1, measurement 1 or 2: one sweep, magnitude and phase of every row. False,
  // with the cells as they were, when the wait was cancelled.
  bool Measure(int port, int measurement);
  void Evaluate();
  void Clear();
  // The default table data.
  void Reset();
  // The report's blocks, evaluated only when all four measured blocks are complete.
  void Load(const class TCustomIniFile& ini);
  void CellEdited(int col, int row);
  // One-port calibration of port 0 or 1, back from "Full 1-Port Cal".
  void Calibrate(int port);

  static TPerfEnglishText EnglishGrid();

 private:
  void SelectPort(int port);
  TPerfReport& Report;
  IServiceHost* Host;
};

// The design texts of gr759 or gr759s (the full table's frequencies are the design's
// rounded ones until the first New or Open).
void FillPerf759Design(TTableGridModel& grid, bool full, bool english);
