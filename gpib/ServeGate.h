#pragma once
// When the bridge opens its bus to controllers: once its session is open and it knows
// where the instrument stands, so that the first *IDN? carries the serial number of an
// instrument that is there or on its way. The main program says so as the session opens
// and at every change: known or none serves at once; arriving (a probe or a boot under
// way) waits up to `ArrivalWaitMs` for the identification. A program that says nothing
// is waited for `IdentityWaitMs` after the session opened.

#include <cstdint>
#include <functional>

#include "platform/base/EventLoop.h"
#include "remote/AutomationFrame.h"

// How long the bridge waits, once its session is open, for the main program to say where
// the instrument stands.
inline constexpr std::int64_t IdentityWaitMs = 3'000;
// How long it waits for an instrument that is being probed or booted: a firmware download
// and the controller's return on the bus take seconds, more on a loaded machine.
inline constexpr std::int64_t ArrivalWaitMs = 30'000;

class TServeGate {
 public:
  TServeGate(IEventLoop& loop, std::function<void()> serve, std::int64_t identityWaitMs = IdentityWaitMs,
             std::int64_t arrivalWaitMs = ArrivalWaitMs);
  ~TServeGate();
  TServeGate(const TServeGate&) = delete;
  TServeGate& operator=(const TServeGate&) = delete;

  // The bridge's session is open.
  void SessionOpened();
  // The main program said where the instrument stands (before or after the session).
  void Told(TInstrumentState state);
  bool Served() const { return IsServed; }
  // Which wait runs: none, the short one, the arrival's.
  enum class TWait { None, Identity, Arrival };
  TWait Waiting() const { return Wait; }

 private:
  void Apply(TInstrumentState state);
  void Arm(TWait wait, std::int64_t ms);
  void Serve();

  IEventLoop& Loop;
  std::function<void()> ServeNow;
  std::int64_t IdentityWait;
  std::int64_t ArrivalWait;
  bool Opened = false;
  bool Heard = false;
  TInstrumentState Last = TInstrumentState::None;
  bool IsServed = false;
  TWait Wait = TWait::None;
  TTimerId Timer = 0;
};
