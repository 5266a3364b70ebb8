#pragma once
// A device core on the simulated bus whose handlers and own calls go through the
// automation link to a fake server. While a call waits, the link turns the bus's loop one
// event at a time, as the bridge's loop would.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/DeviceFramework.h"
#include "bridge/HandlerFamilies.h"
#include "bridge/ScpiComClient.h"
#include "tests/support/FakeAutomationServer.h"
#include "tests/support/SimulatedTransport.h"

class LinkFixture {
 public:
  explicit LinkFixture(std::size_t inputBufferSize = 4096, std::size_t outputBufferSize = 4096)
      : Link(Server, [this] { Bus.DeliverOne(); }), Client(Link), Calls(Client) {
    DeviceOptions options;
    options.InputBufferSize = inputBufferSize;
    options.OutputBufferSize = outputBufferSize;
    Device = std::make_unique<CDeviceFramework>(Bus, Calls, Handlers, options);
    Client.OwnerDevice = Device.get();
    Link.SetDevice(Device.get());
    Link.OnLinkLost = [this] { ++LinkLost; };
    EXPECT_TRUE(RegisterBridgeHandlers(Handlers, Client));
    EXPECT_TRUE(Device->EnableTcpIpInterface());
    Bus.Log.clear();
  }

  void Send(const std::string& message) {
    Bus.Write(message);
    Bus.DeliverAll();
  }

  std::optional<std::string> Ask(const std::string& message) {
    Send(message);
    if (!Bus.ResponseUnread()) return std::nullopt;
    std::optional<std::string> reply = Bus.Read();
    Bus.DeliverAll();
    return reply;
  }

  std::vector<std::string> Errors() const {
    std::vector<std::string> out;
    for (const ScpiError& e : Device->ErrorQueue()) out.push_back(std::to_string(e.ErrorNumber) + ", " + e.ErrorText);
    return out;
  }

  void ClearErrors() {
    while (!Device->ErrorQueue().empty()) Ask("SYST:ERR?");
  }

  SimulatedTransport Bus;
  FakeAutomationServer Server;
  AutomationLink Link;
  ScpiComClient Client;
  ScpiDeviceCalls Calls;
  ScpiHandlerRegistry Handlers;
  std::unique_ptr<CDeviceFramework> Device;
  int LinkLost = 0;
};
