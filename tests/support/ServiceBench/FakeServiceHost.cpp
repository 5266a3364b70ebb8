/*
 * Model requests go to the active window, which is looked up anew through ActiveIndex each time,
 * and do nothing to the model when there is none. The two waits share one countdown for cancelling
 * and pump the event loop, so other handlers run while a wait is in progress. Actions are noted in
 * Calls before they are carried out; waits are only counted.
 */
#include "tests/support/ServiceBench/FakeServiceHost.h"

#include "calibration/Calibrator.h"
#include "core/FastIni.h"
#include "display/model/View.h"
#include "engine/power/Synthez716.h"
#include "engine/ranges/ScanRange.h"
#include "engine/sweep/ServiceSettings.h"
#include "traces/Channel.h"

TView* TFakeServiceHost::ActiveView() {
  if (ActiveIndex < 0 || ActiveIndex >= static_cast<int>(Views.size())) return nullptr;
  return Views[static_cast<std::size_t>(ActiveIndex)];
}

TChannel* TFakeServiceHost::ActiveChannel() {
  TView* view = ActiveView();
  return view ? view->Channel : nullptr;
}

TTrace* TFakeServiceHost::ActiveTrace() {
  TChannel* channel = ActiveChannel();
  return channel ? channel->Trace(channel->ActiveTraceIndex) : nullptr;
}

void TFakeServiceHost::Preset() {
  Calls.emplace_back("Preset");
  if (BeforePreset) BeforePreset();
  if (Synt716) Synt716->RestoreDefaults();
  if (Service) Service->Reset();
  if (TheCalibrator) TheCalibrator->Cancel();
  // Every window from an empty state file: the layout of one channel shows the first
  // window alone, each takes its defaults, the first is active.
  for (std::size_t i = 0; i < Views.size(); ++i) {
    if (Views[i]) Views[i]->SetEnabled(i == 0);
  }
  TFastIni empty("");
  for (std::size_t i = 0; i < Views.size(); ++i) {
    if (Views[i]) Views[i]->LoadFromIni(&empty, "Channel" + std::to_string(i), 1);
  }
  ActiveIndex = 0;
}

void TFakeServiceHost::SetTraceLayout(int layout) {
  Calls.push_back("SetTraceLayout " + std::to_string(layout));
  if (TView* view = ActiveView()) view->SetTraceLayout(layout);
}

void TFakeServiceHost::SetShowSegmBaseOrder(bool on) {
  Calls.push_back("SetShowSegmBaseOrder " + std::to_string(on ? 1 : 0));
  if (TView* view = ActiveView()) view->SetShowSegmBaseOrder(on);
}

bool TFakeServiceHost::CancelThisWait() {
  ++WaitCount;
  if (CancelCountdown <= 0) return false;
  // After CancelWaitAt(2) the first wait takes the countdown to 1 and goes on, the second takes it
  // to 0 and is cancelled; at 0 it stays off until set again.
  return --CancelCountdown == 0;
}

bool TFakeServiceHost::WaitForMeasurement() {
  // Taken before the channel is checked, so a wait that fails for want of a channel still counts.
  const bool cancel = CancelThisWait();
  const int index = ActiveIndex;
  TChannel* channel = ActiveChannel();
  if (!channel || !channel->Range) return false;
  channel->Range->RequestRestart();
  // A cancelled wait leaves the sweep restarted, without hooking or pumping.
  if (cancel) return false;
  bool done = false;
  channel->Range->OnSweepComplete = [&done](TObject*) { done = true; };
  const TPumpResult result = Loop.pumpUntil([&done] { return done; }, WaitLimitMs);
  // The window hooked, whichever is active now, if it is still there.
  if (index >= 0 && index < static_cast<int>(Views.size())) {
    // Looked up again because handlers run by the pump may have changed the windows. The hook must
    // go before returning, since it refers to the local done.
    TView* view = Views[static_cast<std::size_t>(index)];
    if (view && view->Channel && view->Channel->Range) view->Channel->Range->OnSweepComplete = nullptr;
  }
  return result == TPumpResult::ConditionMet;
}

bool TFakeServiceHost::WaitForCalibration() {
  // Cancelling only ends the wait; the calibrator is left as it is.
  if (CancelThisWait()) return false;
  const TPumpResult result =
      Loop.pumpUntil([this] { return !TheCalibrator || TheCalibrator->State != 1; }, WaitLimitMs);
  return result == TPumpResult::ConditionMet;
}

void TFakeServiceHost::ZeroPowerSensor() {
  Calls.emplace_back("ZeroPowerSensor");
  if (Zero) Zero();
}

void TFakeServiceHost::AfterFileDialog(PageId page) {
  Calls.push_back("AfterFileDialog " + std::to_string(static_cast<int>(page)));
}

void TFakeServiceHost::SetCalibrationReturn(TCalibrationPage page, std::function<void()> onHide) {
  const auto slot = static_cast<std::size_t>(page);
  Calls.push_back("SetCalibrationReturn " + std::to_string(slot) + (onHide ? "" : " clear"));
  // A page beyond the array is recorded in Calls but not stored; an empty handler clears the slot.
  if (slot < Returns.size()) Returns[slot] = std::move(onHide);
}

void TFakeServiceHost::HideCalibrationPage(TCalibrationPage page) {
  const auto slot = static_cast<std::size_t>(page);
  if (slot >= Returns.size() || !Returns[slot]) return;
  const std::function<void()> handler = std::move(Returns[slot]);
  // The slot is emptied before the call, so a handler that sets a new return for the same page
  // keeps it.
  Returns[slot] = nullptr;
  handler();
}
