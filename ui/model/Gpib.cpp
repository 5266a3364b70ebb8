#include "ui/model/Gpib.h"

#include <algorithm>

void TGPIBBase::Changed() {
  if (OnChange) OnChange(this);
}

int TGPIBBase::SetGPIBAddress(int address) {
  const int value = std::clamp(address, 0, MaxGPIBAddress);
  if (value == GPIBAddress || GPIBEnabled) return GPIBAddress;
  GPIBAddress = value;
  Changed();
  return GPIBAddress;
}

void TGPIBBase::SetGPIBEnabled(bool on) { SetBridgeEnabled(true, on); }

void TGPIBBase::SetVXI11Enabled(bool on) { SetBridgeEnabled(false, on); }

void TGPIBBase::SetBridgeEnabled(bool gpibMode, bool on) {
  if (BridgeStopping) return;
  (gpibMode ? ChosenGPIBEnabled : ChosenVXI11Enabled) = on;
  bool& enabled = gpibMode ? GPIBEnabled : VXI11Enabled;
  const bool& other = gpibMode ? VXI11Enabled : GPIBEnabled;
  if (on == enabled) return;
  if (on) {
    SetBridgeEnabled(!gpibMode, false);
    // A bridge of the other mode that would not stop still runs: starting now would find
    // it and report a bridge of this mode that is not there.
    if (!other) enabled = StartBridge(gpibMode);
  } else {
    enabled = !StopBridge();
  }
  Changed();
}
