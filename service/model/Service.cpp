/*
 * Runs the power meter procedures one at a time in a modal window. Each public entry calls Run,
 * which connects the meter, shows the window and blocks until it closes; the step from Steps runs
 * inside the window's start callback. The window's modal result is the shared stop signal: steps
 * can poll it through Stopped and Wait.
 */
#include "service/model/Service.h"

#include <string>

#include "engine/power/PowerMeter.h"
#include "engine/sweep/ServiceSettings.h"
#include "platform/base/EventLoop.h"
#include "service/model/ServiceHost.h"

TService::TService(IServiceHost* host, std::unique_ptr<IProcedureWindow> window)
    : FHost(host), FWindow(std::move(window)) {}

TService::~TService() = default;

TServiceSettings* TService::Settings() { return Service.get(); }

// Having no window reads as cancelled, so Stopped() is then true.
int TService::ModalResult() const { return FWindow ? FWindow->ModalResult() : ProcedureCancelled; }

void TService::SetModalResult(int result) {
  if (FWindow) FWindow->SetModalResult(result);
}

void TService::SetMessage(const std::string& text) {
  if (FWindow) FWindow->SetMessage(text);
}

bool TService::Stopped() {
  // A shutdown ends the procedure as the operator's "Cancel" would.
  if (ModalResult() == ProcedureRunning && EventLoop && EventLoop->shuttingDown()) SetModalResult(ProcedureCancelled);
  return ModalResult() != ProcedureRunning;
}

// True means the wait ended with the procedure still running; on false the step should return. The
// pump also ends early as soon as a modal result is set, so "Cancel" does not wait out the time.
bool TService::Wait(unsigned ms) {
  if (Stopped()) return false;
  if (IEventLoop* loop = EventLoop.get()) {
    if (loop->pumpUntil([this] { return ModalResult() != ProcedureRunning; }, ms) == TPumpResult::ShuttingDown) {
      SetModalResult(ProcedureCancelled);
    }
  }
  return !Stopped();
}

bool TService::Run(TServiceProcedure which, const char* name, bool meterAlways) {
  const TStep step = Steps[static_cast<std::size_t>(which)];
  if (FRunning || !FWindow || !FHost || !step) return false;
  // Once the program ends nothing new starts, not even the meter's connect.
  if (EventLoop && EventLoop->shuttingDown()) return false;
  // Set before the meter's connect, which pumps: a key pressed meanwhile starts nothing.
  FRunning = true;
  // Resets the flag on each way out of Run, the early returns below and exceptions included.
  struct TRunningFlag {
    bool& Flag;
    ~TRunningFlag() { Flag = false; }
  } running{FRunning};

  TPowerMeter* meter = PowerMeter.get();
  if (!meter) return false;
  // Only a connection made here is closed at the end: without meterAlways, a meter found connected
  // stays connected.
  const bool connectHere = meterAlways || !meter->IsConnected();
  if (connectHere && !meter->Connect()) return false;

  const TServiceSettings* settings = Settings();
  const int port = settings ? settings->PwrTunPort : 0;
  // The stored port counts from zero and name brings its own leading space: port 0 gives "Port 1
  // Test Power Level".
  FWindow->SetCaption("Port " + std::to_string(port + 1) + name);
  FWindow->SetMessage("");
  // Capturing step by reference relies on RunModal blocking until the window has closed.
  FWindow->RunModal([this, &step] { step(*this); });
  const bool done = FWindow->ModalResult() == ProcedureDone;

  // The meter may have gone with the program's shutdown: look it up again.
  if (connectHere) {
    if (TPowerMeter* after = PowerMeter.get()) after->Disconnect();
  }
  return done;
}

bool TService::CalibrateTestLevel() { return Run(TServiceProcedure::TestLevel, " Test Power Level", true); }
bool TService::MeasureRCompression() {
  return Run(TServiceProcedure::RCompression, " R-Receiver Compression", true);
}
bool TService::MeasureTCompression() {
  return Run(TServiceProcedure::TCompression, " T-Receiver Compression", true);
}
bool TService::MeasurePowerMinimum() { return Run(TServiceProcedure::PowerMinimum, " Power Minimum", true); }
bool TService::MeasurePortPower() { return Run(TServiceProcedure::PortPower, " Power Measurement", false); }
