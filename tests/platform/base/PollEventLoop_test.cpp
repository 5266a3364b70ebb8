/*
 * Runs the poll-based event loop against real threads, pipes and the monotonic clock. Each test
 * makes its own loop and drives it with pumpUntil on the test's thread, where posted work,
 * descriptor watches and timers run their callbacks. Other threads reach the loop through a poster
 * or a shutdown request, and are joined before the locals they use go away.
 */
#include "platform/base/PollEventLoop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/base/Clock.h"

namespace {

// Keeps a broken loop from hanging the suite; nothing measures time with it.
constexpr std::int64_t Patience = 20'000;

// Both ends start at -1, so if pipe() fails the destructor's close calls get an invalid descriptor
// and not one owned by something else.
struct Pipe {
  int Fd[2] = {-1, -1};
  Pipe() { EXPECT_EQ(::pipe(Fd), 0); }
  ~Pipe() {
    ::close(Fd[0]);
    ::close(Fd[1]);
  }
};

TEST(PollEventLoop, PostsFromOtherThreadsWakeABlockedPumpAndRunInOrder) {
  auto loop = MakePollEventLoop();
  constexpr int Threads = 3, PerThread = 300;
  std::vector<int> next(Threads, 0);
  int total = 0;
  bool wrongOrder = false;
  std::vector<std::thread> posters;
  for (int t = 0; t < Threads; ++t) {
    // The poster is taken here, on the loop's thread, and moved into the new one. The counters
    // need no lock because the posted callbacks touch them inside the pump.
    posters.emplace_back([&, t, poster = loop->poster()] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      for (int i = 0; i < PerThread; ++i) {
        poster.post([&, t, i] {
          // Order is checked per thread, not between threads: if post 5 of a thread ran while its
          // next was 4, the flag would be set, and |= keeps it set afterwards.
          wrongOrder |= next[t] != i;
          next[t] = i + 1;
          ++total;
        });
      }
    });
  }
  EXPECT_EQ(loop->pumpUntil([&] { return total == Threads * PerThread; }, Patience),
            TPumpResult::ConditionMet);
  for (auto& t : posters) t.join();
  EXPECT_FALSE(wrongOrder);
}

TEST(PollEventLoop, ReadableDescriptorCallsItsWatchUntilUnwatchedFromInside) {
  auto loop = MakePollEventLoop();
  Pipe pipe;
  int calls = 0;
  TWatchId id = 0;
  // The callback captures id by reference, since its value is known only once this call returns.
  id = loop->watchDescriptor(pipe.Fd[0], TWatchMode::Read, [&] {
    char byte = 0;
    ASSERT_EQ(::read(pipe.Fd[0], &byte, 1), 1);
    if (++calls == 2) loop->unwatchDescriptor(id);
  });
  ASSERT_NE(id, 0u);
  std::thread writer([fd = pipe.Fd[1]] {
    for (int i = 0; i < 3; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ASSERT_EQ(::write(fd, "x", 1), 1);
    }
  });
  EXPECT_EQ(loop->pumpUntil([&] { return calls == 2; }, Patience), TPumpResult::ConditionMet);
  // After the join all three bytes are written and two are read, so the next pump starts with the
  // descriptor readable.
  writer.join();
  // The third byte waits unread: the removed watch is not called again.
  EXPECT_EQ(loop->pumpUntil([] { return false; }, 30), TPumpResult::TimedOut);
  EXPECT_EQ(calls, 2);
}

TEST(PollEventLoop, WritableWatchAndNestedPumpDoNotCallARunningWatchAgain) {
  auto loop = MakePollEventLoop();
  Pipe pipe;
  int outer = 0;
  bool posted = false;
  TWatchId id = 0;
  id = loop->watchDescriptor(pipe.Fd[1], TWatchMode::Write, [&] {
    ++outer;
    loop->post([&] { posted = true; });
    // The pipe stays writable: a nested pump must serve the post, not call us again.
    EXPECT_EQ(loop->pumpUntil([&] { return posted; }, Patience), TPumpResult::ConditionMet);
    loop->unwatchDescriptor(id);
  });
  EXPECT_EQ(loop->pumpUntil([&] { return outer > 0 && posted; }, Patience), TPumpResult::ConditionMet);
  EXPECT_EQ(outer, 1);
}

TEST(PollEventLoop, TimersFireOnTheRealClockAndAnIdlePumpTimesOut) {
  auto loop = MakePollEventLoop();
  IClock& clock = MonotonicClock();
  const std::int64_t start = clock.NowMs();
  bool fired = false;
  loop->startTimer(30, false, [&] { fired = true; });
  EXPECT_EQ(loop->pumpUntil([&] { return fired; }, Patience), TPumpResult::ConditionMet);
  EXPECT_GE(clock.NowMs() - start, 30);
  // Nothing watched and no timer: the pump still ends at its deadline.
  EXPECT_EQ(loop->pumpUntil([] { return false; }, 20), TPumpResult::TimedOut);
  // Both waits count from the same start: 30 ms for the timer plus 20 ms for the idle pump.
  EXPECT_GE(clock.NowMs() - start, 50);
}

TEST(PollEventLoop, ShutdownFromAnotherThreadEndsAPumpWithoutDeadlineAndDropsLaterPosts) {
  auto loop = MakePollEventLoop();
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    loop->requestShutdown();
  });
  // With no deadline and a condition that stays false, the shutdown request is what ends this
  // pump.
  EXPECT_EQ(loop->pumpUntil([] { return false; }, NoTimeout), TPumpResult::ShuttingDown);
  stopper.join();
  EXPECT_FALSE(loop->post([] {}));
  EXPECT_EQ(loop->watchDescriptor(0, TWatchMode::Read, [] {}), 0u);
}

TEST(PollEventLoop, APosterOutlivingTheLoopIsDroppedSafely) {
  TPoster poster;
  {
    auto loop = MakePollEventLoop();
    poster = loop->poster();
  }
  EXPECT_FALSE(poster.post([] {}));
}

}  // namespace
