#pragma once
// The remote-control module: the settings of the base, the bridge process (started,
// watched and stopped through the launcher) and the tree of 32 SCPI status registers,
// whose two top summaries go to the bridge's session as notifications, as does every change
// of the instrument's identification.
//
// Who counts as the bridge: a bridge-role session whose peer is our child or, for a bridge
// we did not start, the process that holds the presence socket. Notifications go to that
// session at the moment of sending; with none nothing is sent.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "automation/StatusRegister.h"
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
};

// The sink over the program's automation server.
class TServerBridgeSink final : public IBridgeSink {
 public:
  explicit TServerBridgeSink(TAutomationServer& server) : Server(server) {}
  std::string SocketPath() const override;
  void Notify(TNotifyKind kind, std::int32_t a, std::int32_t b) override;
  void SetBridgeCheck(std::function<bool(std::int64_t pid)> check) override;

 private:
  TAutomationServer& Server;
};

struct TGPIBSetup {
  // Null: nothing is sent and the bridge gets no socket.
  IBridgeSink* Sink = nullptr;
  // Null: the system's processes.
  IBridgeLauncher* Launcher = nullptr;
  // The bridge program; empty: "KvezoGpib" in the folder of our own executable.
  std::string Program;
  // How long a started bridge has to bind its presence socket.
  int StartTimeoutMs = 5000;
};

class TGPIB final : public TGPIBBase {
 public:
  static constexpr int ChannelRegisters = 14;
  static constexpr int StopTimeoutMs = 3000;
  static constexpr int PollMs = 10;
  static constexpr int KillGraceMs = 500;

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
  bool StartBridge(bool gpibMode) override;
  bool StopBridge() override;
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

  IBridgeSink* Sink;
  std::unique_ptr<IBridgeLauncher> OwnLauncher;
  IBridgeLauncher* Launcher;
  std::string Program;
  int StartTimeoutMs;
  long Child = 0;
  std::unique_ptr<TTree> Tree;
};

// The program's remote-control module; null when the slot holds only the base.
TGPIB* ProgramGpib();
