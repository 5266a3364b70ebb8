#pragma once
// An event that wakes one waiter and resets itself as it does: a signal given while nobody
// waits is kept for the next wait, and several signals before a wait count as one.

#include <condition_variable>
#include <mutex>

class TAutoResetEvent {
 public:
  void Set();
  // Returns once the event is signalled, and clears it.
  void Wait();

 private:
  std::mutex Mutex;
  std::condition_variable Signal;
  bool Signalled = false;
};
