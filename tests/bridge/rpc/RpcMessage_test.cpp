/*
 * Checks RPC call and reply headers against libtirpc in both directions: calls it encodes go
 * through DecodeRpcCall and PrecheckRpcCall, and replies and calls built by the bridge are decoded
 * by libtirpc. Agreement thus rests on a second implementation, not on code reading back its own
 * output. Decoding and acceptance are separate steps: a well-formed header with a wrong version or
 * flavour still decodes, and the precheck names the refusal.
 */
#include "bridge/rpc/RpcMessage.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/bridge/rpc/TirpcXdr.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Leaves the results in the stream for the test to read.
bool_t LeaveResults(XDR*, ...) { return TRUE; }

// A call header as libtirpc writes it, with the credential flavour given.
Bytes TirpcCall(std::uint32_t rpcvers, std::uint32_t prog, std::uint32_t proc, enum_t flavor,
                const Bytes& args) {
  TirpcEncoder enc;
  rpc_msg msg{};
  msg.rm_xid = 0x1234;
  msg.rm_direction = CALL;
  msg.rm_call.cb_rpcvers = 2;  // libtirpc writes no other
  msg.rm_call.cb_prog = prog;
  msg.rm_call.cb_vers = 1;
  msg.rm_call.cb_proc = proc;
  char body[20] = {};
  msg.rm_call.cb_cred = {flavor, body, flavor == AUTH_NONE ? 0u : 20u};
  msg.rm_call.cb_verf = {AUTH_NONE, nullptr, 0};
  EXPECT_TRUE(xdr_callmsg(enc.get(), &msg));
  Bytes out = enc.Bytes();
  // Bytes 8 to 11 hold the RPC version, after the xid and the direction; patching the lowest byte
  // gives a version such as 3 in an otherwise genuine header.
  out[11] = static_cast<std::uint8_t>(rpcvers);
  out.insert(out.end(), args.begin(), args.end());
  return out;
}

TEST(RpcMessage, ReadsLibtirpcCallHeadersAndChecksVersionAndFlavour) {
  struct Case {
    const char* Name;
    std::uint32_t RpcVers;
    enum_t Flavor;
    RpcPrecheck Expected;
  };
  const Case cases[] = {
      {"AUTH_NONE", 2, AUTH_NONE, RpcPrecheck::Accept},
      {"AUTH_SYS, unused", 2, AUTH_SYS, RpcPrecheck::Accept},
      {"RPC version 3", 3, AUTH_NONE, RpcPrecheck::RpcMismatch},
      {"flavour 6", 2, 6, RpcPrecheck::AuthError},
  };
  const Bytes args = {0, 0, 0, 7};
  for (const Case& c : cases) {
    const Bytes record = TirpcCall(c.RpcVers, 0x0607AF, 23, c.Flavor, args);
    RpcCall call;
    ASSERT_EQ(DecodeRpcCall(record, call), RpcHeaderResult::Call) << c.Name;
    EXPECT_EQ(call.Xid, 0x1234u);
    EXPECT_EQ(call.Prog, 0x0607AFu);
    EXPECT_EQ(call.Vers, 1u);
    EXPECT_EQ(call.Proc, 23u);
    // With AUTH_SYS the arguments start 20 bytes later than with AUTH_NONE, so this also shows
    // that the credential body is skipped by its length.
    EXPECT_EQ(Bytes(call.Args.begin(), call.Args.end()), args) << c.Name;
    EXPECT_EQ(PrecheckRpcCall(call), c.Expected) << c.Name;
  }
}

TEST(RpcMessage, CutHeadersAndRepliesAreNoCalls) {
  const Bytes full = TirpcCall(2, 0x0607AF, 10, AUTH_NONE, {});
  RpcCall call;
  // Without arguments or a credential body the header is 40 bytes, so lengths 0 to 39 each cut it
  // short.
  for (std::size_t length = 0; length < full.size(); ++length) {
    const RpcHeaderResult result = DecodeRpcCall(std::span(full).first(length), call);
    EXPECT_EQ(result, RpcHeaderResult::Garbage) << length;
  }
  // A credential body above 400 bytes is garbage even when the bytes are there.
  Bytes big = full;
  big[30] = 0x01;  // credential length 401
  big[31] = 0x91;
  // The added zeros leave 520 bytes after the credential length, more than the 412 needed by a
  // 401-byte body padded to 404 and an 8-byte verifier, so the refusal cannot come from a lack of
  // bytes.
  big.resize(full.size() + 512, 0);
  EXPECT_EQ(DecodeRpcCall(big, call), RpcHeaderResult::Garbage);
  const Bytes reply = RpcMismatchReply(5);
  EXPECT_EQ(DecodeRpcCall(reply, call), RpcHeaderResult::NotACall);
}

// Every reply we build, read back by libtirpc.
TEST(RpcMessage, LibtirpcReadsEveryReply) {
  const Bytes results = {0, 0, 0, 0, 0, 0, 0, 9};
  {
    TirpcDecoder dec(RpcSuccessReply(77, results));
    rpc_msg msg{};
    msg.acpted_rply.ar_results.where = nullptr;
    // libtirpc calls this function for the results of a SUCCESS reply; as it reads nothing, both
    // result words are still there for the xdr_u_int calls below.
    msg.acpted_rply.ar_results.proc = &LeaveResults;
    ASSERT_TRUE(xdr_replymsg(dec.get(), &msg));
    EXPECT_EQ(msg.rm_xid, 77u);
    EXPECT_EQ(msg.rm_reply.rp_stat, MSG_ACCEPTED);
    EXPECT_EQ(msg.acpted_rply.ar_stat, SUCCESS);
    u_int a = 1, b = 0;
    EXPECT_TRUE(xdr_u_int(dec.get(), &a) && xdr_u_int(dec.get(), &b));
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 9u);
  }
  struct Case {
    Bytes Reply;
    reply_stat Stat;
    int Detail;  // accept_stat, reject_stat
    std::uint32_t Low, High;
  };
  const Case cases[] = {
      {RpcAcceptedReply(1, RpcAcceptStat::ProgUnavail), MSG_ACCEPTED, PROG_UNAVAIL, 0, 0},
      {RpcAcceptedReply(1, RpcAcceptStat::ProgMismatch, 1, 1), MSG_ACCEPTED, PROG_MISMATCH, 1, 1},
      {RpcAcceptedReply(1, RpcAcceptStat::ProcUnavail), MSG_ACCEPTED, PROC_UNAVAIL, 0, 0},
      {RpcAcceptedReply(1, RpcAcceptStat::GarbageArgs), MSG_ACCEPTED, GARBAGE_ARGS, 0, 0},
      {RpcMismatchReply(1), MSG_DENIED, RPC_MISMATCH, 2, 2},
      {RpcAuthErrorReply(1, RpcAuthStat::RejectedCred), MSG_DENIED, AUTH_ERROR, 0, 0},
  };
  for (const Case& c : cases) {
    TirpcDecoder dec(c.Reply);
    rpc_msg msg{};
    ASSERT_TRUE(xdr_replymsg(dec.get(), &msg));
    // Fatal on a mismatch, because rp_stat decides which arm of the reply union the checks below
    // may read.
    ASSERT_EQ(msg.rm_reply.rp_stat, c.Stat);
    if (c.Stat == MSG_ACCEPTED) {
      EXPECT_EQ(msg.acpted_rply.ar_stat, c.Detail);
      if (c.Detail == PROG_MISMATCH) {
        EXPECT_EQ(msg.acpted_rply.ar_vers.low, c.Low);
        EXPECT_EQ(msg.acpted_rply.ar_vers.high, c.High);
      }
    } else {
      EXPECT_EQ(msg.rjcted_rply.rj_stat, c.Detail);
      if (c.Detail == RPC_MISMATCH) {
        EXPECT_EQ(msg.rjcted_rply.rj_vers.low, 2u);
        EXPECT_EQ(msg.rjcted_rply.rj_vers.high, 2u);
      } else {
        EXPECT_EQ(msg.rjcted_rply.rj_why, AUTH_REJECTEDCRED);
      }
    }
    // A reply with stray bytes after its last field would decode just as well, so the position
    // must reach the end.
    EXPECT_EQ(dec.Position(), c.Reply.size());
  }
}

TEST(RpcMessage, OurCallRecordDecodesAsLibtirpcCall) {
  const Bytes args = {0, 0, 0, 3, 'k', 'v', 'z', 0};
  const Bytes record = RpcCallRecord(9, 0x0607B1, 1, 30, args);
  TirpcDecoder dec(record);
  rpc_msg msg{};
  ASSERT_TRUE(xdr_callmsg(dec.get(), &msg));
  EXPECT_EQ(msg.rm_call.cb_prog, 0x0607B1u);
  EXPECT_EQ(msg.rm_call.cb_proc, 30u);
  // The header takes 40 of the 48 bytes; what remains is the arguments: a length word of 3, three
  // characters and one byte of padding.
  EXPECT_EQ(record.size() - dec.Position(), args.size());
}

}  // namespace
