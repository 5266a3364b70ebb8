// The VXI-11 server's input on arbitrary bytes: record marking fed in pieces whose size the
// input's first byte picks, the call header of each record, and every argument decoder of
// the core, abort and interrupt programs on its arguments. No read past the input, no
// record above the cap, and whatever decodes encodes to bytes that decode to the same.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "bridge/rpc/RecordMarking.h"
#include "bridge/rpc/RpcMessage.h"
#include "bridge/rpc/Xdr.h"
#include "bridge/vxi11/Vxi11Messages.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t Cap = 64 * 1024 + 4096;

template <class T, class Decode, class Encode, class Same>
void RoundTrip(std::span<const std::uint8_t> args, Decode decode, Encode encode, Same same) {
  T first{};
  if (!decode(args, first)) return;
  Bytes again;
  XdrWriter w(again);
  encode(w, first);
  T second{};
  FuzzCheck(decode(std::span<const std::uint8_t>(again), second), "a decoded structure encodes to valid bytes");
  FuzzCheck(same(first, second), "and decodes back to the same");
}

bool SameSpan(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

void DecodeEveryArgument(std::span<const std::uint8_t> args) {
  RoundTrip<Vxi11CreateLinkParms>(
      args, DecodeCreateLink,
      [](XdrWriter& w, const Vxi11CreateLinkParms& p) {
        w.Int32(p.ClientId);
        w.Bool(p.LockDevice);
        w.Uint32(p.LockTimeout);
        w.String(p.Device);
      },
      [](const auto& a, const auto& b) {
        return a.ClientId == b.ClientId && a.LockDevice == b.LockDevice && a.LockTimeout == b.LockTimeout &&
               a.Device == b.Device;
      });
  RoundTrip<Vxi11WriteParms>(
      args, DecodeWrite,
      [](XdrWriter& w, const Vxi11WriteParms& p) {
        w.Int32(p.Lid);
        w.Uint32(p.IoTimeout);
        w.Uint32(p.LockTimeout);
        w.Uint32(p.Flags);
        w.Opaque(p.Data);
      },
      [](const auto& a, const auto& b) {
        return a.Lid == b.Lid && a.IoTimeout == b.IoTimeout && a.LockTimeout == b.LockTimeout && a.Flags == b.Flags &&
               SameSpan(a.Data, b.Data);
      });
  RoundTrip<Vxi11ReadParms>(
      args, DecodeRead,
      [](XdrWriter& w, const Vxi11ReadParms& p) {
        w.Int32(p.Lid);
        w.Uint32(p.RequestSize);
        w.Uint32(p.IoTimeout);
        w.Uint32(p.LockTimeout);
        w.Uint32(p.Flags);
        w.Uint32(p.TermChar);
      },
      [](const auto& a, const auto& b) {
        return a.Lid == b.Lid && a.RequestSize == b.RequestSize && a.IoTimeout == b.IoTimeout &&
               a.LockTimeout == b.LockTimeout && a.Flags == b.Flags && a.TermChar == b.TermChar;
      });
  RoundTrip<Vxi11GenericParms>(
      args, DecodeGeneric,
      [](XdrWriter& w, const Vxi11GenericParms& p) {
        w.Int32(p.Lid);
        w.Uint32(p.Flags);
        w.Uint32(p.LockTimeout);
        w.Uint32(p.IoTimeout);
      },
      [](const auto& a, const auto& b) {
        return a.Lid == b.Lid && a.Flags == b.Flags && a.LockTimeout == b.LockTimeout && a.IoTimeout == b.IoTimeout;
      });
  RoundTrip<Vxi11RemoteFunc>(
      args, DecodeRemoteFunc,
      [](XdrWriter& w, const Vxi11RemoteFunc& p) {
        w.Uint32(p.HostAddr);
        w.Uint32(p.HostPort);
        w.Uint32(p.ProgNum);
        w.Uint32(p.ProgVers);
        w.Uint32(p.ProgFamily);
      },
      [](const auto& a, const auto& b) {
        return a.HostAddr == b.HostAddr && a.HostPort == b.HostPort && a.ProgNum == b.ProgNum &&
               a.ProgVers == b.ProgVers && a.ProgFamily == b.ProgFamily;
      });
  RoundTrip<Vxi11EnableSrqParms>(
      args, DecodeEnableSrq,
      [](XdrWriter& w, const Vxi11EnableSrqParms& p) {
        w.Int32(p.Lid);
        w.Bool(p.Enable);
        w.Opaque(p.Handle);
      },
      [](const auto& a, const auto& b) {
        FuzzCheck(a.Handle.size() <= Vxi11MaxSrqHandle, "a handle of 40 bytes at most");
        return a.Lid == b.Lid && a.Enable == b.Enable && a.Handle == b.Handle;
      });
  RoundTrip<Vxi11LockParms>(
      args, DecodeLock,
      [](XdrWriter& w, const Vxi11LockParms& p) {
        w.Int32(p.Lid);
        w.Uint32(p.Flags);
        w.Uint32(p.LockTimeout);
      },
      [](const auto& a, const auto& b) { return a.Lid == b.Lid && a.Flags == b.Flags && a.LockTimeout == b.LockTimeout; });
  RoundTrip<Vxi11DocmdParms>(
      args, DecodeDocmd,
      [](XdrWriter& w, const Vxi11DocmdParms& p) {
        w.Int32(p.Lid);
        w.Uint32(p.Flags);
        w.Uint32(p.IoTimeout);
        w.Uint32(p.LockTimeout);
        w.Int32(p.Cmd);
        w.Bool(p.NetworkOrder);
        w.Int32(p.DataSize);
        w.Opaque(p.DataIn);
      },
      [](const auto& a, const auto& b) {
        return a.Lid == b.Lid && a.Flags == b.Flags && a.IoTimeout == b.IoTimeout && a.LockTimeout == b.LockTimeout &&
               a.Cmd == b.Cmd && a.NetworkOrder == b.NetworkOrder && a.DataSize == b.DataSize &&
               SameSpan(a.DataIn, b.DataIn);
      });
  RoundTrip<std::int32_t>(
      args, DecodeLink, [](XdrWriter& w, std::int32_t lid) { w.Int32(lid); },
      [](std::int32_t a, std::int32_t b) { return a == b; });
  RoundTrip<Bytes>(
      args, DecodeSrq, [](XdrWriter& w, const Bytes& handle) { w.Opaque(handle); },
      [](const Bytes& a, const Bytes& b) { return a == b; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0] % 29;
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);
  RecordAssembler assembler(Cap);
  std::size_t fed = 0;
  while (fed < bytes.size() && !assembler.Oversize()) {
    const std::size_t n = std::min(piece, bytes.size() - fed);
    std::size_t used = 0;
    while (used < n) {
      used += assembler.Feed(bytes.subspan(fed + used, n - used));
      if (assembler.Oversize()) break;
      if (!assembler.HasRecord()) {
        FuzzCheck(used == n, "a partial record takes every byte");
        break;
      }
      const Bytes& record = assembler.Record();
      FuzzCheck(record.size() <= Cap, "no record above the cap");
      RpcCall call;
      if (DecodeRpcCall(record, call) == RpcHeaderResult::Call) {
        PrecheckRpcCall(call);
        FuzzCheck(call.Args.data() >= record.data() && call.Args.data() + call.Args.size() <= record.data() + record.size(),
                  "arguments lie inside their record");
        const Bytes again = RpcCallRecord(call.Xid, call.Prog, call.Vers, call.Proc, call.Args);
        RpcCall second;
        FuzzCheck(DecodeRpcCall(again, second) == RpcHeaderResult::Call && second.Xid == call.Xid &&
                      second.Prog == call.Prog && second.Vers == call.Vers && second.Proc == call.Proc &&
                      SameSpan(second.Args, call.Args),
                  "a call header re-encodes to an equal call");
        DecodeEveryArgument(call.Args);
      }
      assembler.NextRecord();
    }
    fed += n;
  }
  return 0;
}
