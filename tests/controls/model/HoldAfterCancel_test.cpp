// The clock of the window system's key stamps set against the program's, and the wait
// after a cancel.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "controls/model/HoldAfterCancel.h"

namespace {

constexpr std::int64_t Hold = THoldAfterCancel::HoldMs;

// The window system's clock set against the program's by the quickest event seen: a key
// read late is placed when it was pressed, one read at once when it is read; stamps wrap
// at 32 bits.
TEST(HoldAfterCancelClocks, AKeyIsPlacedByItsStampAgainstTheQuickestKeySeen) {
  const struct {
    const char* Name;
    std::uint64_t Origin;  // the window system's clock at the program's 0
  } clocks[] = {{"ahead", 5'000'000}, {"behind, beyond 32 bits", (1ULL << 40) - 7}, {"about to wrap", 0xFFFFFF00}};
  for (const auto& c : clocks) {
    SCOPED_TRACE(c.Name);
    THoldAfterCancel hold;
    const auto stamp = [&](std::int64_t ms) { return static_cast<std::uint32_t>(c.Origin + static_cast<std::uint64_t>(ms)); };
    // The first key, read 30 ms late, is the measure until a quicker one comes.
    EXPECT_EQ(hold.PressedAt(stamp(1000), 1030), 1030);
    EXPECT_EQ(hold.PressedAt(stamp(2000), 2010), 2010);
    EXPECT_EQ(hold.PressedAt(stamp(3000), 3500, false), 3010);
    EXPECT_EQ(hold.PressedAt(stamp(4100), 4100), 4100);
    EXPECT_EQ(hold.PressedAt(stamp(5000), 9000, false), 5000);
    EXPECT_EQ(hold.PressedAt(0, 9100), 9100);
  }
}

// The measure follows a window-system clock that runs apart from the program's, slower
// or faster, through a week of typing with nights between; keys read late by a busy
// program neither move it nor are misplaced. One key comes after an hour without keys,
// read 2 s late by a busy program.
TEST(HoldAfterCancelClocks, TheMeasureFollowsADriftingClockAndNotABusyProgram) {
  for (const double ppm : {-50.0, 50.0}) {
    SCOPED_TRACE(ppm);
    THoldAfterCancel hold;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> delivery(0, 8);
    std::uniform_int_distribution<int> pause(80, 900);
    const auto stampAt = [&](std::int64_t ms) {
      return static_cast<std::uint64_t>(3'000'000'000LL + std::llround(static_cast<double>(ms) * (1 + ppm * 1e-6)));
    };
    std::int64_t now = 0;
    std::int64_t worst = 0;
    const std::int64_t week = 7LL * 24 * 3600 * 1000;
    while (true) {
      // Eight hours of work, then the night.
      const std::int64_t evening = now + 8LL * 3600 * 1000;
      for (int i = 0; now < evening; ++i) {
        now += pause(random);
        const bool busy = i % 50 == 49;
        const std::int64_t read = now + (busy ? 700 : delivery(random));
        worst = std::max(worst, std::abs(hold.PressedAt(stampAt(now), read, !busy) - now));
      }
      if (now > week) break;
      now += 16LL * 3600 * 1000;
    }
    EXPECT_LE(worst, 50);
    now += 3600 * 1000;
    EXPECT_NEAR(static_cast<double>(hold.PressedAt(stampAt(now), now + 2000, false)), static_cast<double>(now), 200.0);
  }
}

// A key is held from the cancel until a wait after the cancel showed on the screen, by the
// time it was pressed; a press of the mouse or a return of the panel ends the wait for keys
// pressed after it only; the first key that acts ends it.
TEST(HoldAfterCancelWait, AKeyIsHeldByItsPressUntilTheWaitAfterTheCancelShowed) {
  const struct {
    const char* Name;
    std::optional<std::int64_t> Shown;  // when the cancel showed; none: not yet
    std::optional<std::int64_t> EndAt;  // a press of the mouse or a return of the panel
    std::int64_t Pressed;
    bool Held;
  } cases[] = {
      {"long before it shows", std::nullopt, std::nullopt, 5000, true},
      {"within the wait", 1500, std::nullopt, 1500 + Hold, true},
      {"just past the wait", 1500, std::nullopt, 1600 + Hold, false},
      {"before an end", 1500, 1700, 1650, true},
      {"after an end", 1500, 1700, 1700, false},
      {"after an end before the cancel shows", std::nullopt, 1700, 1800, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    THoldAfterCancel hold;
    EXPECT_FALSE(hold.Holds(0));
    hold.Cancelled();
    if (c.Shown) hold.Shown(*c.Shown);
    if (c.EndAt) hold.EndAt(*c.EndAt);
    EXPECT_EQ(hold.HoldsKey(5, false, c.Pressed), c.Held);
    hold.End();
    EXPECT_FALSE(hold.Holds(c.Pressed));
  }
}

// A key held down repeats as one press: its repeats are held until it is released when it
// was down through the cancel or its press was held, however long it repeats; a repeat of
// another key is judged by its time.
TEST(HoldAfterCancelWait, RepeatsOfAHeldKeyAreHeldUntilItIsReleased) {
  constexpr int Return = 1, Digit = 2, Other = 3;
  THoldAfterCancel hold;
  hold.KeyDown(Return, false);
  hold.Cancelled();
  hold.Shown(100);
  hold.KeyDown(Digit, false);
  EXPECT_TRUE(hold.HoldsKey(Digit, false, 200));
  hold.End();
  for (const std::int64_t at : {1500, 5000}) {
    hold.KeyDown(Return, true);
    EXPECT_TRUE(hold.HoldsKey(Return, true, at));
    hold.KeyDown(Digit, true);
    EXPECT_TRUE(hold.HoldsKey(Digit, true, at));
    EXPECT_FALSE(hold.HoldsKey(Other, true, at));
  }
  hold.KeyUp(Return, true);  // a repeat's own release: still down
  EXPECT_TRUE(hold.HoldsKey(Return, true, 5100));
  hold.KeyUp(Return, false);
  hold.KeyUp(Digit, false);
  for (const int key : {Return, Digit}) {
    hold.KeyDown(key, false);
    EXPECT_FALSE(hold.HoldsKey(key, false, 6000));
    EXPECT_FALSE(hold.HoldsKey(key, true, 6500));
  }
}

}  // namespace
