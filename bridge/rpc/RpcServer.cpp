#include "bridge/rpc/RpcServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "bridge/rpc/DescriptorWatch.h"
#include "platform/base/Clock.h"

struct RpcServer::TConn {
  int Fd = -1;
  RecordAssembler Assembler{4096};
  // Bytes read but not yet fed: what follows a record that is being served.
  std::vector<std::uint8_t> Pending;
  std::size_t PendingOffset = 0;
  // The reply being sent: its record mark, then the record (a reply too long for one
  // fragment comes marked already); Sent counts the bytes of both that are out.
  std::uint8_t Mark[4] = {};
  std::size_t MarkBytes = 0;
  std::vector<std::uint8_t> Out;
  std::size_t Sent = 0;
  bool Sending = false;
  bool Parked = false;
  // The peer sent its end of file: a half-close (no more calls, replies still read) looks
  // the same as a full close here, so what was read is answered and the connection ends
  // once nothing of it is left, or when a reply cannot be written.
  bool InputEnded = false;
  TWatchId ReadWatch = 0;
  TWatchId WriteWatch = 0;
  TTimerId IdleTimer = 0;
  TTimerId LinklessTimer = 0;
  std::uint32_t Peer = 0;
  std::uint32_t Local = 0;
};

namespace {

// Read this much at a time; while a call is served, at most this much past the cap waits.
constexpr std::size_t ReadChunk = 64 * 1024;

}  // namespace

RpcServer::RpcServer(IEventLoop& loop, IRpcHandler& handler, RpcServerOptions options)
    : Loop(loop), Handler(handler), Options(std::move(options)) {
  Settle.On(loop);
}

RpcServer::~RpcServer() { Stop(); }

bool RpcServer::Listen(std::string& error) {
  Stop();
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(Options.Port);
  if (::inet_pton(AF_INET, Options.Address.c_str(), &addr.sin_addr) != 1) {
    error = "not an IPv4 address: " + Options.Address;
    return false;
  }
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  socklen_t length = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
    error = std::string("listen: ") + std::strerror(errno);
    ::close(fd);
    return false;
  }
  ListenFd = fd;
  BoundPort = ntohs(addr.sin_port);
  ListenWatch = Loop.watchDescriptor(ListenFd, TWatchMode::Read, [this] { Accept(); });
  return true;
}

void RpcServer::Stop() {
  while (!Conns.empty()) Close(Conns.begin()->first);
  Settle.Stop();
  if (ListenFd >= 0) {
    Loop.unwatchDescriptor(ListenWatch);
    ::close(ListenFd);
    ListenFd = -1;
    ListenWatch = 0;
    BoundPort = 0;
  }
}

void RpcServer::Accept() {
  for (;;) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    const int fd = ::accept4(ListenFd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;  // none waiting, or a connection gone before it was taken
    if (Conns.size() >= Options.MaxConnections && !MakeRoom()) {
      ::close(fd);
      continue;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &KeepaliveIdleSeconds, sizeof KeepaliveIdleSeconds);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &KeepaliveIntervalSeconds, sizeof KeepaliveIntervalSeconds);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &KeepaliveProbes, sizeof KeepaliveProbes);
    sockaddr_in local{};
    length = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    auto conn = std::make_unique<TConn>();
    conn->Fd = fd;
    conn->Peer = ntohl(peer.sin_addr.s_addr);
    conn->Local = ntohl(local.sin_addr.s_addr);
    const RpcConnId id = ++LastId;
    Conns.emplace(id, std::move(conn));
    ArmLinklessTimer(id);
    UpdateWatches(id);
  }
}

bool RpcServer::Busy(const TConn& conn) { return conn.Parked || conn.Sending; }

bool RpcServer::MakeRoom() {
  // Ids grow with every accept: the map's order is the connections' age.
  for (const auto& [id, conn] : Conns) {
    if (!Busy(*conn) && !Handler.HoldsLink(id)) {
      Close(id);
      return true;
    }
  }
  return false;
}

void RpcServer::ArmLinklessTimer(RpcConnId id) {
  auto it = Conns.find(id);
  if (it == Conns.end()) return;
  TConn& conn = *it->second;
  Loop.stopTimer(conn.LinklessTimer);
  conn.LinklessTimer = Loop.startTimer(Options.LinklessIdleMs, false, [this, id] { LinklessTimeout(id); });
}

void RpcServer::LinklessTimeout(RpcConnId id) {
  auto it = Conns.find(id);
  if (it == Conns.end()) return;
  it->second->LinklessTimer = 0;
  // A link holder is looked at again later: once its links are gone the rule applies. A
  // connection the server still owes an answer (a create_link waiting for the lock) is
  // not idle either.
  if (Busy(*it->second) || Handler.HoldsLink(id)) {
    ArmLinklessTimer(id);
  } else {
    Close(id);
  }
}

void RpcServer::Close(RpcConnId id) {
  auto it = Conns.find(id);
  if (it == Conns.end()) return;
  TConn& conn = *it->second;
  Loop.unwatchDescriptor(conn.ReadWatch);
  Loop.unwatchDescriptor(conn.WriteWatch);
  Loop.stopTimer(conn.IdleTimer);
  Loop.stopTimer(conn.LinklessTimer);
  ::close(conn.Fd);
  // Whatever of the reply was not sent is nobody's any more.
  ReturnBuffer(std::move(conn.Out));
  Conns.erase(it);
  Handler.Closed(id);
}

std::size_t RpcServer::HeldBytes() const {
  std::size_t bytes = Spare.capacity() + ReadBuffer.capacity();
  for (const auto& [id, conn] : Conns) {
    bytes += conn->Pending.capacity() + conn->Out.capacity() + conn->Assembler.Record().capacity();
  }
  return bytes;
}

std::uint32_t RpcServer::PeerAddress(RpcConnId id) const {
  auto it = Conns.find(id);
  return it == Conns.end() ? 0 : it->second->Peer;
}

std::uint32_t RpcServer::LocalAddress(RpcConnId id) const {
  auto it = Conns.find(id);
  return it == Conns.end() ? 0 : it->second->Local;
}

void RpcServer::UpdateWatches(RpcConnId id) {
  auto it = Conns.find(id);
  if (it == Conns.end()) return;
  TConn& conn = *it->second;
  // While a call is served the connection is still read, so its close is seen, but only
  // up to a bound: the rest stays in the socket.
  const std::size_t waiting = conn.Pending.size() - conn.PendingOffset;
  const bool wantRead = !conn.InputEnded && waiting < conn.Assembler.GetCap() + ReadChunk;
  const bool wantWrite = conn.Sending;
  KeepWatch(Loop, conn.ReadWatch, wantRead, conn.Fd, TWatchMode::Read, [this, id] { Readable(id); });
  KeepWatch(Loop, conn.WriteWatch, wantWrite, conn.Fd, TWatchMode::Write, [this, id] { Flush(id); });
}

void RpcServer::Readable(RpcConnId id) {
  auto it = Conns.find(id);
  if (it == Conns.end()) return;
  TConn& conn = *it->second;
  if (ReadBuffer.size() != ReadChunk) ReadBuffer.resize(ReadChunk);
  const ssize_t n = ::recv(conn.Fd, ReadBuffer.data(), ReadChunk, 0);
  if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
    // Reset: the peer is gone both ways, and nothing sent could reach it.
    Close(id);
    return;
  }
  if (n == 0 && !conn.InputEnded) {
    conn.InputEnded = true;
    Handler.InputEnded(id);
    if (Conns.find(id) == Conns.end()) return;
  }
  if (n > 0) {
    if (conn.PendingOffset == conn.Pending.size()) {
      // All fed: the usual case. Room left by a burst of large records goes back.
      if (conn.Pending.capacity() > ReadChunk) std::vector<std::uint8_t>().swap(conn.Pending);
      conn.Pending.clear();
    } else {
      conn.Pending.erase(conn.Pending.begin(),
                         conn.Pending.begin() + static_cast<std::ptrdiff_t>(conn.PendingOffset));
    }
    conn.PendingOffset = 0;
    conn.Pending.insert(conn.Pending.end(), ReadBuffer.begin(), ReadBuffer.begin() + n);
  }
  ServeRecords(id);
}

void RpcServer::ServeRecords(RpcConnId id) {
  for (;;) {
    auto it = Conns.find(id);
    if (it == Conns.end()) return;
    TConn& conn = *it->second;
    if (conn.Parked || conn.Sending) break;
    if (!conn.Assembler.Partial()) conn.Assembler.SetCap(Handler.RecordCap(id));
    conn.PendingOffset +=
        conn.Assembler.Feed(std::span(conn.Pending).subspan(conn.PendingOffset));
    if (conn.Assembler.Oversize()) {
      Close(id);
      return;
    }
    if (!conn.Assembler.HasRecord()) break;
    ArmLinklessTimer(id);
    RpcCall call;
    const RpcHeaderResult header = DecodeRpcCall(conn.Assembler.Record(), call);
    if (header == RpcHeaderResult::Garbage) {
      Close(id);
      return;
    }
    std::vector<std::uint8_t> reply = TakeBuffer();
    bool replied = true;
    if (header == RpcHeaderResult::NotACall) {
      replied = false;
    } else if (const RpcPrecheck check = PrecheckRpcCall(call); check == RpcPrecheck::RpcMismatch) {
      reply = RpcMismatchReply(call.Xid);
    } else if (check == RpcPrecheck::AuthError) {
      reply = RpcAuthErrorReply(call.Xid, RpcAuthStat::RejectedCred);
    } else if (call.Prog != Options.Program) {
      reply = RpcAcceptedReply(call.Xid, RpcAcceptStat::ProgUnavail);
    } else if (call.Vers != Options.Version) {
      reply = RpcAcceptedReply(call.Xid, RpcAcceptStat::ProgMismatch, Options.Version, Options.Version);
    } else if (call.Proc == 0) {
      AppendRpcSuccessHead(reply, call.Xid);
    } else if (Handler.Call(id, call, reply) == RpcDispatch::Parked) {
      replied = false;
      auto again = Conns.find(id);
      if (again == Conns.end()) {
        ReturnBuffer(std::move(reply));
        return;
      }
      again->second->Parked = true;
    }
    auto again = Conns.find(id);
    if (again == Conns.end()) {
      ReturnBuffer(std::move(reply));
      return;
    }
    again->second->Assembler.NextRecord();
    if (!replied) {
      ReturnBuffer(std::move(reply));
    } else {
      Send(*again->second, std::move(reply));
      if (!TrySend(*again->second)) {
        Close(id);
        return;
      }
    }
  }
  auto it = Conns.find(id);
  if (it == Conns.end()) return;
  TConn& conn = *it->second;
  // Every call that came before the end of file has been answered; a partial record
  // can no longer be finished.
  if (conn.InputEnded && !Busy(conn)) {
    Close(id);
    return;
  }
  // A partial record restarts its idle clock with every byte; a whole one stops it.
  Loop.stopTimer(conn.IdleTimer);
  conn.IdleTimer = 0;
  if (conn.Assembler.Partial()) {
    conn.IdleTimer = Loop.startTimer(Options.PartialIdleMs, false, [this, id] {
      auto found = Conns.find(id);
      if (found == Conns.end()) return;
      found->second->IdleTimer = 0;
      Close(id);
    });
  }
  UpdateWatches(id);
}

// A connection sends one reply at a time: a new one comes only once the last is out.
void RpcServer::Send(TConn& conn, std::vector<std::uint8_t> reply) {
  if (reply.size() > MaxFragmentLength) {
    std::vector<std::uint8_t> marked;
    AppendRecord(marked, reply);
    reply = std::move(marked);
    conn.MarkBytes = 0;
  } else {
    const std::uint32_t word = static_cast<std::uint32_t>(reply.size()) | 0x80000000u;
    for (int i = 0; i < 4; ++i) conn.Mark[i] = static_cast<std::uint8_t>(word >> (24 - 8 * i));
    conn.MarkBytes = 4;
  }
  conn.Out = std::move(reply);
  conn.Sent = 0;
  conn.Sending = true;
}

void RpcServer::Reply(RpcConnId id, std::vector<std::uint8_t> reply) {
  auto it = Conns.find(id);
  if (it == Conns.end() || !it->second->Parked) {
    ReturnBuffer(std::move(reply));
    return;
  }
  it->second->Parked = false;
  Send(*it->second, std::move(reply));
  Flush(id);
}

std::vector<std::uint8_t> RpcServer::TakeBuffer() {
  std::vector<std::uint8_t> buffer;
  buffer.swap(Spare);
  buffer.clear();
  return buffer;
}

void RpcServer::ReturnBuffer(std::vector<std::uint8_t> buffer) {
  // One buffer is kept, the largest, while replies of its size keep going out.
  SpareKeep.Holding(buffer.size());
  if (buffer.capacity() > Spare.capacity()) Spare.swap(buffer);
  if (SpareKeep.Drained(Spare.capacity(), Settle.NowMs())) {
    std::vector<std::uint8_t>().swap(Spare);
    SpareKeep.Released();
  }
  if (Spare.capacity() > KeptBufferSmall) Settle.Arm();
}

bool RpcServer::SettleBuffers() {
  if (SpareKeep.Quiet(Spare.capacity(), Settle.NowMs())) {
    std::vector<std::uint8_t>().swap(Spare);
    SpareKeep.Released();
  }
  // Replies went on meanwhile: looked at again after another quiet time.
  return Spare.capacity() > KeptBufferSmall;
}

bool RpcServer::TrySend(TConn& conn) {
  while (conn.Sending) {
    iovec parts[2];
    int count = 0;
    if (conn.Sent < conn.MarkBytes) parts[count++] = {conn.Mark + conn.Sent, conn.MarkBytes - conn.Sent};
    const std::size_t body = conn.Sent > conn.MarkBytes ? conn.Sent - conn.MarkBytes : 0;
    if (body < conn.Out.size()) parts[count++] = {conn.Out.data() + body, conn.Out.size() - body};
    if (count == 0) {
      conn.Sending = false;
      ReturnBuffer(std::move(conn.Out));
      conn.Out = {};
      break;
    }
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = static_cast<std::size_t>(count);
    const ssize_t n = ::sendmsg(conn.Fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
      if (errno == EINTR) continue;
      return false;
    }
    conn.Sent += static_cast<std::size_t>(n);
  }
  return true;
}

void RpcServer::Flush(RpcConnId id) {
  auto it = Conns.find(id);
  if (it == Conns.end()) return;
  if (!TrySend(*it->second)) {
    Close(id);
    return;
  }
  // Calls that arrived behind the reply are served once it is out.
  ServeRecords(id);
}
