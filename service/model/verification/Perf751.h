#pragma once
// Page 7.6.1, the relative error of the source frequency: the operator selects a row (the
// source goes to that row's frequency at 0 dBm, zero span) and types the counter's reading
// in Hz; the page shows each row's error and the largest and judges item 5.

#include "service/model/verification/Perf75Page.h"

class TPerf751 : public TPerfPageModel {
 public:
  static constexpr int Item = 5;
  static constexpr double Limit = 5e-6;

  TPerf751(TPerfReport& report, IServiceHost* host);
  // The report section "7.5.1" on the report.
  void Register();
  void Show() override;
  void Evaluate() override;
  // The row's button: column 1 of that row selected.
  void SelectRow(int row);
  // An error as the page shows it: one significant digit, an exponent of two digits at least.
  static std::string ErrorText(double error);

 protected:
  void ColRowChanged(int col, int row) override;
};
