/*
 * Reads the steady clock in nanoseconds, sleeps in real time by default, and picks the clock
 * callers get.
 */
#include "platform/base/Clock.h"

#include <chrono>
#include <thread>

std::int64_t TSteadyClock::NowNs() const {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void IClock::SleepMs(std::int64_t ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

IClock& MonotonicClock() {
  static TSteadyClock steady;
  // Looked up on each call, so a clock installed later is picked up.
  if (IClock* installed = Clock.get()) return *installed;
  return steady;
}
