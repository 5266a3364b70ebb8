#pragma once
// A socket's watch kept in step with whether its owner wants the event: the bridge's
// servers watch for reading or writing only while they have a use for it (room to read
// into, bytes to send, a connect to finish), so an idle or stuck peer costs no loop turns.

#include <functional>
#include <utility>

#include "platform/base/EventLoop.h"

// Makes the watch when wanted and missing, removes it when no longer wanted; `watch` is 0
// while there is none. `ready` becomes the loop's callback only when a watch is made.
template <class Ready>
void KeepWatch(IEventLoop& loop, TWatchId& watch, bool want, int fd, TWatchMode mode, Ready&& ready) {
  if (want && watch == 0) {
    watch = loop.watchDescriptor(fd, mode, std::function<void()>(std::forward<Ready>(ready)));
  } else if (!want && watch != 0) {
    loop.unwatchDescriptor(watch);
    watch = 0;
  }
}
