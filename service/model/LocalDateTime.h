#pragma once
// Calendar arithmetic on the local date and time of platform/LocalClock, to the second, for
// date texts, EEPROM stamps and seeds only: waits, timers and elapsed times use the
// monotonic IClock.

#include <cstdint>
#include <string>

#include "platform/LocalClock.h"

// Seconds since 1970-01-01 00:00:00 of the same (local) calendar, and back. Fields out
// of their range carry into the next (the 32nd of a month is the next month's 1st).
std::int64_t LocalSeconds(const TLocalDateTime& time);
TLocalDateTime FromLocalSeconds(std::int64_t seconds);
// "YYYY-MM-DD hh:mm:ss".
std::string FormatLocalDateTime(const TLocalDateTime& time);
