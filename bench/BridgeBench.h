#pragma once
// The whole bridge on the simulated bus for the benchmarks: a program message through the
// device core, the parser, the handler and the link, up to the peer.

#include <cstdint>
#include <memory>

#include "bridge/AutomationLink.h"
#include "bridge/DeviceFramework.h"
#include "bridge/HandlerFamilies.h"
#include "bridge/ScpiComClient.h"
#include "tests/support/SimulatedTransport.h"

// A peer that answers at once: it keeps the size of the last array it was handed and
// answers gets with a fixed array.
class TCountingPeer final : public IAutomationPeer {
 public:
  std::size_t Received = 0;
  Variant Answer;

  std::uint32_t Open() override { return 0; }
  std::uint32_t Send(const TPathCall& call) override {
    Reply = {};
    Reply.Id = ++LastId;
    for (const Variant& arg : call.Args)
      if (arg.kind() == Variant::Kind::DoubleArray) Received = arg.asDoubles().size();
    if (call.Kind == TMemberKind::Get) Reply.Value = Answer;
    Pending = true;
    return Reply.Id;
  }
  bool Poll() override {
    if (Pending && OnReply) {
      Pending = false;
      OnReply(Reply);
    }
    return true;
  }
  std::uint32_t Status() const override { return 0; }

 private:
  std::uint32_t LastId = 0;
  bool Pending = false;
  TReplyFrame Reply;
};

struct TBenchBridge {
  TBenchBridge() : Link(Peer, [this] { Bus.DeliverOne(); }), Client(Link), Calls(Client) {
    Device = std::make_unique<CDeviceFramework>(Bus, Calls, Handlers, DeviceOptions{});
    Client.OwnerDevice = Device.get();
    Link.SetDevice(Device.get());
    RegisterBridgeHandlers(Handlers, Client);
    Device->EnableTcpIpInterface();
  }
  SimulatedTransport Bus;
  TCountingPeer Peer;
  AutomationLink Link;
  ScpiComClient Client;
  ScpiDeviceCalls Calls;
  ScpiHandlerRegistry Handlers;
  std::unique_ptr<CDeviceFramework> Device;
};
