#pragma once
// A wait on work that grows with the machine's slowness (large uploads, many calls, under
// the sanitizers on a loaded machine): it ends once `done`, and fails only when what
// `progress` shows has not changed for `stillMs` of real time, never because a total time
// has passed while the work went on.

#include <chrono>
#include <cstdint>
#include <functional>

template <typename TProgress>
bool UntilDoneOrStill(const std::function<bool()>& done, const std::function<void()>& turn,
                      const std::function<TProgress()>& progress, std::int64_t stillMs) {
  TProgress last = progress();
  auto movedAt = std::chrono::steady_clock::now();
  for (;;) {
    if (done()) return true;
    turn();
    TProgress now = progress();
    if (now != last) {
      last = std::move(now);
      movedAt = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - movedAt > std::chrono::milliseconds(stillMs)) {
      return done();
    }
  }
}
