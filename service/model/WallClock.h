#pragma once
// The local date and time, to the second, for date texts, EEPROM stamps and seeds only:
// waits, timers and elapsed times use the monotonic IClock.

#include <cstdint>
#include <string>

struct TLocalDateTime {
  int Year = 2000;
  int Month = 1;  // 1..12
  int Day = 1;    // 1..31
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
  bool operator==(const TLocalDateTime&) const = default;
};

// Seconds since 1970-01-01 00:00:00 of the same (local) calendar, and back. Fields out
// of their range carry into the next (the 32nd of a month is the next month's 1st).
std::int64_t LocalSeconds(const TLocalDateTime& time);
TLocalDateTime FromLocalSeconds(std::int64_t seconds);
// "YYYY-MM-DD hh:mm:ss".
std::string FormatLocalDateTime(const TLocalDateTime& time);

class IWallClock {
 public:
  virtual ~IWallClock() = default;
  virtual TLocalDateTime LocalNow() const = 0;
};

// The system's local time.
class TSystemWallClock : public IWallClock {
 public:
  TLocalDateTime LocalNow() const override;
};
