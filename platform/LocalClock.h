#pragma once
// The computer's wall clock in local time, read and set by the remote date and time
// commands. Setting it runs under the program's own rights; a refusal is the caller's to
// ignore. Tests install a fake.

#include <cstdint>
#include <optional>

#include "core/AppContext.h"

struct TLocalDateTime {
  int Year = 1970;
  int Month = 1;   // 1..12
  int Day = 1;     // 1..31
  int Hour = 0;    // 0..23
  int Minute = 0;
  int Second = 0;
  bool operator==(const TLocalDateTime&) const = default;
};

class ILocalClock {
 public:
  virtual ~ILocalClock() = default;
  virtual TLocalDateTime Now() const = 0;
  // Sets the clock to that local time, fraction 0. False when the time does not exist
  // locally (a calendar slip or a gap at a daylight-saving change) or the system refused.
  virtual bool SetLocal(const TLocalDateTime& value) = 0;
};

// The system's realtime clock through the local time zone.
class TSystemLocalClock : public ILocalClock {
 public:
  TLocalDateTime Now() const override;
  bool SetLocal(const TLocalDateTime& value) override;
};

// True for a calendar date and a time of day that exist (leap years counted), before any
// time zone is asked.
bool IsCalendarValid(const TLocalDateTime& value);

// The instant (seconds since 1970 UTC) of that local time in the process's time zone, or
// nothing when it does not exist there: a calendar slip, a year outside 1970..9999, or a
// time skipped by a daylight-saving change. A time that occurs twice gives one of the two.
std::optional<std::int64_t> LocalToEpoch(const TLocalDateTime& value);

inline constexpr TModuleRef<ILocalClock> LocalClock{};

// The installed clock, or the system's when none is installed.
ILocalClock& WallClock();
