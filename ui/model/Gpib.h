#pragma once
// The remote-control settings as the main window and the state files see them: the GPIB
// and VXI-11 switches and the GPIB address, with their change event and the rules of the
// two switches. Starting, stopping and talking to the bridge program and the settings
// section it keeps belong to the automation server's module `TGPIB`, which derives from
// this base; the base alone (the console demo, the window's tests) starts nothing, saves
// nothing and reports every start and stop as done.

#include <cstdint>
#include <functional>

#include "core/AppContext.h"
#include "core/FObject.h"

// Where the bridge program stands.
enum class TBridgePhase : std::uint8_t {
  Off,       // none of ours, none found running
  Starting,  // ours is started and not up yet; its switch shows off
  Running,   // up: ours, or one found running
  GivingUp,  // a start that never came up: its process is being ended
  Stopping,  // a stop waits for it to go; the switches are left alone meanwhile
};

class TGPIBBase : public TObject {
 public:
  static constexpr int DefaultGPIBAddress = 17;
  static constexpr int MaxGPIBAddress = 30;

  TGPIBBase() = default;
  ~TGPIBBase() override = default;
  TGPIBBase(const TGPIBBase&) = delete;
  TGPIBBase& operator=(const TGPIBBase&) = delete;

  bool GPIBEnabled = false;
  bool VXI11Enabled = false;
  // The switches as the user (a key, a remote command or the stored settings) last set
  // them, whether or not the bridge could start: what the settings keep, so a start that
  // failed (rpcbind not up yet) loses nobody's choice and the next start tries again.
  bool ChosenGPIBEnabled = false;
  bool ChosenVXI11Enabled = false;
  int GPIBAddress = DefaultGPIBAddress;  // 0..30
  // After GPIBEnabled, VXI11Enabled or GPIBAddress changed.
  std::function<void(TObject* Sender)> OnChange;

  // The settings read at start-up; the base reads none.
  virtual void DataModuleCreate() {}
  // Limited to 0..30 (before any narrowing); ignored when equal or while the address is
  // locked. Returns the address now held.
  int SetGPIBAddress(int address);
  // The address a GPIB bridge runs with, or is starting with, stays as it is: a new one
  // would show on the key and in the settings while the bridge serves the old one.
  bool AddressLocked() const { return GPIBEnabled || StartPending(true); }
  // Nothing while the bridge is being stopped; else the choice is kept, and nothing more
  // happens when the switch is as asked already. On switches VXI-11 off first
  // and, once it is off, starts the bridge in GPIB mode: the flag tells whether it
  // runs. A start may be left pending (the flag comes on when the bridge is up); on
  // again while it is pending changes nothing, off ends the pending start (the flag stays
  // off). Off stops the bridge: the flag stays on only when the stop failed. Fires the
  // change event.
  void SetGPIBEnabled(bool on);
  // The same for VXI-11, switching GPIB off first.
  void SetVXI11Enabled(bool on);
  // Asks a running bridge to return the instrument to local control, which it does through
  // the automation server. False when no bridge is running to ask (none, or one starting
  // or stopping): the caller returns to local itself.
  virtual bool SendReturnToLocal() { return false; }
  // The shutdown's save of the remote-control settings, then the bridge stopped.
  virtual void SaveSettingsAndStopBridge() {}

  // Where the bridge stands: the base has none of its own, only its switches.
  virtual TBridgePhase BridgePhase() const {
    return GPIBEnabled || VXI11Enabled ? TBridgePhase::Running : TBridgePhase::Off;
  }
  // Whether a start of that mode is under way (its bridge not up yet).
  virtual bool StartPending(bool gpibMode) const {
    (void)gpibMode;
    return false;
  }

 protected:
  // The bridge program in GPIB mode (the address) or VXI-11 mode; whether it runs.
  virtual bool StartBridge(bool gpibMode) {
    (void)gpibMode;
    return true;
  }
  // Whether no bridge is left; a pending start is ended too.
  virtual bool StopBridge() { return true; }
  void Changed();

 private:
  // The rules both switches share; `gpibMode` names the switch, the other is switched off
  // first.
  void SetBridgeEnabled(bool gpibMode, bool on);
};

inline constexpr TModuleRef<TGPIBBase> GPIB{};
