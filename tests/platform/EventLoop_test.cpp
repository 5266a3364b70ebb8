#include <gtest/gtest.h>

#include <QEventLoop>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/QtEventLoop.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ManualEventLoop.h"

namespace {

// A generous bound for the Qt loop's waits on other threads and real timers; it only
// keeps a broken build from hanging, the tests never measure time with it.
constexpr std::int64_t Patience = 20'000;

struct ManualBackend {
  static constexpr bool Manual = true;
  FakeClock Clock;
  std::unique_ptr<IEventLoop> Loop = std::make_unique<ManualEventLoop>(Clock);
};

struct QtBackend {
  static constexpr bool Manual = false;
  std::unique_ptr<IEventLoop> Loop = MakeQtEventLoop();
};

template <class Backend>
class EventLoopTest : public ::testing::Test {
 protected:
  IEventLoop& Loop() { return *B.Loop; }
  Backend B;
};

using Backends = ::testing::Types<ManualBackend, QtBackend>;
TYPED_TEST_SUITE(EventLoopTest, Backends);

TYPED_TEST(EventLoopTest, PostsFromFourThreadsRunOnTheLoopThreadInEachThreadsOrder) {
  constexpr int Threads = 4;
  constexpr int PerThread = 500;
  const std::thread::id loopThread = std::this_thread::get_id();
  std::vector<int> next(Threads, 0);
  int total = 0;
  bool wrongThread = false, wrongOrder = false;
  std::vector<std::thread> posters;
  for (int t = 0; t < Threads; ++t) {
    posters.emplace_back([&, t, poster = this->Loop().poster()] {
      for (int i = 0; i < PerThread; ++i) {
        poster.post([&, t, i] {
          wrongThread |= std::this_thread::get_id() != loopThread;
          wrongOrder |= next[t] != i;
          next[t] = i + 1;
          ++total;
        });
      }
    });
  }
  if constexpr (TypeParam::Manual) {
    for (auto& p : posters) p.join();
  }
  EXPECT_EQ(this->Loop().pumpUntil([&] { return total == Threads * PerThread; }, Patience),
            TPumpResult::ConditionMet);
  if constexpr (!TypeParam::Manual) {
    for (auto& p : posters) p.join();
  }
  EXPECT_FALSE(wrongThread);
  EXPECT_FALSE(wrongOrder);
}

TYPED_TEST(EventLoopTest, PumpsReportConditionTimeoutAndShutdownAndNest) {
  IEventLoop& loop = this->Loop();
  EXPECT_EQ(loop.pumpUntil([] { return true; }, 0), TPumpResult::ConditionMet);

  // Timeout 0 handles what is already waiting, once.
  int ran = 0;
  loop.post([&] { ++ran; });
  loop.post([&] { ++ran; });
  EXPECT_EQ(loop.pumpUntil([] { return false; }, 0), TPumpResult::TimedOut);
  EXPECT_EQ(ran, 2);
  EXPECT_EQ(loop.pumpUntil([] { return false; }, 20), TPumpResult::TimedOut);

  // A pump nested in a post sees the later posts; its results do not end the outer pump.
  bool innerSet = false, outerSet = false;
  std::vector<TPumpResult> inner;
  loop.post([&] {
    inner.push_back(loop.pumpUntil([&] { return innerSet; }, Patience));
    inner.push_back(loop.pumpUntil([] { return false; }, 10));
    outerSet = true;
  });
  loop.post([&] { innerSet = true; });
  EXPECT_EQ(loop.pumpUntil([&] { return outerSet; }, Patience), TPumpResult::ConditionMet);
  EXPECT_EQ(inner, (std::vector{TPumpResult::ConditionMet, TPumpResult::TimedOut}));
}

// Work that posts more work as fast as the loop runs it (a thread announcing replies, a
// chain of posts) never keeps a turn from ending: what is posted during a turn waits for
// the next one, and descriptors, timers and the pump's condition are looked at in between.
TYPED_TEST(EventLoopTest, WorkPostedDuringATurnWaitsForTheNextTurn) {
  IEventLoop& loop = this->Loop();
  // Long enough that a loop running it in one turn is seen, short enough to end anyway.
  constexpr int Links = 1000;
  int chain = 0;
  std::function<void()> link = [&] {
    if (++chain < Links) loop.post(link);
  };
  loop.post(link);
  EXPECT_EQ(loop.pumpUntil([] { return false; }, 0), TPumpResult::TimedOut);
  // Qt's turn also delivers the wake-ups of the loop's own earlier dispatches, each one
  // more link: a few, never the chain.
  if constexpr (TypeParam::Manual) {
    EXPECT_EQ(chain, 1);
  } else {
    EXPECT_LT(chain, 50);
  }
  const int first = chain;
  EXPECT_EQ(loop.pumpUntil([] { return false; }, 0), TPumpResult::TimedOut);
  if constexpr (TypeParam::Manual) {
    EXPECT_EQ(chain, 2);
  } else {
    EXPECT_GT(chain, first);
    EXPECT_LT(chain, first + 50);
  }

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], "x", 1), 1);
  bool watched = false;
  const TWatchId id = loop.watchDescriptor(fds[0], TWatchMode::Read, [&] { watched = true; });
  EXPECT_EQ(loop.pumpUntil([&] { return watched; }, Patience), TPumpResult::ConditionMet);
  EXPECT_LT(chain, Links);
  loop.unwatchDescriptor(id);
  EXPECT_EQ(loop.pumpUntil([&] { return chain == Links; }, Patience), TPumpResult::ConditionMet);
  ::close(fds[0]);
  ::close(fds[1]);
}

TYPED_TEST(EventLoopTest, ShutdownInANestedPumpReturnsEveryPumpAndStopsTheLoop) {
  IEventLoop& loop = this->Loop();
  std::vector<TPumpResult> results;
  int firedAfter = 0;
  loop.startTimer(1, true, [&] { ++firedAfter; });
  loop.post([&] {
    loop.post([&] {
      loop.post([&] { ++firedAfter; });  // waiting at shutdown: dropped
      loop.requestShutdown();
    });
    results.push_back(loop.pumpUntil([] { return false; }, NoTimeout));
  });
  firedAfter = 0;
  results.push_back(loop.pumpUntil([] { return false; }, NoTimeout));
  EXPECT_EQ(results, (std::vector{TPumpResult::ShuttingDown, TPumpResult::ShuttingDown}));
  EXPECT_TRUE(loop.shuttingDown());
  const int before = firedAfter;
  EXPECT_EQ(loop.pumpUntil([] { return true; }, Patience), TPumpResult::ShuttingDown);
  EXPECT_FALSE(loop.post([&] { ++firedAfter; }));
  EXPECT_EQ(loop.startTimer(1, false, [&] { ++firedAfter; }), 0u);
  loop.run();
  EXPECT_EQ(firedAfter, before);
}

TYPED_TEST(EventLoopTest, DroppedPostsFreeTheirCapturesAndPostersOutliveTheLoop) {
  auto token = std::make_shared<int>(0);
  TPoster poster = this->Loop().poster();
  EXPECT_TRUE(poster.post([token] { ++*token; }));
  EXPECT_EQ(token.use_count(), 2);
  this->Loop().requestShutdown();
  EXPECT_EQ(token.use_count(), 1);
  EXPECT_FALSE(poster.post([token] { ++*token; }));
  EXPECT_EQ(token.use_count(), 1);

  // A thread still posting while the loop is destroyed.
  std::atomic<bool> stop{false};
  std::atomic<int> accepted{0};
  auto fresh = std::make_unique<TypeParam>();
  std::thread worker([&, p = fresh->Loop->poster()] {
    while (!stop) accepted += p.post([token] { ++*token; }) ? 1 : 0;
  });
  while (accepted == 0) std::this_thread::yield();
  fresh.reset();
  const int atDestruction = accepted;
  for (int i = 0; i < 1000; ++i) std::this_thread::yield();
  stop = true;
  worker.join();
  EXPECT_LE(accepted - atDestruction, 1);  // at most the one racing the close
  EXPECT_EQ(*token, 0);
  EXPECT_EQ(token.use_count(), 1);
  EXPECT_FALSE(TPoster().post([] {}));
}

TYPED_TEST(EventLoopTest, TimersFireOnTheLoopThreadAndStop) {
  IEventLoop& loop = this->Loop();
  int once = 0, periodic = 0, stopped = 0;
  const TTimerId never = loop.startTimer(5, false, [&] { ++stopped; });
  loop.startTimer(5, false, [&] { ++once; });
  TTimerId id = 0;
  id = loop.startTimer(2, true, [&] {
    if (++periodic == 3) loop.stopTimer(id);
  });
  EXPECT_NE(id, 0u);
  loop.stopTimer(never);
  loop.stopTimer(never);
  loop.stopTimer(12345);
  EXPECT_EQ(loop.pumpUntil([&] { return once == 1 && periodic == 3; }, Patience),
            TPumpResult::ConditionMet);
  loop.pumpUntil([] { return false; }, 30);
  EXPECT_EQ(once, 1);
  EXPECT_EQ(periodic, 3);
  EXPECT_EQ(stopped, 0);
}

TYPED_TEST(EventLoopTest, NestedPumpNeverReentersARunningTimer) {
  IEventLoop& loop = this->Loop();
  int depth = 0, maxDepth = 0, outerCalls = 0, other = 0;
  TTimerId outer = 0;
  outer = loop.startTimer(1, true, [&] {
    maxDepth = std::max(maxDepth, ++depth);
    ++outerCalls;
    const int start = other;
    loop.pumpUntil([&] { return other >= start + 5; }, Patience);
    --depth;
    if (outerCalls == 2) loop.stopTimer(outer);
  });
  loop.startTimer(1, true, [&] { ++other; });
  EXPECT_EQ(loop.pumpUntil([&] { return outerCalls == 2 && depth == 0; }, Patience),
            TPumpResult::ConditionMet);
  EXPECT_EQ(maxDepth, 1);
  EXPECT_GE(other, 10);
}

// A pipe's read end watched: a byte written (from another thread on the Qt loop, so the
// waiting pump must be woken by the descriptor) is read from the loop; a removed watch is
// never called again, also when removed from inside its own callback.
TYPED_TEST(EventLoopTest, DescriptorWatchesCallWhenReadyUntilRemoved) {
  IEventLoop& loop = this->Loop();
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::vector<char> got;
  TWatchId id = 0;
  id = loop.watchDescriptor(fds[0], TWatchMode::Read, [&] {
    char c = 0;
    if (::read(fds[0], &c, 1) == 1) got.push_back(c);
    if (c == 'b') loop.unwatchDescriptor(id);
  });
  ASSERT_NE(id, 0u);
  int writable = 0;
  TWatchId writeId = 0;
  writeId = loop.watchDescriptor(fds[1], TWatchMode::Write, [&] {
    ++writable;
    loop.unwatchDescriptor(writeId);
  });
  std::thread writer;
  if constexpr (TypeParam::Manual) {
    ASSERT_EQ(::write(fds[1], "ab", 2), 2);
  } else {
    writer = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      (void)::write(fds[1], "ab", 2);
    });
  }
  EXPECT_EQ(loop.pumpUntil([&] { return got.size() == 2; }, Patience), TPumpResult::ConditionMet);
  if (writer.joinable()) writer.join();
  ASSERT_EQ(::write(fds[1], "c", 1), 1);
  loop.pumpUntil([] { return false; }, 30);
  EXPECT_EQ(got, (std::vector<char>{'a', 'b'}));
  EXPECT_EQ(writable, 1);
  loop.unwatchDescriptor(id);  // already gone: ignored
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(ManualEventLoop, PeriodicTimerKeepsItsRateAndFiresOnceAfterAStall) {
  FakeClock clock;
  ManualEventLoop loop(clock);
  std::vector<std::int64_t> firedAtMs;
  const std::int64_t startMs = clock.NowMs();
  loop.startTimer(1000, true, [&] { firedAtMs.push_back(clock.NowMs() - startMs); });
  EXPECT_EQ(loop.pumpUntil([] { return false; }, 10'000), TPumpResult::TimedOut);
  EXPECT_EQ(firedAtMs, (std::vector<std::int64_t>{1000, 2000, 3000, 4000, 5000, 6000, 7000,
                                                  8000, 9000, 10000}));
  firedAtMs.clear();
  clock.AdvanceMs(5'000);  // the loop thread was busy
  loop.pumpUntil([] { return false; }, 0);
  EXPECT_EQ(firedAtMs, (std::vector<std::int64_t>{15000}));
  loop.pumpUntil([] { return false; }, 1'500);
  EXPECT_EQ(firedAtMs, (std::vector<std::int64_t>{15000, 16000}));
}

TEST(ManualEventLoop, IdlePumpWithoutTimersOrDeadlineEnds) {
  FakeClock clock;
  ManualEventLoop loop(clock);
  EXPECT_EQ(loop.pumpUntil([] { return false; }, NoTimeout), TPumpResult::TimedOut);
}

TEST(QtEventLoop, QtsOwnNestedLoopsServePostsAndTimers) {
  auto loop = MakeQtEventLoop();
  int posted = 0, fired = 0;
  QEventLoop modal;  // what a modal dialog runs
  loop->post([&] { ++posted; });
  loop->startTimer(2, false, [&] {
    ++fired;
    modal.quit();
  });
  EXPECT_EQ(modal.exec(), 0);
  EXPECT_EQ(posted, 1);
  EXPECT_EQ(fired, 1);
}

// Waits end at their moment, never before it, however they nest: a pump nested in an
// event of an outer pump's wait, with a deadline of its own, leaves the outer's deadline
// in force (the rescue timer only ends a wait that would otherwise last for ever).
TEST(QtEventLoop, TimersAndPumpDeadlinesNeverEndEarly) {
  auto loop = MakeQtEventLoop();
  const auto now = [] { return std::chrono::steady_clock::now(); };
  const auto start = now();
  std::chrono::steady_clock::time_point fired{};
  loop->startTimer(3, false, [&] { fired = now(); });
  std::chrono::steady_clock::duration innerWaited{};
  loop->post([&] {
    const auto innerStart = now();
    EXPECT_EQ(loop->pumpUntil([] { return false; }, 5), TPumpResult::TimedOut);
    innerWaited = now() - innerStart;
  });
  bool rescued = false;
  loop->startTimer(Patience, false, [&] { rescued = true; });
  EXPECT_EQ(loop->pumpUntil([&] { return rescued; }, 30), TPumpResult::TimedOut);
  const auto outerWaited = now() - start;
  EXPECT_FALSE(rescued);
  EXPECT_GE(fired - start, std::chrono::milliseconds(3));
  EXPECT_GE(innerWaited, std::chrono::milliseconds(5));
  EXPECT_GE(outerWaited, std::chrono::milliseconds(30));
}

// A wait nested in an event that Qt delivers inside an outer pump's own wait (a box opened
// from a queued call, say) leaves the outer wait with its deadline: when the nested wait
// returns, Qt goes back to sleep in that outer wait, which must still wake at its moment.
TEST(QtEventLoop, AWaitNestedInsideAnotherWaitLeavesTheOuterDeadlineInForce) {
  auto loop = MakeQtEventLoop();
  bool rescued = false;
  loop->startTimer(Patience, false, [&] { rescued = true; });
  QObject context;
  std::vector<TPumpResult> inner;
  // The second call is queued while Qt delivers the first, so Qt delivers it only in its
  // next round: the one in which the outer pump waits.
  QMetaObject::invokeMethod(
      &context,
      [&] {
        QMetaObject::invokeMethod(
            &context, [&] { inner.push_back(loop->pumpUntil([] { return false; }, 5)); }, Qt::QueuedConnection);
      },
      Qt::QueuedConnection);
  EXPECT_EQ(loop->pumpUntil([&] { return rescued; }, 40), TPumpResult::TimedOut);
  EXPECT_EQ(inner, std::vector{TPumpResult::TimedOut});
  EXPECT_FALSE(rescued);
}

TEST(QtEventLoop, ShutdownFromAnotherThreadWakesAWaitingPump) {
  auto loop = MakeQtEventLoop();
  std::thread other([&] { loop->requestShutdown(); });
  EXPECT_EQ(loop->pumpUntil([] { return false; }, NoTimeout), TPumpResult::ShuttingDown);
  other.join();
}

}  // namespace
