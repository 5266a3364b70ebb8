#pragma once
// An ONC RPC server over TCP on the bridge's event loop. It accepts connections up to a
// limit, joins each connection's records, answers what the RPC layer itself decides
// (version and flavour rejections, unknown programs and versions, the NULL procedure of
// every program) and hands the other calls to its handler.
//
// Each connection serves its calls one at a time: while a call is parked or its reply is
// still being sent, nothing more is read from that connection, so a peer that never reads
// holds one reply's memory and nobody else's time.
//
// At a peer's end of file a half-close ("no more calls") cannot be told from a full close
// or a killed peer: the calls read before it are answered, each in its turn (a parked one
// when it is answered, or at once when the handler, told of the end, sees that no answer
// can come), and the connection ends after the last reply, or as soon as a reply cannot be
// written. A reset ends it at once.
//
// Connections are few (a table of MaxConnections), so none may hold a place for nothing:
// one that holds no link (the handler says) and sends no whole record for LinklessIdleMs
// is closed, and when the table is full the oldest one without a link makes room for the
// newcomer. A connection whose call is still being answered is not idle. A connection that holds a link is never dropped for idleness: controllers keep
// links open for hours between calls.
//
// A reply is sent from the buffer it was written in, behind a record mark of its own: the
// buffer is the connection's until the last byte is out, so nothing done meanwhile (a
// clear, another call, a closed link) changes what is sent. Sent, it goes back to the
// server, which keeps one such buffer for the next reply by the kept-buffer rule
// (remote/KeptBuffer.h), given back after the rule's quiet time also while no call comes;
// reads go through one buffer of the server's too. What a connection keeps between calls
// is small.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bridge/rpc/RecordMarking.h"
#include "bridge/rpc/RpcMessage.h"
#include "platform/base/EventLoop.h"
#include "remote/KeptBuffer.h"

using RpcConnId = std::uint64_t;

enum class RpcDispatch {
  Replied,  // the reply record is filled: send it
  Parked,   // the handler answers later through RpcServer::Reply
};

class IRpcHandler {
 public:
  virtual ~IRpcHandler() = default;
  // A call of a program and version the server serves, not the NULL procedure. `reply`
  // comes empty, in a buffer of the server's: a handler that writes its record into it
  // (rather than assigning another) reuses that buffer's memory.
  virtual RpcDispatch Call(RpcConnId conn, const RpcCall& call, std::vector<std::uint8_t>& reply) = 0;
  // The connection closed; a parked call of it is gone with it.
  virtual void Closed(RpcConnId conn) = 0;
  // The peer sent its end of file (a half-close or a killed controller, which look the
  // same): no call comes after those read. The connection stays until they are answered;
  // a handler ends at once what only a later call of that peer could have ended.
  virtual void InputEnded(RpcConnId) {}
  // The largest record the connection may send next.
  virtual std::size_t RecordCap(RpcConnId conn) = 0;
  // True while the connection holds a link: then it is kept however long it stays silent.
  virtual bool HoldsLink(RpcConnId conn) = 0;
};

// How long a connection without a link may go without sending a whole record: time
// enough for any controller to create its link after connecting.
inline constexpr std::int64_t LinklessIdleMs = 10'000;

// TCP keepalive on every accepted connection: a controller that vanished (power lost, cable
// pulled) is found dead after about two minutes of silence, so its link and lock go.
inline constexpr int KeepaliveIdleSeconds = 60;
inline constexpr int KeepaliveIntervalSeconds = 10;
inline constexpr int KeepaliveProbes = 6;

struct RpcServerOptions {
  // IPv4 address to listen on, "0.0.0.0" for every interface; port 0 picks one.
  std::string Address = "0.0.0.0";
  std::uint16_t Port = 0;
  std::uint32_t Program = 0;
  std::uint32_t Version = 0;
  std::size_t MaxConnections = 32;
  // A partial record idle this long closes its connection.
  std::int64_t PartialIdleMs = 60'000;
  std::int64_t LinklessIdleMs = ::LinklessIdleMs;
};

class RpcServer {
 public:
  // The handler must outlive the server: closing tells it of every connection. The kept
  // buffers' quiet time runs on the loop's clock.
  RpcServer(IEventLoop& loop, IRpcHandler& handler, RpcServerOptions options);
  RpcServer(const RpcServer&) = delete;
  RpcServer& operator=(const RpcServer&) = delete;
  ~RpcServer();

  // Opens the listening socket; false with a reason when it cannot.
  bool Listen(std::string& error);
  void Stop();
  std::uint16_t Port() const { return BoundPort; }
  std::size_t ConnectionCount() const { return Conns.size(); }

  // Answers a parked call with its whole record; ignored when the connection is gone.
  void Reply(RpcConnId conn, std::vector<std::uint8_t> reply);
  // An empty buffer to write a reply record into (for Reply), with the memory of an
  // earlier reply where the server kept one; ReturnBuffer gives back one left unused.
  std::vector<std::uint8_t> TakeBuffer();
  void ReturnBuffer(std::vector<std::uint8_t> buffer);
  // The memory the server holds for replies and reads: its own buffers and every
  // connection's.
  std::size_t HeldBytes() const;
  // Closes a connection now.
  void Close(RpcConnId conn);
  // The IPv4 address (host order) of the peer; 0 when the connection is gone.
  std::uint32_t PeerAddress(RpcConnId conn) const;
  // The IPv4 address (host order) the connection reached us on.
  std::uint32_t LocalAddress(RpcConnId conn) const;

 private:
  struct TConn;
  void Accept();
  void Readable(RpcConnId id);
  void ServeRecords(RpcConnId id);
  void Send(TConn& conn, std::vector<std::uint8_t> reply);
  void Flush(RpcConnId id);
  // Sends what the socket takes now; false when the connection failed.
  bool TrySend(TConn& conn);
  void UpdateWatches(RpcConnId id);
  void ArmLinklessTimer(RpcConnId id);
  void LinklessTimeout(RpcConnId id);
  // Closes the oldest connection without a link or a call in progress; false when there
  // is none.
  bool MakeRoom();
  // A call of the connection is parked or its reply is still going out.
  static bool Busy(const TConn& conn);
  // Gives the spare buffer back once quiet; whether it is still kept large.
  bool SettleBuffers();

  IEventLoop& Loop;
  IRpcHandler& Handler;
  RpcServerOptions Options;
  int ListenFd = -1;
  TWatchId ListenWatch = 0;
  std::uint16_t BoundPort = 0;
  RpcConnId LastId = 0;
  std::map<RpcConnId, std::unique_ptr<TConn>> Conns;
  // The buffer of the last reply sent, for the next one, by the kept-buffer rule.
  std::vector<std::uint8_t> Spare;
  TKeptBuffer SpareKeep;
  TSettleTimer Settle{[this] { return SettleBuffers(); }};
  // Where every connection's bytes are read into.
  std::vector<std::uint8_t> ReadBuffer;
};
