// The remote-control settings and the bridge process: reading and saving the section
// "GPIBSetup" of "Setup.dat", starting the bridge from the event loop (up once it binds
// its presence socket), watching it while it runs, stopping it (it is asked to close, then
// waited for while the loop keeps answering its calls), and the return to local.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <utility>

#include <unistd.h>

#include "automation/Gpib.h"
#include "core/DataFolders.h"
#include "core/FastIni.h"
#include "core/FileIO.h"
#include "core/FileLimits.h"
#include "engine/link/Device.h"
#include "engine/sweep/Scanner.h"
#include "platform/OperatorNotifier.h"
#include "platform/StartupFiles.h"
#include "platform/base/EventLoop.h"
#include "ui/model/StartupTrace.h"
#include "core/Lang.h"
#include "remote/AutomationServer.h"
#include "remote/BridgeRegistration.h"

namespace {

constexpr const char* SetupFileName = "Setup.dat";
constexpr const char* SettingsSection = "GPIBSetup";
constexpr const char* KeyGPIBAddress = "GPIBAddress";
constexpr const char* KeyGPIBEnabled = "GPIBEnabled";
constexpr const char* KeyVXI11Enabled = "VXI11Enabled";
constexpr const char* BridgeProgramName = "KvezoGpib";
constexpr const char* SocketVariable = "KVEZO_AUTOMATION_SOCKET";
constexpr const char* DataRootVariable = "KVEZO_DATA_ROOT";

constexpr const char* BridgeNoticeTopic = "remote-control bridge";
struct TBridgeText {
  const char* English;
  const char* Russian;
};
constexpr TBridgeText CannotStartText{"Cannot start the remote-control bridge",
                                      "Не удаётся запустить мост дистанционного управления"};
constexpr TBridgeText EndedText{"The remote-control bridge has ended", "Мост дистанционного управления завершил работу"};
// A line longer than this is forwarded in pieces; the reason keeps its first piece.
constexpr std::size_t MaxErrorLine = 4096;

// On standard error and in the start-up trace in English; to the operator in the
// interface's language, without a box to wait on: an unattended instrument goes on.
void ReportBridge(const TBridgeText& what, const std::string& why) {
  const std::string english = why.empty() ? std::string(what.English) : std::string(what.English) + ": " + why;
  std::fprintf(stderr, "%s\n", english.c_str());
  std::fflush(stderr);
  TraceStartup(english);
  // A newer word on the bridge replaces one still open.
  CloseOperatorNotices(BridgeNoticeTopic);
  const std::string shown = LangText(what.English, what.Russian);
  ShowOperatorNoticeWrittenOut(BridgeNoticeTopic, why.empty() ? shown : shown + ": " + why);
}

void ReportStartFailure(const std::string& why) { ReportBridge(CannotStartText, why); }

}  // namespace

// ---- The sink over the server --------------------------------------------------------------

std::string TServerBridgeSink::SocketPath() const { return Server.socketPath(); }

bool TServerBridgeSink::Notify(TNotifyKind kind, std::int32_t a, std::int32_t b) {
  const int session = Server.bridgeSession();
  if (session) Server.notify(session, kind, a, b);
  return session != 0;
}

void TServerBridgeSink::SetBridgeCheck(std::function<bool(std::int64_t pid)> check) {
  Server.BridgeCheck = std::move(check);
}

TInstrumentState ProgramInstrumentState() {
  TScannerModule* module = ScannerModule.get();
  const TScanner* scanner = module ? module->Scanner.get() : nullptr;
  if (!scanner) return TInstrumentState::None;
  if (scanner->InstrumentKnown()) return TInstrumentState::Known;
  return scanner->InstrumentArriving() ? TInstrumentState::Arriving : TInstrumentState::None;
}

TGPIB* ProgramGpib() { return dynamic_cast<TGPIB*>(GPIB.get()); }

// ---- Life --------------------------------------------------------------------------------------

TGPIB::TGPIB(TGPIBSetup setup)
    : Sink(setup.Sink),
      OwnLauncher(setup.Launcher ? nullptr : std::make_unique<TBridgeLauncher>()),
      Launcher(setup.Launcher ? setup.Launcher : OwnLauncher.get()),
      OwnPortmapper(setup.Portmapper ? nullptr : MakeSystemPortmapper()),
      Portmapper(setup.Portmapper ? setup.Portmapper : OwnPortmapper.get()),
      Program(setup.Program.empty() ? GetExeFolder() + BridgeProgramName : setup.Program),
      StartTimeoutMs(setup.StartTimeoutMs),
      StateOf(setup.InstrumentState ? std::move(setup.InstrumentState) : ProgramInstrumentState) {
  if (Sink) {
    Sink->SetBridgeCheck([this](std::int64_t pid) { return IsBridgePeer(pid); });
    // A bridge serves its bus once it knows where the instrument stands: told as soon as
    // its session opens, it need not wait for a change that may never come.
    Sink->SetOnBridgeOpened([this] { SendInstrumentState(); });
  }
  // The bridge keeps the identification text between *IDN? queries; it learns of every
  // change from here, before it can be asked again.
  if (TDevice* device = Device.get()) device->OnIdentificationChange = [this] { SendInstrumentState(); };
}

TGPIB::~TGPIB() {
  DeleteStatusRegisters();
  StopTimers();
  CloseErrors();
  if (Sink) {
    Sink->SetBridgeCheck(nullptr);
    Sink->SetOnBridgeOpened(nullptr);
  }
  if (TDevice* device = Device.get()) device->OnIdentificationChange = nullptr;
}

void TGPIB::SendInstrumentState() {
  if (Sink) Sink->Notify(TNotifyKind::Identity, static_cast<std::int32_t>(StateOf()), 0);
}

// ---- Settings ----------------------------------------------------------------------------------

void TGPIB::DataModuleCreate() {
  if (const std::unique_ptr<TFastIni> ini = ReadSetupFile(GetSystemFolder(false) + SetupFileName, MaxSettingsFileBytes))
    LoadSettings(ini.get(), SettingsSection);
  StartSettings = SettingsWritten([this](TCustomIniFile* ini) { SaveSettings(ini, SettingsSection); });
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
  // VXI-11 is switched on only by editing this file: its line stays, 0 too, for the edit
  // to find, and the file with it.
  ini->WriteBool(section, KeyVXI11Enabled, ChosenVXI11Enabled);
  WriteIntegerIfNotDefault(ini, section, KeyGPIBAddress, GPIBAddress, DefaultGPIBAddress);
}

void TGPIB::SaveSettingsAndStopBridge() {
  try {
    const std::string path = GetSystemFolder(true) + SetupFileName;
    // A refused file stays until a setting of this module was chosen; then it is kept
    // beside itself and the new file holds this module's section.
    bool write = true;
    if (StartupFileRefused(path)) {
      write = SettingsWritten([this](TCustomIniFile* store) { SaveSettings(store, SettingsSection); }) != StartSettings;
      if (write) KeepRefusedFileAside(path);
    }
    if (write) {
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
    }
  } catch (const EFileError& e) {
    // The bridge is stopped all the same: it must not outlive the program.
    if (IOperatorNotifier* notifier = OperatorNotifier.get()) notifier->ShowMessage(e.what());
  }
  // The flags stay as they were: the settings above describe the state before the stop.
  // A bridge that ignored the close is not left behind once the program ends: Off kills it.
  if (!StopBridge()) Enter(TBridgePhase::Off);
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

bool TGPIB::ChildEnded() {
  if (Child <= 0) return true;
  TProcessEnd how;
  if (!Launcher->Ended(Child, &how)) return false;
  EndHow = DescribeProcessEnd(how);
  Reaped(std::exchange(Child, 0));
  return true;
}

void TGPIB::KillChild() {
  if (ChildEnded()) return;
  TProcessEnd how;
  Launcher->Kill(Child, &how);
  EndHow = DescribeProcessEnd(how);
  Reaped(std::exchange(Child, 0));
}

void TGPIB::Reaped(long pid) {
  // A bridge that ended in order removed its record with its mappings; one killed or
  // crashed left both, and controllers would be sent to its dead port. Its group is its
  // pid (remote/BridgeLauncher.h).
  // Off the loop: a portmapper that does not answer holds each look-up for a second.
  const std::string path = BridgeRegistrationPath(PresencePath());
  IEventLoop* loop = EventLoop.get();
  if (!loop) {
    if (ForgetBridgeRegistration(*Portmapper, path, pid) > 0) TraceStartup("Remote-control bridge's registration removed");
    return;
  }
  if (!Cleanup) {
    Cleanup = std::make_unique<TBridgeRegistrationCleanup>(*loop, *Portmapper);
    Cleanup->OnRemoved = [](int) { TraceStartup("Remote-control bridge's registration removed"); };
  }
  Cleanup->Reaped(path, pid);
}

std::string TGPIB::EndReason() const {
  if (EndHow.empty()) return LastLine;
  return LastLine.empty() ? EndHow : EndHow + "; " + LastLine;
}

void TGPIB::StopTimers() {
  IEventLoop* loop = EventLoop.get();
  for (TTimerId* timer : {&WatchTimer, &DeadlineTimer}) {
    if (*timer && loop) loop->stopTimer(*timer);
    *timer = 0;
  }
}

void TGPIB::Enter(TBridgePhase next) {
  StopTimers();
  Phase = next;
  IEventLoop* loop = EventLoop.get();
  const auto watch = [&](int periodMs) {
    if (loop) WatchTimer = loop->startTimer(periodMs, true, [this] { WatchTick(); });
  };
  const auto deadline = [&](int ms) {
    if (loop) DeadlineTimer = loop->startTimer(ms, false, [this] {
      DeadlineTimer = 0;
      DeadlinePassed();
    });
  };
  switch (next) {
    case TBridgePhase::Off:
      KillChild();
      ReadErrors();
      CloseErrors();
      break;
    case TBridgePhase::Starting:
      watch(StartWatchMs);
      deadline(StartTimeoutMs);
      break;
    case TBridgePhase::Running:
      watch(RunWatchMs);
      break;
    case TBridgePhase::GivingUp:
      Launcher->Terminate(Child);
      watch(StartWatchMs);
      deadline(KillGraceMs);
      break;
    case TBridgePhase::Stopping:
      // The stop's own wait looks at it.
      break;
  }
}

bool TGPIB::StartBridge(bool gpibMode) {
  const std::string presence = PresencePath();
  if (!FitsSocketAddress(presence)) {
    ReportStartFailure("the runtime folder's path is too long for a socket: " + presence);
    return false;
  }
  // A start given up and still being ended is finished first: its late presence is no
  // bridge to count on.
  if (Phase != TBridgePhase::Off) Enter(TBridgePhase::Off);
  if (Launcher->Present(presence)) {
    // One we did not start: watched for its presence going.
    PhaseGpib = gpibMode;
    Enter(TBridgePhase::Running);
    return true;
  }
  IEventLoop* loop = EventLoop.get();
  if (!loop || loop->shuttingDown()) {
    ReportStartFailure("the program is ending");
    return false;
  }
  // What an earlier bridge left registered and the portmapper would not take back then is
  // tried again before this one registers.
  if (Cleanup) Cleanup->Retry();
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
  EndHow.clear();
  LastLine.clear();
  ErrorText.clear();
  ErrorFd = Launcher->TakeErrorPipe(pid);
  if (ErrorFd >= 0) ErrorWatch = loop->watchDescriptor(ErrorFd, TWatchMode::Read, [this] { ReadErrors(); });
  PhaseGpib = gpibMode;
  Enter(TBridgePhase::Starting);
  return false;
}

void TGPIB::WatchTick() {
  switch (Phase) {
    case TBridgePhase::Starting:
      if (Launcher->Present(PresencePath())) {
        Started();
      } else if (ChildEnded()) {
        Enter(TBridgePhase::Off);
        const std::string reason = EndReason();
        StartFailed("the bridge ended before it was ready" + (reason.empty() ? std::string() : ": " + reason));
      }
      break;
    case TBridgePhase::Running: {
      // Ours ends when its process does; one we did not start, when its presence goes.
      const bool ours = Child > 0;
      if (ours ? ChildEnded() : !Launcher->Present(PresencePath())) BridgeEnded(ours);
      break;
    }
    case TBridgePhase::GivingUp:
      if (ChildEnded()) Enter(TBridgePhase::Off);
      break;
    case TBridgePhase::Off:
    case TBridgePhase::Stopping:
      break;
  }
}

void TGPIB::DeadlinePassed() {
  if (Phase == TBridgePhase::GivingUp) {
    Enter(TBridgePhase::Off);
    return;
  }
  if (Phase != TBridgePhase::Starting) return;
  // It may have come up, or ended, since the last look.
  WatchTick();
  if (Phase != TBridgePhase::Starting) return;
  Enter(TBridgePhase::GivingUp);
  StartFailed("the bridge did not come up within " + std::to_string(StartTimeoutMs / 1000) + " s");
}

void TGPIB::Started() {
  Enter(TBridgePhase::Running);
  (PhaseGpib ? GPIBEnabled : VXI11Enabled) = true;
  TraceStartup("Remote-control bridge up");
  Changed();
}

void TGPIB::StartFailed(const std::string& why) {
  ReportStartFailure(why);
  // The key shows the switch off, as it has been while the start was pending.
  Changed();
}

void TGPIB::BridgeEnded(bool ours) {
  Enter(TBridgePhase::Off);
  GPIBEnabled = VXI11Enabled = false;
  // Of one we did not start we know neither how it ended nor what it said.
  ReportBridge(EndedText, ours ? EndReason() : std::string());
  Changed();
}

bool TGPIB::WaitUntil(const std::function<bool()>& gone, int boundMs) {
  const std::int64_t start = Launcher->NowMs();
  for (;;) {
    // A child blocked on a full pipe would never get to its end.
    ReadErrors();
    if (gone()) return true;
    if (Launcher->NowMs() - start >= boundMs) return false;
    Launcher->Sleep(PollMs);
    // A call the bridge is blocked in gets its answer, so it can reach its close. At
    // shutdown the pump returns at once and this is a plain wait.
    if (IEventLoop* loop = EventLoop.get()) loop->pumpUntil([] { return false; }, 0);
  }
}

bool TGPIB::StopBridge() {
  DeleteStatusRegisters();
  const std::string presence = PresencePath();
  switch (Phase) {
    case TBridgePhase::Stopping:
      // A stop inside a stop's wait: the outer one decides.
      return false;
    case TBridgePhase::GivingUp:
      // Its start was given up; what is left of it goes now.
      Enter(TBridgePhase::Off);
      return true;
    case TBridgePhase::Starting:
      // Not up yet, so nothing of it is worth a long wait: asked to end, then killed after
      // the grace.
      Enter(TBridgePhase::Stopping);
      Launcher->Terminate(Child);
      WaitUntil([this] { return ChildEnded(); }, KillGraceMs);
      Enter(TBridgePhase::Off);
      return true;
    case TBridgePhase::Off:
      // A bridge we never saw (one of another start) is asked to end all the same.
      if (!Launcher->Present(presence)) return true;
      break;
    case TBridgePhase::Running:
      break;
  }
  const TBridgePhase before = Phase;
  Enter(TBridgePhase::Stopping);
  if (Child > 0) Launcher->Terminate(Child);
  if (Launcher->Present(presence)) Launcher->RequestClose(presence);
  const bool gone =
      WaitUntil([this, &presence] { return ChildEnded() && !Launcher->Present(presence); }, StopTimeoutMs);
  // Still running: still watched.
  Enter(gone ? TBridgePhase::Off : before);
  return gone;
}

bool TGPIB::SendReturnToLocal() {
  if (Phase != TBridgePhase::Running || !Sink) return false;
  return Sink->Notify(TNotifyKind::GoToLocal, 0, 0);
}

void TGPIB::ReadErrors() {
  if (ErrorFd < 0) return;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(ErrorFd, buffer, sizeof buffer);
    if (got > 0) {
      ErrorText.append(buffer, static_cast<std::size_t>(got));
      std::size_t end;
      while ((end = ErrorText.find('\n')) != std::string::npos || ErrorText.size() >= MaxErrorLine) {
        const std::size_t cut = end == std::string::npos ? MaxErrorLine : end;
        Forward(ErrorText.substr(0, cut));
        ErrorText.erase(0, end == std::string::npos ? cut : cut + 1);
      }
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // The child's end of the pipe closed: it has ended, or soon will.
    if (!ErrorText.empty()) Forward(ErrorText);
    ErrorText.clear();
    CloseErrors();
    // Looked at soon rather than at the running watch's pace.
    if (Phase == TBridgePhase::Running) {
      if (IEventLoop* loop = EventLoop.get())
        loop->post([this, alive = std::weak_ptr<int>(Alive)] {
          if (!alive.expired() && Phase == TBridgePhase::Running) WatchTick();
        });
    }
    return;
  }
}

void TGPIB::Forward(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  std::string kept = line;
  while (!kept.empty() && (kept.back() == '\r' || kept.back() == ' ')) kept.pop_back();
  if (!kept.empty()) LastLine = kept;
}

void TGPIB::CloseErrors() {
  if (ErrorWatch) {
    if (IEventLoop* loop = EventLoop.get()) loop->unwatchDescriptor(ErrorWatch);
    ErrorWatch = 0;
  }
  if (ErrorFd >= 0) ::close(ErrorFd);
  ErrorFd = -1;
}

