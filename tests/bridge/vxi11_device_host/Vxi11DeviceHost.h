#pragma once
// The bridge's device as the bus sees it, without the bridge program: the VXI-11 server,
// the device core, the executor and every handler, with a fake automation server behind
// them. A call the fake holds waits in a pump of the one loop until Release, as the
// bridge's link waits for the main program, so the bus is served meanwhile.
//
// Used in-process by the suites (the loop on the test's thread, clients on others) and by
// the host program that external clients reach.

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "bridge/DeviceFramework.h"
#include "bridge/HandlerFamilies.h"
#include "bridge/ScpiComClient.h"
#include "bridge/vxi11/Vxi11Device.h"
#include "platform/base/PollEventLoop.h"
#include "tests/support/FakeAutomationServer.h"

class Vxi11DeviceHost {
 public:
  // How long a held call waits for Release at most.
  static constexpr std::int64_t HoldLimitMs = 30'000;

  // Unregistered (null portmapper): clients reach the ports directly. On a loop of its
  // own unless given one (a manual loop, for timing on a fake clock), which outlives it.
  explicit Vxi11DeviceHost(IPortmapper* portmapper = nullptr, const std::string& address = "127.0.0.1",
                           DeviceOptions options = {}, IEventLoop* loop = nullptr)
      : OwnLoop(loop != nullptr ? nullptr : MakePollEventLoop()),
        Loop(loop != nullptr ? loop : OwnLoop.get()),
        Transport(*Loop, Vxi11Options{address, portmapper, 1024}),
        Link(Server, [this] { Loop->pumpUntil([] { return false; }, 1); }),
        Client(Link),
        Calls(Client) {
    Core = std::make_unique<CDeviceFramework>(Transport, Calls, Handlers, std::move(options));
    Client.OwnerDevice = Core.get();
    Link.SetDevice(Core.get());
    Server.WhileHeld = [this] { Loop->pumpUntil([this] { return Released.load(); }, HoldLimitMs); };
  }

  // Registers the handlers and enables the interface; false with the reason in Error.
  bool Start() {
    if (!RegisterBridgeHandlers(Handlers, Client)) {
      Error = "handler registration failed";
      return false;
    }
    if (!Core->EnableTcpIpInterface()) {
      Error = Transport.LastError().empty() ? DeviceStatusText(Core->LastEnableStatus()) : Transport.LastError();
      return false;
    }
    return true;
  }

  // The formatted data the cases give the fake for FDATa: 10001 points, two values each,
  // element k being (k - 10001) / 8, except -0.0 in the middle, the smallest subnormal
  // first and the largest double last.
  static std::vector<double> TracePoints() {
    std::vector<double> values(20002);
    for (std::size_t k = 0; k < values.size(); ++k) values[k] = (static_cast<double>(k) - 10001.0) / 8.0;
    values[10001] = -0.0;
    values.front() = std::numeric_limits<double>::denorm_min();
    values.back() = std::numeric_limits<double>::max();
    return values;
  }

  // Holds the calls of `member` (a path with its member, as the fake keys them) until
  // Release, after the notifications given.
  void HoldCalls(const std::string& member, std::vector<TNotifyFrame> before = {}) {
    Released = false;
    Server.Hold = member;
    if (!before.empty()) Server.NotifyBefore[member] = std::move(before);
  }
  // Any thread: ends the hold.
  void Release() {
    Released = true;
    Loop->post([] {});
  }

  std::unique_ptr<IEventLoop> OwnLoop;
  IEventLoop* Loop;
  Vxi11Device Transport;
  FakeAutomationServer Server;
  AutomationLink Link;
  ScpiComClient Client;
  ScpiDeviceCalls Calls;
  ScpiHandlerRegistry Handlers;
  std::unique_ptr<CDeviceFramework> Core;
  std::atomic<bool> Released{true};
  std::string Error;
};
