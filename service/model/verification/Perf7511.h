#pragma once
// Page 7.6.11, the trace noise: after a response calibration (open for reflection, thru
// for transmission) the standard deviation of one sweep of the calibrated trace. The
// largest of S11, S22, S21 and S12 judges item 16.

#include "service/model/verification/Perf75Page.h"

class TPerf7511 : public TPerfPageModel {
 public:
  static constexpr int Item = 16;
  static constexpr double Limit = 0.001;

  TPerf7511(TPerfReport& report, IServiceHost* host);
  void Register();
  void Show() override;
  void Evaluate() override;
  // "S11"/"S22" (port 0, 1): open standard, response-open calibration, one sweep.
  void MeasureReflection(int port);
  // "S21"/"S12" (source port 0, 1): thru, response-thru calibration, one sweep.
  void MeasureTransmission(int port);
  // A standard deviation into its cell as the page keeps it (to 0.00001 dB), then the
  // evaluation.
  void PutDeviation(int col, double db);

 private:
  void MeasureInto(int col, int parameter, int standard, int kind, int port);
};
