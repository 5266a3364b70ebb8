/*
 * Keeps a wake-up in a flag under a mutex, so it outlasts the notify call.
 */
#include "engine/link/AutoResetEvent.h"

void TAutoResetEvent::Set() {
  {
    std::lock_guard lock(Mutex);
    Signalled = true;
  }
  Signal.notify_one();
}

void TAutoResetEvent::Wait() {
  std::unique_lock lock(Mutex);
  Signal.wait(lock, [this] { return Signalled; });
  Signalled = false;
}
