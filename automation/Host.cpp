#include "automation/Host.h"

TAutomationHost::TAutomationHost(IEventLoop& loop, bool startedForAutomation, std::function<void()> quit)
    : Sessions(*this, startedForAutomation), Handler(Sessions, Dispatcher), Socket(loop, Handler) {
  Sessions.OnQuit = std::move(quit);
}
