#pragma once
// The event loop of the bridge process: the shared loop base waiting in poll(2) on the
// watched descriptors and an eventfd that posts from other threads ring. No Qt.

#include <memory>

#include "platform/base/EventLoop.h"

class IClock;

// A loop on `clock` (the system's monotonic clock when none is given); the clock must
// outlive the loop. Throws std::system_error when the eventfd cannot be made.
std::unique_ptr<IEventLoop> MakePollEventLoop(IClock* clock = nullptr);
