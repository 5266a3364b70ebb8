#pragma once
// An automation server on a loop thread of its own, as a remote client meets it. The
// caller makes its handler on that thread, where it lives while the server runs.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/base/PollEventLoop.h"
#include "remote/AutomationServer.h"

class TBenchServerThread {
 public:
  using TServe = std::function<void(IAutomationHandler&)>;

  // `withHandler` makes the handler and hands it to its argument, which serves it from
  // `folder` until Stop. Returns once the server listens, or has failed to.
  TBenchServerThread(const std::string& folder, std::function<void(const TServe&)> withHandler)
      : Thread([this, folder, withHandler = std::move(withHandler)] {
          OwnedLoop = MakePollEventLoop();
          IEventLoop& loop = *OwnedLoop;
          withHandler([&](IAutomationHandler& handler) {
            TAutomationServer server(loop, handler);
            if (server.Claim(folder) && server.Listen()) Path = server.socketPath();
            Loop = &loop;
            Ready = true;
            loop.run();
            server.Stop();
          });
        }) {
    while (!Ready) std::this_thread::yield();
  }
  ~TBenchServerThread() {
    if (Thread.joinable()) Stop();
  }
  TBenchServerThread(const TBenchServerThread&) = delete;
  TBenchServerThread& operator=(const TBenchServerThread&) = delete;

  // The server's loop, for a handler that waits on it: set before the server serves.
  IEventLoop& EventLoop() const { return *Loop; }

  // The server's socket; empty when it does not listen.
  const std::string& SocketPath() const { return Path; }

  void Stop() {
    Loop->requestShutdown();
    Thread.join();
  }

 private:
  std::atomic<bool> Ready{false};
  std::string Path;
  IEventLoop* Loop = nullptr;
  // Made on the thread, but freed here once it has ended: the thread leaves its loop as soon
  // as the shutdown is flagged, while requestShutdown may still be waking the loop up.
  std::unique_ptr<IEventLoop> OwnedLoop;
  std::thread Thread;  // last: it starts once the fields above are made
};
