/*
 * Converts calendar fields to a signed count of seconds and back with the chrono calendar, and
 * formats them as text. No time zone or daylight saving rule enters, so a day is always 86,400
 * seconds.
 */
#include "service/model/LocalDateTime.h"

#include <chrono>
#include <cstdio>

namespace {

constexpr std::int64_t SecondsPerDay = 86'400;

// Rounds down where plain division rounds toward zero: -1 / 86,400 is 0, but this gives -1, which
// dates before 1970 need.
std::int64_t FloorDiv(std::int64_t value, std::int64_t by) {
  const std::int64_t quotient = value / by;
  return (value % by != 0 && (value < 0) != (by < 0)) ? quotient - 1 : quotient;
}

}  // namespace

std::int64_t LocalSeconds(const TLocalDateTime& time) {
  using namespace std::chrono;
  // Month overflow carries into the year first, so the day count stays on a valid month.
  const std::int64_t months = static_cast<std::int64_t>(time.Year) * 12 + (time.Month - 1);
  // Month 13 of 2024 gives months = 24,300, hence January 2025; month 0 gives 24,287, hence
  // December 2023.
  const year_month_day firstOfMonth{year{static_cast<int>(FloorDiv(months, 12))},
                                    month{static_cast<unsigned>(months - FloorDiv(months, 12) * 12 + 1)}, day{1}};
  const std::int64_t days = sys_days{firstOfMonth}.time_since_epoch().count() + (time.Day - 1);
  return days * SecondsPerDay + static_cast<std::int64_t>(time.Hour) * 3600 +
         static_cast<std::int64_t>(time.Minute) * 60 + time.Second;
}

TLocalDateTime FromLocalSeconds(std::int64_t seconds) {
  using namespace std::chrono;
  const std::int64_t days = FloorDiv(seconds, SecondsPerDay);
  // Lies between 0 and 86,399 even for negative input: -1 gives day -1 and 86,399, which is
  // 1969-12-31 23:59:59.
  const std::int64_t inDay = seconds - days * SecondsPerDay;
  const year_month_day date{sys_days{std::chrono::days{days}}};
  TLocalDateTime time;
  time.Year = static_cast<int>(date.year());
  time.Month = static_cast<int>(static_cast<unsigned>(date.month()));
  time.Day = static_cast<int>(static_cast<unsigned>(date.day()));
  time.Hour = static_cast<int>(inDay / 3600);
  time.Minute = static_cast<int>(inDay / 60 % 60);
  time.Second = static_cast<int>(inDay % 60);
  return time;
}

std::string FormatLocalDateTime(const TLocalDateTime& time) {
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", time.Year, time.Month, time.Day, time.Hour,
                time.Minute, time.Second);
  return text;
}
