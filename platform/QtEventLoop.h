#pragma once
// The event loop of the program, on the Qt event loop of the GUI thread. Create it on
// that thread after the application object. Qt's own loops (a modal dialog's) run its
// posts and timers too; its run() is the program's main loop, and a shutdown leaves Qt's
// loops to their owners.

#include <memory>

#include "platform/base/Clock.h"
#include "platform/base/EventLoop.h"

// Throws std::logic_error when no Qt application object exists.
std::unique_ptr<IEventLoop> MakeQtEventLoop(IClock& clock = MonotonicClock());
