/*
 * Connects to a local stream socket and keeps the connection only when the kernel reports this
 * user's uid for the peer; the caller closes what it gets.
 */
#include "remote/BridgePresence.h"

#include <sys/socket.h>
#include <unistd.h>

#include "remote/LocalSocket.h"

bool FitsSocketAddress(const std::string& path) { return LocalSocketFits(path); }

bool PeerIsThisUser(int fd, long* peerPid) {
  ucred peer{};
  socklen_t size = sizeof peer;
  // On false, `peerPid` keeps its old value.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::getuid()) return false;
  if (peerPid) *peerPid = peer.pid;
  return true;
}

int ConnectPresence(const std::string& path, long* peerPid) {
  if (!FitsSocketAddress(path)) return -1;
  // Non-blocking, so a full backlog fails the connect at once instead of holding the caller.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  // A stale socket file refuses; a bridge whose backlog is full counts as not answering.
  if (ConnectLocalSocket(fd, path) != 0 || !PeerIsThisUser(fd, peerPid)) {
    ::close(fd);
    return -1;
  }
  return fd;
}
