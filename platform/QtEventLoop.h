#pragma once
// The event loop of the program, on the Qt event loop of the GUI thread. Create it on
// that thread after the application object. Qt's own loops (a modal dialog's) run its
// posts and timers too; its run() is the program's main loop, and a shutdown leaves Qt's
// loops to their owners.

#include <cstddef>
#include <memory>

#include "platform/base/Clock.h"
#include "platform/base/EventLoop.h"

// Chooses the event dispatcher the Qt application object will run on: Qt's own instead of
// GLib's, unless the environment chose already. Call before the application object, and
// before any other thread starts (it sets an environment variable, which the programs
// started later do not inherit: KeepFromChildren). The program and the test applications
// call it, so what is tested is what ships.
void ChooseQtEventDispatcher();

// Throws std::logic_error when no Qt application object exists.
std::unique_ptr<IEventLoop> MakeQtEventLoop(IClock& clock = MonotonicClock());

// The socket notifiers of that Qt loop alive now, one per descriptor watch while nothing
// is left behind; 0 for another kind of loop. Tests compare it before and after.
std::size_t QtEventLoopNotifiers(const IEventLoop& loop);
