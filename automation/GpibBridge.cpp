// The remote-control settings and the bridge process: reading and saving the section
// "GPIBSetup" of "Setup.dat", starting the bridge from the event loop (up once it binds
// its presence socket), watching it while it runs, stopping it (it is asked to close, then
// waited for while the loop keeps answering its calls), and the return to local.

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include <unistd.h>

#include "automation/Gpib.h"
#include "core/DataFolders.h"
#include "core/FastIni.h"
#include "core/FileIO.h"
#include "engine/link/Device.h"
#include "engine/sweep/Scanner.h"
#include "platform/OperatorNotifier.h"
#include "platform/base/EventLoop.h"
#include "ui/model/StartupTrace.h"
#include "core/Lang.h"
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
  if (IOperatorNotifier* notifier = OperatorNotifier.get()) {
    notifier->CloseNotices(BridgeNoticeTopic);
    const std::string shown = LangText(what.English, what.Russian);
    notifier->ShowNotice(BridgeNoticeTopic, why.empty() ? shown : shown + ": " + why);
  }
}

void ReportStartFailure(const std::string& why) { ReportBridge(CannotStartText, why); }

}  // namespace

// ---- The sink over the server --------------------------------------------------------------

std::string TServerBridgeSink::SocketPath() const { return Server.socketPath(); }

void TServerBridgeSink::Notify(TNotifyKind kind, std::int32_t a, std::int32_t b) {
  if (const int session = Server.bridgeSession()) Server.notify(session, kind, a, b);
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
  StopWatch();
  StopOneShots();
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
  // A start given up and still being ended is finished first: its late presence is no
  // bridge to count on.
  if (Ending) {
    KillChild();
    EndingDone();
  }
  if (Launcher->Present(presence)) {
    // One we did not start: watched for its presence going.
    Watch(RunWatchMs);
    return true;
  }
  IEventLoop* loop = EventLoop.get();
  if (!loop || loop->shuttingDown()) {
    ReportStartFailure("the program is ending");
    return false;
  }
  // One child at a time: one that never came up is not left running.
  StopWatch();
  StopOneShots();
  KillChild();
  CloseErrors();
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
  LastLine.clear();
  ErrorFd = Launcher->TakeErrorPipe(pid);
  if (ErrorFd >= 0) ErrorWatch = loop->watchDescriptor(ErrorFd, TWatchMode::Read, [this] { ReadErrors(); });
  Pending = true;
  PendingGpib = gpibMode;
  Ending = false;
  Watch(StartWatchMs);
  BoundTimer = loop->startTimer(StartTimeoutMs, false, [this] {
    BoundTimer = 0;
    StartBoundPassed();
  });
  return false;
}

void TGPIB::StopOneShots() {
  IEventLoop* loop = EventLoop.get();
  for (TTimerId* timer : {&BoundTimer, &GraceTimer}) {
    if (*timer && loop) loop->stopTimer(*timer);
    *timer = 0;
  }
}

void TGPIB::StartBoundPassed() {
  if (!Pending || BridgeStopping) return;
  WatchTick();
  if (!Pending) return;
  Pending = false;
  Launcher->Terminate(Child);
  Ending = true;
  if (IEventLoop* loop = EventLoop.get())
    GraceTimer = loop->startTimer(KillGraceMs, false, [this] {
      GraceTimer = 0;
      KillChild();
      EndingDone();
    });
  StartFailed("the bridge did not come up within " + std::to_string(StartTimeoutMs / 1000) + " s");
}

void TGPIB::EndingDone() {
  Ending = false;
  StopOneShots();
  ReadErrors();
  CloseErrors();
  StopWatch();
}

void TGPIB::Watch(int periodMs) {
  if (WatchTimer && WatchPeriod == periodMs) return;
  StopWatch();
  IEventLoop* loop = EventLoop.get();
  if (!loop) return;
  WatchPeriod = periodMs;
  WatchTimer = loop->startTimer(periodMs, true, [this] { WatchTick(); });
}

void TGPIB::StopWatch() {
  if (!WatchTimer) return;
  if (IEventLoop* loop = EventLoop.get()) loop->stopTimer(WatchTimer);
  WatchTimer = 0;
  WatchPeriod = 0;
}

void TGPIB::WatchTick() {
  if (BridgeStopping) return;
  if (Ending) {
    // A start given up: the child was asked to end (the grace timer kills it).
    if (ChildGone()) EndingDone();
    return;
  }
  if (Pending) {
    if (Launcher->Present(PresencePath())) {
      Started();
    } else if (ChildGone()) {
      Pending = false;
      StopOneShots();
      StopWatch();
      ReadErrors();
      CloseErrors();
      StartFailed(LastLine.empty() ? "the bridge ended before it was ready" : LastLine);
    }
    return;
  }
  const bool running = GPIBEnabled || VXI11Enabled;
  if (!running) {
    StopWatch();
    return;
  }
  // Ours ends when its process does; one we did not start, when its presence goes.
  const bool ended = Child > 0 ? ChildGone() : !Launcher->Present(PresencePath());
  if (ended) BridgeEnded();
}

void TGPIB::Started() {
  Pending = false;
  StopOneShots();
  (PendingGpib ? GPIBEnabled : VXI11Enabled) = true;
  TraceStartup("Remote-control bridge up");
  Watch(RunWatchMs);
  Changed();
}

void TGPIB::StartFailed(const std::string& why) {
  ReportStartFailure(why);
  // The key shows the switch off, as it has been while the start was pending.
  Changed();
}

void TGPIB::BridgeEnded() {
  StopWatch();
  ReadErrors();
  CloseErrors();
  Child = 0;
  GPIBEnabled = VXI11Enabled = false;
  ReportBridge(EndedText, LastLine);
  Changed();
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
    if (WatchTimer && !Pending && !Ending) {
      if (IEventLoop* loop = EventLoop.get())
        loop->post([this, alive = std::weak_ptr<int>(Alive)] {
          if (!alive.expired() && WatchTimer) WatchTick();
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

bool TGPIB::StopBridge() {
  DeleteStatusRegisters();
  StopWatch();
  StopOneShots();
  Pending = Ending = false;
  const std::string presence = PresencePath();
  if (BridgeGone()) {
    ReadErrors();
    CloseErrors();
    return true;
  }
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
  if (gone) {
    ReadErrors();
    CloseErrors();
  } else if (GPIBEnabled || VXI11Enabled) {
    // Still running: still watched.
    Watch(RunWatchMs);
  }
  return gone;
}

void TGPIB::SendReturnToLocal() {
  if (Sink) Sink->Notify(TNotifyKind::GoToLocal, 0, 0);
}
