#pragma once
// A blocking RPC client on a raw socket for the suites: it sends any bytes, so malformed
// streams too. Every wait is bounded.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <span>
#include <vector>

#include "bridge/rpc/RecordMarking.h"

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

