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
