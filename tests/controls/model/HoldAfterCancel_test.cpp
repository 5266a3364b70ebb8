// The clock of the window system's key stamps set against the program's, and the wait
// after a cancel.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "controls/model/HoldAfterCancel.h"
#include "tests/support/XKeyRepeats.h"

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
  constexpr std::int64_t Return = 1, Digit = 2, Other = 3;
  THoldAfterCancel hold;
  hold.KeyDown(Return, false, std::nullopt);
  hold.Cancelled();
  hold.Shown(100);
  hold.KeyDown(Digit, false, std::nullopt);
  EXPECT_TRUE(hold.HoldsKey(Digit, false, 200));
  hold.End();
  for (const std::int64_t at : {1500, 5000}) {
    hold.KeyDown(Return, true, std::nullopt);
    EXPECT_TRUE(hold.HoldsKey(Return, true, at));
    hold.KeyDown(Digit, true, std::nullopt);
    EXPECT_TRUE(hold.HoldsKey(Digit, true, at));
    EXPECT_FALSE(hold.HoldsKey(Other, true, at));
  }
  hold.KeyUp(Return, true, std::nullopt);  // a repeat's own release: still down
  EXPECT_TRUE(hold.HoldsKey(Return, true, 5100));
  hold.KeyUp(Return, false, std::nullopt);
  hold.KeyUp(Digit, false, std::nullopt);
  for (const std::int64_t key : {Return, Digit}) {
    hold.KeyDown(key, false, std::nullopt);
    EXPECT_FALSE(hold.HoldsKey(key, false, 6000));
    EXPECT_FALSE(hold.HoldsKey(key, true, 6500));
  }
}

// Key events as an X server delivers them through the toolkit, each at its stamp (the
// program's clock): presses and releases named by scan code, a cancel (shown at once),
// the window's loss of the keyboard. Each press is judged as the window judges it: held,
// or acting, which ends the wait for the keys after it.
enum class TX { Press, Release, Cancel, FocusOut };
struct TXEvent {
  TX What;
  std::uint32_t Scan = 0;  // 0: the platform gives none
  std::int64_t At = 0;
  bool Flagged = false;                     // the toolkit's repeat flag
  std::optional<bool> Held = std::nullopt;  // of a press: what it must come to
  bool Stamped = true;
  int Code = 0;  // the toolkit's key code
};
using TXEvents = std::vector<TXEvent>;

// The X keycodes of the keys below, as the toolkit gives them for scan codes; the
// toolkit's key codes of "&", "7" and Return.
constexpr std::uint32_t Five = 14, Seven = 16, Return = 36, Down = 116;
constexpr int Ampersand = 0x26, SevenCode = 0x37, ReturnCode = 0x01000004;

TXEvents operator+(TXEvents a, const TXEvents& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
TXEvents Press(std::uint32_t key, std::int64_t at, std::optional<bool> held) {
  return {{TX::Press, key, at, false, held}};
}
TXEvents Release(std::uint32_t key, std::int64_t at) { return {{TX::Release, key, at}}; }
TXEvents Cancel(std::int64_t at) { return {{TX::Cancel, 0, at}}; }
TXEvents FocusOut(std::int64_t at) { return {{TX::FocusOut, 0, at}}; }
// A key kept down from `from` to `to`, repeated as an X server repeats it (XRepeats).
TXEvents KeptDown(std::uint32_t key, std::int64_t from, std::int64_t to, std::optional<bool> pressHeld,
                  std::optional<bool> repeatsHeld, int unflaggedEvery = 4) {
  TXEvents events = Press(key, from, pressHeld);
  for (const TXRepeat& repeat : XRepeats(from, to, unflaggedEvery)) {
    events.push_back({TX::Release, key, repeat.At, repeat.Flagged});
    events.push_back({TX::Press, key, repeat.At, repeat.Flagged, repeatsHeld});
  }
  return events + Release(key, to);
}
// The events in the order of their stamps (a cancel among them).
TXEvents InOrder(TXEvents events) {
  std::stable_sort(events.begin(), events.end(), [](const TXEvent& a, const TXEvent& b) { return a.At < b.At; });
  return events;
}
// The toolkit names the key `before` until `switchAt`, `after` from then on.
TXEvents Named(TXEvents events, int before, int after, std::int64_t switchAt) {
  for (TXEvent& e : events) e.Code = e.At < switchAt ? before : after;
  return events;
}
// Neither stamps nor scan codes: the key by its key code.
TXEvents Unstamped(TXEvents events, int code) {
  for (TXEvent& e : events) {
    e.Stamped = false;
    e.Scan = 0;
    e.Code = code;
  }
  return events;
}

// Every press and release as X delivers it: a key held for a cancelled edit, or down
// through the cancel, is held with all its repeats until it is let go, whether the toolkit
// flags a repeat or not, and whatever key code its release carries; a fresh press shows
// the key was let go, however its release went astray, and acts past the wait; a window
// that lost the keyboard forgets the keys down. The cancel comes at 0 and shows at once.
TEST(HoldAfterCancelKeys, AKeyIsHeldUntilItIsLetGoByTheWindowSystemsEvents) {
  constexpr std::int64_t Past = Hold + 100;
  const struct {
    const char* Name;
    TXEvents Events;
  } cases[] = {
      {"5 pressed 0.1 s after the cancel and kept down 3 s, a quarter of its repeats unflagged",
       Cancel(0) + KeptDown(Five, 100, 3100, true, true) + Press(Five, 3300, false)},
      {"the same, no repeat flagged", Cancel(0) + KeptDown(Five, 100, 3100, true, true, 1) + Press(Five, 3300, false)},
      {"the same, every repeat flagged",
       Cancel(0) + KeptDown(Five, 100, 3100, true, true, 0) + Press(Five, 3300, false)},
      {"Return down 0.3 s before the cancel and kept down 3 s",
       InOrder(KeptDown(Return, -300, 2700, false, true) + Cancel(0)) + Press(Return, 3000, false)},
      {"the cancel read between the halves of an unflagged repeat",
       Press(Return, -700, false) + Release(Return, -40) + Cancel(0) + Press(Return, -40, true) +
           Release(Return, 2000) + Press(Return, 2100, false)},
      {"a key let go just before the cancel, pressed anew past the wait",
       Press(Return, -500, false) + Release(Return, -300) + Cancel(0) + Press(Return, Past, false)},
      {"a Return past the wait acts while the 5 held for the edit still repeats, held",
       Cancel(0) + Press(Five, 100, true) +
           TXEvents{{TX::Release, Five, 1500}, {TX::Press, Five, 1500, false, true}} + Press(Return, 1520, false) +
           TXEvents{{TX::Release, Five, 1540}, {TX::Press, Five, 1540, false, true}} + Release(Five, 1600) +
           Press(Five, 1700, false)},
      // Shift+7 comes as "&"; once Shift is let go its repeats and release come as "7".
      {"Shift+7 kept down, its repeats and release named anew as Shift goes",
       Cancel(0) + Named(KeptDown(Seven, 100, 3000, true, true), Ampersand, SevenCode, 1500) +
           Named(Press(Seven, 3200, false), SevenCode, SevenCode, 0)},
      {"Shift+7 let go as 7 within the wait, pressed anew past it and kept down",
       Cancel(0) + Named(Press(Seven, 100, true) + Release(Seven, 200), Ampersand, SevenCode, 150) +
           Named(KeptDown(Seven, Past, Past + 2000, false, false), Ampersand, Ampersand, 0)},
      {"Down pressed and let go in another window 20 s before, held past the wait",
       Press(Down, -20000, false) + Cancel(0) + KeptDown(Down, Past, Past + 2000, false, false)},
      {"Down pressed and let go in another window after the cancel, held past the wait",
       Cancel(0) + Press(Down, 100, true) + KeptDown(Down, Past, Past + 2000, false, false)},
      // The keyboard comes back while Down is kept down: the server sends its repeats.
      {"Down down as the window lost the keyboard, repeating there as it comes back",
       Press(Down, -20000, false) + FocusOut(-19000) + Cancel(0) +
           TXEvents{{TX::Release, Down, Past, true}, {TX::Press, Down, Past, true, false},
                    {TX::Release, Down, Past + 40, false}, {TX::Press, Down, Past + 40, false, false}} +
           Release(Down, Past + 100)},
      {"without stamps or scan codes only a flagged repeat is one",
       Cancel(0) + Unstamped(Press(Return, 100, true) +
                                 TXEvents{{TX::Release, Return, 800, true}, {TX::Press, Return, 800, true, true},
                                          {TX::Release, Return, Past}, {TX::Press, Return, Past, false, false},
                                          {TX::Release, Return, Past + 40, true},
                                          {TX::Press, Return, Past + 40, true, false}},
                             ReturnCode)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    THoldAfterCancel hold;
    for (const TXEvent& e : c.Events) {
      const std::int64_t key = THoldAfterCancel::KeyOf(e.Scan, e.Code);
      const std::optional<std::int64_t> stamp = e.Stamped ? std::optional<std::int64_t>(e.At) : std::nullopt;
      switch (e.What) {
        case TX::Cancel:
          hold.Cancelled();
          hold.Shown(e.At);
          break;
        case TX::FocusOut:
          hold.Forget();
          break;
        case TX::Release:
          hold.KeyUp(key, e.Flagged, stamp);
          break;
        case TX::Press: {
          SCOPED_TRACE(std::to_string(e.At) + " ms");
          const bool repeat = hold.IsRepeat(key, e.Flagged, stamp);
          hold.KeyDown(key, e.Flagged, stamp);
          // Seen again on the widget it is handed to, unless held on the window.
          const bool held = hold.HoldsKey(key, repeat, e.At);
          if (!held) {
            hold.End();
            EXPECT_EQ(hold.IsRepeat(key, e.Flagged, stamp), repeat);
            hold.KeyDown(key, e.Flagged, stamp);
            EXPECT_FALSE(hold.HoldsKey(key, hold.IsRepeat(key, e.Flagged, stamp), e.At));
          }
          if (e.Held) {
            EXPECT_EQ(held, *e.Held);
          }
          break;
        }
      }
    }
  }
}

// A key is named by its scan code where the platform gives one, by its key code where not;
// the two never meet.
TEST(HoldAfterCancelKeys, AKeyIsNamedByItsScanCodeOrElseItsKeyCode) {
  EXPECT_EQ(THoldAfterCancel::KeyOf(16, 0x26), THoldAfterCancel::KeyOf(16, 0x37));
  EXPECT_NE(THoldAfterCancel::KeyOf(0, 0x26), THoldAfterCancel::KeyOf(0, 0x37));
  EXPECT_NE(THoldAfterCancel::KeyOf(0, 16), THoldAfterCancel::KeyOf(16, 0));
  EXPECT_NE(THoldAfterCancel::KeyOf(0, 0x01000000), THoldAfterCancel::KeyOf(0xFFFFFFFF, 0));
}

}  // namespace
