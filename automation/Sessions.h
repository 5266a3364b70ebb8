#pragma once
// The automation server's sessions, one per root object a client holds: the lock count is
// their number. Every open makes the SCPI status registers (nothing when they exist); only
// the close of the last session deletes them, so a second client that comes and goes
// leaves the bridge's enable masks alone. At zero, a program started for automation is
// asked to quit through the event loop, as when the operator closes the window.

#include <cstdint>
#include <functional>
#include <map>

// The status-register tree's life, kept by the remote-control module.
class IStatusRegisterTree {
 public:
  virtual ~IStatusRegisterTree() = default;
  virtual void CreateStatusRegisters() = 0;
  virtual void DeleteStatusRegisters() = 0;
};

enum class TSessionRole : std::uint8_t { Client, Bridge };

struct TSessionInfo {
  TSessionRole Role = TSessionRole::Client;
  std::int64_t PeerPid = 0;
};

class TAutomationSessions {
 public:
  TAutomationSessions(IStatusRegisterTree& registers, bool startedForAutomation);

  // A new session; returns its id (from 1).
  int Open(TSessionRole role, std::int64_t peerPid);
  // Ends a session; an unknown id is ignored.
  void Close(int id);
  int LockCount() const { return static_cast<int>(Open_.size()); }
  const std::map<int, TSessionInfo>& Sessions() const { return Open_; }

  // The quit: posted to the event loop when one is installed, else run at once.
  std::function<void()> OnQuit;

 private:
  IStatusRegisterTree& Registers;
  bool StartedForAutomation;
  int NextId = 1;
  std::map<int, TSessionInfo> Open_;
};
