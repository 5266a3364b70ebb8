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
// The bridge is started from the event loop: spawned, then watched on a timer until its
// presence socket answers (it counts as started then) or `StartBoundMs` passes (it is
// ended and the operator told). The GUI thread never waits for it. Once up, a bridge that
// ends for any cause switches its flag off, with its last line of standard error as the
// reason; every line it writes there is forwarded to ours. While a start is pending, the
// same switch on again changes nothing, off (or the other mode, or the program's end)
// ends that bridge. The stored switches keep the operator's choice throughout.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "automation/StatusRegister.h"
#include "platform/base/EventLoop.h"
#include "remote/AutomationFrame.h"
#include "remote/BridgeLauncher.h"
#include "ui/model/Gpib.h"

class TAutomationServer;
class TCustomIniFile;

// What the module needs of the automation socket.
class IBridgeSink {
 public:
  virtual ~IBridgeSink() = default;
  // The socket the bridge is to reach us at; empty when none was claimed.
  virtual std::string SocketPath() const = 0;
  // Sends now to the bridge's session; nothing when no bridge is connected.
  virtual void Notify(TNotifyKind kind, std::int32_t a, std::int32_t b) = 0;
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
  void Notify(TNotifyKind kind, std::int32_t a, std::int32_t b) override;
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
  void SendReturnToLocal() override;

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
  bool StartPending(bool gpibMode) const override { return Pending && PendingGpib == gpibMode; }
  // Tells the bridge's session where the instrument stands.
  void SendInstrumentState();
  // The last line the bridge wrote to standard error.
  const std::string& LastBridgeLine() const { return LastLine; }
  // The presence socket's path: beside the automation socket.
  std::string PresencePath() const;
  // Whether a peer's pid is the bridge.
  bool IsBridgePeer(std::int64_t pid);
  long ChildPid() const { return Child; }

 private:
  struct TTree {
    TStatusRegister Operation, Questionable, Limit, RippleLimit;
    std::array<TStatusRegister, ChannelRegisters> LimitChannels, RippleChannels;
  };
  void ForEachRegister(const std::function<void(TStatusRegister&)>& work);
  void SendStatus(bool set, std::int32_t which);
  // Our child has ended (reaped) or there is none.
  bool ChildGone();
  bool BridgeGone();
  void KillChild();
  // The watch of the bridge's start and life.
  void Watch(int periodMs);
  void StopWatch();
  void WatchTick();
  void StopOneShots();
  void StartBoundPassed();
  void EndingDone();
  void Started();
  void StartFailed(const std::string& why);
  void BridgeEnded();
  // The child's standard error: read, forwarded, its last line kept.
  void ReadErrors();
  void CloseErrors();
  void Forward(const std::string& line);

  IBridgeSink* Sink;
  std::unique_ptr<IBridgeLauncher> OwnLauncher;
  IBridgeLauncher* Launcher;
  std::string Program;
  int StartTimeoutMs;
  std::function<TInstrumentState()> StateOf;
  long Child = 0;
  bool Pending = false;
  bool PendingGpib = false;
  // Set once a pending start was given up: the child is ended, killed after the grace.
  bool Ending = false;
  TTimerId WatchTimer = 0;
  TTimerId BoundTimer = 0;
  TTimerId GraceTimer = 0;
  std::shared_ptr<int> Alive = std::make_shared<int>(0);
  int WatchPeriod = 0;
  int ErrorFd = -1;
  TWatchId ErrorWatch = 0;
  std::string ErrorText;
  std::string LastLine;
  std::unique_ptr<TTree> Tree;
};

// The program's remote-control module; null when the slot holds only the base.
TGPIB* ProgramGpib();
