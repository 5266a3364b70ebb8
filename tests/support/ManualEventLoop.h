#pragma once
// A deterministic event loop on a fake clock: a pump that has nothing to do moves the
// clock straight to the next timer or its deadline, so seconds of timer activity run in
// no time. Posts from other threads are handled by the next pump.

#include "platform/base/EventLoopBase.h"
#include "tests/support/FakeClock.h"

class ManualEventLoop : public TEventLoopBase {
 public:
  explicit ManualEventLoop(FakeClock& clock) : TEventLoopBase(clock), Fake(clock) {}

 protected:
  bool WaitUntil(std::int64_t deadlineNs) override {
    if (deadlineNs == Never) return false;
    Fake.AdvanceToNs(deadlineNs);
    return true;
  }

 private:
  FakeClock& Fake;
};
