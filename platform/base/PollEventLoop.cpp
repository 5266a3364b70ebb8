#include "platform/base/PollEventLoop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/base/EventLoopBase.h"

namespace {

// Milliseconds to wait for `deadlineNs`, rounded up so a wait never ends early; a day at
// most per poll, the pump waits again after it.
int WaitMs(std::int64_t deadlineNs, std::int64_t nowNs) {
  if (deadlineNs == TEventLoopBase::Never) return 24 * 3600 * 1000;
  const std::int64_t ms = (std::max<std::int64_t>(deadlineNs - nowNs, 0) + 999'999) / 1'000'000;
  return static_cast<int>(std::min<std::int64_t>(ms, 24LL * 3600 * 1000));
}

class TPollEventLoop : public TEventLoopBase {
 public:
  TPollEventLoop(IClock& clock, int wakeFd) : TEventLoopBase(clock), WakeFd(wakeFd) {
    SetWake([fd = WakeFd] { Ring(fd); });
  }

  ~TPollEventLoop() override {
    // The queue may still be held by posters on other threads: closed first, it no
    // longer rings the descriptor that is closed next.
    CloseQueue();
    ::close(WakeFd);
  }

 protected:
  bool WaitUntil(std::int64_t deadlineNs) override {
    if (HasPosts()) return true;
    std::vector<pollfd> fds;
    fds.reserve(Watches().size() + 1);
    fds.push_back({WakeFd, POLLIN, 0});
    for (const auto& [id, watch] : Watches()) {
      // A watch whose callback runs (a pump nested in it) would only spin the loop.
      if (watch.Running) continue;
      fds.push_back({watch.Fd, static_cast<short>(watch.Mode == TWatchMode::Read ? POLLIN : POLLOUT), 0});
    }
    const int ready = ::poll(fds.data(), fds.size(), WaitMs(deadlineNs, Clock.NowNs()));
    if (ready > 0 && (fds[0].revents & POLLIN) != 0) Drain();
    // The watches' callbacks run from the pump's dispatch, which polls them itself.
    return true;
  }

  void ShutdownRequested() override { Ring(WakeFd); }

 private:
  static void Ring(int fd) {
    const std::uint64_t one = 1;
    // A full counter already wakes the loop; nothing else can fail here.
    [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
  }
  void Drain() {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(WakeFd, &count, sizeof count);
  }

  int WakeFd;
};

}  // namespace

std::unique_ptr<IEventLoop> MakePollEventLoop(IClock* clock) {
  const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
  return std::make_unique<TPollEventLoop>(clock != nullptr ? *clock : MonotonicClock(), fd);
}
