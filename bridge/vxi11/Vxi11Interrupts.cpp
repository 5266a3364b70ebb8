/*
 * Each core connection owns at most one outgoing channel, kept in a map keyed by that connection's
 * id. Create starts a non-blocking connect and registers the watches; from then on the event loop
 * drives the channel through Writable and Readable, while SendSrq queues records in the channel's
 * buffer and flushes what it can. Records queued before the connect finishes wait there until
 * Writable sees it succeed. Whichever path meets a failure ends in Close, which erases the entry,
 * so a channel reference must not be used after it.
 */
#include "bridge/vxi11/Vxi11Interrupts.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "bridge/rpc/DescriptorWatch.h"
#include "bridge/rpc/RecordMarking.h"
#include "bridge/rpc/RpcMessage.h"

namespace {

constexpr std::uint32_t IntrFamilyTcp = 0;

}  // namespace

Vxi11Error Vxi11Interrupts::Create(RpcConnId conn, std::uint32_t peerAddress, const Vxi11RemoteFunc& target) {
  if (target.ProgFamily != IntrFamilyTcp) return Vxi11Error::OperationNotSupported;
  // The channel goes back only to the controller that asks for it: a core connection must
  // not make the device connect to a third host.
  if (target.HostAddr != peerAddress || target.HostPort == 0 || target.HostPort > 0xFFFF)
    return Vxi11Error::ParameterError;
  // Checked before a socket is opened, so a repeated request costs no descriptor and leaves the
  // existing channel untouched.
  if (Has(conn)) return Vxi11Error::ChannelAlreadyEstablished;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return Vxi11Error::OutOfResources;
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(target.HostPort));
  addr.sin_addr.s_addr = htonl(target.HostAddr);
  const int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  // EINPROGRESS is the normal answer of a non-blocking connect; the outcome is then learned in
  // Writable. NoError from here therefore means started, not yet connected.
  if (rc != 0 && errno != EINPROGRESS) {
    ::close(fd);
    return Vxi11Error::ChannelNotEstablished;
  }
  // The entry is made only once the connect is under way, so the earlier error returns leave
  // nothing in the map. The watch callbacks capture the id and look the channel up again, which
  // makes a call after Close do nothing.
  TChannel& channel = Channels[conn];
  channel.Fd = fd;
  channel.Connected = rc == 0;
  channel.Program = target.ProgNum;
  channel.Version = target.ProgVers;
  // Replies to the one-way calls, and the peer's close, arrive here.
  channel.ReadWatch = Loop.watchDescriptor(fd, TWatchMode::Read, [this, conn] { Readable(conn); });
  UpdateWriteWatch(conn, channel);
  return Vxi11Error::NoError;
}

Vxi11Error Vxi11Interrupts::Destroy(RpcConnId conn) {
  if (!Has(conn)) return Vxi11Error::ChannelNotEstablished;
  Close(conn);
  return Vxi11Error::NoError;
}

void Vxi11Interrupts::Close(RpcConnId conn) {
  auto it = Channels.find(conn);
  if (it == Channels.end()) return;
  // Both watches go before the descriptor is closed, since the system may hand the same number to
  // the next socket opened.
  Loop.unwatchDescriptor(it->second.ReadWatch);
  Loop.unwatchDescriptor(it->second.WriteWatch);
  ::close(it->second.Fd);
  Channels.erase(it);
}

void Vxi11Interrupts::CloseAll() {
  while (!Channels.empty()) Close(Channels.begin()->first);
}

void Vxi11Interrupts::SendSrq(RpcConnId conn, const std::vector<std::vector<std::uint8_t>>& handles) {
  auto it = Channels.find(conn);
  if (it == Channels.end() || handles.empty()) return;
  TChannel& channel = it->second;
  if (channel.OutOffset == channel.Out.size()) {
    channel.Out.clear();
    channel.OutOffset = 0;
  }
  for (const auto& handle : handles) {
    std::vector<std::uint8_t> args;
    EncodeSrq(args, handle);
    AppendRecord(channel.Out, RpcCallRecord(++channel.Xid, channel.Program, channel.Version, Vxi11IntrSrqProc, args));
  }
  // A controller that takes none of its requests is gone for this purpose.
  if (channel.Out.size() - channel.OutOffset > MaxUnsent || (channel.Connected && !Flush(channel))) {
    Close(conn);
    return;
  }
  UpdateWriteWatch(conn, channel);
}

bool Vxi11Interrupts::Flush(TChannel& channel) {
  while (channel.OutOffset < channel.Out.size()) {
    const ssize_t n = ::send(channel.Fd, channel.Out.data() + channel.OutOffset, channel.Out.size() - channel.OutOffset,
                             MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      // A full socket buffer is not a failure: the rest stays queued. With 100 bytes queued and 60
      // taken, OutOffset is 60 and the next send offers the last 40.
      if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
      if (errno == EINTR) continue;
      return false;
    }
    channel.OutOffset += static_cast<std::size_t>(n);
  }
  channel.Out.clear();
  channel.OutOffset = 0;
  return true;
}

void Vxi11Interrupts::UpdateWriteWatch(RpcConnId conn, TChannel& channel) {
  // Writability is awaited for two reasons: it signals the end of a pending connect, and it tells
  // when leftover bytes can go out.
  const bool want = !channel.Connected || channel.OutOffset < channel.Out.size();
  KeepWatch(Loop, channel.WriteWatch, want, channel.Fd, TWatchMode::Write, [this, conn] { Writable(conn); });
}

void Vxi11Interrupts::Writable(RpcConnId conn) {
  auto it = Channels.find(conn);
  if (it == Channels.end()) return;
  TChannel& channel = it->second;
  if (!channel.Connected) {
    int error = 0;
    socklen_t length = sizeof error;
    // A socket also turns writable when its connect fails, so only SO_ERROR tells success from
    // refusal.
    if (::getsockopt(channel.Fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
      Close(conn);
      return;
    }
    channel.Connected = true;
  }
  if (!Flush(channel)) {
    Close(conn);
    return;
  }
  UpdateWriteWatch(conn, channel);
}

void Vxi11Interrupts::Readable(RpcConnId conn) {
  auto it = Channels.find(conn);
  if (it == Channels.end()) return;
  std::uint8_t scratch[4096];
  const ssize_t n = ::recv(it->second.Fd, scratch, sizeof scratch, MSG_DONTWAIT);
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) Close(conn);
}
