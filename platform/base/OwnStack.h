#pragma once
// Work that waits without holding anyone up: it runs on a stack of its own, and where it
// has to wait it parks. Parking leaves that stack aside, and the frame that started or
// resumed the work goes on at once. After every turn of every pump, at whatever depth (the
// main loop, a modal dialog, a service procedure, the instrument's settle), the loop
// resumes each parked piece of work whose condition holds or whose time is up, and all of
// them once the program shuts down. So such a wait never lies on the stack of another
// frame, and never waits for what only that frame could bring.
//
// Who waits how:
// - pumpUntil (platform/base/EventLoop.h) is for what the operator waits on: a modal
//   dialog, a service procedure, the print wait, the instrument's settle, the power run
//   started at the keys.
// - ParkUntil is for a remote call: the automation server runs each member that may wait
//   on a stack of its own, where ParkUntil parks. Off such a stack (the operator's
//   procedure a remote member shares, a test that calls a member directly) it pumps.
// A remote call's member never pumps. With a fault report set (the test programs set one),
// a pumpUntil inside a member, or a ParkUntil in a call the server runs on the loop's own
// stack, is reported, so a member left pumping fails every test that reaches it.
//
// What follows a stack and what stays with the thread. Work on a stack of its own must see
// the thread as code on that stack would, whatever ran meanwhile:
// - The C++ runtime's record of the exceptions being handled and unwinding follows the
//   stack: a stack starts with none, ends with none, and a handler of the frame that
//   started or resumed it (an operator's error box shown from a key's handler, from the
//   report of an event's exception, from a destructor while unwinding) is not the work's.
//   So ParkUntil parks anywhere but inside the work's own handler or unwinding, where it
//   waits where it is (a fault in the test builds).
// - The program's own stack-following values (KVEZO_FOLLOWS_STACK, core/StackLocal.h):
//   the English words scope, the note of the member running, the file scopes, the wait
//   rule's scopes below.
// - The signal mask and the floating-point control words (rounding, traps; set for the
//   whole program at its start by SetFloatingPointEnvironment) stay the thread's: a switch
//   carries them unchanged, and work that changes them changes them back before it waits.
// - errno stays the thread's: read it right after the call that set it, never across a
//   wait.
// - The sanitizers' own stack bookkeeping is told of every switch (fiber annotations).
// - Qt's event-loop scope stays the thread's: Qt knows nothing of the switches, so work
//   never parks while a Qt event delivery or a nested Qt event loop is on its own stack (a
//   member pumps nothing). Parking returns to the frame that started or resumed the work,
//   so the event deliveries beneath it stay as Qt left them.
//
// Loop thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/base/EventLoop.h"

// A piece of work started by RunOnOwnStack.
class TOwnStackWork {
 public:
  virtual ~TOwnStackWork() = default;
  // It has returned (and its `finished` has run).
  virtual bool Finished() const = 0;
  // It waits off the stack for its condition.
  virtual bool Parked() const = 0;
  // A parked piece of work is resumed now, its wait ending as at the program's end
  // (ShuttingDown); it runs to its next wait or its end. Nothing when it is not parked.
  virtual void EndWait() = 0;
};

// Installed in the application context by tests only: called before a stack is made; a
// non-zero errno value makes the making fail with that reason, as a refused mapping would.
struct TOwnStackFaults {
  std::function<int()> Inject;
};

// Runs `work` at once on a stack of its own, and returns once it has returned or parked.
// `finished` runs right after the work returns, on the stack that resumed it last: still
// inside this call when it never parked, else from the loop turn that resumed it. The work
// must not throw: what escapes it ends the program. Stacks are large and cost only the
// memory they touch; a finished one is kept for the next work, so a call that waits costs
// no mapping and no system call at its switches. A stack that cannot be made throws std::system_error with the
// system's reason, before anything of `work` runs.
std::shared_ptr<TOwnStackWork> RunOnOwnStack(IEventLoop& loop, std::function<void()> work,
                                             std::function<void()> finished = nullptr);

// Whether the code running is work on a stack of its own.
bool OnOwnStack();

// Waits until `condition` holds, timeoutMs passes (NoTimeout: never) or the program shuts
// down, as pumpUntil does, and says which. On a stack of its own the work parks meanwhile:
// nothing runs on top of it, and it is resumed from whatever pump turns the loop when its
// condition holds. Elsewhere it pumps `loop`. Loop thread only.
TPumpResult ParkUntil(IEventLoop& loop, const std::function<bool()>& condition, std::int64_t timeoutMs);

// The loop calls this after each turn of each pump: parked work whose condition holds,
// whose time is up, or (the loop shutting down) all of it, is resumed, in any order.
void ResumeParkedWork(IEventLoop& loop);
// Pieces of work parked on `loop` now.
std::size_t ParkedWorkCount(const IEventLoop& loop);

// ---- The rule that a remote call's member never pumps.

// The body of a remote call's member runs inside: pumpUntil there is a fault.
class TRemoteMemberScope {
 public:
  TRemoteMemberScope();
  ~TRemoteMemberScope();
  TRemoteMemberScope(const TRemoteMemberScope&) = delete;
  TRemoteMemberScope& operator=(const TRemoteMemberScope&) = delete;

 private:
  const TRemoteMemberScope* Outer;
};

// A remote call the server runs on the loop's own stack (its member does not wait) runs
// inside: a ParkUntil there could only pump, and is a fault.
class TLoopStackCallScope {
 public:
  TLoopStackCallScope();
  ~TLoopStackCallScope();
  TLoopStackCallScope(const TLoopStackCallScope&) = delete;
  TLoopStackCallScope& operator=(const TLoopStackCallScope&) = delete;

 private:
  const TLoopStackCallScope* Outer;
};

// Where faults of that rule go: the test programs install a report that fails the test.
// Without one (the program) the wait goes on as it can: a pumpUntil on a stack of its own
// parks, elsewhere it pumps.
using TWaitFaultReport = void (*)(const std::string& what);
void SetWaitFaultReport(TWaitFaultReport report);

// Called by pumpUntil before it pumps. Reports the fault of a member's body that pumps;
// true when the pump is to park instead (it runs on a stack of its own).
bool PumpShouldPark();
