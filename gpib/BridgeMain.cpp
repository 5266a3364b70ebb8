#include "gpib/BridgeMain.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "bridge/DeviceFramework.h"
#include "bridge/GpibDeviceTransport.h"
#include "bridge/HandlerFamilies.h"
#include "bridge/ScpiComClient.h"
#include "bridge/vxi11/Portmapper.h"
#include "bridge/vxi11/Vxi11Device.h"
#include "core/DataFolders.h"
#include "gpib/AutomationPeer.h"
#include "gpib/BridgeArgument.h"
#include "gpib/CloseSignals.h"
#include "gpib/PresenceSocket.h"
#include "platform/base/PollEventLoop.h"
#include "remote/AutomationClient.h"
#include "remote/BridgeLauncher.h"

namespace {

constexpr const char* BridgeSocketVariable = "KVEZO_AUTOMATION_SOCKET";
constexpr const char* BridgeDataRootVariable = "KVEZO_DATA_ROOT";
// How often a connection the main program refused (it listens once its start-up is over)
// is tried again.
constexpr std::int64_t BridgeRetryMs = 250;

void BridgeSays(std::FILE* out, const std::string& line) {
  if (!out) return;
  std::fprintf(out, "KvezoGpib: %s\n", line.c_str());
  std::fflush(out);
}

}  // namespace

BridgeTransport MakeVxi11Transport(IEventLoop& loop, std::unique_ptr<IPortmapper> portmapper,
                                   Vxi11Options options) {
  BridgeTransport made;
  if (portmapper) {
    auto recorded = std::make_unique<TRecordedPortmapper>(std::move(portmapper));
    made.Registration = recorded.get();
    made.Portmapper = std::move(recorded);
  }
  options.Portmapper = made.Portmapper.get();
  options.ServeLater = true;
  auto transport = std::make_unique<Vxi11Device>(loop, options);
  Vxi11Device* raw = transport.get();
  made.Reason = [raw](DeviceStatus status) {
    return raw->LastError().empty() ? raw->StatusText(status) : raw->LastError();
  };
  made.Serve = [raw] { return raw->Serve(); };
  made.Transport = std::move(transport);
  return made;
}

BridgeTransport MakeSystemTransport(bool gpib, IEventLoop& loop) {
  if (!gpib) return MakeVxi11Transport(loop, MakeSystemPortmapper());
  BridgeTransport made;
  auto transport = std::make_unique<GpibDeviceTransport>();
  GpibDeviceTransport* raw = transport.get();
  made.Reason = [raw](DeviceStatus status) { return raw->StatusText(status); };
  made.Transport = std::move(transport);
  return made;
}

int BridgeMain(const std::vector<std::string>& args, BridgeSeams seams) {
  const long parent = static_cast<long>(::getppid());
  if (!seams.GetEnv) seams.GetEnv = [](const char* name) -> const char* { return std::getenv(name); };
  if (!seams.MakeTransport) seams.MakeTransport = &MakeSystemTransport;
  std::FILE* errors = seams.Errors;

  // Blocked before anything else, so a close request during start-up waits for us.
  std::optional<TCloseSignals> signals;
  if (seams.ProcessWide) signals.emplace();

  const std::optional<int> address = args.empty() ? std::nullopt : BridgeAddressArgument(args[0]);
  if (!address) {
    BridgeSays(errors, "usage: KvezoGpib GPIB-ADDRESS, or -1 for VXI-11");
    return BridgeExitUsage;
  }
  const bool gpib = *address >= 0;

  const char* socketVariable = seams.GetEnv(BridgeSocketVariable);
  const bool startedByProgram = socketVariable != nullptr && socketVariable[0] != '\0';
  // A crashed main program leaves no bridge behind.
  if (seams.ProcessWide && startedByProgram && !FollowParent(parent)) return 0;
  const std::string socketPath = startedByProgram ? std::string(socketVariable) : AutomationClientSocketPath(0);
  const std::string presencePath =
      std::filesystem::path(socketPath).parent_path().string() + "/" + BridgePresenceName;
  // A second VXI-11 bridge would take the first one's registration.
  if (BridgePresenceAnswers(presencePath)) {
    BridgeSays(errors, "a bridge runs already");
    return BridgeExitFailed;
  }

  const char* rootVariable = seams.GetEnv(BridgeDataRootVariable);
  DeviceOptions options;
  options.DataRoot = rootVariable != nullptr && rootVariable[0] != '\0' ? std::string(rootVariable) : GetDataRoot();

  std::unique_ptr<IEventLoop> loop = MakePollEventLoop(seams.Clock);
  TClientAutomationPeer peer(*loop, socketPath);
  AutomationLink link(peer, [&peer] { peer.Turn(); });
  ScpiComClient client(link);
  ScpiDeviceCalls calls(client);
  ScpiHandlerRegistry handlers;
  if (!RegisterBridgeHandlers(handlers, client)) {
    for (const std::string& fault : BridgeHandlerFaults()) BridgeSays(errors, fault);
    return BridgeExitFailed;
  }

  BridgeTransport made = seams.MakeTransport(gpib, *loop);
  const auto why = [&made](DeviceStatus status) {
    return made.Reason ? made.Reason(status) : std::string(DeviceStatusText(status));
  };
  auto device = std::make_unique<CDeviceFramework>(*made.Transport, calls, handlers, options);
  if (!device->BuffersOk()) {
    BridgeSays(errors, "the message buffers could not be allocated");
    return BridgeExitFailed;
  }
  if (!(gpib ? device->EnableGpibInterface(*address) : device->EnableTcpIpInterface())) {
    const DeviceStatus status = device->LastEnableStatus();
    BridgeSays(errors, why(status));
    return BridgeExitFailed;
  }
  client.OwnerDevice = device.get();
  link.SetDevice(device.get());
  // Asked to close while the interface came up: nothing was announced yet.
  if (signals && signals->Take()) return 0;

  TPresenceSocket presence(*loop);
  std::string error;
  if (!presence.Bind(presencePath, error)) {
    BridgeSays(errors, error);
    return BridgeExitFailed;
  }
  // What it registers is on record beside the presence, so that the main program can take
  // it back should this process end without doing so; the group is the pid it started.
  if (made.Registration) made.Registration->KeepRecord(BridgeRegistrationPath(presencePath), ::getpgrp());
  presence.OnCloseRequest = [&loop] { loop->requestShutdown(); };
  if (signals && signals->Fd() >= 0) {
    loop->watchDescriptor(signals->Fd(), TWatchMode::Read, [&signals, &loop] {
      if (signals->Take()) loop->requestShutdown();
    });
  }

  // The bus is opened to controllers only once they can be answered: a query that came
  // before the session would fail, and a *IDN? before the instrument's identification would
  // show no serial number. The gate opens it once the session is open and the main program
  // has said where the instrument stands.
  int exitCode = 0;
  const auto serve = [&] {
    if (made.Serve && !made.Serve()) {
      BridgeSays(errors, why(DeviceStatus::Error));
      exitCode = BridgeExitFailed;
      loop->requestShutdown();
    }
  };
  TServeGate gate(*loop, serve, seams.IdentityWait, seams.ArrivalWait);
  link.OnIdentityChange = [&gate](TInstrumentState state) { gate.Told(state); };
  // The session is opened as soon as the main program welcomes us, so that its
  // notifications arrive before the first command; once made, losing it ends the bridge.
  link.OnLinkLost = [&loop] { loop->requestShutdown(); };
  peer.OnReadable = [&] {
    if (link.Connected()) {
      link.Service();
      return;
    }
    if (peer.Opening()) return;
    if (!peer.Poll() || !peer.Welcomed() || link.Connect() != 0) return;
    gate.SessionOpened();
  };
  peer.Begin();
  TTimerId retry = 0;
  retry = loop->startTimer(BridgeRetryMs, true, [&] {
    if (link.Connected()) {
      loop->stopTimer(retry);
      return;
    }
    if (!peer.Connected()) peer.Begin();
  });

  if (seams.OnRunning) seams.OnRunning(*loop);
  loop->run();

  // Closing: the automation session first (a call still out is abandoned), then the
  // device with its interface and registration, then the presence.
  peer.Drop();
  device.reset();
  presence.Close();
  return exitCode;
}
