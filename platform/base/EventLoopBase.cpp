#include "platform/base/EventLoopBase.h"

#include <poll.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/base/OwnStack.h"

bool TPostQueue::Post(std::function<void()> work) {
  std::unique_lock lock(Mutex);
  if (IsClosed) {
    lock.unlock();
    work = nullptr;  // the closure's captures die outside the lock
    return false;
  }
  Work.push_back({++Posted, std::move(work)});
  if (!WakePending && Wake) {
    WakePending = true;
    Wake();
  }
  return true;
}

bool TPostQueue::Take(std::function<void()>& work, TSequence last) {
  std::lock_guard lock(Mutex);
  if (Work.empty()) {
    // Whoever saw the queue empty waits for a wake-up of the next post.
    WakePending = false;
    return false;
  }
  if (Work.front().Number > last) return false;
  work = std::move(Work.front().Work);
  Work.pop_front();
  return true;
}

TPostQueue::TSequence TPostQueue::LastPosted() const {
  std::lock_guard lock(Mutex);
  return Posted;
}

bool TPostQueue::HasWork() const {
  std::lock_guard lock(Mutex);
  return !Work.empty();
}

void TPostQueue::WakeIfWork() {
  std::lock_guard lock(Mutex);
  if (Work.empty() || IsClosed || !Wake) return;
  WakePending = true;
  Wake();
}

void TPostQueue::Close() {
  std::deque<TItem> dropped;
  {
    std::lock_guard lock(Mutex);
    if (IsClosed) return;
    IsClosed = true;
    dropped.swap(Work);
    if (Wake) Wake();
    Wake = nullptr;
  }
}

bool TPostQueue::Closed() const {
  std::lock_guard lock(Mutex);
  return IsClosed;
}

TEventLoopBase::TEventLoopBase(IClock& clock) : Clock(clock), Queue(std::make_shared<TPostQueue>()) {}

TEventLoopBase::~TEventLoopBase() { Queue->Close(); }

void TEventLoopBase::SetWake(TPostQueue::TWake wake) {
  // Made before any poster exists, so no post can race the exchange.
  Queue = std::make_shared<TPostQueue>(std::move(wake));
}

TTimerId TEventLoopBase::startTimer(std::int64_t intervalMs, bool periodic,
                                    std::function<void()> work) {
  if (shuttingDown() || !work) return 0;
  // A zero interval would keep a pump busy with one timer forever.
  const std::int64_t intervalNs = std::max<std::int64_t>(intervalMs, 1) * 1'000'000;
  const TTimerId id = ++LastTimerId;
  Timers.emplace(id, TTimer{Clock.NowNs() + intervalNs, intervalNs, periodic, false,
                            std::make_shared<std::function<void()>>(std::move(work))});
  TimersChanged();
  return id;
}

void TEventLoopBase::stopTimer(TTimerId id) {
  if (Timers.erase(id) != 0) TimersChanged();
}

std::int64_t TEventLoopBase::NextTimerDueNs() const {
  if (shuttingDown()) return Never;
  std::int64_t next = Never;
  for (const auto& [id, timer] : Timers) {
    if (!timer.Running) next = std::min(next, timer.DueNs);
  }
  return next;
}

void TEventLoopBase::RunPosts() {
  // Only what was posted before this turn: threads that post as fast as the loop runs
  // their work would otherwise keep it here for ever, its descriptors, timers and the
  // pump's condition and deadline never looked at.
  const TPostQueue::TSequence last = Queue->LastPosted();
  std::function<void()> work;
  while (!shuttingDown() && Queue->Take(work, last)) {
    auto current = std::move(work);
    work = nullptr;
    current();
  }
  // A loop that runs only on wake-ups (Qt's own, in a modal dialog) comes back for the rest.
  if (!shuttingDown()) Queue->WakeIfWork();
}

void TEventLoopBase::RunDueTimers() {
  const std::int64_t now = Clock.NowNs();
  std::vector<std::pair<std::int64_t, TTimerId>> due;
  for (const auto& [id, timer] : Timers) {
    if (!timer.Running && timer.DueNs <= now) due.emplace_back(timer.DueNs, id);
  }
  std::sort(due.begin(), due.end());
  for (const auto& [dueNs, id] : due) {
    if (shuttingDown()) break;
    auto it = Timers.find(id);
    // An earlier callback may have stopped this timer, or a nested pump fired it.
    if (it == Timers.end() || it->second.Running || it->second.DueNs > Clock.NowNs()) continue;
    const std::shared_ptr<std::function<void()>> work = it->second.Work;
    if (it->second.Periodic) {
      TTimer& timer = it->second;
      const std::int64_t late = Clock.NowNs() - timer.DueNs;
      timer.DueNs += (late / timer.IntervalNs + 1) * timer.IntervalNs;
      timer.Running = true;
    } else {
      Timers.erase(it);
    }
    struct TRunningGuard {
      TEventLoopBase* Loop;
      TTimerId Id;
      ~TRunningGuard() {
        auto found = Loop->Timers.find(Id);
        if (found != Loop->Timers.end()) found->second.Running = false;
        Loop->TimersChanged();
      }
    } guard{this, id};
    (*work)();
  }
}

TWatchId TEventLoopBase::watchDescriptor(int fd, TWatchMode mode, std::function<void()> ready) {
  if (shuttingDown() || fd < 0 || !ready) return 0;
  const TWatchId id = ++LastWatchId;
  WatchTable.emplace(id, TWatch{fd, mode, false,
                                std::make_shared<std::function<void()>>(std::move(ready))});
  WatchesChanged();
  return id;
}

void TEventLoopBase::unwatchDescriptor(TWatchId id) {
  if (WatchTable.erase(id) != 0) WatchesChanged();
}

void TEventLoopBase::RunReadyWatches() {
  if (WatchTable.empty()) return;
  std::vector<pollfd> fds;
  std::vector<TWatchId> ids;
  for (const auto& [id, watch] : WatchTable) {
    // A watch whose callback is running (a pump nested in it) is not called again.
    if (watch.Running) continue;
    fds.push_back({watch.Fd, static_cast<short>(watch.Mode == TWatchMode::Read ? POLLIN : POLLOUT), 0});
    ids.push_back(id);
  }
  if (fds.empty() || ::poll(fds.data(), fds.size(), 0) <= 0) return;
  for (std::size_t i = 0; i < fds.size(); ++i) {
    if (fds[i].revents == 0 || shuttingDown()) continue;
    auto it = WatchTable.find(ids[i]);
    // An earlier callback may have removed it, or its descriptor was closed and reused.
    if (it == WatchTable.end() || it->second.Running) continue;
    const std::shared_ptr<std::function<void()>> ready = it->second.Ready;
    it->second.Running = true;
    struct TRunningGuard {
      TEventLoopBase* Loop;
      TWatchId Id;
      ~TRunningGuard() {
        auto found = Loop->WatchTable.find(Id);
        if (found != Loop->WatchTable.end()) found->second.Running = false;
      }
    } guard{this, ids[i]};
    (*ready)();
  }
}

void TEventLoopBase::DispatchPending() {
  RunPosts();
  RunReadyWatches();
  RunDueTimers();
  ResumeParkedWork(*this);
}

TPumpResult TEventLoopBase::pumpUntil(const std::function<bool()>& condition,
                                      std::int64_t timeoutMs) {
  if (PumpShouldPark()) return ParkUntil(*this, condition, timeoutMs);
  if (shuttingDown()) return TPumpResult::ShuttingDown;
  if (condition()) return TPumpResult::ConditionMet;
  struct TDepthGuard {
    int& Depth;
    explicit TDepthGuard(int& depth) : Depth(depth) { ++Depth; }
    ~TDepthGuard() { --Depth; }
  } depth(Depth);
  const std::int64_t start = Clock.NowNs();
  const std::int64_t deadline =
      timeoutMs < 0 || timeoutMs > (Never - start) / 1'000'000 ? Never : start + timeoutMs * 1'000'000;
  for (;;) {
    DispatchPending();
    ProcessOtherEvents();
    if (shuttingDown()) return TPumpResult::ShuttingDown;
    if (condition()) return TPumpResult::ConditionMet;
    if (Clock.NowNs() >= deadline) return TPumpResult::TimedOut;
    if (HasPosts()) continue;
    if (!WaitUntil(std::min(deadline, NextTimerDueNs()))) return TPumpResult::TimedOut;
  }
}

void TEventLoopBase::requestShutdown() {
  if (ShuttingDown.exchange(true)) return;
  Queue->Close();
  ShutdownRequested();
}
