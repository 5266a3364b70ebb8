#pragma once
// The bridge program KvezoGpib: started by the main program with the GPIB address (or -1
// for VXI-11), it enables the device, tells the main program it is up through its presence
// socket, opens its session (VXI-11: and then the bus, once the instrument's
// identification is known) and runs every program message from the bus through the main
// program's automation server, until it is asked to close, loses the main program or sees
// its parent die. An end it was asked for (a close request, the parent gone, the main
// program's session ended) is exit code 0; one that could not serve, after one line on
// standard error, is BridgeExitFailed (BridgeExitUsage for an argument that names no
// interface), so that whoever started it sees the failure in how it ended.
//
// The seams let tests run it in process: the transport of each mode, the environment
// (which names the automation socket), the clock and what is process-wide (signals, the
// parent).

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bridge/DeviceTransport.h"
#include "bridge/vxi11/Portmapper.h"
#include "bridge/vxi11/Vxi11Device.h"
#include "gpib/ServeGate.h"
#include "remote/BridgeRegistration.h"

class IClock;
class IEventLoop;

// The device side of one mode, and how it explains a failed enable in one line.
struct BridgeTransport {
  std::unique_ptr<IPortmapper> Portmapper;  // kept for the transport's life
  // VXI-11: the portmapper above, which keeps the record of what it maps once told where.
  TRecordedPortmapper* Registration = nullptr;
  std::unique_ptr<DeviceTransport> Transport;
  std::function<std::string(DeviceStatus)> Reason;
  // Opens the bus to controllers once the bridge can answer them (VXI-11: listens and
  // registers with the portmapper); false with Reason's line. None: the enable opened it.
  std::function<bool()> Serve;
};


struct BridgeSeams {
  // Makes the transport of the mode: GPIB (true) or VXI-11, on the bridge's loop.
  std::function<BridgeTransport(bool gpib, IEventLoop& loop)> MakeTransport;
  // The environment's value of a name, or nullptr.
  std::function<const char*(const char*)> GetEnv;
  IClock* Clock = nullptr;
  std::FILE* Errors = stderr;
  // Signals and the parent's death: the real program only.
  bool ProcessWide = true;
  // Called once the presence socket is bound and the loop is about to run (tests).
  std::function<void(IEventLoop& loop)> OnRunning;
  // How long to wait, once the session is open, for the main program to say where the
  // instrument stands, and for an arriving instrument.
  std::int64_t IdentityWait = IdentityWaitMs;
  std::int64_t ArrivalWait = ArrivalWaitMs;
};

// The system's transports: GPIB, which this system lacks, and VXI-11 on every address,
// registered with rpcbind once served.
BridgeTransport MakeSystemTransport(bool gpib, IEventLoop& loop);
// VXI-11 on the options' address with the portmapper given, served once the bridge can
// answer.
BridgeTransport MakeVxi11Transport(IEventLoop& loop, std::unique_ptr<IPortmapper> portmapper,
                                   Vxi11Options options = {});

inline constexpr int BridgeExitFailed = 1;
inline constexpr int BridgeExitUsage = 2;

// The program; `args` without the program's path. The process's exit code.
int BridgeMain(const std::vector<std::string>& args, BridgeSeams seams = {});
