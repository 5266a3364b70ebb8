#pragma once
// The event loop of the GUI thread, in place of the message loop, posted messages, window
// timers and message pumping. Everything but the USB reader and writer runs on the loop
// thread and takes no locks; worker threads reach it only by posting.
//
// Waits that must keep the program responsive pump through pumpUntil, which also returns
// once the program shuts down; after a pump, re-resolve objects instead of trusting
// pointers taken before it. pumpUntil is for what the operator waits on and for the
// program's own steps that the operator starts: a modal dialog (the modal runner), a
// service procedure, the print wait, the instrument's settle after it arrives, the EEPROM
// and power-meter waits of the keys. Whatever runs inside such a pump runs on top of it and
// holds it until it returns, so a remote call never pumps: its member parks with ParkUntil
// (platform/base/OwnStack.h), off the stack, and the pump that turns the loop when the
// call's condition is met answers it.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "core/AppContext.h"
#include "platform/base/Clock.h"

enum class TPumpResult { ConditionMet, TimedOut, ShuttingDown };

// A timer's handle; 0 is no timer.
using TTimerId = std::uint64_t;

// A descriptor watch's handle; 0 is no watch.
using TWatchId = std::uint64_t;
enum class TWatchMode : std::uint8_t { Read, Write };

// A timeout that never expires.
inline constexpr std::int64_t NoTimeout = -1;

// The queue between the posting threads and the loop thread. It outlives the loop for as
// long as a poster holds it, so a post after the loop is gone is dropped, not a crash.
class TPostQueue {
 public:
  using TWake = std::function<void()>;

  explicit TPostQueue(TWake wake = nullptr) : Wake(std::move(wake)) {}
  TPostQueue(const TPostQueue&) = delete;
  TPostQueue& operator=(const TPostQueue&) = delete;

  // Numbers the posts in their order: the first post is 1.
  using TSequence = std::uint64_t;

  // False (the work dropped) once the queue is closed.
  bool Post(std::function<void()> work);
  // Takes the oldest work if it was posted no later than post number `last`; false when
  // none such waits.
  bool Take(std::function<void()>& work, TSequence last = ~TSequence{0});
  // The number of the latest post so far (0 before the first).
  TSequence LastPosted() const;
  bool HasWork() const;
  // Wakes the loop again when work waits (work left for a later turn).
  void WakeIfWork();
  // Drops waiting and later work; wakes the loop once more so a waiting pump returns.
  void Close();
  bool Closed() const;

 private:
  struct TItem {
    TSequence Number;
    std::function<void()> Work;
  };
  mutable std::mutex Mutex;
  std::deque<TItem> Work;
  TSequence Posted = 0;
  TWake Wake;
  bool WakePending = false;
  bool IsClosed = false;
};

// What a worker thread keeps to post to the loop thread; cheap to copy.
class TPoster {
 public:
  TPoster() = default;  // posts nowhere
  explicit TPoster(std::shared_ptr<TPostQueue> queue) : Queue(std::move(queue)) {}
  // Runs `work` on the loop thread after the work posted before it from this thread.
  // False, with the work dropped, during and after shutdown or when the loop is gone.
  bool post(std::function<void()> work) const { return Queue && Queue->Post(std::move(work)); }

 private:
  std::shared_ptr<TPostQueue> Queue;
};

class IEventLoop {
 public:
  virtual ~IEventLoop() = default;

  // For threads that may outlive the loop: a handle that stays safe to post through.
  virtual TPoster poster() = 0;
  // Any thread whose life is within the loop's; see TPoster::post.
  bool post(std::function<void()> work) { return poster().post(std::move(work)); }

  // Loop thread only. Calls `work` once after intervalMs, or every intervalMs when
  // periodic. A late periodic timer fires once, not in a burst; a timer never fires
  // while its own callback runs (a nested pump skips it). 0 after shutdown.
  virtual TTimerId startTimer(std::int64_t intervalMs, bool periodic,
                              std::function<void()> work) = 0;
  // Loop thread only; an unknown or finished timer is ignored.
  virtual void stopTimer(TTimerId id) = 0;

  // Loop thread only. Calls `ready` from the loop whenever `fd` can be read (or written)
  // without blocking, until the watch is removed; a nested pump polls watches too, so a
  // caller waiting in pumpUntil keeps sockets served. 0 after shutdown.
  virtual TWatchId watchDescriptor(int fd, TWatchMode mode, std::function<void()> ready) = 0;
  // Loop thread only; an unknown watch is ignored. Safe from inside the watch's callback.
  virtual void unwatchDescriptor(TWatchId id) = 0;

  // Loop thread only; nestable. Handles posts, timers and other events until `condition`
  // holds, timeoutMs passes (NoTimeout: never) or the program shuts down. With timeout 0
  // it handles what is pending once. The condition is checked first, then after each
  // round of events. Not from a remote call's member (see above): called on a stack of
  // its own it parks instead, and the test programs fail it.
  virtual TPumpResult pumpUntil(const std::function<bool()>& condition,
                                std::int64_t timeoutMs) = 0;
  // Pumps until shutdown.
  void run() { pumpUntil([] { return false; }, NoTimeout); }

  // Loop thread only. How many pumps are running now, the main loop's run() counted: 0
  // outside any pump, 1 in the main loop, more inside a wait or a modal box. Work that
  // frees what a waiting caller may still touch must not run at a depth above 1.
  virtual int pumpDepth() const = 0;

  // The clock the loop's timers run on: what is timed beside them reads this one.
  virtual const IClock& clock() const { return MonotonicClock(); }

  // Loop thread only. True while work posted from any thread waits to be handled (timers
  // and the backend's own events are not counted).
  virtual bool hasPendingPosts() const = 0;

  // Any thread. Every pump returns at once, timers stop, waiting and later posts drop.
  virtual void requestShutdown() = 0;
  virtual bool shuttingDown() const = 0;
};

inline constexpr TModuleRef<IEventLoop> EventLoop{};
