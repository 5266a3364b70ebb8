#include "remote/BridgePresence.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

bool FitsSocketAddress(const std::string& path) {
  return !path.empty() && path.size() < sizeof(sockaddr_un{}.sun_path);
}

bool PresenceAddress(const std::string& path, sockaddr_un& address) {
  address = {};
  if (!FitsSocketAddress(path)) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool PeerIsThisUser(int fd, long* peerPid) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::getuid()) return false;
  if (peerPid) *peerPid = peer.pid;
  return true;
}

int ConnectPresence(const std::string& path, long* peerPid) {
  sockaddr_un address;
  if (!PresenceAddress(path, address)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  // A stale socket file refuses; a bridge whose backlog is full counts as not answering.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || !PeerIsThisUser(fd, peerPid)) {
    ::close(fd);
    return -1;
  }
  return fd;
}
