// The local date and time of the service tools and its fake on the monotonic fake clock.

#include <gtest/gtest.h>

#include "service/model/LocalDateTime.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeWallClock.h"

namespace {

TEST(LocalDateTime, SecondsRoundTripAcrossMonthsYearsAndLeapDays) {
  struct TCase {
    TLocalDateTime Time;
    std::int64_t Seconds;
  };
  for (const TCase& c : {TCase{{1970, 1, 1, 0, 0, 0}, 0}, TCase{{2000, 2, 29, 23, 59, 59}, 951868799},
                         TCase{{2024, 12, 31, 12, 0, 0}, 1735646400}, TCase{{1969, 12, 31, 23, 59, 59}, -1}}) {
    EXPECT_EQ(LocalSeconds(c.Time), c.Seconds) << FormatLocalDateTime(c.Time);
    EXPECT_EQ(FromLocalSeconds(c.Seconds), c.Time) << c.Seconds;
  }
  // Fields past their range carry over.
  EXPECT_EQ(FromLocalSeconds(LocalSeconds({2023, 13, 32, 24, 0, 0})), (TLocalDateTime{2024, 2, 2, 0, 0, 0}));
  EXPECT_EQ(FormatLocalDateTime({2026, 3, 4, 5, 6, 7}), "2026-03-04 05:06:07");
}

TEST(FakeWallClock, StartsWhereSetAndMovesWithTheFakeClockInWholeSeconds) {
  FakeClock clock;
  TFakeWallClock wall(clock, {2024, 2, 28, 23, 59, 58});
  EXPECT_EQ(wall.Now(), (TLocalDateTime{2024, 2, 28, 23, 59, 58}));
  clock.AdvanceMs(1999);
  EXPECT_EQ(wall.Now(), (TLocalDateTime{2024, 2, 28, 23, 59, 59}));
  clock.AdvanceMs(1);
  EXPECT_EQ(wall.Now(), (TLocalDateTime{2024, 2, 29, 0, 0, 0}));
  clock.AdvanceMs(2 * 3600 * 1000);
  EXPECT_EQ(wall.Now(), (TLocalDateTime{2024, 2, 29, 2, 0, 0}));
  wall.Set({2030, 1, 1, 0, 0, 0});
  clock.AdvanceMs(500);
  EXPECT_EQ(wall.Now(), (TLocalDateTime{2030, 1, 1, 0, 0, 0}));
  // Through the slot, as the service tools and the remote commands read it; a date that does
  // not exist is refused and the clock keeps running from where it was.
  EXPECT_EQ(&WallClock(), &wall);
  EXPECT_FALSE(WallClock().SetLocal({2030, 2, 30, 0, 0, 0}));
  EXPECT_TRUE(WallClock().SetLocal({2031, 5, 6, 7, 8, 9}));
  clock.AdvanceMs(61'000);
  EXPECT_EQ(WallClock().Now(), (TLocalDateTime{2031, 5, 6, 7, 9, 10}));
}

TEST(FakeWallClock, LeavesTheSlotEmptyWhenGone) {
  FakeClock clock;
  { TFakeWallClock wall(clock); }
  EXPECT_EQ(LocalClock.get(), nullptr);
}

TEST(SystemLocalClock, ReadsAPlausibleDate) {
  const TLocalDateTime now = TSystemLocalClock().Now();
  EXPECT_GE(now.Year, 2024);
  EXPECT_GE(now.Month, 1);
  EXPECT_LE(now.Month, 12);
}

}  // namespace
