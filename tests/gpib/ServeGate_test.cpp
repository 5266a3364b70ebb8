// When the bridge opens its bus, on a manual loop: at once when the main program says the
// instrument is known or absent, after the arrival's bound while one is on its way (its
// identity serves it earlier), after the short wait when the program says nothing.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "gpib/ServeGate.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ManualEventLoop.h"

namespace {

struct TWord {
  std::int64_t AtMs;  // after the session opened; negative: before it
  TInstrumentState State;
};

// Runs the gate through the words; the time after the session opened when it served.
std::optional<std::int64_t> ServedAt(const std::vector<TWord>& words, std::int64_t horizonMs = 60'000) {
  FakeClock clock;
  ManualEventLoop loop(clock);
  const std::int64_t origin = clock.NowNs() / 1'000'000;
  const auto now = [&] { return clock.NowNs() / 1'000'000 - origin; };
  std::optional<std::int64_t> served;
  int serves = 0;
  TServeGate gate(loop, [&] {
    ++serves;
    served = now();
  });
  for (const TWord& w : words)
    if (w.AtMs < 0) gate.Told(w.State);
  gate.SessionOpened();
  for (const TWord& w : words) {
    if (w.AtMs < 0) continue;
    loop.pumpUntil([&] { return now() >= w.AtMs; }, w.AtMs - now());
    gate.Told(w.State);
  }
  loop.pumpUntil([&] { return now() >= horizonMs; }, horizonMs - now());
  EXPECT_LE(serves, 1);
  return served;
}

TEST(ServeGate, ServesOnceItKnowsWhereTheInstrumentStands) {
  using S = TInstrumentState;
  const std::int64_t arrival = ArrivalWaitMs;
  const struct {
    const char* Name;
    std::vector<TWord> Words;
    std::optional<std::int64_t> Served;
  } cases[] = {
      {"known before the session opened", {{-1, S::Known}}, 0},
      {"known as it opened", {{0, S::Known}}, 0},
      {"no instrument", {{0, S::None}}, 0},
      {"nothing said: the short wait", {}, IdentityWaitMs},
      {"said just before the short wait ends", {{IdentityWaitMs - 1, S::Known}}, IdentityWaitMs - 1},
      {"arriving, identified after 20 s", {{0, S::Arriving}, {20'000, S::Known}}, 20'000},
      {"arriving, then found absent", {{0, S::Arriving}, {7'000, S::None}}, 7'000},
      {"arriving and never identified: the bound", {{0, S::Arriving}}, arrival},
      {"arriving, identified just before the bound", {{0, S::Arriving}, {arrival - 1, S::Known}}, arrival - 1},
      {"arriving said again does not extend it", {{0, S::Arriving}, {10'000, S::Arriving}}, arrival},
      {"arriving after the short wait began", {{2'000, S::Arriving}}, 2'000 + arrival},
      {"arriving before the session: the bound from its opening", {{-1, S::Arriving}}, arrival},
      {"known, later arriving: served already", {{0, S::Known}, {1'000, S::Arriving}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ServedAt(c.Words), c.Served);
  }
}

TEST(ServeGate, NotBeforeTheSessionOpens) {
  FakeClock clock;
  ManualEventLoop loop(clock);
  int serves = 0;
  TServeGate gate(loop, [&] { ++serves; });
  gate.Told(TInstrumentState::Known);
  loop.pumpUntil([] { return false; }, 60'000);
  EXPECT_EQ(serves, 0);
  gate.SessionOpened();
  EXPECT_EQ(serves, 1);
}

}  // namespace
