/*
 * Keeps the open sessions by id and ties the status registers and the program's quit to their
 * number.
 */
#include "automation/Sessions.h"

#include "platform/base/EventLoop.h"

TAutomationSessions::TAutomationSessions(IStatusRegisterTree& registers, bool startedForAutomation)
    : Registers(registers), StartedForAutomation(startedForAutomation) {}

int TAutomationSessions::Open(TSessionRole role, std::int64_t peerPid) {
  const int id = NextId++;
  Open_.emplace(id, TSessionInfo{role, peerPid});
  Registers.CreateStatusRegisters();
  return id;
}

void TAutomationSessions::Close(int id) {
  // An id already closed stops here, so a repeated close cannot delete the registers or ask to
  // quit again.
  if (Open_.erase(id) == 0) return;
  if (!Open_.empty()) return;
  Registers.DeleteStatusRegisters();
  if (!StartedForAutomation || !OnQuit) return;
  if (IEventLoop* loop = EventLoop.get())
    loop->post(OnQuit);
  else
    OnQuit();
}
