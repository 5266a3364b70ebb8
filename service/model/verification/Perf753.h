#pragma once
// Page 7.6.3, the uncorrected match of each port as source and as load, read by a second
// network analyser and typed by the operator; the worst of each mode judges item 7
// (primary verification only).

#include "service/model/verification/Perf75Page.h"

class TPerf753 : public TPerfPageModel {
 public:
  static constexpr int Item = 7;
  static constexpr double SourceLimit = -15;
  static constexpr double LoadLimit = -25;

  TPerf753(TPerfReport& report, IServiceHost* host);
  void Register();
  void Show() override;
  void Evaluate() override;
  // The port buttons (row) and the mode buttons (0 source, 1 load: column 1 or 2).
  void SelectPort(int port);
  void SelectMode(int mode);

 protected:
  void ColRowChanged(int col, int row) override;
};
