#pragma once
// The remote-control settings as the main window and the state files see them: the GPIB
// and VXI-11 switches and the GPIB address, with their change event. This base stores the
// settings and fires the event; starting, stopping and talking to the bridge program and
// the settings section it keeps belong to the automation server's module, which derives
// from it. Until then nothing is started and nothing is saved.

#include <functional>

#include "core/AppContext.h"
#include "core/FObject.h"

class TGPIB : public TObject {
 public:
  static constexpr int DefaultGPIBAddress = 17;
  static constexpr int MaxGPIBAddress = 30;

  TGPIB() = default;
  ~TGPIB() override = default;
  TGPIB(const TGPIB&) = delete;
  TGPIB& operator=(const TGPIB&) = delete;

  bool GPIBEnabled = false;
  bool VXI11Enabled = false;
  int GPIBAddress = DefaultGPIBAddress;  // 0..30
  // After GPIBEnabled, VXI11Enabled or GPIBAddress changed.
  std::function<void(TObject* Sender)> OnChange;

  // The settings read at start-up; the base reads none.
  virtual void DataModuleCreate() {}
  // Limited to 0..30 (a number out of reach saturates, never wraps); ignored when equal or
  // while GPIB is on. Returns the address now held.
  int SetGPIBAddress(int address);
  // Nothing when equal. On switches VXI-11 off first and starts the bridge in GPIB mode;
  // off stops it. Fires the change event.
  void SetGPIBEnabled(bool on);
  // The same for VXI-11, switching GPIB off first.
  void SetVXI11Enabled(bool on);
  // Tells the bridge that the instrument returns to local control.
  virtual void SendReturnToLocal() {}
  // The shutdown's save of the remote-control settings, then the bridge stopped.
  virtual void SaveSettingsAndStopBridge() {}

 protected:
  // The bridge program in GPIB mode (address) or VXI-11 mode (-1).
  virtual void StartBridge(int address) { (void)address; }
  virtual void StopBridge() {}

 private:
  void Changed();
};

inline constexpr TModuleRef<TGPIB> GPIB{};
