#include "automation/Host.h"

#include "core/DataFolders.h"

TAutomationHost::TAutomationHost(IEventLoop& loop, bool startedForAutomation, std::function<void()> quit)
    : Sessions(*this, startedForAutomation), Handler(Sessions, Dispatcher, &GetDataRoot), Socket(loop, Handler) {
  Sessions.OnQuit = std::move(quit);
  // The welcome is queued once the handler returns: what the bridge is told then has to
  // follow it, so it waits for the next turn of the loop.
  Handler.OnBridgeOpened = [this, &loop] {
    loop.post([this, alive = std::weak_ptr<int>(Alive)] {
      if (!alive.expired()) Sink.BridgeOpened();
    });
  };
}
