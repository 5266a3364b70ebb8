#pragma once
// The kept-buffer rule, one for every buffer that carries frames or replies (the frame
// reader, the server's output, the client's output, the bridge's reply records): a drained
// buffer keeps its memory while frames of that size keep coming, so a steady stream of
// large replies faults no page after the first; it gives the memory back once
// KeptBufferQuietMs pass without a frame above KeptBufferSmall, or at once when it holds
// more than KeptBufferSlack times what the frames of that time needed. Up to
// KeptBufferSmall is always kept. A fresh large buffer costs its page faults again (about
// 0.5-1 ms for 160 KB on a virtual machine), a kept one nothing.
// Qt-free.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

#include "platform/base/EventLoop.h"

inline constexpr std::size_t KeptBufferSmall = 64u * 1024u;
inline constexpr std::int64_t KeptBufferQuietMs = 250;
inline constexpr std::size_t KeptBufferSlack = 4;

// The rule's memory of one buffer: what its recent frames needed and when the last large
// one was.
class TKeptBuffer {
 public:
  // The buffer holds `bytes` now (what it served since it was last drained is the most of
  // these).
  void Holding(std::size_t bytes) { Peak = std::max(Peak, bytes); }
  // The buffer was drained at `nowMs`: true when its `capacity` is to be given back now.
  bool Drained(std::size_t capacity, std::int64_t nowMs) {
    if (Peak > KeptBufferSmall) {
      Need = Recent(nowMs) ? std::max(Need, Peak) : Peak;
      LastLargeMs = nowMs;
      Large = true;
    }
    Peak = 0;
    return Quiet(capacity, nowMs) || capacity > KeptBufferSlack * std::max(Need, KeptBufferSmall);
  }
  // Whether a drained buffer of `capacity` has been quiet long enough to give it back.
  bool Quiet(std::size_t capacity, std::int64_t nowMs) const {
    return capacity > KeptBufferSmall && !Recent(nowMs);
  }
  // The memory was given back: the next large frame starts a new stretch.
  void Released() {
    Large = false;
    Need = 0;
  }

 private:
  bool Recent(std::int64_t nowMs) const { return Large && nowMs - LastLargeMs < KeptBufferQuietMs; }

  std::size_t Peak = 0;
  std::size_t Need = 0;
  std::int64_t LastLargeMs = 0;
  bool Large = false;
};

// Looks at an owner's kept buffers again once the quiet time has passed, so an idle owner
// gives their memory back too; the times are the loop's clock. `settle` gives back what is
// quiet and returns whether a buffer is still kept large: then it looks again after
// another quiet time.
class TSettleTimer {
 public:
  explicit TSettleTimer(std::function<bool()> settle) : Settle(std::move(settle)) {}
  ~TSettleTimer() { Stop(); }
  TSettleTimer(const TSettleTimer&) = delete;
  TSettleTimer& operator=(const TSettleTimer&) = delete;

  // The loop the timer runs on; without one Arm does nothing.
  void On(IEventLoop& loop) {
    Stop();
    Loop = &loop;
  }
  bool HasLoop() const { return Loop != nullptr; }
  // The loop's clock (the installed monotonic clock without a loop).
  const IClock& Clock() const { return Loop ? Loop->clock() : MonotonicClock(); }
  std::int64_t NowMs() const { return Clock().NowMs(); }
  // A buffer is kept large: looked at after the quiet time, unless a look is due already.
  void Arm() {
    if (!Loop || Timer) return;
    Timer = Loop->startTimer(KeptBufferQuietMs, false, [this] {
      Timer = 0;
      if (Settle()) Arm();
    });
  }
  void Stop() {
    if (Loop && Timer) Loop->stopTimer(Timer);
    Timer = 0;
  }

 private:
  std::function<bool()> Settle;
  IEventLoop* Loop = nullptr;
  TTimerId Timer = 0;
};
