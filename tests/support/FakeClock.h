#pragma once
// A clock that moves only when the test says so.

#include <atomic>
#include <cstdint>

#include "platform/base/Clock.h"

class FakeClock : public IClock {
 public:
  std::int64_t NowNs() const override { return Now.load(); }
  void AdvanceMs(std::int64_t ms) { Now += ms * 1'000'000; }
  void AdvanceNs(std::int64_t ns) { Now += ns; }
  // A sleep passes no real time.
  void SleepMs(std::int64_t ms) override {
    if (ms > 0) AdvanceMs(ms);
  }
  // Moves to `ns` unless the clock is already past it.
  void AdvanceToNs(std::int64_t ns) {
    std::int64_t now = Now.load();
    while (now < ns && !Now.compare_exchange_weak(now, ns)) {
    }
  }

 private:
  std::atomic<std::int64_t> Now{1'000'000'000};
};
