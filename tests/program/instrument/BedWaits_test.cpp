// The bed's own waits: a wait whose condition never holds gives up at its patience,
// whatever the condition reads and however busy the box is, and one whose condition comes
// true through a change from elsewhere sees it.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

#include "tests/program/instrument/InstrumentSuite.h"
#include "tests/support/EmulatedAnalyzer/ProgramOnBed.h"

namespace {

using namespace std::chrono_literals;

class BedWaits : public TBedTest {};

// Runs the wait on a thread of its own, so that a wait that never gives up ends the suite
// with the reason here instead of holding it until ctest's time-out (the thread cannot be
// stopped, nor the box it waits on ended under it).
struct TWaitOutcome {
  bool Held = false;
  std::chrono::steady_clock::duration Took{};
};
TWaitOutcome Wait(TEmulatedAnalyzer& box, const std::function<bool()>& condition, std::chrono::milliseconds patience,
                  const char* what) {
  TWaitOutcome outcome;
  const auto start = std::chrono::steady_clock::now();
  std::promise<bool> done;
  std::future<bool> held = done.get_future();
  std::thread waiter([&] { done.set_value(box.WaitUntil(condition, patience)); });
  if (held.wait_for(patience + 60s) != std::future_status::ready) {
    std::fprintf(stderr, "BedWaits: the wait that %s was still waiting a minute after its patience\n", what);
    std::abort();
  }
  waiter.join();
  outcome.Held = held.get();
  outcome.Took = std::chrono::steady_clock::now() - start;
  return outcome;
}

TEST_F(BedWaits, AWaitGivesUpAtItsPatienceWhateverItsConditionReads) {
  TEmulatedAnalyzer& box = AddBox(AnalyzerSetupForRow(2));
  constexpr auto Patience = 300ms;
  const struct {
    const char* What;
    std::function<bool()> Condition;
    bool BusyBox;  // another thread changes the box all the while
  } cases[] = {
      {"reads nothing", [] { return false; }, false},
      {"reads the box's core", [&box] { return BoxPoints(box) == ~std::uint64_t{0}; }, false},
      {"reads the bus's counts", [&box] { return box.Counts().Paused; }, false},
      {"reads the core while the box keeps changing", [&box] { return BoxPoints(box) == ~std::uint64_t{0}; }, true},
  };
  for (const auto& c : cases) {
    std::atomic<bool> stop{false};
    std::thread busy;
    if (c.BusyBox) {
      busy = std::thread([&] {
        while (!stop) box.WithCore([](TAnalyzerCore&) {});
      });
    }
    const TWaitOutcome outcome = Wait(box, c.Condition, Patience, c.What);
    stop = true;
    if (busy.joinable()) busy.join();
    EXPECT_FALSE(outcome.Held) << c.What;
    EXPECT_GE(outcome.Took, Patience) << c.What << ": gave up before its patience";
  }
}

// The condition's own reads are discounted, not the changes that others make meanwhile:
// a change made while the condition is being asked still wakes the wait.
TEST_F(BedWaits, AChangeFromElsewhereIsSeenThoughTheConditionReadsTheBox) {
  TEmulatedAnalyzer& box = AddBox(AnalyzerSetupForRow(2));
  std::atomic<bool> ready{false};
  std::atomic<int> asked{0};
  std::thread other;
  const TWaitOutcome outcome = Wait(
      box,
      [&] {
        (void)BoxPoints(box);
        if (++asked == 1) {
          // The change comes while the first asking is still on: the wait must not take it
          // for the condition's own.
          other = std::thread([&] {
            ready = true;
            box.WithCore([](TAnalyzerCore&) {});
          });
          other.join();
        }
        return asked > 1 && ready.load();
      },
      60s, "is woken by a change from elsewhere");
  EXPECT_TRUE(outcome.Held);
}

}  // namespace
