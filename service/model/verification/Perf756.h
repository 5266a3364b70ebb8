#pragma once
// Page 7.6.6, the non-harmonic spurs of the source: a slow sweep over the whole range
// while the operator watches a spectrum analyser and types the worst spur (dBc), which
// judges item 10.

#include "service/model/verification/Perf75Page.h"

class TPerf756 : public TPerfPageModel {
 public:
  static constexpr int Item = 10;
  static constexpr double Limit = -30;
  // Asked of the range, which gives its least.
  static constexpr double SlowIFBW = 1;

  TPerf756(TPerfReport& report, IServiceHost* host);
  void Register();
  void Show() override;
  void Evaluate() override;
  // "Start Sweep": one sweep with the wait dialog.
  void StartSweep();
};
