#pragma once
// ONC RPC version 2 calls and replies: the call header a server reads before it looks at
// the arguments, and the replies it can give. Credentials are read and checked for their
// flavour only: the peers of this server are not authenticated.

#include <cstdint>
#include <span>
#include <vector>

#include "bridge/rpc/Xdr.h"

inline constexpr std::uint32_t RpcVersion = 2;
inline constexpr std::uint32_t AuthNone = 0;
inline constexpr std::uint32_t AuthSys = 1;
// The largest credential or verifier body the protocol allows.
inline constexpr std::uint32_t MaxAuthBody = 400;

enum class RpcAcceptStat : std::uint32_t {
  Success = 0,
  ProgUnavail = 1,
  ProgMismatch = 2,
  ProcUnavail = 3,
  GarbageArgs = 4,
  SystemErr = 5,
};

enum class RpcAuthStat : std::uint32_t {
  BadCred = 1,
  RejectedCred = 2,
  BadVerf = 3,
  RejectedVerf = 4,
  TooWeak = 5,
};

struct RpcCall {
  std::uint32_t Xid = 0;
  std::uint32_t RpcVers = 0;
  std::uint32_t Prog = 0;
  std::uint32_t Vers = 0;
  std::uint32_t Proc = 0;
  std::uint32_t CredFlavor = 0;
  std::uint32_t VerfFlavor = 0;
  // The procedure's arguments: a view into the record.
  std::span<const std::uint8_t> Args;
};

enum class RpcHeaderResult {
  Call,          // a call: check version and flavour next
  NotACall,      // a reply or an unknown message type: ignored
  Garbage,       // too short to hold a call header: the connection closes
};

// Reads a call header out of a record.
RpcHeaderResult DecodeRpcCall(std::span<const std::uint8_t> record, RpcCall& call);

// What a server answers a call whose header it read, before it looks at the program:
// a rejection when the RPC version or the flavour will not do, else nothing.
enum class RpcPrecheck { Accept, RpcMismatch, AuthError };
RpcPrecheck PrecheckRpcCall(const RpcCall& call);

// Reply records, without record marking. `results` follows an accepted Success.
std::vector<std::uint8_t> RpcSuccessReply(std::uint32_t xid, std::span<const std::uint8_t> results);
// The head of an accepted Success reply appended to `out`, for results written after it
// in place.
void AppendRpcSuccessHead(std::vector<std::uint8_t>& out, std::uint32_t xid);
std::vector<std::uint8_t> RpcAcceptedReply(std::uint32_t xid, RpcAcceptStat stat, std::uint32_t low = 0,
                                           std::uint32_t high = 0);
std::vector<std::uint8_t> RpcMismatchReply(std::uint32_t xid);
std::vector<std::uint8_t> RpcAuthErrorReply(std::uint32_t xid, RpcAuthStat stat);

// A call record, for the interrupt channel's client side and for tests.
std::vector<std::uint8_t> RpcCallRecord(std::uint32_t xid, std::uint32_t prog, std::uint32_t vers,
                                        std::uint32_t proc, std::span<const std::uint8_t> args);
