#pragma once
// A blocking RPC client on a raw socket for the suites: it sends any bytes, so malformed
// streams too. Every wait is bounded.

#include <arpa/inet.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bridge/rpc/RecordMarking.h"

// How many of the bytes sent on a TCP connection have reached the other end's socket: the
// bytes it acknowledged. -1 when the socket tells nothing.
inline std::int64_t DeliveredToPeer(int fd) {
  tcp_info info{};
  socklen_t size = sizeof info;
  if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return -1;
  return static_cast<std::int64_t>(info.tcpi_bytes_acked);
}

// How many of the bytes sent on a loopback TCP connection the program at its other end has
// read from its socket, in this process or another: those delivered less those still
// unread there. A server that serves a call as it reads it has then served (or parked)
// it. -1 when the connection is not found.
inline std::int64_t TakenByPeer(int fd) {
  sockaddr_in local{}, peer{};
  socklen_t localSize = sizeof local, peerSize = sizeof peer;
  const std::int64_t delivered = DeliveredToPeer(fd);
  if (delivered < 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
      ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0 || local.sin_family != AF_INET)
    return -1;
  // The kernel's table names an end by its address as stored and its port in host order.
  auto end = [](const sockaddr_in& a) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X:%04X", a.sin_addr.s_addr, ntohs(a.sin_port));
    return std::string(text);
  };
  const std::string ours = end(local), theirs = end(peer);
  // An IPv6 socket shows a mapped IPv4 end in its last digits.
  auto same = [](const std::string& shown, const std::string& wanted) {
    return shown.size() >= wanted.size() && shown.compare(shown.size() - wanted.size(), wanted.size(), wanted) == 0;
  };
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, from, to, state, queues;
      fields >> slot >> from >> to >> state >> queues;
      if (!same(from, theirs) || !same(to, ours)) continue;
      const std::size_t colon = queues.find(':');
      if (colon == std::string::npos) return -1;
      return delivered - static_cast<std::int64_t>(std::stoull(queues.substr(colon + 1), nullptr, 16));
    }
  }
  return -1;
}

// Waits until `count` (one of the two above) passes `before`; false when it does not
// within the patience, which only a broken build reaches.
template <class Count>
bool WaitUntilPeerPasses(Count count, int fd, std::int64_t before, int patienceMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(patienceMs);
  while (count(fd) <= before) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}
inline bool WaitUntilTakenByPeer(int fd, std::int64_t before, int patienceMs = 60'000) {
  return WaitUntilPeerPasses(TakenByPeer, fd, before, patienceMs);
}
inline bool WaitUntilDeliveredToPeer(int fd, std::int64_t before, int patienceMs = 60'000) {
  return WaitUntilPeerPasses(DeliveredToPeer, fd, before, patienceMs);
}

// A blocking raw client; every wait is bounded.
class RawClient {
 public:
  explicit RawClient(std::uint16_t port) {
    Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Connected = ::connect(Fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  // Takes over a connected socket, one that a test's own server accepted.
  struct Adopt {};
  RawClient(Adopt, int fd) : Fd(fd), Connected(fd >= 0) {}
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;
  ~RawClient() {
    if (Fd >= 0) ::close(Fd);
  }
  bool SendBytes(const std::vector<std::uint8_t>& bytes) {
    return ::send(Fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  bool SendRecord(const std::vector<std::uint8_t>& record) {
    std::vector<std::uint8_t> out;
    AppendRecord(out, record);
    return SendBytes(out);
  }
  // The next reply record; empty when the server closed or nothing came in time.
  std::vector<std::uint8_t> ReadRecord(int timeoutMs = 5000) {
    RecordAssembler a(1 << 24);
    std::size_t used = a.Feed(Left);
    std::uint8_t buf[65536];
    while (!a.HasRecord()) {
      pollfd p{Fd, POLLIN, 0};
      if (::poll(&p, 1, timeoutMs) <= 0) return {};
      const ssize_t n = ::recv(Fd, buf, sizeof buf, 0);
      if (n <= 0) return {};
      Left.insert(Left.end(), buf, buf + n);
      used += a.Feed(std::span(Left).subspan(used));
    }
    // What follows the record belongs to the next one.
    Left.erase(Left.begin(), Left.begin() + static_cast<std::ptrdiff_t>(used));
    return a.Record();
  }
  // True when the server closed the connection within the time.
  bool ClosedByPeer(int timeoutMs = 5000) {
    std::uint8_t buf[4096];
    for (;;) {
      pollfd p{Fd, POLLIN, 0};
      if (::poll(&p, 1, timeoutMs) <= 0) return false;
      const ssize_t n = ::recv(Fd, buf, sizeof buf, 0);
      if (n <= 0) return true;
    }
  }
  int Fd = -1;
  bool Connected = false;
  std::vector<std::uint8_t> Left;
};

// A listening socket on the loopback address standing for a controller's interrupt server.
class RawListener {
 public:
  RawListener() {
    Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    if (::bind(Fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(Fd, 4) == 0 &&
        ::getsockname(Fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
      Port = ntohs(addr.sin_port);
  }
  RawListener(const RawListener&) = delete;
  RawListener& operator=(const RawListener&) = delete;
  ~RawListener() { ::close(Fd); }
  // The next connection, or -1 when none came in time.
  int Accept(int timeoutMs = 5000) {
    pollfd p{Fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return -1;
    return ::accept4(Fd, nullptr, nullptr, SOCK_CLOEXEC);
  }
  int Fd = -1;
  std::uint16_t Port = 0;
};

