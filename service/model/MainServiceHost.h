#pragma once
// The service tools' host in the program: the main window's model. Every call looks the
// active objects up again, since any pump may have changed them; the waits go through
// the program's wait window, the pages through the main window's soft keys.

#include <array>
#include <functional>

#include "service/model/ServiceHost.h"
#include "ui/model/ServiceForms.h"

class IMainFrame;
class TMain;

class TMainServiceHost : public IServiceHost, public ICalibrationPageReturns {
 public:
  // The frame (its soft keys) may be none: the pages then stay as they are.
  TMainServiceHost(TMain& main, IMainFrame* frame) : Main(main), Frame(frame) {}

  void Preset() override;
  TChannel* ActiveChannel() override;
  TView* ActiveView() override;
  TTrace* ActiveTrace() override;
  void SetTraceLayout(int layout) override;
  void SetShowSegmBaseOrder(bool on) override;
  bool WaitForMeasurement() override;
  bool WaitForCalibration() override;
  TCalibrator* Calibrator() override;
  void ZeroPowerSensor() override;
  void BeforeFileDialog() override;
  void AfterFileDialog(PageId page) override;
  void ShowCalibrationPage() override;
  void SetCalibrationReturn(TCalibrationPage page, std::function<void()> onHide) override;

  // The sub-page hid: its return handler runs once and is gone. For the page's hide event.
  void CalibrationPageHidden(TCalibrationPage page);
  // The same, from the page's hide event: bbF1, bbF2 and bbER; other pages do nothing.
  void CalibrationPageHidden(PageId page) override;

 private:
  TMain& Main;
  IMainFrame* Frame;
  std::array<std::function<void()>, 3> Returns;
};
