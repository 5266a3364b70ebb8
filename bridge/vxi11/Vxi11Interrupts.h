#pragma once
// The interrupt channels of the VXI-11 device server: one TCP connection per core-channel
// connection, made by the server back to the controller's interrupt server, on which
// device_intr_srq calls go out. The calls are one-way: whatever the controller answers is
// read and dropped, and a channel whose peer is gone, refuses or stops reading closes.

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "bridge/rpc/RpcServer.h"
#include "bridge/vxi11/Vxi11Messages.h"
#include "platform/base/EventLoop.h"

class Vxi11Interrupts {
 public:
  // What a channel may hold unsent before it is taken for dead.
  static constexpr std::size_t MaxUnsent = 64 * 1024;

  explicit Vxi11Interrupts(IEventLoop& loop) : Loop(loop) {}
  Vxi11Interrupts(const Vxi11Interrupts&) = delete;
  Vxi11Interrupts& operator=(const Vxi11Interrupts&) = delete;
  ~Vxi11Interrupts() { CloseAll(); }

  // create_intr_chan for the core connection `conn`, whose peer is `peerAddress` (host
  // order). The connection is started without blocking; it is refused unless it goes over
  // TCP to that same peer, and one channel per connection.
  Vxi11Error Create(RpcConnId conn, std::uint32_t peerAddress, const Vxi11RemoteFunc& target);
  // destroy_intr_chan.
  Vxi11Error Destroy(RpcConnId conn);
  // The core connection closed: its channel goes with it.
  void Drop(RpcConnId conn) { Close(conn); }
  void CloseAll();

  bool Has(RpcConnId conn) const { return Channels.count(conn) != 0; }
  // Sends device_intr_srq with each handle on the connection's channel, if it has one.
  void SendSrq(RpcConnId conn, const std::vector<std::vector<std::uint8_t>>& handles);

 private:
  struct TChannel {
    int Fd = -1;
    bool Connected = false;
    std::uint32_t Program = 0;
    std::uint32_t Version = 0;
    std::uint32_t Xid = 0;
    std::vector<std::uint8_t> Out;
    std::size_t OutOffset = 0;
    TWatchId ReadWatch = 0;
    TWatchId WriteWatch = 0;
  };

  void Close(RpcConnId conn);
  void Writable(RpcConnId conn);
  void Readable(RpcConnId conn);
  // Sends what the socket takes now; false when the channel failed.
  bool Flush(TChannel& channel);
  void UpdateWriteWatch(RpcConnId conn, TChannel& channel);

  IEventLoop& Loop;
  std::map<RpcConnId, TChannel> Channels;
};
