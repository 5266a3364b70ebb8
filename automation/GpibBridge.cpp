// The remote-control settings and the bridge process: reading and saving the section
// "GPIBSetup" of "Setup.dat", starting the bridge (ready once it binds its presence
// socket), stopping it (it is asked to close, then waited for while the loop keeps
// answering its calls), and the return to local.

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "automation/Gpib.h"
#include "core/DataFolders.h"
#include "core/FastIni.h"
#include "core/FileIO.h"
#include "engine/link/Device.h"
#include "platform/OperatorNotifier.h"
#include "platform/base/EventLoop.h"
#include "remote/AutomationServer.h"

namespace {

constexpr const char* SetupFileName = "Setup.dat";
constexpr const char* SettingsSection = "GPIBSetup";
constexpr const char* KeyGPIBAddress = "GPIBAddress";
constexpr const char* KeyGPIBEnabled = "GPIBEnabled";
constexpr const char* KeyVXI11Enabled = "VXI11Enabled";
constexpr const char* BridgeProgramName = "KvezoGpib";
constexpr const char* SocketVariable = "KVEZO_AUTOMATION_SOCKET";
constexpr const char* DataRootVariable = "KVEZO_DATA_ROOT";

void ReportStartFailure(const std::string& why) {
  std::fprintf(stderr, "Cannot start the remote-control bridge: %s\n", why.c_str());
}

}  // namespace

// ---- The sink over the server --------------------------------------------------------------

std::string TServerBridgeSink::SocketPath() const { return Server.socketPath(); }

void TServerBridgeSink::Notify(TNotifyKind kind, std::int32_t a, std::int32_t b) {
  if (const int session = Server.bridgeSession()) Server.notify(session, kind, a, b);
}

void TServerBridgeSink::SetBridgeCheck(std::function<bool(std::int64_t pid)> check) {
  Server.BridgeCheck = std::move(check);
}

TGPIB* ProgramGpib() { return dynamic_cast<TGPIB*>(GPIB.get()); }

// ---- Life --------------------------------------------------------------------------------------

TGPIB::TGPIB(TGPIBSetup setup)
    : Sink(setup.Sink),
      OwnLauncher(setup.Launcher ? nullptr : std::make_unique<TBridgeLauncher>()),
      Launcher(setup.Launcher ? setup.Launcher : OwnLauncher.get()),
      Program(setup.Program.empty() ? GetExeFolder() + BridgeProgramName : setup.Program),
      StartTimeoutMs(setup.StartTimeoutMs) {
  if (Sink) Sink->SetBridgeCheck([this](std::int64_t pid) { return IsBridgePeer(pid); });
  // The bridge keeps the identification text between *IDN? queries; it learns of every
  // change from here, before it can be asked again.
  if (TDevice* device = Device.get()) {
    device->OnIdentificationChange = [this] {
      if (Sink) Sink->Notify(TNotifyKind::Identity, 0, 0);
    };
  }
}

TGPIB::~TGPIB() {
  DeleteStatusRegisters();
  if (Sink) Sink->SetBridgeCheck(nullptr);
  if (TDevice* device = Device.get()) device->OnIdentificationChange = nullptr;
}

// ---- Settings ----------------------------------------------------------------------------------

void TGPIB::DataModuleCreate() {
  const std::string path = GetSystemFolder(false) + SetupFileName;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return;
  try {
    const TFastIni ini(path);
    LoadSettings(&ini, SettingsSection);
  } catch (const EFileError&) {
    // An unreadable file counts as a missing one, as for the other modules of "Setup.dat".
  }
}

void TGPIB::LoadSettings(const TCustomIniFile* ini, const std::string& section) {
  SetGPIBAddress(ini->ReadInteger(section, KeyGPIBAddress, DefaultGPIBAddress));
  SetGPIBEnabled(ini->ReadBool(section, KeyGPIBEnabled, false));
  SetVXI11Enabled(ini->ReadBool(section, KeyVXI11Enabled, false));
}

// The switches as chosen, not as running: a bridge that could not start this time is
// tried again at the next start.
void TGPIB::SaveSettings(TCustomIniFile* ini, const std::string& section) const {
  WriteBoolIfNotDefault(ini, section, KeyGPIBEnabled, ChosenGPIBEnabled, false);
  WriteBoolIfNotDefault(ini, section, KeyVXI11Enabled, ChosenVXI11Enabled, false);
  WriteIntegerIfNotDefault(ini, section, KeyGPIBAddress, GPIBAddress, DefaultGPIBAddress);
}

void TGPIB::SaveSettingsAndStopBridge() {
  try {
    const std::string path = GetSystemFolder(true) + SetupFileName;
    TFastIni ini(path);
    ini.EraseSection(SettingsSection);
    SaveSettings(&ini, SettingsSection);
    // An empty store writes nothing, which would leave the old keys in place.
    TStrings sections;
    ini.ReadSections(sections);
    if (sections.empty())
      DeleteFileIfExists(path);
    else
      ini.UpdateFile();
  } catch (const EFileError& e) {
    // The bridge is stopped all the same: it must not outlive the program.
    if (IOperatorNotifier* notifier = OperatorNotifier.get()) notifier->ShowMessage(e.what());
  }
  StopBridge();
  // A bridge that ignored the close is not left behind once the program ends.
  KillChild();
}

// ---- The bridge ------------------------------------------------------------------------------

std::string TGPIB::PresencePath() const {
  const std::string socket = Sink ? Sink->SocketPath() : std::string();
  const std::string folder =
      socket.empty() ? AutomationRuntimeFolder() : std::filesystem::path(socket).parent_path().string();
  return folder + "/" + BridgePresenceName;
}

bool TGPIB::IsBridgePeer(std::int64_t pid) {
  if (pid <= 0) return false;
  if (Child > 0 && pid == Child) return true;
  long holder = 0;
  return Launcher->Present(PresencePath(), &holder) && holder == pid;
}

bool TGPIB::ChildGone() {
  if (Child <= 0) return true;
  if (!Launcher->Ended(Child)) return false;
  Child = 0;
  return true;
}

bool TGPIB::BridgeGone() { return ChildGone() && !Launcher->Present(PresencePath()); }

void TGPIB::KillChild() {
  if (ChildGone()) return;
  Launcher->Kill(Child);
  Child = 0;
}

bool TGPIB::StartBridge(bool gpibMode) {
  const std::string presence = PresencePath();
  if (!FitsSocketAddress(presence)) {
    ReportStartFailure("the runtime folder's path is too long for a socket: " + presence);
    return false;
  }
  if (Launcher->Present(presence)) return true;
  // One child at a time: one that never came up is not left running.
  KillChild();
  const std::vector<std::string> argv{Program, gpibMode ? std::to_string(GPIBAddress) : "-1"};
  const TEnvironmentAdditions env{{SocketVariable, Sink ? Sink->SocketPath() : std::string()},
                                  {DataRootVariable, GetDataRoot()}};
  std::string error;
  const long pid = Launcher->Spawn(argv, env, error);
  if (pid <= 0) {
    ReportStartFailure(error);
    return false;
  }
  Child = pid;
  // Waits without pumping: nothing may change the switches while the bridge comes up.
  const std::int64_t start = Launcher->NowMs();
  for (;;) {
    if (Launcher->Present(presence)) return true;
    if (ChildGone()) return false;
    if (Launcher->NowMs() - start >= StartTimeoutMs) break;
    Launcher->Sleep(PollMs);
  }
  Launcher->Terminate(Child);
  const std::int64_t terminated = Launcher->NowMs();
  while (!ChildGone()) {
    if (Launcher->NowMs() - terminated >= KillGraceMs) {
      KillChild();
      break;
    }
    Launcher->Sleep(PollMs);
  }
  return false;
}

bool TGPIB::StopBridge() {
  DeleteStatusRegisters();
  const std::string presence = PresencePath();
  if (BridgeGone()) return true;
  BridgeStopping = true;
  if (!ChildGone()) Launcher->Terminate(Child);
  if (Launcher->Present(presence)) Launcher->RequestClose(presence);
  const std::int64_t start = Launcher->NowMs();
  bool gone = false;
  for (;;) {
    if ((gone = BridgeGone())) break;
    if (Launcher->NowMs() - start >= StopTimeoutMs) break;
    Launcher->Sleep(PollMs);
    // A call the bridge is blocked in gets its answer, so it can reach its close. At
    // shutdown the pump returns at once and this is a plain wait.
    if (IEventLoop* loop = EventLoop.get()) loop->pumpUntil([] { return false; }, 0);
  }
  BridgeStopping = false;
  return gone;
}

void TGPIB::SendReturnToLocal() {
  if (Sink) Sink->Notify(TNotifyKind::GoToLocal, 0, 0);
}
