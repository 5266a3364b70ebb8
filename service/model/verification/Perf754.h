#pragma once
// Page 7.6.4, the uncorrected directivity: with the factory correction off, a response
// calibration with the open standard on the port, then the load on it: the highest level
// of the sweep is the port's directivity. The worst port judges item 8 (primary only).

#include "service/model/verification/Perf75Page.h"

class TPerf754 : public TPerfPageModel {
 public:
  static constexpr int Item = 8;
  static constexpr double Limit = -25;

  TPerf754(TPerfReport& report, IServiceHost* host);
  void Register();
  // The IF bandwidth of the test and the factory correction off; no cell selected.
  void Show() override;
  // The factory correction on again.
  void Hide() override;
  void Evaluate() override;

  // "Port 1"/"Port 2" of the calibration row: the open standard measured, the response
  // calibration applied.
  void Calibrate(int port);
  // "Port 1"/"Port 2" of the measuring row: one sweep, its highest level into the cell.
  void Measure(int port);
  // A measured directivity into the port's cell as the page keeps it (to 0.1 dB), then the
  // evaluation.
  void PutDirectivity(int port, double db);
};
