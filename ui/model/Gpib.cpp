#include "ui/model/Gpib.h"

#include <algorithm>

void TGPIBBase::Changed() {
  if (OnChange) OnChange(this);
}

int TGPIBBase::SetGPIBAddress(int address) {
  const int value = std::clamp(address, 0, MaxGPIBAddress);
  if (value == GPIBAddress || AddressLocked()) return GPIBAddress;
  GPIBAddress = value;
  Changed();
  return GPIBAddress;
}

void TGPIBBase::SetGPIBEnabled(bool on) { SetBridgeEnabled(true, on); }

void TGPIBBase::SetVXI11Enabled(bool on) { SetBridgeEnabled(false, on); }

void TGPIBBase::SetBridgeEnabled(bool gpibMode, bool on) {
  if (BridgePhase() == TBridgePhase::Stopping) return;
  (gpibMode ? ChosenGPIBEnabled : ChosenVXI11Enabled) = on;
  bool& enabled = gpibMode ? GPIBEnabled : VXI11Enabled;
  const bool& other = gpibMode ? VXI11Enabled : GPIBEnabled;
  const bool pending = StartPending(gpibMode);
  if (on == enabled && !(pending && !on)) return;
  if (on) {
    // Pressed again while its bridge comes up: that start goes on.
    if (pending) return;
    SetBridgeEnabled(!gpibMode, false);
    // A bridge of the other mode that would not stop still runs: starting now would find
    // it and report a bridge of this mode that is not there.
    if (!other && !StartPending(!gpibMode)) enabled = StartBridge(gpibMode);
  } else {
    enabled = !StopBridge();
  }
  Changed();
}
