#pragma once
// A device core on the simulated bus, with recorded automation calls and its own handler
// table. Buffers are small unless a test asks for more, so that limits are cheap to reach.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/DeviceFramework.h"
#include "tests/bridge/DeviceTalk.h"
#include "tests/support/FakeDeviceCalls.h"
#include "tests/support/SimulatedTransport.h"

inline DeviceOptions SmallDevice(std::size_t input = 4096, std::size_t output = 4096) {
  DeviceOptions options;
  options.InputBufferSize = input;
  options.OutputBufferSize = output;
  return options;
}

class DeviceFixture : public DeviceTalk<DeviceFixture> {
 public:
  explicit DeviceFixture(SimulatedTransport::Flavour flavour = SimulatedTransport::Flavour::Vxi11,
                         DeviceOptions options = SmallDevice())
      : Bus(flavour) {
    Make(std::move(options));
  }

  // A fresh device (the handlers registered so far stay); enabled on the bus's interface.
  void Make(DeviceOptions options) {
    Device.reset();
    Device = std::make_unique<CDeviceFramework>(Bus, Calls, Handlers, std::move(options));
    const bool gpib = Bus.GetFlavour() == SimulatedTransport::Flavour::Gpib;
    EXPECT_TRUE(gpib ? Device->EnableGpibInterface(17) : Device->EnableTcpIpInterface());
    Bus.Log.clear();
  }

  std::uint8_t StatusByte() const { return Device->Registers().StatusByte; }

  SimulatedTransport Bus;
  FakeDeviceCalls Calls;
  ScpiHandlerRegistry Handlers;
  std::unique_ptr<CDeviceFramework> Device;
};
