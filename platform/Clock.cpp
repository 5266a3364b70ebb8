#include "platform/Clock.h"

#include <chrono>

std::int64_t TSteadyClock::NowNs() const {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

IClock& MonotonicClock() {
  static TSteadyClock steady;
  // Asked on every call, so a clock installed later is used from the next call on.
  if (IClock* installed = Clock.get()) return *installed;
  return steady;
}
