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
#include "tests/bridge/DeviceTalk.h"
#include "tests/support/FakeAutomationServer.h"
#include "tests/support/SimulatedTransport.h"

class LinkFixture : public DeviceTalk<LinkFixture> {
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
