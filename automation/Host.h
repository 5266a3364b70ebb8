#pragma once
// The automation server as the program holds it: sessions, dispatcher, the socket handler
// and the socket. Made right after the start-up switches, when it claims its instance, so
// the socket's path is known while the data modules are made; it listens once start-up
// has finished and stops at shutdown.

#include <functional>
#include <memory>

#include "automation/Dispatcher.h"
#include "automation/Gpib.h"
#include "automation/SocketHandler.h"
#include "remote/AutomationServer.h"

class TAutomationHost final : public IStatusRegisterTree {
 public:
  // `quit` ends a program started for automation once its last client has left.
  TAutomationHost(IEventLoop& loop, bool startedForAutomation, std::function<void()> quit);

  TAutomationServer& Server() { return Socket; }
  // The status registers are the remote-control module's; without it (the console demo)
  // opening and closing sessions changes nothing else.
  void CreateStatusRegisters() override {
    if (TGPIB* gpib = ProgramGpib()) gpib->CreateStatusRegisters();
  }
  void DeleteStatusRegisters() override {
    if (TGPIB* gpib = ProgramGpib()) gpib->DeleteStatusRegisters();
  }
  // Where the remote-control module sends to the bridge.
  IBridgeSink& BridgeSink() { return Sink; }

 private:
  TAutomationSessions Sessions;
  TDispatcher Dispatcher;
  TSocketHandler Handler;
  TAutomationServer Socket;
  TServerBridgeSink Sink{Socket};
  std::shared_ptr<int> Alive = std::make_shared<int>(0);
};
