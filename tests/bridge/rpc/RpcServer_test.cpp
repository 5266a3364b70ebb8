#include "bridge/rpc/RpcServer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "bridge/rpc/Xdr.h"
#include "platform/base/PollEventLoop.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ManualEventLoop.h"
#include "tests/support/RawRpcClient.h"
#include "tests/bridge/rpc/TirpcXdr.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint32_t Prog = 0x0607AF;
constexpr std::int64_t Patience = 20'000;

// Echoes procedure 11's one opaque argument, parks procedure 12, answers procedure 13
// with a large reply, gives the connection a link with 14 and takes it back with 15, and
// knows no other.
class TestHandler : public IRpcHandler {
 public:
  RpcServer* Server = nullptr;
  std::vector<std::pair<RpcConnId, std::uint32_t>> ParkedCalls;
  std::set<RpcConnId> ClosedConns;
  std::set<RpcConnId> Linked;
  std::size_t BigReply = 160'016;

  RpcDispatch Call(RpcConnId conn, const RpcCall& call, Bytes& reply) override {
    if (call.Proc == 11) {
      XdrReader r(call.Args);
      const auto data = r.Opaque();
      if (!r.Done()) {
        reply = RpcAcceptedReply(call.Xid, RpcAcceptStat::GarbageArgs);
        return RpcDispatch::Replied;
      }
      Bytes results;
      XdrWriter(results).Opaque(data);
      reply = RpcSuccessReply(call.Xid, results);
    } else if (call.Proc == 12) {
      ParkedCalls.emplace_back(conn, call.Xid);
      return RpcDispatch::Parked;
    } else if (call.Proc == 13) {
      Bytes results;
      XdrWriter(results).Opaque(Bytes(BigReply, 0x42));
      reply = RpcSuccessReply(call.Xid, results);
    } else if (call.Proc == 14 || call.Proc == 15) {
      if (call.Proc == 14) Linked.insert(conn);
      else Linked.erase(conn);
      reply = RpcSuccessReply(call.Xid, {});
    } else {
      reply = RpcAcceptedReply(call.Xid, RpcAcceptStat::ProcUnavail);
    }
    return RpcDispatch::Replied;
  }
  void Closed(RpcConnId conn) override {
    ClosedConns.insert(conn);
    Linked.erase(conn);
  }
  std::size_t RecordCap(RpcConnId) override { return 64 * 1024; }
  bool HoldsLink(RpcConnId conn) override { return Linked.count(conn) != 0; }
};

Bytes Call(std::uint32_t xid, std::uint32_t prog, std::uint32_t vers, std::uint32_t proc, const Bytes& args = {}) {
  return RpcCallRecord(xid, prog, vers, proc, args);
}

Bytes EchoArgs(const std::string& text) {
  Bytes args;
  XdrWriter(args).String(text);
  return args;
}

struct ServerFixture : ::testing::Test {
  std::unique_ptr<IEventLoop> Loop = MakePollEventLoop();
  TestHandler Handler;
  std::unique_ptr<RpcServer> Server;
  void SetUp() override { Start({}); }
  void Start(RpcServerOptions options) {
    options.Address = "127.0.0.1";
    options.Program = Prog;
    options.Version = 1;
    Server = std::make_unique<RpcServer>(*Loop, Handler, options);
    Handler.Server = Server.get();
    std::string error;
    ASSERT_TRUE(Server->Listen(error)) << error;
  }
  // Runs `client` on a thread while the loop serves, until it returns.
  void WithClient(const std::function<void()>& client) {
    std::atomic<bool> done{false};
    std::thread t([&, poster = Loop->poster()] {
      client();
      done = true;
      poster.post([] {});  // wakes the pump to see it
    });
    EXPECT_EQ(Loop->pumpUntil([&] { return done.load(); }, Patience), TPumpResult::ConditionMet);
    t.join();
  }
  // An echo call on a fresh connection: the proof that others are still served.
  static bool EchoWorks(std::uint16_t port) {
    RawClient c(port);
    if (!c.SendRecord(Call(99, Prog, 1, 11, EchoArgs("*IDN?")))) return false;
    const Bytes reply = c.ReadRecord();
    return reply.size() == 24 + 4 + 8 && reply[reply.size() - 8] == '*';
  }
};

// libtirpc's own client reaches the NULL procedure.
TEST_F(ServerFixture, LibtirpcClientCallsNull) {
  const std::uint16_t port = Server->Port();
  WithClient([port] {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int sock = RPC_ANYSOCK;
    CLIENT* client = clnttcp_create(&addr, Prog, 1, &sock, 0, 0);
    ASSERT_NE(client, nullptr);
    timeval timeout{5, 0};
    for (int i = 0; i < 50; ++i) {
      EXPECT_EQ(clnt_call(client, NULLPROC, &XdrNothing, nullptr,
                          &XdrNothing, nullptr, timeout),
                RPC_SUCCESS);
    }
    clnt_destroy(client);
  });
}

TEST_F(ServerFixture, RejectionsInRawBytes) {
  struct Case {
    const char* Name;
    Bytes Record;
    reply_stat Stat;
    int Detail;
  };
  Bytes version3 = Call(1, Prog, 1, 0);
  version3[11] = 3;
  Bytes flavour6 = Call(1, Prog, 1, 0);
  flavour6[27] = 6;
  Bytes shortWrite = Call(1, Prog, 1, 11, EchoArgs("ab"));
  shortWrite.resize(shortWrite.size() - 2);
  const std::vector<Case> cases = {
      {"RPC version 3", version3, MSG_DENIED, RPC_MISMATCH},
      {"flavour 6", flavour6, MSG_DENIED, AUTH_ERROR},
      {"program 0x0607B2", Call(1, 0x0607B2, 1, 0), MSG_ACCEPTED, PROG_UNAVAIL},
      {"version 2", Call(1, Prog, 2, 0), MSG_ACCEPTED, PROG_MISMATCH},
      {"procedure 21", Call(1, Prog, 1, 21), MSG_ACCEPTED, PROC_UNAVAIL},
      {"arguments two bytes short", shortWrite, MSG_ACCEPTED, GARBAGE_ARGS},
      {"NULL", Call(1, Prog, 1, 0), MSG_ACCEPTED, SUCCESS},
  };
  const std::uint16_t port = Server->Port();
  WithClient([&] {
    RawClient c(port);
    for (const Case& k : cases) {
      ASSERT_TRUE(c.SendRecord(k.Record)) << k.Name;
      const Bytes reply = c.ReadRecord();
      ASSERT_FALSE(reply.empty()) << k.Name;
      TirpcDecoder dec(reply);
      rpc_msg msg{};
      msg.acpted_rply.ar_results.proc = &XdrNothing;
      ASSERT_TRUE(xdr_replymsg(dec.get(), &msg)) << k.Name;
      ASSERT_EQ(msg.rm_reply.rp_stat, k.Stat) << k.Name;
      if (k.Stat == MSG_ACCEPTED) {
        EXPECT_EQ(msg.acpted_rply.ar_stat, k.Detail) << k.Name;
        if (k.Detail == PROG_MISMATCH) {
          EXPECT_EQ(msg.acpted_rply.ar_vers.low, 1u);
          EXPECT_EQ(msg.acpted_rply.ar_vers.high, 1u);
        }
      } else {
        EXPECT_EQ(msg.rjcted_rply.rj_stat, k.Detail) << k.Name;
      }
    }
  });
}

TEST_F(ServerFixture, BadStreamsCloseTheirConnectionAndHoldNobodyUp) {
  const std::uint16_t port = Server->Port();
  WithClient([port] {
    RawClient huge(port);
    ASSERT_TRUE(huge.SendBytes({0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3}));
    EXPECT_TRUE(huge.ClosedByPeer()) << "2 GiB fragment header";
    RawClient garbage(port);
    ASSERT_TRUE(garbage.SendRecord({1, 2, 3}));
    EXPECT_TRUE(garbage.ClosedByPeer()) << "no call header";
    // Split byte by byte, a call is still served, and others are served meanwhile.
    RawClient dribble(port);
    Bytes stream;
    AppendRecord(stream, Call(7, Prog, 1, 11, EchoArgs("*IDN?")));
    for (std::size_t i = 0; i < stream.size(); ++i) {
      ASSERT_TRUE(dribble.SendBytes({stream[i]}));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      if (i == stream.size() / 2) {
        EXPECT_TRUE(EchoWorks(port));
      }
    }
    EXPECT_EQ(dribble.ReadRecord().size(), 36u);
  });
}

TEST_F(ServerFixture, PeersThatNeverReadOrLeaveHalfwayHoldNobodyUp) {
  const std::uint16_t port = Server->Port();
  WithClient([port] {
    // Never reads its large replies and keeps asking: the server stops reading it.
    RawClient stuck(port);
    for (int i = 0; i < 40; ++i) {
      Bytes out;
      AppendRecord(out, Call(static_cast<std::uint32_t>(i), Prog, 1, 13));
      ::send(stuck.Fd, out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    EXPECT_TRUE(EchoWorks(port));
    // Reads a part of its reply and leaves.
    {
      RawClient leaver(port);
      ASSERT_TRUE(leaver.SendRecord(Call(1, Prog, 1, 13)));
      std::uint8_t buf[1000];
      EXPECT_GT(::recv(leaver.Fd, buf, sizeof buf, 0), 0);
    }
    EXPECT_TRUE(EchoWorks(port));
  });
}

// With every place taken by a link holder, a newcomer has no room.
TEST_F(ServerFixture, The33rdConnectionIsClosedAndTheOthersServed) {
  const std::uint16_t port = Server->Port();
  std::vector<std::unique_ptr<RawClient>> clients;
  WithClient([&] {
    for (int i = 0; i < 32; ++i) {
      clients.push_back(std::make_unique<RawClient>(port));
      ASSERT_TRUE(clients.back()->SendRecord(Call(1, Prog, 1, 14)));
      ASSERT_FALSE(clients.back()->ReadRecord().empty()) << i;
    }
    RawClient extra(port);
    EXPECT_TRUE(extra.ClosedByPeer());
    ASSERT_TRUE(clients[5]->SendRecord(Call(1, Prog, 1, 11, EchoArgs("x"))));
    EXPECT_FALSE(clients[5]->ReadRecord().empty());
    clients.pop_back();
  });
  EXPECT_EQ(Loop->pumpUntil([&] { return Server->ConnectionCount() == 31; }, Patience), TPumpResult::ConditionMet);
  WithClient([&] { EXPECT_TRUE(EchoWorks(port)); });
}

TEST_F(ServerFixture, AParkedCallHoldsOnlyItsConnectionUntilAnswered) {
  const std::uint16_t port = Server->Port();
  RawClient parked(port);
  ASSERT_TRUE(parked.SendRecord(Call(5, Prog, 1, 12)));
  ASSERT_TRUE(parked.SendRecord(Call(6, Prog, 1, 0)));
  EXPECT_EQ(Loop->pumpUntil([&] { return !Handler.ParkedCalls.empty(); }, Patience), TPumpResult::ConditionMet);
  WithClient([&] { EXPECT_TRUE(EchoWorks(port)); });
  // The NULL call behind the parked one waits for it.
  Loop->pumpUntil([] { return false; }, 50);
  pollfd p{parked.Fd, POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 0), 0);
  const auto [conn, xid] = Handler.ParkedCalls.front();
  Server->Reply(conn, RpcSuccessReply(xid, {}));
  WithClient([&] {
    const Bytes first = parked.ReadRecord();
    const Bytes second = parked.ReadRecord();
    ASSERT_EQ(first.size(), 24u);
    ASSERT_EQ(second.size(), 24u);
    EXPECT_EQ(first[3], 5);
    EXPECT_EQ(second[3], 6);
  });
  // A peer leaving while parked may only have half-closed: its call is still answered,
  // and then the connection ends and its handler is told.
  ASSERT_TRUE(parked.SendRecord(Call(7, Prog, 1, 12)));
  EXPECT_EQ(Loop->pumpUntil([&] { return Handler.ParkedCalls.size() == 2; }, Patience), TPumpResult::ConditionMet);
  ::shutdown(parked.Fd, SHUT_RDWR);
  Server->Reply(conn, RpcSuccessReply(Handler.ParkedCalls.back().second, {}));
  EXPECT_EQ(Loop->pumpUntil([&, conn = conn] { return Handler.ClosedConns.count(conn) == 1; }, Patience),
            TPumpResult::ConditionMet);
}

// Every one of 32 peers reads a large reply whole, all asking at once: once they are out,
// the server holds one reply's buffer for the next and little for each connection.
TEST_F(ServerFixture, LargeRepliesOnEveryConnectionLeaveOneBufferBehind) {
  constexpr std::size_t Mib = 1 << 20;
  Handler.BigReply = Mib;
  // Peers served first sit idle while the rest are served, on a loaded machine for longer
  // than the idle time of connections without a link: that time must not count here.
  RpcServerOptions options;
  options.LinklessIdleMs = 24LL * 3600 * 1000;
  Start(options);
  const std::uint16_t port = Server->Port();
  std::vector<std::unique_ptr<RawClient>> clients;
  WithClient([&] {
    for (int i = 0; i < 32; ++i) clients.push_back(std::make_unique<RawClient>(port));
    for (auto& c : clients) ASSERT_TRUE(c->SendRecord(Call(1, Prog, 1, 13)));
    for (auto& c : clients) ASSERT_EQ(c->ReadRecord().size(), 24 + 4 + Mib);
  });
  EXPECT_EQ(Server->ConnectionCount(), 32u);
  EXPECT_LE(Server->HeldBytes(), 3 * Mib / 2);
}

TEST(RpcServerIdle, APartialRecordIdleTooLongClosesItsConnection) {
  auto loop = MakePollEventLoop();
  TestHandler handler;
  RpcServerOptions options;
  options.Address = "127.0.0.1";
  options.Program = Prog;
  options.Version = 1;
  options.PartialIdleMs = 100;
  RpcServer server(*loop, handler, options);
  std::string error;
  ASSERT_TRUE(server.Listen(error)) << error;
  RawClient c(server.Port());
  ASSERT_TRUE(c.SendBytes({0x80, 0, 0, 40, 1, 2}));
  EXPECT_EQ(loop->pumpUntil([&] { return handler.ClosedConns.size() == 1; }, Patience), TPumpResult::ConditionMet);
  EXPECT_EQ(server.ConnectionCount(), 0u);
}

// The server on the manual loop: time moves only when a test moves it, and the client's
// bytes are served by settling the loop (no time passes) before the client reads.
struct ManualServer : ::testing::Test {
  FakeClock Clock;
  ManualEventLoop Loop{Clock};
  TestHandler Handler;
  std::unique_ptr<RpcServer> Server;
  void SetUp() override {
    RpcServerOptions options;
    options.Address = "127.0.0.1";
    options.Program = Prog;
    options.Version = 1;
    Server = std::make_unique<RpcServer>(Loop, Handler, options);
    std::string error;
    ASSERT_TRUE(Server->Listen(error)) << error;
  }
  void Settle() {
    for (int i = 0; i < 4; ++i) Loop.pumpUntil([] { return false; }, 0);
  }
  void Advance(std::int64_t ms) {
    Loop.pumpUntil([] { return false; }, ms);
    Settle();
  }
  // One call's reply record; empty when the server did not answer.
  Bytes Ask(RawClient& client, std::uint32_t proc, const Bytes& args = {}) {
    if (!client.SendRecord(Call(proc, Prog, 1, proc, args))) return {};
    Settle();
    return client.ReadRecord(1000);
  }
};

// A peer that ends its sending after its calls (a half-close, "no more calls") gets the
// reply of each, in order, a parked one's too, and then the end of file; one that closed
// both ways is let go once its calls are done. The end of file is read while a call is
// parked, before it is answered.
TEST_F(ManualServer, APeerThatEndsItsSendingIsAnsweredEveryCallThenClosed) {
  for (const bool halfClose : {true, false}) {
    SCOPED_TRACE(halfClose ? "half-close" : "full close");
    Handler.ParkedCalls.clear();
    Handler.ClosedConns.clear();
    auto client = std::make_unique<RawClient>(Server->Port());
    Settle();
    ASSERT_TRUE(client->SendRecord(Call(1, Prog, 1, 11, EchoArgs("one"))));
    ASSERT_TRUE(client->SendRecord(Call(2, Prog, 1, 12)));
    ASSERT_TRUE(client->SendRecord(Call(3, Prog, 1, 11, EchoArgs("three"))));
    if (halfClose) {
      ::shutdown(client->Fd, SHUT_WR);
    } else {
      client.reset();
    }
    Settle();
    ASSERT_EQ(Handler.ParkedCalls.size(), 1u);
    const auto [conn, xid] = Handler.ParkedCalls.front();
    EXPECT_EQ(xid, 2u);
    EXPECT_TRUE(Handler.ClosedConns.empty()) << "closed with a call still owed";
    Server->Reply(conn, RpcSuccessReply(xid, {}));
    Settle();
    EXPECT_EQ(Handler.ClosedConns, std::set<RpcConnId>{conn});
    EXPECT_EQ(Server->ConnectionCount(), 0u);
    if (!halfClose) continue;
    for (const std::uint8_t id : {1, 2, 3}) {
      const Bytes reply = client->ReadRecord(1000);
      ASSERT_GE(reply.size(), 24u) << int(id);
      EXPECT_EQ(reply[3], id);
    }
    char more;
    EXPECT_EQ(::recv(client->Fd, &more, 1, MSG_DONTWAIT), 0) << "no end of file after the last reply";
  }
}

// A partial record at the end of file can never be finished: the calls before it are
// answered and the connection ends at once.
TEST_F(ManualServer, APartialRecordAtTheEndOfFileEndsTheConnectionAfterTheWholeOnes) {
  RawClient client(Server->Port());
  Settle();
  ASSERT_TRUE(client.SendRecord(Call(1, Prog, 1, 11, EchoArgs("one"))));
  ASSERT_TRUE(client.SendBytes({0x80, 0, 0, 40, 1, 2}));
  ::shutdown(client.Fd, SHUT_WR);
  Settle();
  EXPECT_EQ(Handler.ClosedConns.size(), 1u);
  const Bytes reply = client.ReadRecord(1000);
  ASSERT_GE(reply.size(), 24u);
  EXPECT_EQ(reply[3], 1);
  char more;
  EXPECT_EQ(::recv(client.Fd, &more, 1, MSG_DONTWAIT), 0);
}

// 32 connections that never send a byte: a newcomer that creates a link takes the oldest
// one's place at once, the silent rest go after the idle limit, and the link holder stays
// however long it is silent, until its link is gone.
TEST_F(ManualServer, SilentConnectionsGiveWayAndLinkHoldersStay) {
  std::vector<std::unique_ptr<RawClient>> silent;
  for (int i = 0; i < 32; ++i) silent.push_back(std::make_unique<RawClient>(Server->Port()));
  Settle();
  ASSERT_EQ(Server->ConnectionCount(), 32u);

  RawClient linker(Server->Port());
  Settle();
  EXPECT_EQ(Server->ConnectionCount(), 32u);
  EXPECT_TRUE(silent[0]->ClosedByPeer(1000));
  EXPECT_FALSE(Ask(linker, 14).empty());
  EXPECT_EQ(Ask(linker, 11, EchoArgs("*IDN?")).size(), 36u);

  Advance(LinklessIdleMs - 1);
  EXPECT_EQ(Server->ConnectionCount(), 32u);
  Advance(2);
  EXPECT_EQ(Server->ConnectionCount(), 1u);
  for (std::size_t i = 1; i < silent.size(); ++i) EXPECT_TRUE(silent[i]->ClosedByPeer(1000)) << i;

  Advance(3'600'000);
  EXPECT_EQ(Server->ConnectionCount(), 1u);
  EXPECT_EQ(Ask(linker, 11, EchoArgs("still")).size(), 36u);

  // Without its link, the same rule as for everyone.
  EXPECT_FALSE(Ask(linker, 15).empty());
  Advance(LinklessIdleMs + 1);
  EXPECT_EQ(Server->ConnectionCount(), 0u);
  EXPECT_TRUE(linker.ClosedByPeer(1000));
}

// A connection whose call waits for its answer (a link waiting for the lock) is neither
// idle nor the one that makes room; once answered, the idle rule applies again.
TEST_F(ManualServer, AConnectionOwedAnAnswerIsNotIdle) {
  RawClient waiting(Server->Port());
  ASSERT_TRUE(waiting.SendRecord(Call(5, Prog, 1, 12)));
  Settle();
  ASSERT_EQ(Handler.ParkedCalls.size(), 1u);
  std::vector<std::unique_ptr<RawClient>> others;
  for (int i = 0; i < 32; ++i) others.push_back(std::make_unique<RawClient>(Server->Port()));
  Settle();
  EXPECT_TRUE(others[0]->ClosedByPeer(1000)) << "the oldest idle one made room, not the waiting one";
  Advance(3 * LinklessIdleMs);
  EXPECT_EQ(Server->ConnectionCount(), 1u);
  Server->Reply(Handler.ParkedCalls[0].first, RpcSuccessReply(5, {}));
  Settle();
  EXPECT_EQ(waiting.ReadRecord(1000).size(), 24u);
  Advance(LinklessIdleMs + 1);
  EXPECT_EQ(Server->ConnectionCount(), 0u);
}

// The buffer a large reply leaves for the next is kept while large replies keep coming and
// given back once they stop for the quiet time, though no call comes to drain it.
TEST_F(ManualServer, AnIdleServerGivesALargeReplysMemoryBackAfterTheQuietTime) {
  constexpr std::size_t Mib = 1 << 20;
  Handler.BigReply = Mib;
  RawClient client(Server->Port());
  // The reply is more than the socket takes at once: read on a thread while the loop
  // serves without moving the clock.
  const auto askLarge = [&] {
    std::atomic<bool> done{false};
    Bytes reply;
    std::thread reader([&] {
      reply = client.ReadRecord();
      done = true;
    });
    if (client.SendRecord(Call(13, Prog, 1, 13))) {
      while (!done) Loop.pumpUntil([] { return false; }, 0);
    }
    reader.join();
    return reply.size();
  };
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(askLarge(), 24 + 4 + Mib) << i;
    Advance(KeptBufferQuietMs / 2);
    EXPECT_GT(Server->HeldBytes(), Mib) << "kept between replies of its size " << i;
  }
  Advance(KeptBufferQuietMs / 2 - 1);
  EXPECT_GT(Server->HeldBytes(), Mib);
  Advance(1);
  EXPECT_LE(Server->HeldBytes(), 2 * KeptBufferSmall);
  EXPECT_EQ(Server->ConnectionCount(), 1u);
  EXPECT_EQ(Ask(client, 11, EchoArgs("*IDN?")).size(), 36u);
}

// A connection without a link that keeps sending whole records is not idle.
TEST_F(ManualServer, WholeRecordsKeepALinklessConnection) {
  RawClient pinger(Server->Port());
  Settle();
  for (int i = 0; i < 5; ++i) {
    Advance(LinklessIdleMs - 100);
    ASSERT_FALSE(Ask(pinger, 0).empty()) << i;
  }
  EXPECT_EQ(Server->ConnectionCount(), 1u);
  // Half a record does not count.
  ASSERT_TRUE(pinger.SendBytes({0x80, 0, 0, 40, 1, 2}));
  Advance(LinklessIdleMs + 1);
  EXPECT_EQ(Server->ConnectionCount(), 0u);
}

}  // namespace
