#pragma once
// The service tools' host on the bench, over the real model objects the bench made: the
// channel windows, the calibrator. The preset does to them what the main window's does;
// the waits restart the active channel's sweep and pump until it completes, or until the
// calibrator is idle, each within a bound of fake time; a wait can be cancelled as by the
// operator's "Cancel". File-dialog brackets, sensor zeroing and the calibration hand-off
// are recorded, in order, in Calls.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/EventLoop.h"
#include "service/model/ServiceHost.h"

class TFakeServiceHost : public IServiceHost {
 public:
  explicit TFakeServiceHost(IEventLoop& loop) : Loop(loop) {}

  // The channel windows (not owned); the active one is Views[ActiveIndex].
  std::vector<TView*> Views;
  int ActiveIndex = 0;
  TCalibrator* TheCalibrator = nullptr;
  // A wait still unfinished after this much fake time ends false.
  std::int64_t WaitLimitMs = 3'600'000;
  // Zeroing the sensor, as the bench's meter does it; nothing when unset.
  std::function<void()> Zero;
  // Told before each preset does its work, while the instrument is as the tools left it.
  std::function<void()> BeforePreset;

  // The `nth` wait from now (1 the next) is cancelled once it has started.
  void CancelWaitAt(int nth) { CancelCountdown = nth; }
  int Waits() const { return WaitCount; }
  // What the service tools asked besides the waits: "Preset", "SetTraceLayout 2",
  // "SetShowSegmBaseOrder 1", "ZeroPowerSensor", "BeforeFileDialog", "AfterFileDialog 17",
  // "ShowCalibrationPage", "SetCalibrationReturn 1" (or "... 1 clear").
  std::vector<std::string> Calls;
  // The sub-page hides: its handler runs once and is gone, as the main window runs it.
  void HideCalibrationPage(TCalibrationPage page);

  // Kept apart from service/model/MainServiceHost.h: that host drives the main window's model
  // and frame; this one works on the bench's objects, with waits bounded in fake time.
  void Preset() override;
  TChannel* ActiveChannel() override;
  TView* ActiveView() override;
  TTrace* ActiveTrace() override;
  void SetTraceLayout(int layout) override;
  void SetShowSegmBaseOrder(bool on) override;
  bool WaitForMeasurement() override;
  bool WaitForCalibration() override;
  TCalibrator* Calibrator() override { return TheCalibrator; }
  void ZeroPowerSensor() override;
  void BeforeFileDialog() override { Calls.emplace_back("BeforeFileDialog"); }
  void AfterFileDialog(PageId page) override;
  void ShowCalibrationPage() override { Calls.emplace_back("ShowCalibrationPage"); }
  void SetCalibrationReturn(TCalibrationPage page, std::function<void()> onHide) override;

 private:
  // True when this wait is the one to cancel.
  bool CancelThisWait();
  IEventLoop& Loop;
  int CancelCountdown = 0;
  int WaitCount = 0;
  std::array<std::function<void()>, 3> Returns;
};
