#pragma once
// The one time base of the program: a 64-bit monotonic clock behind an interface, so
// tests run on a fake clock and nothing wraps after 49 days.

#include <cstdint>

#include "core/AppContext.h"

class IClock {
 public:
  virtual ~IClock() = default;
  // Nanoseconds since an arbitrary start; never goes back.
  virtual std::int64_t NowNs() const = 0;
  std::int64_t NowMs() const { return NowNs() / 1'000'000; }
  // Blocks the calling thread for `ms` milliseconds (nothing for 0 or less); a fake clock
  // moves on instead.
  virtual void SleepMs(std::int64_t ms);
};

// The system's monotonic clock.
class TSteadyClock : public IClock {
 public:
  std::int64_t NowNs() const override;
};

inline constexpr TModuleRef<IClock> Clock{};

// The installed clock, or the system's monotonic clock when none is installed.
IClock& MonotonicClock();
