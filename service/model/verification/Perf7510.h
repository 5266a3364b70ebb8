#pragma once
// Page 7.6.10, the receiver noise floor: loads on both ports, 10 Hz IF bandwidth, the mean
// transmission level over the whole range for S21 and S12. The higher judges item 15.

#include "service/model/verification/Perf75Page.h"

class TPerf7510 : public TPerfPageModel {
 public:
  static constexpr int Item = 15;
  static constexpr double Limit = -120;

  TPerf7510(TPerfReport& report, IServiceHost* host);
  void Register();
  void Show() override;
  void Evaluate() override;
  // "Measurement": S21 into column 1, then S12 into column 2.
  void Measure();
  // A mean level into the column as the page keeps it (to 0.1 dB); no evaluation.
  void PutNoise(int col, double dbm);
};
