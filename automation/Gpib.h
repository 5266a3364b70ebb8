#pragma once
// The remote-control module: the settings of the base, the bridge process (started,
// watched and stopped through the launcher) and the tree of 32 SCPI status registers,
// whose two top summaries go to the bridge's session as notifications, as does every change
// of the instrument's identification.
//
// Who counts as the bridge: a bridge-role session whose peer is our child or, for a bridge
// we did not start, the process that holds the presence socket. Notifications go to that
// session at the moment of sending; with none nothing is sent.
//
// The bridge's life is one phase (TBridgePhase) changed only by `Enter`, which also sets
// up what the phase needs (its timers) and lets go of what the old one held:
//   Off      -> Starting  spawned; the watch looks for its presence, up to the start bound
//   Off      -> Running   one we did not start answers at the presence socket
//   Off      -> Stopping  a stop finds one running that was never watched (of another
//                         start): asked to close, waited for up to `StopTimeoutMs`; -> Off
//                         whether it went or not
//   Starting -> Running   its presence answers: its flag comes on
//   Starting -> Off       it ended first (reported with how it ended and its last line)
//   Starting -> GivingUp  the bound passed (reported): SIGTERM, SIGKILL after the grace
//   Starting -> Stopping  a stop: SIGTERM, SIGKILL after the grace; -> Off
//   GivingUp -> Off       it ended and is reaped, or the grace passed, a stop or a new start
//                         came: killed at once
//   Running  -> Off       it ended by itself (reported; its flag goes off), or the program
//                         ends and it would not close: killed
//   Running  -> Stopping  a stop: asked to close, waited for up to `StopTimeoutMs`; -> Off
//                         when gone, back to Running when it would not go
//   Stopping -> Off       the end of a stop's wait (the rows above), or the program ends
//                         inside it: killed
// The GUI thread never waits for a start; a stop waits with the loop answering calls. Every
// wait for the child drains its standard error, every line of which is forwarded to ours;
// its last line and how it ended make the reason given when it ends. The child's whole
// process group is signalled (remote/BridgeLauncher.h). Once our child is reaped, however
// it ended, the portmapper mappings its registration record still names on their ports
// are removed (remote/BridgeRegistration.h): a killed bridge leaves none behind. The
// stored switches keep the operator's choice throughout.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "automation/StatusRegister.h"
#include "core/IniFiles.h"
#include "platform/base/EventLoop.h"
#include "remote/AutomationFrame.h"
#include "remote/BridgeLauncher.h"
#include "remote/BridgeRegistration.h"
#include "remote/Portmapper.h"
#include "ui/model/Gpib.h"

class TAutomationServer;
class TCustomIniFile;

// What the module needs of the automation socket.
class IBridgeSink {
 public:
  virtual ~IBridgeSink() = default;
  // The socket the bridge is to reach us at; empty when none was claimed.
  virtual std::string SocketPath() const = 0;
  // Sends now to the bridge's session; nothing (false) when no bridge is connected.
  virtual bool Notify(TNotifyKind kind, std::int32_t a, std::int32_t b) = 0;
  // Who counts as the bridge; null accepts none.
  virtual void SetBridgeCheck(std::function<bool(std::int64_t pid)> check) = 0;
  // Called once a bridge session has been welcomed (after the welcome went out), so
  // what is sent then reaches it; null: nothing.
  virtual void SetOnBridgeOpened(std::function<void()> opened) = 0;
};

// The sink over the program's automation server.
class TServerBridgeSink final : public IBridgeSink {
 public:
  explicit TServerBridgeSink(TAutomationServer& server) : Server(server) {}
  std::string SocketPath() const override;
  bool Notify(TNotifyKind kind, std::int32_t a, std::int32_t b) override;
  void SetBridgeCheck(std::function<bool(std::int64_t pid)> check) override;
  void SetOnBridgeOpened(std::function<void()> opened) override { Opened = std::move(opened); }
  // The server's handler welcomed a bridge-role session.
  void BridgeOpened() {
    if (Opened) Opened();
  }

 private:
  TAutomationServer& Server;
  std::function<void()> Opened;
};

// Where the instrument stands, as the bridge is told of it.
TInstrumentState ProgramInstrumentState();

// How long a started bridge has to show its presence before it is ended: generous, as a
// loaded machine or a slow portmapper may take seconds.
inline constexpr int BridgeStartBoundMs = 30'000;

struct TGPIBSetup {
  // Null: nothing is sent and the bridge gets no socket.
  IBridgeSink* Sink = nullptr;
  // Null: the system's processes.
  IBridgeLauncher* Launcher = nullptr;
  // The bridge program; empty: "KvezoGpib" in the folder of our own executable.
  std::string Program;
  // How long a started bridge has to bind its presence socket.
  int StartTimeoutMs = BridgeStartBoundMs;
  // The instrument's state; null: ProgramInstrumentState.
  std::function<TInstrumentState()> InstrumentState;
  // Where a bridge that ended without removing its registration has it removed; null: the
  // system's portmapper.
  IPortmapper* Portmapper = nullptr;
};

class TGPIB final : public TGPIBBase {
 public:
  static constexpr int ChannelRegisters = 14;
  static constexpr int StopTimeoutMs = 3000;
  static constexpr int PollMs = 10;
  static constexpr int KillGraceMs = 500;
  // How often a bridge coming up, or being ended, is looked at.
  static constexpr int StartWatchMs = 100;
  // How often a running bridge is looked at (its standard error closing is seen at once).
  static constexpr int RunWatchMs = 1000;

  explicit TGPIB(TGPIBSetup setup = {});
  // Deletes the status registers; stops nothing.
  ~TGPIB() override;

  // --- Settings: section "GPIBSetup" of "Setup.dat" in the System folder.
  void DataModuleCreate() override;
  void LoadSettings(const TCustomIniFile* ini, const std::string& section);
  void SaveSettings(TCustomIniFile* ini, const std::string& section) const;
  void SaveSettingsAndStopBridge() override;
  // Sent only to a running bridge's open session.
  bool SendReturnToLocal() override;

  // --- Status registers.
  void CreateStatusRegisters();
  void DeleteStatusRegisters();
  bool StatusRegistersExist() const { return Tree != nullptr; }
  TStatusRegister* GetOperationRegister();
  TStatusRegister* GetQuestionableRegister();
  TStatusRegister* GetLimitRegister();
  TStatusRegister* GetRippleLimitRegister();
  // Null without the tree; with it, a channel index outside 0..13 raises 201.
  TStatusRegister* GetChannelLimitRegister(int channel);
  TStatusRegister* GetChannelRippleLimitRegister(int channel);
  void PresetStatus();
  void ClearStatusEvents();
  void UpdateOperationCondition();
  void UpdateLimitConditions();

  // --- The bridge.
  // Present already: true. Else spawns it and returns false, the start pending.
  bool StartBridge(bool gpibMode) override;
  bool StopBridge() override;
  TBridgePhase BridgePhase() const override { return Phase; }
  bool StartPending(bool gpibMode) const override { return Phase == TBridgePhase::Starting && PhaseGpib == gpibMode; }
  // Tells the bridge's session where the instrument stands.
  void SendInstrumentState();
  // The last line the bridge wrote to standard error.
  const std::string& LastBridgeLine() const { return LastLine; }
  // The presence socket's path: beside the automation socket.
  std::string PresencePath() const;
  // Whether a peer's pid is the bridge.
  bool IsBridgePeer(std::int64_t pid);
  // Our child, until it is reaped; 0 for none (or one we did not start).
  long ChildPid() const { return Child; }
  // Registrations of reaped bridges still to be removed from the portmapper (being removed,
  // or kept until it answers).
  std::size_t RegistrationsPending() const { return Cleanup ? Cleanup->Pending() : 0; }

 private:
  // The settings as SaveSettings would have written them right after the start.
  TStrings StartSettings;
  struct TTree {
    TStatusRegister Operation, Questionable, Limit, RippleLimit;
    std::array<TStatusRegister, ChannelRegisters> LimitChannels, RippleChannels;
  };
  void ForEachRegister(const std::function<void(TStatusRegister&)>& work);
  void SendStatus(bool set, std::int32_t which);

  // The one way the phase changes: the old phase's timers go, the new one's start; Off
  // also ends and reaps a child still there and closes its standard error, drained.
  void Enter(TBridgePhase next);
  // The phase's look at the bridge, on the watch timer.
  void WatchTick();
  // The phase's deadline: the start bound, or the grace of a given-up start.
  void DeadlinePassed();
  void StopTimers();
  // Whether our child has ended (then reaped, how in `EndHow`); true when there is none.
  bool ChildEnded();
  // SIGKILL to its group, then reaped; nothing without a child.
  void KillChild();
  // Waits, draining its standard error and with the loop answering, until `gone` holds or
  // `boundMs` passes; whether it went.
  bool WaitUntil(const std::function<bool()>& gone, int boundMs);
  void Started();
  void StartFailed(const std::string& why);
  // The running bridge ended: ours (its process) or one we found (its presence).
  void BridgeEnded(bool ours);
  // How the child ended and its last line, as far as they are known.
  std::string EndReason() const;
  // Our child `pid` has been reaped: what it left registered with the portmapper goes.
  void Reaped(long pid);
  // The child's standard error: read, forwarded, its last line kept.
  void ReadErrors();
  void CloseErrors();
  void Forward(const std::string& line);

  IBridgeSink* Sink;
  std::unique_ptr<IBridgeLauncher> OwnLauncher;
  IBridgeLauncher* Launcher;
  std::unique_ptr<IPortmapper> OwnPortmapper;
  IPortmapper* Portmapper;
  // Made on the first reap; after the launcher and the portmapper, so it goes first.
  std::unique_ptr<TBridgeRegistrationCleanup> Cleanup;
  std::string Program;
  int StartTimeoutMs;
  std::function<TInstrumentState()> StateOf;
  TBridgePhase Phase = TBridgePhase::Off;
  // The mode of the bridge starting or running.
  bool PhaseGpib = false;
  long Child = 0;
  // How the last child ended: "exit code 0", "killed by signal 9"; empty when unknown.
  std::string EndHow;
  TTimerId WatchTimer = 0;
  TTimerId DeadlineTimer = 0;
  std::shared_ptr<int> Alive = std::make_shared<int>(0);
  int ErrorFd = -1;
  TWatchId ErrorWatch = 0;
  std::string ErrorText;
  std::string LastLine;
  std::unique_ptr<TTree> Tree;
};

// The program's remote-control module; null when the slot holds only the base.
TGPIB* ProgramGpib();
