#include "remote/Portmapper.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <rpc/rpc.h>
// After rpc.h, which it needs.
#include <rpc/pmap_prot.h>
#include <rpc/rpcb_clnt.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::uint32_t PortmapperProgram = 100000;
constexpr std::uint32_t PortmapperVersion = 2;
constexpr std::uint16_t PortmapperPort = 111;
constexpr int AnswerMs = 1000;

bool_t NoData(XDR*, ...) { return TRUE; }

// A TCP connection to the loopback portmapper port within the time, or -1.
int ConnectLoopback(std::uint16_t port, int timeoutMs) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    pollfd p{fd, POLLOUT, 0};
    int error = 0;
    socklen_t length = sizeof error;
    if (errno != EINPROGRESS || ::poll(&p, 1, timeoutMs) != 1 ||
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
      ::close(fd);
      return -1;
    }
  }
  // libtirpc's client reads and writes blocking, bounded by its call timeout.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// One call to the program's version on a loopback TCP port, bounded by AnswerMs in all.
bool CallLoopback(std::uint16_t port, std::uint32_t program, std::uint32_t version, rpcproc_t procedure,
                  xdrproc_t encode, void* arguments, xdrproc_t decode, void* results) {
  int fd = ConnectLoopback(port, AnswerMs);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  CLIENT* client = clnttcp_create(&addr, program, version, &fd, 0, 0);
  if (client == nullptr) {
    ::close(fd);
    return false;
  }
  timeval timeout{AnswerMs / 1000, 0};
  const bool answered = clnt_call(client, procedure, encode, arguments, decode, results, timeout) == RPC_SUCCESS;
  clnt_destroy(client);
  ::close(fd);  // a socket given to the client is not closed by it
  return answered;
}

class SystemPortmapper : public IPortmapper {
 public:
  bool Answers() override { return Ping(PortmapperPort, PortmapperProgram, PortmapperVersion); }

  bool Ping(std::uint16_t port, std::uint32_t program, std::uint32_t version) override {
    return CallLoopback(port, program, version, NULLPROC, &NoData, nullptr, &NoData, nullptr);
  }

  std::optional<std::uint16_t> Lookup(std::uint32_t program, std::uint32_t version) override {
    pmap query{program, version, IPPROTO_TCP, 0};
    unsigned int port = 0;
    if (!CallLoopback(PortmapperPort, PortmapperProgram, PortmapperVersion, PMAPPROC_GETPORT,
                      reinterpret_cast<xdrproc_t>(&xdr_pmap), &query, reinterpret_cast<xdrproc_t>(&xdr_u_int), &port))
      return std::nullopt;
    return port <= 65535 ? static_cast<std::uint16_t>(port) : 0;
  }

  bool Set(std::uint32_t program, std::uint32_t version, std::uint16_t port) override {
    netconfig* tcp = getnetconfigent("tcp");
    if (tcp == nullptr) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    netbuf buffer{sizeof addr, sizeof addr, &addr};
    const bool ok = rpcb_set(program, version, tcp, &buffer) != 0;
    freenetconfigent(tcp);
    return ok;
  }

  // Through rpcbind's local socket, which tells it our uid (the mapping's owner); bounded
  // by libtirpc's own time-out for it (a minute), not by AnswerMs.
  bool Unset(std::uint32_t program, std::uint32_t version) override {
    return rpcb_unset(program, version, nullptr) != 0;
  }
};

}  // namespace

std::unique_ptr<IPortmapper> MakeSystemPortmapper() { return std::make_unique<SystemPortmapper>(); }
