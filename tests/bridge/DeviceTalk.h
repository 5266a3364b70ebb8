#pragma once
// The talk of a fixture that keeps a simulated bus `Bus` and a device core `Device` on it:
// messages written, replies read and the error queue. A fixture derives from
// DeviceTalk<itself> and keeps both members, so they go in its own order.

#include <optional>
#include <string>
#include <vector>

#include "bridge/DeviceFramework.h"
#include "tests/support/SimulatedTransport.h"

template <class Fixture>
class DeviceTalk {
 public:
  // Writes a message and lets the loop run until it is idle.
  void Send(const std::string& message) {
    SimulatedTransport& bus = Self().Bus;
    bus.Write(message);
    bus.DeliverAll();
  }

  // The response of the message, or nullopt when it queued none (nothing is read then, so
  // no unterminated query is caused).
  std::optional<std::string> Ask(const std::string& message) {
    Send(message);
    SimulatedTransport& bus = Self().Bus;
    if (!bus.ResponseUnread()) return std::nullopt;
    std::optional<std::string> reply = bus.Read();
    bus.DeliverAll();
    return reply;
  }

  // The error queue, oldest first, as SYSTem:ERRor? would read it.
  std::vector<std::string> Errors() const {
    std::vector<std::string> out;
    for (const ScpiError& e : Self().Device->ErrorQueue())
      out.push_back(std::to_string(e.ErrorNumber) + ", " + e.ErrorText);
    return out;
  }

 private:
  Fixture& Self() { return static_cast<Fixture&>(*this); }
  const Fixture& Self() const { return static_cast<const Fixture&>(*this); }
};
