#pragma once
// A wait on work that grows with the machine's slowness (large uploads, many calls, a
// program's start under the sanitizers on a loaded machine): it ends once `done`, and fails
// only when what `progress` shows has not changed for `stillMs` of real time, never because
// a total time has passed while the work went on. `ceilingMs` (0: none) ends it also while
// things still move: work that moves without ever getting done would otherwise hold the
// run until the runner's own time-out, which does not say which wait it was.

#include <chrono>
#include <cstdint>
#include <functional>

template <typename TProgress>
bool UntilDoneOrStill(const std::function<bool()>& done, const std::function<void()>& turn,
                      const std::function<TProgress()>& progress, std::int64_t stillMs,
                      std::int64_t ceilingMs = 0) {
  TProgress last = progress();
  const auto began = std::chrono::steady_clock::now();
  auto movedAt = began;
  for (;;) {
    if (done()) return true;
    turn();
    TProgress now = progress();
    const auto at = std::chrono::steady_clock::now();
    if (now != last) {
      last = std::move(now);
      movedAt = at;
    } else if (at - movedAt > std::chrono::milliseconds(stillMs)) {
      return done();
    }
    if (ceilingMs > 0 && at - began > std::chrono::milliseconds(ceilingMs)) return done();
  }
}
