/*
 * Reads the header of an RPC call and builds the records that answer one. A server decodes a
 * record first, then prechecks the result, and only then looks at program and procedure. Each
 * reply starts with the call's xid, by which the peer matches it, and then branches into accepted
 * or denied. Nothing here adds record marking; the sender does that.
 */
#include "bridge/rpc/RpcMessage.h"

namespace {

constexpr std::uint32_t MsgCall = 0;
constexpr std::uint32_t MsgReply = 1;
constexpr std::uint32_t MsgAccepted = 0;
constexpr std::uint32_t MsgDenied = 1;
constexpr std::uint32_t DeniedRpcMismatch = 0;
constexpr std::uint32_t DeniedAuthError = 1;

void ReplyHead(XdrWriter& w, std::uint32_t xid) {
  w.Uint32(xid);
  w.Uint32(MsgReply);
}

// Writes six words, 24 bytes; what follows depends on the status.
void AcceptedHead(XdrWriter& w, std::uint32_t xid, RpcAcceptStat stat) {
  ReplyHead(w, xid);
  w.Uint32(MsgAccepted);
  w.Uint32(AuthNone);  // verifier: none
  w.Uint32(0);
  w.Uint32(static_cast<std::uint32_t>(stat));
}

}  // namespace

RpcHeaderResult DecodeRpcCall(std::span<const std::uint8_t> record, RpcCall& call) {
  XdrReader r(record);
  call.Xid = r.Uint32();
  const std::uint32_t type = r.Uint32();
  // Checked before the type is trusted: a record too short for both words is Garbage, not
  // NotACall. Xid is already written to the caller's struct by then.
  if (!r.Ok()) return RpcHeaderResult::Garbage;
  if (type != MsgCall) return RpcHeaderResult::NotACall;
  call.RpcVers = r.Uint32();
  call.Prog = r.Uint32();
  call.Vers = r.Uint32();
  call.Proc = r.Uint32();
  call.CredFlavor = r.Uint32();
  // The body is read only to step over it, with its length bounded; the same goes for the
  // verifier.
  r.Opaque(MaxAuthBody);
  call.VerfFlavor = r.Uint32();
  r.Opaque(MaxAuthBody);
  if (!r.Ok()) return RpcHeaderResult::Garbage;
  // Args borrows the record's bytes, so it must not be used after the assembler's NextRecord.
  call.Args = r.Rest();
  return RpcHeaderResult::Call;
}

RpcPrecheck PrecheckRpcCall(const RpcCall& call) {
  // The version comes first: a call with both a wrong version and an unknown flavour gets
  // RpcMismatch.
  if (call.RpcVers != RpcVersion) return RpcPrecheck::RpcMismatch;
  const auto known = [](std::uint32_t flavor) { return flavor == AuthNone || flavor == AuthSys; };
  if (!known(call.CredFlavor) || !known(call.VerfFlavor)) return RpcPrecheck::AuthError;
  return RpcPrecheck::Accept;
}

void AppendRpcSuccessHead(std::vector<std::uint8_t>& out, std::uint32_t xid) {
  XdrWriter w(out);
  AcceptedHead(w, xid, RpcAcceptStat::Success);
}

std::vector<std::uint8_t> RpcSuccessReply(std::uint32_t xid, std::span<const std::uint8_t> results) {
  std::vector<std::uint8_t> out;
  // 24 is the size of the accepted head, so head and results fit in one allocation.
  out.reserve(24 + results.size());
  AppendRpcSuccessHead(out, xid);
  out.insert(out.end(), results.begin(), results.end());
  return out;
}

std::vector<std::uint8_t> RpcAcceptedReply(std::uint32_t xid, RpcAcceptStat stat, std::uint32_t low,
                                           std::uint32_t high) {
  std::vector<std::uint8_t> out;
  XdrWriter w(out);
  AcceptedHead(w, xid, stat);
  // Only this status carries a version range; for others low and high are ignored.
  if (stat == RpcAcceptStat::ProgMismatch) {
    w.Uint32(low);
    w.Uint32(high);
  }
  return out;
}

std::vector<std::uint8_t> RpcMismatchReply(std::uint32_t xid) {
  std::vector<std::uint8_t> out;
  XdrWriter w(out);
  ReplyHead(w, xid);
  w.Uint32(MsgDenied);
  w.Uint32(DeniedRpcMismatch);
  // Lowest and highest supported version, which are the same here.
  w.Uint32(RpcVersion);
  w.Uint32(RpcVersion);
  return out;
}

std::vector<std::uint8_t> RpcAuthErrorReply(std::uint32_t xid, RpcAuthStat stat) {
  std::vector<std::uint8_t> out;
  XdrWriter w(out);
  ReplyHead(w, xid);
  w.Uint32(MsgDenied);
  w.Uint32(DeniedAuthError);
  w.Uint32(static_cast<std::uint32_t>(stat));
  return out;
}

// The header takes ten words, 40 bytes; args must already be XDR-encoded, since they are copied as
// they stand.
std::vector<std::uint8_t> RpcCallRecord(std::uint32_t xid, std::uint32_t prog, std::uint32_t vers,
                                        std::uint32_t proc, std::span<const std::uint8_t> args) {
  std::vector<std::uint8_t> out;
  XdrWriter w(out);
  w.Uint32(xid);
  w.Uint32(MsgCall);
  w.Uint32(RpcVersion);
  w.Uint32(prog);
  w.Uint32(vers);
  w.Uint32(proc);
  for (int i = 0; i < 2; ++i) {  // credential and verifier: none
    w.Uint32(AuthNone);
    w.Uint32(0);
  }
  out.insert(out.end(), args.begin(), args.end());
  return out;
}
