#pragma once
// A local date and time that starts where the test sets it and moves with the fake
// monotonic clock, whole seconds only.

#include <cstdint>

#include "platform/Clock.h"
#include "service/model/WallClock.h"

class TFakeWallClock : public IWallClock {
 public:
  explicit TFakeWallClock(const IClock& clock, TLocalDateTime start = {2024, 1, 1, 12, 0, 0})
      : Clock(clock) {
    Set(start);
  }
  // From now on the clock reads `time`, then moves on with the monotonic clock.
  void Set(const TLocalDateTime& time) {
    StartSeconds = LocalSeconds(time);
    StartNs = Clock.NowNs();
  }
  TLocalDateTime LocalNow() const override {
    return FromLocalSeconds(StartSeconds + (Clock.NowNs() - StartNs) / 1'000'000'000);
  }

 private:
  const IClock& Clock;
  std::int64_t StartSeconds = 0;
  std::int64_t StartNs = 0;
};
