#pragma once
// A listening socket that takes connections and never answers, as a stopped daemon's does:
// the kernel completes each connection, and no byte comes back. What reached it is looked
// at afterwards.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

class TSilentListener {
 public:
  // On the loopback address, a port of its own.
  TSilentListener() {
    Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    Ok = ::bind(Fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    Ok = Ok && ::getsockname(Fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0 && ::listen(Fd, 64) == 0;
    Port = ntohs(addr.sin_port);
  }
  // At a local socket path.
  explicit TSilentListener(const std::string& path) {
    Fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    Ok = ::bind(Fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(Fd, 64) == 0;
  }
  ~TSilentListener() { ::close(Fd); }

  // The connections that came since the last look: how many sent a request and then closed
  // their end (the caller gave up), and how many came in all.
  void Look(int& gaveUp, int& came) {
    gaveUp = came = 0;
    for (;;) {
      const int fd = ::accept4(Fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) return;
      ++came;
      std::size_t got = 0;
      char buffer[4096];
      for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
          got += static_cast<std::size_t>(n);
          continue;
        }
        if (n == 0 && got > 0) ++gaveUp;
        break;
      }
      ::close(fd);
    }
  }

  int Fd = -1;
  bool Ok = false;
  std::uint16_t Port = 0;
};

