// The system clock's conversion of a local date and time to the instant it would set, in
// a time zone with daylight saving: times that do not exist locally give none. The
// system clock itself is never set here, not even by a broken check.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "platform/LocalClock.h"

namespace {

// The process's time zone for the life of the object; the previous one is put back.
class TTimeZone {
 public:
  explicit TTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) Previous = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~TTimeZone() {
    if (Previous)
      setenv("TZ", Previous->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  TTimeZone(const TTimeZone&) = delete;
  TTimeZone& operator=(const TTimeZone&) = delete;

 private:
  std::optional<std::string> Previous;
};

TEST(LocalClock, LocalTimesBecomeInstantsOnlyWhenTheyExist) {
  // Central Europe: one hour ahead, two in summer, changing at 02:00 on the last Sunday of
  // March and at 03:00 on the last Sunday of October.
  TTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  struct Row {
    TLocalDateTime Local;
    std::vector<std::int64_t> Instants;  // empty: does not exist
  };
  const std::vector<Row> rows = {
      {{2024, 7, 1, 12, 0, 0}, {1719828000}},
      {{2024, 2, 29, 0, 0, 0}, {1709161200}},
      {{2024, 3, 31, 2, 30, 0}, {}},  // skipped when the clocks go forward
      {{2024, 3, 31, 3, 0, 0}, {1711846800}},
      {{2024, 10, 27, 2, 30, 0}, {1729989000, 1729992600}},  // occurs twice
      {{2023, 2, 29, 12, 0, 0}, {}},
      {{2024, 13, 1, 12, 0, 0}, {}},
      {{2024, 1, 1, 24, 0, 0}, {}},
      {{2024, 1, 1, 12, 60, 0}, {}},
      {{1969, 12, 31, 23, 59, 59}, {}},
      {{10000, 1, 1, 0, 0, 0}, {}},
  };
  for (const Row& row : rows) {
    const TLocalDateTime& v = row.Local;
    SCOPED_TRACE(std::to_string(v.Year) + "-" + std::to_string(v.Month) + "-" + std::to_string(v.Day) + " " +
                 std::to_string(v.Hour) + ":" + std::to_string(v.Minute) + ":" + std::to_string(v.Second));
    const std::optional<std::int64_t> instant = LocalToEpoch(v);
    if (row.Instants.empty()) {
      EXPECT_FALSE(instant) << *instant;
    } else {
      ASSERT_TRUE(instant);
      EXPECT_NE(std::find(row.Instants.begin(), row.Instants.end(), *instant), row.Instants.end()) << *instant;
    }
  }
}

}  // namespace
