#pragma once
// Automation clients driven from a loop the test turns, and a manual loop that waits for
// their sockets: Qt-free, for the suites on the Qt loop and those on the manual loop alike.

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/EventLoop.h"
#include "remote/AutomationClient.h"
#include "remote/PathText.h"
#include "tests/support/ManualEventLoop.h"

// Only keeps a broken build from hanging; nothing measures time with it.
inline constexpr std::int64_t SocketPatience = 120'000;

// A client driven from the loop: its descriptor is watched, its replies recorded.
class TLoopClient {
 public:
  TLoopClient(IEventLoop& loop, const std::string& path, const char* name) : Loop(loop) {
    Client.OnReply = [this](const TReplyFrame& reply) {
      Replies.push_back(reply);
      if (OnReply) OnReply(reply);
    };
    EXPECT_EQ(Client.Start(path, TPeerRole::Client, name), 0u);
    Watch = Loop.watchDescriptor(Client.fd(), TWatchMode::Read, [this] { Client.processIncoming(); });
    Loop.pumpUntil([this] { return Client.Welcomed(); }, SocketPatience);
  }
  ~TLoopClient() { Loop.unwatchDescriptor(Watch); }

  // Sends the call in the path text form.
  void Send(const std::string& text) {
    TPathCall call;
    std::string error;
    ASSERT_TRUE(ParsePathCall(text, call, error)) << error;
    Kinds.push_back(call.Kind);
    Client.send(call);
    Client.processIncoming();
  }
  // Reads what has arrived without the loop, for when the loop no longer runs.
  void Drain() { Client.processIncoming(); }
  // The session the server opened for it.
  int Session() const { return static_cast<int>(Client.Welcome().Session); }
  // Hangs up.
  void Close() {
    Loop.unwatchDescriptor(Watch);
    Watch = 0;
    Client.Close();
  }
  std::string Reply(std::size_t i) const {
    return i < Replies.size() ? FormatReplyText(Replies[i], Kinds[i]) : std::string("(none)");
  }

  std::vector<TReplyFrame> Replies;
  std::function<void(const TReplyFrame&)> OnReply;

 private:
  IEventLoop& Loop;
  TAutomationClient Client;
  std::vector<TMemberKind> Kinds;
  TWatchId Watch = 0;
};

// Runs `act` once, from a timer of the loop looking every `everyMs`, as soon as `ready`
// holds: inside whatever pump turns the loop then.
inline void RunWhenTrue(IEventLoop& loop, std::int64_t everyMs, std::function<bool()> ready,
                        std::function<void()> act) {
  auto timer = std::make_shared<TTimerId>(0);
  *timer = loop.startTimer(everyMs, true, [&loop, timer, ready = std::move(ready), act = std::move(act)] {
    if (!ready()) return;
    loop.stopTimer(*timer);
    act();
  });
}

// The manual loop on the fake clock, as the model's suites run it, waiting for the sockets
// as well: the clock moves to the next timer only when nothing is posted or readable.
class TSocketAwareLoop : public ManualEventLoop {
 public:
  using ManualEventLoop::ManualEventLoop;
  // Runs after every turn of every pump.
  std::function<void()> AfterTurn;

 protected:
  void ProcessOtherEvents() override {
    if (AfterTurn) AfterTurn();
  }
  bool WaitUntil(std::int64_t deadlineNs) override {
    // The session's threads get a moment to post what they have.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (HasPosts() || AnyWatchReady()) return true;
    return ManualEventLoop::WaitUntil(deadlineNs);
  }

 private:
  bool AnyWatchReady() const {
    std::vector<pollfd> fds;
    for (const auto& [id, watch] : Watches())
      fds.push_back({watch.Fd, static_cast<short>(watch.Mode == TWatchMode::Read ? POLLIN : POLLOUT), 0});
    return !fds.empty() && ::poll(fds.data(), fds.size(), 0) > 0;
  }
};

// Pumps `loop` until `done`; gives up only when a broken build hangs.
inline bool PumpLoopUntil(IEventLoop& loop, const std::function<bool()>& done) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(SocketPatience);
  while (!done()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    loop.pumpUntil(done, 100);
  }
  return true;
}

// Sends a call that needs no following and pumps `loop` until it is answered.
inline std::string CallOnLoop(IEventLoop& loop, TLoopClient& client, const std::string& text) {
  const std::size_t at = client.Replies.size();
  client.Send(text);
  EXPECT_TRUE(PumpLoopUntil(loop, [&] { return client.Replies.size() > at; })) << text;
  return client.Reply(at);
}
