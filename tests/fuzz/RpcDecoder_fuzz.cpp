// The VXI-11 server's input on arbitrary bytes: record marking fed in pieces whose size the
// input's first byte picks, the call header of each record, and every argument decoder of
// the core, abort and interrupt programs on its arguments. No read past the input, no
// record above the cap, and whatever decodes encodes to bytes that decode to the same.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "bridge/rpc/RecordMarking.h"
#include "bridge/rpc/RpcMessage.h"
#include "bridge/rpc/Xdr.h"
#include "bridge/vxi11/Vxi11Messages.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t Cap = 64 * 1024 + 4096;

bool SameSpan(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// The fields of each argument structure in their order on the wire: the one list that both
// the encoding and the comparison below walk, so no field is written and left unchecked.
auto Fields(const Vxi11CreateLinkParms& p) { return std::tie(p.ClientId, p.LockDevice, p.LockTimeout, p.Device); }
auto Fields(const Vxi11WriteParms& p) { return std::tie(p.Lid, p.IoTimeout, p.LockTimeout, p.Flags, p.Data); }
auto Fields(const Vxi11ReadParms& p) {
  return std::tie(p.Lid, p.RequestSize, p.IoTimeout, p.LockTimeout, p.Flags, p.TermChar);
}
auto Fields(const Vxi11GenericParms& p) { return std::tie(p.Lid, p.Flags, p.LockTimeout, p.IoTimeout); }
auto Fields(const Vxi11RemoteFunc& p) {
  return std::tie(p.HostAddr, p.HostPort, p.ProgNum, p.ProgVers, p.ProgFamily);
}
auto Fields(const Vxi11EnableSrqParms& p) { return std::tie(p.Lid, p.Enable, p.Handle); }
auto Fields(const Vxi11LockParms& p) { return std::tie(p.Lid, p.Flags, p.LockTimeout); }
auto Fields(const Vxi11DocmdParms& p) {
  return std::tie(p.Lid, p.Flags, p.IoTimeout, p.LockTimeout, p.Cmd, p.NetworkOrder, p.DataSize, p.DataIn);
}
auto Fields(const std::int32_t& lid) { return std::tie(lid); }
auto Fields(const Bytes& handle) { return std::tie(handle); }

// A field as XDR writes it by its type; a character goes as an unsigned word.
void Put(XdrWriter& w, std::int32_t v) { w.Int32(v); }
void Put(XdrWriter& w, std::uint32_t v) { w.Uint32(v); }
void Put(XdrWriter& w, std::uint8_t v) { w.Uint32(v); }
void Put(XdrWriter& w, bool v) { w.Bool(v); }
void Put(XdrWriter& w, const std::string& v) { w.String(v); }
void Put(XdrWriter& w, std::span<const std::uint8_t> v) { w.Opaque(v); }
void Put(XdrWriter& w, const Bytes& v) { w.Opaque(v); }

template <class T>
bool SameField(const T& a, const T& b) {
  return a == b;
}
bool SameField(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) { return SameSpan(a, b); }

template <class Tuple, std::size_t... I>
bool SameFields(const Tuple& a, const Tuple& b, std::index_sequence<I...>) {
  return (SameField(std::get<I>(a), std::get<I>(b)) && ...);
}

// Whatever decodes encodes to bytes that decode to the same; `check` sees what decoded.
template <class T, class Decode, class Check>
void RoundTrip(std::span<const std::uint8_t> args, Decode decode, Check check) {
  T first{};
  if (!decode(args, first)) return;
  check(first);
  Bytes again;
  XdrWriter w(again);
  std::apply([&w](const auto&... field) { (Put(w, field), ...); }, Fields(first));
  T second{};
  FuzzCheck(decode(std::span<const std::uint8_t>(again), second), "a decoded structure encodes to valid bytes");
  using TFields = decltype(Fields(first));
  FuzzCheck(SameFields(Fields(first), Fields(second), std::make_index_sequence<std::tuple_size_v<TFields>>{}),
            "and decodes back to the same");
}
template <class T, class Decode>
void RoundTrip(std::span<const std::uint8_t> args, Decode decode) {
  RoundTrip<T>(args, decode, [](const T&) {});
}

void DecodeEveryArgument(std::span<const std::uint8_t> args) {
  RoundTrip<Vxi11CreateLinkParms>(args, DecodeCreateLink);
  RoundTrip<Vxi11WriteParms>(args, DecodeWrite);
  RoundTrip<Vxi11ReadParms>(args, DecodeRead);
  RoundTrip<Vxi11GenericParms>(args, DecodeGeneric);
  RoundTrip<Vxi11RemoteFunc>(args, DecodeRemoteFunc);
  RoundTrip<Vxi11EnableSrqParms>(args, DecodeEnableSrq, [](const Vxi11EnableSrqParms& p) {
    FuzzCheck(p.Handle.size() <= Vxi11MaxSrqHandle, "a handle of 40 bytes at most");
  });
  RoundTrip<Vxi11LockParms>(args, DecodeLock);
  RoundTrip<Vxi11DocmdParms>(args, DecodeDocmd);
  RoundTrip<std::int32_t>(args, DecodeLink);
  RoundTrip<Bytes>(args, DecodeSrq);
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
