#pragma once
// A wait on work that grows with the machine's slowness (large uploads, many calls, a
// program's start under the sanitizers on a loaded machine): it ends once `done`, and fails
// only when what `progress` shows has not changed for `stillMs` of real time, never because
// a total time has passed while the work went on. `ceilingMs` (0: none) ends it also while
// things still move: work that moves without ever getting done would otherwise hold the
// run until the runner's own time-out, which does not say which wait it was.

#include <chrono>
#include <cstdint>
#include <cstdio>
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

// A test's wait on a child or a server gives up after this many times its patience, whatever
// still moves: well beyond what slow but working work takes.
constexpr int WaitCeilingTimes = 5;

// UntilDoneOrStill with a ceiling of WaitCeilingTimes `patienceMs`. A wait that gives up says
// so on the test's output, where it waited (`file`:`line`, the caller's: default arguments
// __builtin_FILE() and __builtin_LINE() of a helper give its caller's) and how it ended; the
// failing assertion after it shows what it waited for.
template <typename TProgress>
bool UntilDoneOrStillNamed(const char* file, int line, const std::function<bool()>& done,
                           const std::function<void()>& turn, const std::function<TProgress()>& progress,
                           std::int64_t patienceMs) {
  const auto began = std::chrono::steady_clock::now();
  if (UntilDoneOrStill<TProgress>(done, turn, progress, patienceMs, patienceMs * WaitCeilingTimes)) return true;
  const auto waited =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count();
  std::fprintf(stderr, "Wait at %s:%d given up after %lld ms: %s\n", file, line, static_cast<long long>(waited),
               waited >= patienceMs * WaitCeilingTimes ? "it still moved, but never got there"
                                                       : "nothing moved for its patience");
  return false;
}
