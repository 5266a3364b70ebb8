#pragma once
// A wall clock that keeps its time in memory: what was set, how often, and whether the
// system would refuse (as without the right to set the clock). Installed in the LocalClock
// slot for as long as it lives.

#include "core/AppContext.h"
#include "platform/LocalClock.h"

class TFakeLocalClock : public ILocalClock {
 public:
  TFakeLocalClock() { TAppContext::Instance().Attach<ILocalClock>(this); }
  ~TFakeLocalClock() override { TAppContext::Instance().Attach<ILocalClock>(nullptr); }
  TFakeLocalClock(const TFakeLocalClock&) = delete;
  TFakeLocalClock& operator=(const TFakeLocalClock&) = delete;

  TLocalDateTime Now() const override { return Time; }
  bool SetLocal(const TLocalDateTime& value) override {
    ++Sets;
    if (Refuse || !IsCalendarValid(value)) return false;
    Time = value;
    return true;
  }

  TLocalDateTime Time{2025, 6, 15, 8, 45, 10};
  bool Refuse = false;
  int Sets = 0;
};
