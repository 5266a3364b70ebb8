#pragma once
// A device core on the simulated bus, with recorded automation calls and its own handler
// table. Buffers are small unless a test asks for more, so that limits are cheap to reach.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/DeviceFramework.h"
#include "tests/support/FakeDeviceCalls.h"
#include "tests/support/SimulatedTransport.h"

inline DeviceOptions SmallDevice(std::size_t input = 4096, std::size_t output = 4096) {
  DeviceOptions options;
  options.InputBufferSize = input;
  options.OutputBufferSize = output;
  return options;
}

class DeviceFixture {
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

  // Writes a message and lets the loop run until it is idle.
  void Send(const std::string& message) {
    Bus.Write(message);
    Bus.DeliverAll();
  }

  // The response of the message, or nullopt when it queued none (nothing is read then, so
  // no unterminated query is caused).
  std::optional<std::string> Ask(const std::string& message) {
    Send(message);
    if (!Bus.ResponseUnread()) return std::nullopt;
    std::optional<std::string> reply = Bus.Read();
    Bus.DeliverAll();
    return reply;
  }

  // The error queue, oldest first, as SYSTem:ERRor? would read it.
  std::vector<std::string> Errors() const {
    std::vector<std::string> out;
    for (const ScpiError& e : Device->ErrorQueue()) out.push_back(std::to_string(e.ErrorNumber) + ", " + e.ErrorText);
    return out;
  }

  std::uint8_t StatusByte() const { return Device->Registers().StatusByte; }

  SimulatedTransport Bus;
  FakeDeviceCalls Calls;
  ScpiHandlerRegistry Handlers;
  std::unique_ptr<CDeviceFramework> Device;
};
