#pragma once
// What every event loop shares: the post queue, the timer table on a monotonic clock and
// the pump. A backend only says how to wait for the next event and what other events it
// has to handle.

#include <atomic>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>

#include "platform/base/Clock.h"
#include "platform/base/EventLoop.h"

class TEventLoopBase : public IEventLoop {
 public:
  explicit TEventLoopBase(IClock& clock);
  ~TEventLoopBase() override;

  TPoster poster() override { return TPoster(Queue); }
  TTimerId startTimer(std::int64_t intervalMs, bool periodic,
                      std::function<void()> work) override;
  void stopTimer(TTimerId id) override;
  TWatchId watchDescriptor(int fd, TWatchMode mode, std::function<void()> ready) override;
  void unwatchDescriptor(TWatchId id) override;
  TPumpResult pumpUntil(const std::function<bool()>& condition, std::int64_t timeoutMs) override;
  void requestShutdown() override;
  bool shuttingDown() const override { return ShuttingDown.load(); }
  bool hasPendingPosts() const override { return HasPosts(); }
  int pumpDepth() const override { return Depth; }
  const IClock& clock() const override { return Clock; }

  // Runs the posts waiting when it starts, in order, one at a time, so a pump nested in
  // one of them goes on with the next; work posted meanwhile waits for the next turn. Then
  // the callbacks of ready descriptors (polled without waiting); then the due timers.
  void DispatchPending();

  static constexpr std::int64_t Never = std::numeric_limits<std::int64_t>::max();

 protected:
  // The queue wakes the loop thread through `wake` (called from any thread).
  void SetWake(TPostQueue::TWake wake);
  // Closes the queue; a backend calls this first in its destructor.
  void CloseQueue() { Queue->Close(); }

  // Handles the backend's own pending events without waiting.
  virtual void ProcessOtherEvents() {}
  // Waits until something may have happened or the clock reaches deadlineNs (Never: no
  // deadline). False when nothing can ever happen, which ends the pump as timed out.
  virtual bool WaitUntil(std::int64_t deadlineNs) = 0;
  // Called after the timer table changed, so a backend can rearm its wake-up.
  virtual void TimersChanged() {}
  // Called after a descriptor watch was added or removed, so a backend can wake on it.
  virtual void WatchesChanged() {}
  struct TWatch {
    int Fd;
    TWatchMode Mode;
    bool Running;
    std::shared_ptr<std::function<void()>> Ready;
  };
  const std::map<TWatchId, TWatch>& Watches() const { return WatchTable; }
  // Called once by requestShutdown, from any thread.
  virtual void ShutdownRequested() {}

  // The due time of the earliest timer that may fire now, or Never.
  std::int64_t NextTimerDueNs() const;
  bool HasPosts() const { return Queue->HasWork(); }

  IClock& Clock;

 private:
  struct TTimer {
    std::int64_t DueNs;
    std::int64_t IntervalNs;
    bool Periodic;
    bool Running;
    std::shared_ptr<std::function<void()>> Work;
  };
  void RunPosts();
  void RunDueTimers();
  void RunReadyWatches();

  std::shared_ptr<TPostQueue> Queue;
  std::map<TTimerId, TTimer> Timers;
  TTimerId LastTimerId = 0;
  std::map<TWatchId, TWatch> WatchTable;
  TWatchId LastWatchId = 0;
  std::atomic<bool> ShuttingDown{false};
  int Depth = 0;
};
