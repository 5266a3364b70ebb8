// The main window's power-sensor run and the meter's zeroing.
//
// The run reads the meter at every point of the active channel with the sweep held on
// that point. Each reading pumps the event loop, so anything may happen meanwhile: the
// operator's "Abort", the program's end, or an automation call that shrinks the sweep,
// removes the trace or makes another channel active. The run therefore works on the
// channel, range and trace it started with, finds them again after every reading, and
// ends as an abort when one of them is gone or the point is no longer in the sweep.

#include <cmath>
#include <functional>
#include <utility>

#include "engine/power/PowerMeter.h"
#include "engine/ranges/MeasParam.h"
#include "engine/ranges/ScanRange.h"
#include "engine/sweep/Scanner.h"
#include "traces/Channel.h"
#include "traces/Trace.h"
#include "ui/model/Main.h"
#include "ui/model/softkeys/SoftKeys.h"

namespace {

// Runs its action when the scope ends, unless dismissed.
class TScopeExit {
 public:
  explicit TScopeExit(std::function<void()> action) : Action(std::move(action)) {}
  ~TScopeExit() {
    if (Action) Action();
  }
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;
  void Dismiss() { Action = nullptr; }

 private:
  std::function<void()> Action;
};

bool& AbortFlag() { return TAppContext::Instance().PowerSensorAbort; }

TScanner* TheScanner() { return ScannerModule ? ScannerModule->Scanner.get() : nullptr; }

bool HoldsTrace(const TChannel& channel, const TTrace* trace) {
  for (int k = 0; k < channel.Count(); ++k) {
    if (channel.Trace(k) == trace) return true;
  }
  return false;
}

}  // namespace

void SetPowerSensorAbort() { AbortFlag() = true; }
bool PowerSensorAbortSet() { return AbortFlag(); }

void TMain::SetLeftFrameEnabled(bool on) {
  if (on == LeftFrameOn) return;
  LeftFrameOn = on;
  if (on && Frame) Frame->PanelGivenBack();
  if (Frame) Frame->SetLeftFrameEnabled(on);
}

void TMain::SetWindowEnabled(bool on) {
  if (on == WindowOn) return;
  WindowOn = on;
  if (Frame) Frame->SetWindowEnabled(on);
}

bool TMain::MeasurePowerSensor(TChannel* channel, int port) {
  // The readings land in the active channel: the caller's must be that one.
  if (!channel || channel != ActiveChannel()) return false;
  return MeasurePowerSensor(port);
}

bool TMain::MeasurePowerSensor(int port) {
  if (port != 0 && port != 1) return false;
  const int viewIndex = ActiveViewIndex;
  TChannel* channel = ActiveChannel();
  TTrace* trace = ActiveTrace();
  TScanRange* range = channel ? channel->Range : nullptr;
  if (!trace || !range || !PowerMeter) return false;
  if (!PowerMeter->Connect()) return false;

  // Still there after a pump: the window's channel, its range and the trace.
  auto channelAlive = [this, viewIndex, channel, range] {
    const TView* view = Views[static_cast<std::size_t>(viewIndex)];
    return !FShutdownDone && view && view->Channel == channel && channel->Range == range;
  };
  auto traceAlive = [&] { return channelAlive() && HoldsTrace(*channel, trace); };

  const int sourcePort = trace->GetSourcePort();
  const TMeasParam parameter = trace->Parameter;
  const TFormatType format = trace->FormatType;
  ISoftKeys* keys = FrameKeys();
  const PageId page = keys ? keys->TopmostPage() : NoPage;
  const std::uint8_t remoteState = RemoteState;
  const bool leftFrame = LeftFrameOn;
  bool restoreTrace = true;  // until every point was read

  // Every way out but the program's end.
  TScopeExit restore([&] {
    if (channelAlive()) range->ClearSinglePointMode();
    if (PowerMeter) PowerMeter->Disconnect();
    SetLeftFrameEnabled(leftFrame);
    RemoteState = remoteState;
    if (ISoftKeys* now = FrameKeys()) {
      const TProgramPageChange takes(now);
      now->SetTopmost(page == NoPage ? PageId::bbMain : page, true);
    }
    if (restoreTrace && traceAlive()) {
      trace->SetSPort(sourcePort);
      trace->SetParameter(parameter);
      trace->SetFormatType(format);
    }
  });

  trace->SetSPort(port);
  trace->SetParameter(MeasParam::PowerSensor);
  trace->SetFormatType(TFormatType::LogMag);
  if (keys) {
    // Started by a remote power calibration, the run takes an open edit's page.
    const TProgramPageChange takes(keys);
    keys->SetTopmost(PageId::bbPowerSensorCancel, true);
  }
  SetLeftFrameEnabled(false);
  RemoteState = 1;
  AbortFlag() = false;

  for (int i = 0; i < range->Count() && !AbortFlag(); ++i) {
    range->SetSinglePointMode(port, i);
    double watts = 0;
    const bool read = PowerMeter && PowerMeter->MeasureWatts(range->GetPortPointFrequency(port, i), watts);
    if (FShutdownDone) {
      restore.Dismiss();
      return false;
    }
    if (!traceAlive() || i >= range->Count()) {
      AbortFlag() = true;
      break;
    }
    if (read && std::isfinite(watts)) {
      range->SetPowerSensorReading(port, i, watts);
      bool redraw = false;
      range->NotifyPointsUpdated(redraw);
    } else {
      AbortFlag() = true;
    }
  }
  restoreTrace = AbortFlag();
  return !restoreTrace;
}

void TMain::btPowerSensorZeroingClick(TObject*) {
  if (!PowerMeter) return;
  const TScanner* scanner = TheScanner();
  const std::uint8_t rfOut = scanner ? scanner->RFOut : 1;
  const bool window = WindowOn;
  TScopeExit restore([this, rfOut, window] {
    SetWindowEnabled(window);
    // The zeroing pumped: the scanner is looked up again.
    if (TScanner* now = TheScanner()) now->SetRFOut(rfOut);
  });
  if (TScanner* now = TheScanner()) now->SetRFOut(0);
  SetWindowEnabled(false);
  PowerMeter->Zero();
}
