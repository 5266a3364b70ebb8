#pragma once
// The VXI-11 core channel's calls in raw records, written with our encoders (the codec
// itself is checked against libtirpc in its own suites); the suites' clients add the
// calls they decode in their own way.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bridge/rpc/RpcMessage.h"
#include "bridge/rpc/Xdr.h"
#include "bridge/vxi11/Vxi11Messages.h"
#include "tests/support/RawRpcClient.h"

class Vxi11CoreCaller {
 public:
  using Bytes = std::vector<std::uint8_t>;
  explicit Vxi11CoreCaller(std::uint16_t port) : Raw(port) {}

  // The reply's results after the 24 bytes of an accepted reply's header; empty when no
  // reply came in time.
  Bytes Call(Vxi11CoreProc proc, const std::function<void(XdrWriter&)>& args, int timeoutMs = 5000) {
    if (!Send(proc, args)) return {};
    return Receive(timeoutMs);
  }
  // The two halves of a call, for a test that acts while the device holds it.
  bool Send(Vxi11CoreProc proc, const std::function<void(XdrWriter&)>& args) {
    Bytes body;
    XdrWriter w(body);
    args(w);
    return Raw.SendRecord(RpcCallRecord(++Xid, Vxi11CoreProgram, 1, static_cast<std::uint32_t>(proc), body));
  }
  Bytes Receive(int timeoutMs = 5000) {
    const Bytes reply = Raw.ReadRecord(timeoutMs);
    return reply.size() < 24 ? Bytes{} : Bytes(reply.begin() + 24, reply.end());
  }
  // create_link for "inst0" without a lock: error, link id and the rest, undecoded.
  Bytes CreateLinkReply() {
    return Call(Vxi11CoreProc::CreateLink, [](XdrWriter& w) {
      w.Int32(1);
      w.Bool(false);
      w.Uint32(0);
      w.String("inst0");
    });
  }

  RawClient Raw;
  std::uint32_t Xid = 0;
  Bytes Keep;
};
