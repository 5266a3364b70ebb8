#include "ui/model/Gpib.h"

#include <algorithm>

void TGPIB::Changed() {
  if (OnChange) OnChange(this);
}

int TGPIB::SetGPIBAddress(int address) {
  const int value = std::clamp<int>(address, 0, MaxGPIBAddress);
  if (value == GPIBAddress || GPIBEnabled) return GPIBAddress;
  GPIBAddress = value;
  Changed();
  return GPIBAddress;
}

void TGPIB::SetGPIBEnabled(bool on) {
  if (on == GPIBEnabled) return;
  if (on) {
    if (VXI11Enabled) {
      VXI11Enabled = false;
      StopBridge();
    }
    GPIBEnabled = true;
    StartBridge(GPIBAddress);
  } else {
    GPIBEnabled = false;
    StopBridge();
  }
  Changed();
}

void TGPIB::SetVXI11Enabled(bool on) {
  if (on == VXI11Enabled) return;
  if (on) {
    if (GPIBEnabled) {
      GPIBEnabled = false;
      StopBridge();
    }
    VXI11Enabled = true;
    StartBridge(-1);
  } else {
    VXI11Enabled = false;
    StopBridge();
  }
  Changed();
}
