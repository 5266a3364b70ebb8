/*
 * Listens on a local socket whose mere existence answers probes, and takes a close request over
 * it. Bind starts the listener, Accept adds a peer with its own read watch, and Read gathers that
 * peer's text until it becomes the request or can no longer do so. Peers are looked up by
 * descriptor, and Drop is the one way out of the list.
 */
#include "gpib/PresenceSocket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "remote/BridgePresence.h"
#include "remote/LocalSocket.h"

namespace {

// Whether the text so far can still become the close request: "CLOSE", then at most a
// line end.
bool PresencePrefixOk(const std::string& text) {
  // "CLO" and "CLOSE\r" begin the first form and "CLOSE\n" is the second; "CLOSEX" or anything
  // longer than both matches neither.
  static const std::string longest = std::string(BridgeCloseRequest) + "\r\n";
  static const std::string unixLine = std::string(BridgeCloseRequest) + "\n";
  return longest.compare(0, text.size(), text) == 0 || unixLine.compare(0, text.size(), text) == 0;
}

}  // namespace

bool BridgePresenceAnswers(const std::string& path) {
  // Connecting is the whole test; nothing is sent, and the listening side sees the peer hang up.
  const int fd = ConnectPresence(path);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

TPresenceSocket::~TPresenceSocket() { Close(); }

bool TPresenceSocket::Bind(const std::string& path, std::string& error) {
  if (!FitsSocketAddress(path)) {
    error = "the presence socket's path does not fit a socket address: " + path;
    return false;
  }
  ListenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (ListenFd < 0) {
    error = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  ::unlink(path.c_str());
  // Only this user may connect; the mask is the process's own and it has one thread.
  const mode_t mask = ::umask(0177);
  const int bound = BindLocalSocket(ListenFd, path);
  // Kept now, since the calls that follow may change errno before the message is built.
  const int bindErrno = errno;
  ::umask(mask);
  if (bound != 0 || ::listen(ListenFd, static_cast<int>(MaxConnections)) != 0) {
    error = path + ": " + std::strerror(bound != 0 ? bindErrno : errno);
    // Only a successful bind created the file, so only then is it removed.
    if (bound == 0) ::unlink(path.c_str());
    ::close(ListenFd);
    ListenFd = -1;
    return false;
  }
  struct stat info {};
  // Close compares this inode to tell its own file from a successor's.
  if (::stat(path.c_str(), &info) == 0) Inode = info.st_ino;
  Path = path;
  ListenWatch = Loop.watchDescriptor(ListenFd, TWatchMode::Read, [this] { Accept(); });
  return true;
}

void TPresenceSocket::Close() {
  while (!Peers.empty()) Drop(Peers.back().Fd);
  if (ListenWatch) Loop.unwatchDescriptor(ListenWatch);
  ListenWatch = 0;
  if (ListenFd >= 0) {
    ::close(ListenFd);
    ListenFd = -1;
    // A later bridge may have taken the name meanwhile: its file stays.
    struct stat info {};
    if (::stat(Path.c_str(), &info) == 0 && info.st_ino == Inode) ::unlink(Path.c_str());
  }
}

void TPresenceSocket::Accept() {
  for (;;) {
    const int fd = ::accept4(ListenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    if (!PeerIsThisUser(fd) || Peers.size() >= MaxConnections) {
      ::close(fd);
      continue;
    }
    // The callback holds the descriptor, not a reference into Peers, whose elements move as the
    // list grows or shrinks.
    const TWatchId watch = Loop.watchDescriptor(fd, TWatchMode::Read, [this, fd] { Read(fd); });
    Peers.push_back({fd, watch, {}});
  }
}

void TPresenceSocket::Read(int fd) {
  auto it = std::find_if(Peers.begin(), Peers.end(), [fd](const TPeer& p) { return p.Fd == fd; });
  if (it == Peers.end()) return;
  char chunk[MaxRequestBytes];
  // Text kept between reads is shorter than "CLOSE", so at least 60 of the 64 bytes are free; with
  // no room, recv would return 0 and look like a hang-up.
  const std::size_t room = MaxRequestBytes - it->Text.size();
  const ssize_t n = ::recv(fd, chunk, std::min(room, sizeof chunk), 0);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (n <= 0) {
    Drop(fd);
    return;
  }
  it->Text.append(chunk, static_cast<std::size_t>(n));
  if (!PresencePrefixOk(it->Text)) {
    Drop(fd);
    return;
  }
  if (it->Text.compare(0, std::strlen(BridgeCloseRequest), BridgeCloseRequest) == 0) {
    // Dropped before the callback, which may then call Close; the iterator is invalid from here
    // on.
    Drop(fd);
    if (OnCloseRequest) OnCloseRequest();
  }
}

void TPresenceSocket::Drop(int fd) {
  auto it = std::find_if(Peers.begin(), Peers.end(), [fd](const TPeer& p) { return p.Fd == fd; });
  if (it == Peers.end()) return;
  Loop.unwatchDescriptor(it->Watch);
  ::close(it->Fd);
  Peers.erase(it);
}
