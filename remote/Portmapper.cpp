#include "remote/Portmapper.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <rpc/rpc.h>
// After rpc.h, which they need.
#include <rpc/pmap_prot.h>
#include <rpc/rpcb_prot.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

constexpr std::uint32_t PortmapperProgram = 100000;
constexpr std::uint32_t PortmapperVersion = 2;
// The version whose SET and UNSET carry the mapping's owner.
constexpr std::uint32_t RpcbindVersion = 3;
constexpr rpcproc_t RpcbindSet = 1;
constexpr rpcproc_t RpcbindUnset = 2;

using TDeadline = std::chrono::steady_clock::time_point;

int MsLeft(TDeadline deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<std::int64_t>(0, left.count()));
}

bool_t NoData(XDR*, ...) { return TRUE; }

// A blocking stream socket connected to `address` before the deadline, or -1.
int ConnectBefore(const sockaddr* address, socklen_t length, TDeadline deadline) {
  const int fd = ::socket(address->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, address, length) != 0) {
    pollfd p{fd, POLLOUT, 0};
    int error = 0;
    socklen_t size = sizeof error;
    // A local socket whose listener's queue is full says EAGAIN at once: no answer either.
    if (errno != EINPROGRESS || ::poll(&p, 1, MsLeft(deadline)) != 1 ||
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
      ::close(fd);
      return -1;
    }
  }
  // libtirpc's client reads and writes blocking, bounded by the call's time-out.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// One call to the program's version at `address`, connection and answer before the
// deadline. Unconnected: `reached` false.
bool CallAt(const sockaddr* address, socklen_t length, TDeadline deadline, std::uint32_t program,
            std::uint32_t version, rpcproc_t procedure, xdrproc_t encode, void* arguments, xdrproc_t decode,
            void* results, bool& reached) {
  reached = false;
  const int fd = ConnectBefore(address, length, deadline);
  if (fd < 0) return false;
  reached = true;
  netbuf where{length, length, const_cast<sockaddr*>(address)};
  CLIENT* client = clnt_vc_create(fd, &where, program, version, 0, 0);
  if (client == nullptr) {
    ::close(fd);
    return false;
  }
  const int ms = std::max(1, MsLeft(deadline));
  timeval timeout{ms / 1000, (ms % 1000) * 1000};
  const bool answered = clnt_call(client, procedure, encode, arguments, decode, results, timeout) == RPC_SUCCESS;
  clnt_destroy(client);
  ::close(fd);  // a socket given to the client is not closed by it
  return answered;
}

sockaddr_in LoopbackAddress(std::uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

class SystemPortmapper : public IPortmapper {
 public:
  explicit SystemPortmapper(TPortmapperAddress where) : Where(std::move(where)) {}

  bool Answers() override { return Ping(Where.Port, PortmapperProgram, PortmapperVersion); }

  bool Ping(std::uint16_t port, std::uint32_t program, std::uint32_t version) override {
    return OnLoopback(port, program, version, NULLPROC, &NoData, nullptr, &NoData, nullptr);
  }

  std::optional<std::uint16_t> Lookup(std::uint32_t program, std::uint32_t version) override {
    pmap query{program, version, IPPROTO_TCP, 0};
    unsigned int port = 0;
    if (!OnLoopback(Where.Port, PortmapperProgram, PortmapperVersion, PMAPPROC_GETPORT,
                    reinterpret_cast<xdrproc_t>(&xdr_pmap), &query, reinterpret_cast<xdrproc_t>(&xdr_u_int), &port))
      return std::nullopt;
    return port <= 65535 ? static_cast<std::uint16_t>(port) : 0;
  }

  bool Set(std::uint32_t program, std::uint32_t version, std::uint16_t port) override {
    // Every address of ours, as rpcbind writes a TCP address: the host's four numbers,
    // then the port's two bytes.
    std::string address = "0.0.0.0." + std::to_string(port >> 8) + "." + std::to_string(port & 0xFF);
    std::string netid = "tcp";
    return Change(RpcbindSet, program, version, netid, address);
  }

  bool Unset(std::uint32_t program, std::uint32_t version) override {
    // Every transport's mapping of the version.
    std::string none;
    return Change(RpcbindUnset, program, version, none, none);
  }

 private:
  bool OnLoopback(std::uint16_t port, std::uint32_t program, std::uint32_t version, rpcproc_t procedure,
                  xdrproc_t encode, void* arguments, xdrproc_t decode, void* results) {
    const sockaddr_in addr = LoopbackAddress(port);
    bool reached = false;
    const bool answered = CallAt(reinterpret_cast<const sockaddr*>(&addr), sizeof addr,
                                 std::chrono::steady_clock::now() + std::chrono::milliseconds(PortmapperAnswerMs),
                                 program, version, procedure, encode, arguments, decode, results, reached);
    Unanswered = reached && !answered;
    return answered;
  }

  // A mapping made or removed in our name: through the local socket, where rpcbind learns
  // our uid; where there is none, on its loopback port, as libtirpc does.
  bool Change(rpcproc_t procedure, std::uint32_t program, std::uint32_t version, std::string& netid,
              std::string& address) {
    std::string owner = std::to_string(::geteuid());
    rpcb parameters{program, version, netid.data(), address.data(), owner.data()};
    bool_t result = FALSE;
    const TDeadline deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(PortmapperAnswerMs);
    const auto call = [&](const sockaddr* at, socklen_t length, bool& reached) {
      return CallAt(at, length, deadline, PortmapperProgram, RpcbindVersion, procedure,
                    reinterpret_cast<xdrproc_t>(&xdr_rpcb), &parameters, reinterpret_cast<xdrproc_t>(&xdr_bool),
                    &result, reached);
    };
    bool reached = false;
    sockaddr_un local{};
    local.sun_family = AF_UNIX;
    if (Where.LocalSocket.size() < sizeof local.sun_path) {
      std::memcpy(local.sun_path, Where.LocalSocket.data(), Where.LocalSocket.size());
      const bool answered = call(reinterpret_cast<const sockaddr*>(&local), sizeof local, reached);
      if (reached) {
        Unanswered = !answered;
        return answered && result;
      }
    }
    const sockaddr_in loopback = LoopbackAddress(Where.Port);
    const bool answered = call(reinterpret_cast<const sockaddr*>(&loopback), sizeof loopback, reached);
    Unanswered = reached && !answered;
    return answered && result;
  }

 public:
  bool LastCallUnanswered() const override { return Unanswered; }

 private:
  TPortmapperAddress Where;
  bool Unanswered = false;
};

}  // namespace

std::unique_ptr<IPortmapper> MakeSystemPortmapper(const TPortmapperAddress& where) {
  return std::make_unique<SystemPortmapper>(where);
}
