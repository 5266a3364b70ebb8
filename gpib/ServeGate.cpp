/*
 * Runs a callback once, after the session has opened and either a state other than Arriving is
 * known or a wait runs out. Told and SessionOpened may come in either order, as the last state is
 * remembered.
 */
#include "gpib/ServeGate.h"

#include <utility>

TServeGate::TServeGate(IEventLoop& loop, std::function<void()> serve, std::int64_t identityWaitMs,
                       std::int64_t arrivalWaitMs)
    : Loop(loop), ServeNow(std::move(serve)), IdentityWait(identityWaitMs), ArrivalWait(arrivalWaitMs) {}

TServeGate::~TServeGate() {
  if (Timer) Loop.stopTimer(Timer);
}

void TServeGate::SessionOpened() {
  if (Opened || IsServed) return;
  Opened = true;
  if (Heard)
    Apply(Last);
  else
    Arm(TWait::Identity, IdentityWait);
}

void TServeGate::Told(TInstrumentState state) {
  Heard = true;
  Last = state;
  if (Opened && !IsServed) Apply(state);
}

void TServeGate::Apply(TInstrumentState state) {
  if (state != TInstrumentState::Arriving) {
    Serve();
    return;
  }
  // Counted from the first word of an arrival: a boot that says so again gains nothing.
  if (Wait != TWait::Arrival) Arm(TWait::Arrival, ArrivalWait);
}

void TServeGate::Arm(TWait wait, std::int64_t ms) {
  // One timer serves both waits, so an arrival replaces the identity wait.
  if (Timer) Loop.stopTimer(Timer);
  Wait = wait;
  Timer = Loop.startTimer(ms, false, [this] {
    Timer = 0;
    Serve();
  });
}

void TServeGate::Serve() {
  if (IsServed) return;
  // Set before the callback, so a call back into the gate cannot serve twice.
  IsServed = true;
  Wait = TWait::None;
  if (Timer) Loop.stopTimer(Timer);
  Timer = 0;
  if (ServeNow) ServeNow();
}
