/*
 * Checks that events posted through a sender reach the handler of its receiver on the thread that
 * pumps the loop, and that they stop once the run they belong to is over. A receiver hands out a
 * sender with Connect, Post queues a message with one parameter, and nothing is handled until the
 * test pumps the loop. The tests pack both numbers into one int, so that a single vector
 * comparison covers content and order.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "core/Errors.h"
#include "engine/link/SessionEvents.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ManualEventLoop.h"

namespace {

class SessionEventsTest : public ::testing::Test {
 protected:
  void Pump() { Loop.pumpUntil([] { return false; }, 0); }
  FakeClock Clock;
  ManualEventLoop Loop{Clock};
  std::vector<int> Handled;  // message * 10 + wParam
  // Held in an optional so that a test can replace or destroy the receiver while senders it handed
  // out still exist.
  std::optional<TSessionReceiver> Receiver{std::in_place, &Loop,
                                           [this](int message, int wParam) { Handled.push_back(message * 10 + wParam); }};
};

TEST_F(SessionEventsTest, EventsFromAWorkerThreadReachTheLoopThreadInOrder) {
  // This sender belongs to the receiver that the emplace below destroys, so its later post must
  // leave no trace in Handled.
  const TSessionSender sender = Receiver->Connect();
  const auto loopThread = std::this_thread::get_id();
  bool onLoopThread = true;
  Receiver.emplace(&Loop, [&](int message, int wParam) {
    onLoopThread &= std::this_thread::get_id() == loopThread;
    Handled.push_back(message * 10 + wParam);
  });
  const TSessionSender worker = Receiver->Connect();
  std::thread([&] {
    worker.Post(WM_SCANNER_REPLIES, 1);
    worker.Post(WM_SCANNER_IOERROR, IOErrorOfWriter);
  }).join();
  sender.Post(WM_SCANNER_REPLIES, 1);  // from the receiver that was replaced
  Pump();
  // Message 1667 with parameter 1 gives 16671. The stale sender's identical event would show up as
  // a second 16671 at the end.
  EXPECT_EQ(Handled, (std::vector<int>{16671, 16653}));
  EXPECT_TRUE(onLoopThread);
}

TEST_F(SessionEventsTest, EventsOfAnEndedRunDoNothing) {
  struct TCase {
    const char* Name;
    void (*End)(std::optional<TSessionReceiver>& receiver);
  };
  const std::vector<TCase> cases = {
      {"disconnected", [](std::optional<TSessionReceiver>& r) { r->Disconnect(); }},
      {"connected again for a new run", [](std::optional<TSessionReceiver>& r) { r->Connect(); }},
      {"destroyed", [](std::optional<TSessionReceiver>& r) { r.reset(); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Handled.clear();
    Receiver.emplace(&Loop, [this](int message, int wParam) { Handled.push_back(message * 10 + wParam); });
    const TSessionSender sender = Receiver->Connect();
    sender.Post(WM_SCANNER_REPLIES, 1);  // already waiting in the loop when the run ends
    c.End(Receiver);
    sender.Post(WM_SCANNER_IOERROR, IOErrorOfReader);
    Pump();
    EXPECT_TRUE(Handled.empty());
  }
}

TEST_F(SessionEventsTest, AHandlerMayDestroyItsReceiver) {
  Receiver.emplace(&Loop, [this](int message, int) {
    Handled.push_back(message);
    // Resetting is the last statement because it can end the life of the running handler, so no
    // capture may be used after it. The second queued event must then find no receiver.
    Receiver.reset();
  });
  const TSessionSender sender = Receiver->Connect();
  sender.Post(WM_SCANNER_IOERROR, IOErrorOfReader);
  sender.Post(WM_SCANNER_IOERROR, IOErrorOfWriter);
  Pump();
  EXPECT_EQ(Handled, std::vector<int>{WM_SCANNER_IOERROR});
}

TEST_F(SessionEventsTest, WithoutAnEventLoopTheReceiverIsRefused) {
  auto expectRefused = [](IEventLoop* loop) {
    try {
      TSessionReceiver receiver(loop, [](int, int) {});
      ADD_FAILURE() << "no error";
    } catch (const ECommandError& error) {
      EXPECT_EQ(error.Code, 300);
      EXPECT_STREQ(error.what(), "Error -- AllocateHWnd(ThreadsWndProc);");
    }
  };
  expectRefused(nullptr);
  expectRefused(EventLoop.get());  // none installed
  // A loop that is shutting down is refused with the same error as no loop at all.
  Loop.requestShutdown();
  expectRefused(&Loop);
}

}  // namespace
