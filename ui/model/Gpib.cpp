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

void TGPIBBase::SetGPIBEnabled(bool on) {
  if (BridgeStopping) return;
  ChosenGPIBEnabled = on;
  if (on == GPIBEnabled) return;
  if (on) {
    SetVXI11Enabled(false);
    // A VXI-11 bridge that would not stop still runs: starting now would find it and
    // report a GPIB bridge that is not there.
    if (!VXI11Enabled) GPIBEnabled = StartBridge(true);
  } else {
    GPIBEnabled = !StopBridge();
  }
  Changed();
}

void TGPIBBase::SetVXI11Enabled(bool on) {
  if (BridgeStopping) return;
  ChosenVXI11Enabled = on;
  if (on == VXI11Enabled) return;
  if (on) {
    SetGPIBEnabled(false);
    if (!GPIBEnabled) VXI11Enabled = StartBridge(false);
  } else {
    VXI11Enabled = !StopBridge();
  }
  Changed();
}
