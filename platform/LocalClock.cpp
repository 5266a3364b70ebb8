/*
 * Converts between local calendar time and epoch seconds, and reads and sets the system clock with
 * it. Setting goes through LocalToEpoch, which refuses times that do not exist before the clock is
 * touched.
 */
#include "platform/LocalClock.h"

#include <ctime>

bool IsCalendarValid(const TLocalDateTime& v) {
  // February holds 28 here and gains a day in leap years: 2000 is one, 1900 is not.
  static constexpr int DaysIn[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (v.Month < 1 || v.Month > 12 || v.Day < 1) return false;
  const bool leap = (v.Year % 4 == 0 && v.Year % 100 != 0) || v.Year % 400 == 0;
  const int days = DaysIn[v.Month - 1] + (v.Month == 2 && leap ? 1 : 0);
  if (v.Day > days) return false;
  return v.Hour >= 0 && v.Hour < 24 && v.Minute >= 0 && v.Minute < 60 && v.Second >= 0 && v.Second < 60;
}

TLocalDateTime TSystemLocalClock::Now() const {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return TLocalDateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::optional<std::int64_t> LocalToEpoch(const TLocalDateTime& v) {
  if (!IsCalendarValid(v) || v.Year < 1970 || v.Year > 9999) return std::nullopt;
  std::tm tm{};
  tm.tm_year = v.Year - 1900;
  tm.tm_mon = v.Month - 1;
  tm.tm_mday = v.Day;
  tm.tm_hour = v.Hour;
  tm.tm_min = v.Minute;
  tm.tm_sec = v.Second;
  // Lets mktime decide whether daylight saving applies to that date.
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return std::nullopt;
  // A local time skipped by a daylight-saving change comes back as another time.
  std::tm back{};
  // The round trip exposes a gap: 02:30 on a night that jumps from 02:00 to 03:00 returns with
  // another hour.
  localtime_r(&t, &back);
  if (back.tm_year != v.Year - 1900 || back.tm_mon != v.Month - 1 || back.tm_mday != v.Day ||
      back.tm_hour != v.Hour || back.tm_min != v.Minute || back.tm_sec != v.Second)
    return std::nullopt;
  return static_cast<std::int64_t>(t);
}

bool TSystemLocalClock::SetLocal(const TLocalDateTime& v) {
  const std::optional<std::int64_t> t = LocalToEpoch(v);
  if (!t) return false;
  const timespec ts{static_cast<std::time_t>(*t), 0};
  // Fails when the process lacks the right to set the clock.
  return clock_settime(CLOCK_REALTIME, &ts) == 0;
}

ILocalClock& WallClock() {
  static TSystemLocalClock system;
  // Looked up on each call, so a newly installed clock takes effect at once.
  if (ILocalClock* installed = LocalClock.get()) return *installed;
  return system;
}
