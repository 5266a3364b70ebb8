#pragma once
// Page 7.6.2, the absolute error of the source power: ten frequencies by five nominal
// levels per port. The 0 dBm rows hold absolute levels (typed, or read from the power
// sensor), the other rows levels relative to them (typed, or read by the instrument's own
// reference receiver). The deviation of largest magnitude judges item 6.

#include "service/model/verification/Perf75Page.h"

class TPerf752 : public TPerfPageModel {
 public:
  static constexpr int Item = 6;
  static constexpr double Limit = 1;
  static constexpr int LargeFont = 20;
  static constexpr int SmallFont = 8;

  TPerf752(TPerfReport& report, IServiceHost* host);
  void Register();
  void Show() override;
  void Evaluate() override;

  // The frequency buttons (tag 0..9): the 0 dBm row of the current port at that column.
  void SelectFrequency(int tag);
  // The port buttons (0, 1): the port's 0 dBm row.
  void SelectPort(int port);
  // "Power Meter": the current port's 0 dBm row read from the power sensor.
  void MeterFill();
  // "Int. Receiver": the current port's other rows read by the reference receiver.
  void ReceiverFill();

  // The deviation label `lb752Res`.
  const std::string& ResultText() const { return FResultText; }
  // The font sizes of the port buttons: the selected port's is large.
  int PortFont(int port) const { return port == FPort ? LargeFont : SmallFont; }

  // Hooks of the window: the label or the port buttons changed; the page's scroll box on
  // or off while the sensor reads.
  std::function<void()> ResultChanged;
  std::function<void()> PortChanged;
  std::function<void(bool enabled)> EnableScroll;

 protected:
  void ColRowChanged(int col, int row) override;

 private:
  void SetResultText(std::string text);
  int FPort = 0;
  std::string FResultText;
};
