/*
 * Describes the calls' arguments and results as plain structs, pairs them with XDR routines, and
 * sends them through libtirpc TCP clients. Controller methods fill an argument struct, pass it
 * with its routine to Channel::Call, and turn an RPC failure into error -1. Core calls share one
 * connection; the abort connection is opened on first use at the port kept from a successful
 * CreateLink, so a link must be created before Abort. Read and Docmd free the memory that libtirpc
 * allocates for decoded data.
 */
#pragma once
// A VXI-11 controller for the suites on libtirpc's own client and XDR routines, not on the
// server's codec: a fault in our encoding cannot hide behind the same fault in the test.
// Every call of the core channel and the abort channel; every wait bounded by the call's
// timeout plus a margin. Link a suite with libtirpc to use it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <rpc/rpc.h>

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace vxi11_tirpc {

inline constexpr u_long CoreProgram = 0x0607AF;
inline constexpr u_long AbortProgram = 0x0607B0;

// The argument structs are filled by position in Controller, so their field order must match those
// brace initialisers. Their pointers borrow buffers that must outlive the call.
struct CreateLinkArgs {
  int ClientId = 0;
  bool_t LockDevice = FALSE;
  u_int LockTimeout = 0;
  char* Device = nullptr;
};
struct CreateLinkResult {
  int Error = -1;
  int Lid = 0;
  u_short AbortPort = 0;
  u_int MaxRecvSize = 0;
};
struct WriteArgs {
  int Lid = 0;
  u_int IoTimeout = 0;
  u_int LockTimeout = 0;
  u_int Flags = 0;
  u_int Length = 0;
  char* Data = nullptr;
};
struct WriteResult {
  int Error = -1;
  u_int Size = 0;
};
struct ReadArgs {
  int Lid = 0;
  u_int RequestSize = 0;
  u_int IoTimeout = 0;
  u_int LockTimeout = 0;
  u_int Flags = 0;
  char TermChar = 0;
};
// Data has to start null: xdr_bytes then allocates the buffer while decoding, and Channel::Free
// must release it.
struct ReadResult {
  int Error = -1;
  int Reason = 0;
  u_int Length = 0;
  char* Data = nullptr;
};
// The lock timeout comes before the I/O timeout here, the reverse of WriteArgs and ReadArgs. Both
// are u_int, so swapped values would compile unnoticed.
struct GenericArgs {
  int Lid = 0;
  u_int Flags = 0;
  u_int LockTimeout = 0;
  u_int IoTimeout = 0;
};
struct ReadStbResult {
  int Error = -1;
  u_char Stb = 0;
};
struct LockArgs {
  int Lid = 0;
  u_int Flags = 0;
  u_int LockTimeout = 0;
};
struct EnableSrqArgs {
  int Lid = 0;
  bool_t Enable = FALSE;
  u_int Length = 0;
  char* Handle = nullptr;
};
struct RemoteFuncArgs {
  u_int HostAddr = 0;
  u_short HostPort = 0;
  u_int ProgNum = 0;
  u_int ProgVers = 0;
  int ProgFamily = 0;
};
struct DocmdArgs {
  int Lid = 0;
  u_int Flags = 0;
  u_int IoTimeout = 0;
  u_int LockTimeout = 0;
  int Cmd = 0;
  bool_t NetworkOrder = FALSE;
  int DataSize = 0;
  u_int Length = 0;
  char* Data = nullptr;
};
struct DocmdResult {
  int Error = -1;
  u_int Length = 0;
  char* Data = nullptr;
};

// libtirpc calls each routine with the stream and one pointer.
template <class T>
T* XdrObject(va_list& args) {
  return static_cast<T*>(va_arg(args, void*));
}

// One routine serves encoding, decoding and freeing, as the stream's own mode decides. The
// variadic signature matches libtirpc's xdrproc_t, so no cast is needed. Body lists the fields in
// wire order, and && stops at the first one that fails.
#define KVEZO_VXI11_XDR(Name, Type, Body) \
  inline bool_t Name(XDR* x, ...) {       \
    va_list args;                         \
    va_start(args, x);                    \
    Type* p = XdrObject<Type>(args);      \
    va_end(args);                         \
    return Body;                          \
  }

// In these routines ~0u means no limit of the client's own on string and byte lengths; only the
// SRQ handle is capped, at 40 bytes.
KVEZO_VXI11_XDR(XdrCreateLinkArgs, CreateLinkArgs,
                xdr_int(x, &p->ClientId) && xdr_bool(x, &p->LockDevice) && xdr_u_int(x, &p->LockTimeout) &&
                    xdr_string(x, &p->Device, ~0u))
KVEZO_VXI11_XDR(XdrCreateLinkResult, CreateLinkResult,
                xdr_int(x, &p->Error) && xdr_int(x, &p->Lid) && xdr_u_short(x, &p->AbortPort) &&
                    xdr_u_int(x, &p->MaxRecvSize))
KVEZO_VXI11_XDR(XdrWriteArgs, WriteArgs,
                xdr_int(x, &p->Lid) && xdr_u_int(x, &p->IoTimeout) && xdr_u_int(x, &p->LockTimeout) &&
                    xdr_u_int(x, &p->Flags) && xdr_bytes(x, &p->Data, &p->Length, ~0u))
KVEZO_VXI11_XDR(XdrWriteResult, WriteResult, xdr_int(x, &p->Error) && xdr_u_int(x, &p->Size))
KVEZO_VXI11_XDR(XdrReadArgs, ReadArgs,
                xdr_int(x, &p->Lid) && xdr_u_int(x, &p->RequestSize) && xdr_u_int(x, &p->IoTimeout) &&
                    xdr_u_int(x, &p->LockTimeout) && xdr_u_int(x, &p->Flags) && xdr_char(x, &p->TermChar))
KVEZO_VXI11_XDR(XdrReadResult, ReadResult,
                xdr_int(x, &p->Error) && xdr_int(x, &p->Reason) && xdr_bytes(x, &p->Data, &p->Length, ~0u))
KVEZO_VXI11_XDR(XdrGenericArgs, GenericArgs,
                xdr_int(x, &p->Lid) && xdr_u_int(x, &p->Flags) && xdr_u_int(x, &p->LockTimeout) &&
                    xdr_u_int(x, &p->IoTimeout))
KVEZO_VXI11_XDR(XdrReadStbResult, ReadStbResult, xdr_int(x, &p->Error) && xdr_u_char(x, &p->Stb))
KVEZO_VXI11_XDR(XdrLockArgs, LockArgs,
                xdr_int(x, &p->Lid) && xdr_u_int(x, &p->Flags) && xdr_u_int(x, &p->LockTimeout))
KVEZO_VXI11_XDR(XdrEnableSrqArgs, EnableSrqArgs,
                xdr_int(x, &p->Lid) && xdr_bool(x, &p->Enable) && xdr_bytes(x, &p->Handle, &p->Length, 40))
KVEZO_VXI11_XDR(XdrRemoteFuncArgs, RemoteFuncArgs,
                xdr_u_int(x, &p->HostAddr) && xdr_u_short(x, &p->HostPort) && xdr_u_int(x, &p->ProgNum) &&
                    xdr_u_int(x, &p->ProgVers) && xdr_int(x, &p->ProgFamily))
KVEZO_VXI11_XDR(XdrDocmdArgs, DocmdArgs,
                xdr_int(x, &p->Lid) && xdr_u_int(x, &p->Flags) && xdr_u_int(x, &p->IoTimeout) &&
                    xdr_u_int(x, &p->LockTimeout) && xdr_int(x, &p->Cmd) && xdr_bool(x, &p->NetworkOrder) &&
                    xdr_int(x, &p->DataSize) && xdr_bytes(x, &p->Data, &p->Length, ~0u))
KVEZO_VXI11_XDR(XdrDocmdResult, DocmdResult, xdr_int(x, &p->Error) && xdr_bytes(x, &p->Data, &p->Length, ~0u))
KVEZO_VXI11_XDR(XdrIntOnly, int, xdr_int(x, p))
KVEZO_VXI11_XDR(XdrVoid, void, TRUE || p)

#undef KVEZO_VXI11_XDR

// One TCP connection to one program of the device, made straight to its port.
class Channel {
 public:
  // The host must be a dotted IPv4 address, because inet_pton looks up no names.
  Channel(const std::string& host, std::uint16_t port, u_long program) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    ::inet_pton(AF_INET, host.c_str(), &addr.sin_addr);
    // RPC_ANYSOCK makes clnttcp_create open and connect a socket of its own, which clnt_destroy
    // later closes. A non-zero port in addr keeps it from asking the port mapper. A failed
    // connection leaves Client null.
    int sock = RPC_ANYSOCK;
    Client = ::clnttcp_create(&addr, program, 1, &sock, 0, 0);
  }
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;
  ~Channel() {
    if (Client != nullptr) clnt_destroy(Client);
  }
  bool Ok() const { return Client != nullptr; }
  // The connection's socket, or -1.
  int Fd() const {
    int fd = -1;
    if (Client == nullptr || !clnt_control(Client, CLGET_FD, reinterpret_cast<char*>(&fd))) return -1;
    return fd;
  }

  // The call's RPC status; the results are valid only on RPC_SUCCESS.
  clnt_stat Call(u_long proc, xdrproc_t encode, void* args, xdrproc_t decode, void* results, u_int waitMs) {
    // A channel that never connected reports a send failure, so Controller methods return their -1
    // results without a check of their own.
    if (Client == nullptr) return RPC_CANTSEND;
    // The margin lets the device's own timeout reply arrive before the client gives up. A waitMs
    // of 2500 gives 7500 ms, split into 7 s and 500000 microseconds.
    const u_int ms = waitMs + 5000;
    timeval limit{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>((ms % 1000) * 1000)};
    return clnt_call(Client, proc, encode, static_cast<caddr_t>(args), decode, static_cast<caddr_t>(results), limit);
  }
  void Free(xdrproc_t decode, void* results) { clnt_freeres(Client, decode, static_cast<caddr_t>(results)); }

 private:
  CLIENT* Client = nullptr;
};

// The controller: one core connection and, when asked, one abort connection.
class Controller {
 public:
  Controller(std::string host, std::uint16_t corePort) : Host(std::move(host)), Core(Host, corePort, CoreProgram) {}
  bool Ok() const { return Core.Ok(); }
  int CoreFd() const { return Core.Fd(); }

  CreateLinkResult CreateLink(const std::string& device = "inst0", bool lockDevice = false, u_int lockTimeout = 0,
                              int clientId = 1) {
    // xdr_string and xdr_bytes take non-const char pointers, hence a local copy of the caller's
    // text, here and in Write and EnableSrq.
    std::string name = device;
    CreateLinkArgs args{clientId, lockDevice ? TRUE : FALSE, lockTimeout, name.data()};
    CreateLinkResult result;
    // A decode that fails midway can leave a received Error of 0 behind, so the failure overwrites
    // it.
    if (Core.Call(10, XdrCreateLinkArgs, &args, XdrCreateLinkResult, &result, lockTimeout) != RPC_SUCCESS)
      result.Error = -1;
    if (result.Error == 0) AbortPort = result.AbortPort;
    return result;
  }
  WriteResult Write(int lid, const std::string& data, u_int flags = 8, u_int ioTimeout = 2000, u_int lockTimeout = 0) {
    std::string copy = data;
    WriteArgs args{lid, ioTimeout, lockTimeout, flags, static_cast<u_int>(copy.size()), copy.data()};
    WriteResult result;
    // Both timeouts are added because the device may wait for the lock and then for the transfer:
    // 2000 + 0 by default, or 7000 ms with Call's margin.
    if (Core.Call(11, XdrWriteArgs, &args, XdrWriteResult, &result, ioTimeout + lockTimeout) != RPC_SUCCESS)
      result.Error = -1;
    return result;
  }
  struct Reply {
    int Error = -1;
    int Reason = 0;
    std::string Data;
  };
  Reply Read(int lid, u_int requestSize = 1 << 20, u_int ioTimeout = 2000, u_int flags = 0, char termChar = 0,
             u_int lockTimeout = 0) {
    ReadArgs args{lid, requestSize, ioTimeout, lockTimeout, flags, termChar};
    ReadResult result;
    Reply reply;
    if (Core.Call(12, XdrReadArgs, &args, XdrReadResult, &result, ioTimeout + lockTimeout) == RPC_SUCCESS) {
      // The bytes are copied by Length, so embedded zeros survive, and before Free releases them.
      // Data can still be null for an empty reply, hence the fallback to "".
      reply = {result.Error, result.Reason, std::string(result.Data != nullptr ? result.Data : "", result.Length)};
      Core.Free(XdrReadResult, &result);
    }
    return reply;
  }
  // Reads until END (or a failure): the whole response.
  Reply ReadAll(int lid, u_int requestSize = 1 << 20, u_int ioTimeout = 2000) {
    Reply all{0, 0, {}};
    for (;;) {
      // Each piece overwrites Error and Reason but appends its data, so a failure after good
      // pieces still returns their bytes. Reason is a bit mask: 4 or 5 ends the loop, 1 reads on.
      // A 25-byte response at requestSize 10 can come as 10, 10 and 5 bytes, with END on the last.
      Reply piece = Read(lid, requestSize, ioTimeout);
      all.Data += piece.Data;
      all.Error = piece.Error;
      all.Reason = piece.Reason;
      if (piece.Error != 0 || (piece.Reason & 4) != 0) return all;
    }
  }
  std::pair<int, int> ReadStb(int lid, u_int flags = 0, u_int lockTimeout = 0) {
    GenericArgs args{lid, flags, lockTimeout, 2000};
    ReadStbResult result;
    // The 2000 ms I/O timeout is not part of the wait passed here, but Call's 5000 ms margin
    // covers it.
    if (Core.Call(13, XdrGenericArgs, &args, XdrReadStbResult, &result, lockTimeout) != RPC_SUCCESS) result.Error = -1;
    return {result.Error, result.Stb};
  }
  // device_trigger (14), device_clear (15), device_remote (16), device_local (17).
  int Generic(u_long proc, int lid, u_int flags = 0, u_int lockTimeout = 0, u_int ioTimeout = 2000) {
    GenericArgs args{lid, flags, lockTimeout, ioTimeout};
    return ErrorCall(Core, proc, XdrGenericArgs, &args, ioTimeout + lockTimeout);
  }
  int Trigger(int lid, u_int ioTimeout = 2000) { return Generic(14, lid, 0, 0, ioTimeout); }
  int Clear(int lid) { return Generic(15, lid); }
  int Remote(int lid) { return Generic(16, lid); }
  int Local(int lid) { return Generic(17, lid); }
  int Lock(int lid, u_int flags = 0, u_int lockTimeout = 0) {
    LockArgs args{lid, flags, lockTimeout};
    return ErrorCall(Core, 18, XdrLockArgs, &args, lockTimeout);
  }
  int Unlock(int lid) { return LinkCall(19, lid); }
  int DestroyLink(int lid) { return LinkCall(23, lid); }
  int EnableSrq(int lid, bool enable, const std::string& handle) {
    std::string copy = handle;
    // A handle of 41 bytes or more fails in XdrEnableSrqArgs, so the method returns -1.
    EnableSrqArgs args{lid, enable ? TRUE : FALSE, static_cast<u_int>(copy.size()), copy.data()};
    return ErrorCall(Core, 20, XdrEnableSrqArgs, &args, 0);
  }
  int Docmd(int lid, int cmd) {
    DocmdArgs args{lid, 0, 2000, 0, cmd, FALSE, 0, 0, nullptr};
    DocmdResult result;
    if (Core.Call(22, XdrDocmdArgs, &args, XdrDocmdResult, &result, 2000) != RPC_SUCCESS) return -1;
    const int error = result.Error;
    Core.Free(XdrDocmdResult, &result);
    return error;
  }
  int CreateIntrChan(const std::string& host, std::uint16_t port, int family = 0) {
    in_addr addr{};
    ::inet_pton(AF_INET, host.c_str(), &addr);
    // XDR converts integers to network order itself, so the address from inet_pton is first put
    // back into host order, and the port is passed unswapped.
    RemoteFuncArgs args{ntohl(addr.s_addr), port, 0x0607B1, 1, family};
    return ErrorCall(Core, 25, XdrRemoteFuncArgs, &args, 0);
  }
  // XdrVoid never dereferences its pointer, so null arguments are accepted.
  int DestroyIntrChan() { return ErrorCall(Core, 26, XdrVoid, nullptr, 0); }
  // device_abort on the abort channel of the port the last create_link named.
  int Abort(int lid) {
    if (!AbortChannel) AbortChannel = std::make_unique<Channel>(Host, AbortPort, AbortProgram);
    return ErrorCall(*AbortChannel, 1, XdrIntOnly, &lid, 0);
  }

 private:
  int LinkCall(u_long proc, int lid) { return ErrorCall(Core, proc, XdrIntOnly, &lid, 0); }
  // A call answered by the device error alone; -1 when the call itself failed.
  static int ErrorCall(Channel& channel, u_long proc, xdrproc_t encode, void* args, u_int waitMs) {
    int error = -1;
    if (channel.Call(proc, encode, args, XdrIntOnly, &error, waitMs) != RPC_SUCCESS) error = -1;
    return error;
  }

  // Must stay declared before Core: members are initialised in declaration order, and Core is
  // built from Host after the constructor's parameter has been moved from.
  std::string Host;
  Channel Core;
  std::uint16_t AbortPort = 0;
  // Null until the first Abort; later aborts reuse it.
  std::unique_ptr<Channel> AbortChannel;
};

}  // namespace vxi11_tirpc
