#pragma once
// A loop on the real clock for the socket suites: it sleeps in poll(2) on the watched
// descriptors, at most 20 ms at a time, so a test's own conditions are asked often.

#include <poll.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/base/EventLoopBase.h"

class TPollLoop : public TEventLoopBase {
 public:
  TPollLoop() : TEventLoopBase(SteadyClock) {}

 protected:
  bool WaitUntil(std::int64_t deadlineNs) override {
    std::vector<pollfd> fds;
    for (const auto& [id, w] : Watches())
      fds.push_back({w.Fd, static_cast<short>(w.Mode == TWatchMode::Read ? POLLIN : POLLOUT), 0});
    const std::int64_t left = deadlineNs == Never ? 20'000'000 : deadlineNs - Clock.NowNs();
    ::poll(fds.data(), fds.size(), static_cast<int>(std::clamp<std::int64_t>(left / 1'000'000, 0, 20)));
    return true;
  }

 private:
  TSteadyClock SteadyClock;
};
