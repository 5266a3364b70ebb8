#pragma once
// A local date and time that starts where the test sets it and moves with the fake
// monotonic clock, whole seconds only; setting it moves the start. Installed in the
// LocalClock slot for as long as it lives (TFakeLocalClock is the one that stands still).

#include <cstdint>

#include "core/AppContext.h"
#include "platform/LocalClock.h"
#include "platform/base/Clock.h"
#include "service/model/LocalDateTime.h"

class TFakeWallClock : public ILocalClock {
 public:
  explicit TFakeWallClock(const IClock& clock, TLocalDateTime start = {2024, 1, 1, 12, 0, 0}) : Clock(clock) {
    Set(start);
    TAppContext::Instance().Attach<ILocalClock>(this);
  }
  ~TFakeWallClock() override { TAppContext::Instance().Attach<ILocalClock>(nullptr); }
  TFakeWallClock(const TFakeWallClock&) = delete;
  TFakeWallClock& operator=(const TFakeWallClock&) = delete;

  // From now on the clock reads `time`, then moves on with the monotonic clock.
  void Set(const TLocalDateTime& time) {
    StartSeconds = LocalSeconds(time);
    StartNs = Clock.NowNs();
  }
  TLocalDateTime Now() const override {
    return FromLocalSeconds(StartSeconds + (Clock.NowNs() - StartNs) / 1'000'000'000);
  }
  bool SetLocal(const TLocalDateTime& value) override {
    if (!IsCalendarValid(value)) return false;
    Set(value);
    return true;
  }

 private:
  const IClock& Clock;
  std::int64_t StartSeconds = 0;
  std::int64_t StartNs = 0;
};
