#pragma once
// Page 7.6.5, the harmonics of the source: per port and test frequency the operator sets
// the source by selecting the cell and types the spectrum analyser's harmonic level (dBc);
// the highest judges item 9.

#include "service/model/verification/Perf75Page.h"

class TPerf755 : public TPerfPageModel {
 public:
  static constexpr int Item = 9;
  static constexpr double Limit = -30;

  TPerf755(TPerfReport& report, IServiceHost* host);
  void Register();
  void Show() override;
  void Evaluate() override;
  // The frequency buttons (tag 0..9) and the port buttons (0, 1).
  void SelectFrequency(int tag);
  void SelectPort(int port);

  // The maximum label `lb755_Res`.
  const std::string& ResultText() const { return FResultText; }
  std::function<void()> ResultChanged;

 protected:
  void ColRowChanged(int col, int row) override;

 private:
  void SetResultText(std::string text);
  std::string FResultText;
};
