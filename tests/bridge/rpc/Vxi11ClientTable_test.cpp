// The device behind the VXI-11 server as a controller uses it: libtirpc's client against
// the real device core, executor and handlers, with a fake automation server behind them.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/rpc/Xdr.h"
#include "tests/bridge/vxi11_device_host/Vxi11DeviceHost.h"
#include "tests/support/RawRpcClient.h"
#include "tests/support/Vxi11TirpcClient.h"

namespace {

using vxi11_tirpc::Controller;
using TableStrings = std::vector<std::string>;

struct ClientTableFixture : ::testing::Test {
  Vxi11DeviceHost Host;

  void SetUp() override {
    Host.Server.Values["NAME"] = Variant("Kvezo 716");
    ASSERT_TRUE(Host.Start()) << Host.Error;
  }
  // Runs the controller's side on its own thread while the loop serves the device here.
  void AsController(const std::function<void()>& client) {
    std::atomic<bool> done{false};
    std::thread t([&, poster = Host.Loop->poster()] {
      client();
      done = true;
      poster.post([] {});
    });
    EXPECT_EQ(Host.Loop->pumpUntil([&] { return done.load(); }, 60'000), TPumpResult::ConditionMet);
    t.join();
    Host.Loop->pumpUntil([&] { return !Host.Loop->hasPendingPosts(); }, 5000);
  }
  Controller Connect() { return Controller("127.0.0.1", Host.Transport.CorePort()); }
};

// The error queue, oldest first, read through SYSTem:ERRor? until it is empty.
TableStrings QueuedErrors(Controller& c, int lid) {
  TableStrings out;
  for (int i = 0; i < 110; ++i) {
    if (c.Write(lid, "SYST:ERR?\n").Error != 0) return {"write failed"};
    const Controller::Reply reply = c.ReadAll(lid);
    if (reply.Error != 0) return {"read failed " + std::to_string(reply.Error)};
    if (reply.Data == "0, No error") break;
    out.push_back(reply.Data);
  }
  return out;
}

std::string Ask(Controller& c, int lid, const std::string& query) {
  if (c.Write(lid, query + "\n").Error != 0) return "write failed";
  const Controller::Reply reply = c.ReadAll(lid);
  return reply.Error == 0 ? reply.Data : "error " + std::to_string(reply.Error);
}

TEST_F(ClientTableFixture, MessagesCutByReadsTriggersAndNewMessagesQueueTheirErrors) {
  AsController([&] {
    Controller c = Connect();
    ASSERT_TRUE(c.Ok());
    const int lid = c.CreateLink().Lid;
    ASSERT_GT(lid, 0);
    // A query without END and then a read: the read times out and the query ran without a
    // reply.
    EXPECT_EQ(c.Write(lid, "*OPC?", 0).Error, 0);
    EXPECT_EQ(c.Read(lid, 1024, 300).Error, 15);
    EXPECT_EQ(QueuedErrors(c, lid), TableStrings{"-420, Query UNTERMINATED"});
    // A trigger inside a message: the message up to it still runs.
    EXPECT_EQ(c.Write(lid, "*ESE 4", 0).Error, 0);
    EXPECT_EQ(c.Trigger(lid), 0);
    EXPECT_EQ(QueuedErrors(c, lid), TableStrings{"-105, GET not allowed"});
    EXPECT_EQ(Ask(c, lid, "*ESE?"), "4");
    // A response left unread and a new message.
    EXPECT_EQ(c.Write(lid, "*IDN?\n").Error, 0);
    EXPECT_EQ(c.Write(lid, "*OPC\n").Error, 0);
    EXPECT_EQ(QueuedErrors(c, lid), TableStrings{"-410, Query INTERRUPTED"});
    // A read alone times out, and was a query with nothing to answer it.
    EXPECT_EQ(c.Read(lid, 1024, 100).Error, 15);
    EXPECT_EQ(QueuedErrors(c, lid), TableStrings{"-420, Query UNTERMINATED"});
    EXPECT_EQ(Ask(c, lid, "*IDN?"), "Kvezo 716");
  });
}

TEST_F(ClientTableFixture, AMessageOfTheWholeInputBufferIsRefusedAndTheNextOneRuns) {
  AsController([&] {
    Controller c = Connect();
    const int lid = c.CreateLink().Lid;
    std::string huge(1048576, 'A');
    huge.back() = '\n';
    const auto written = c.Write(lid, huge, 8, 10'000);
    EXPECT_EQ(written.Error, 0);
    EXPECT_EQ(written.Size, huge.size());
    EXPECT_EQ(QueuedErrors(c, lid), (TableStrings{"115, Input buffer is full", "-110, Command header error"}));
    EXPECT_EQ(Ask(c, lid, "*OPC?"), "1");
  });
}

TEST_F(ClientTableFixture, RemoteLocalAbortLinkLimitAndInterruptAddress) {
  AsController([&] {
    Controller c = Connect();
    const int lid = c.CreateLink().Lid;
    EXPECT_EQ(c.Remote(lid), 0);
    EXPECT_EQ(c.Local(lid), 0);
    // The remote/local calls are made between messages; the next message runs after them.
    EXPECT_EQ(Ask(c, lid, "*OPC?"), "1");

    EXPECT_EQ(c.Abort(lid), 0);  // nothing to end yet
    // Once the device has taken the read in, and so holds it, the abort ends it.
    int readError = -1;
    // The socket is asked for before the call: the client's lock keeps it during one.
    const int socket = c.CoreFd();
    const std::int64_t before = TakenByPeer(socket);
    std::thread reader([&] { readError = c.Read(lid, 1024, 20'000).Error; });
    EXPECT_TRUE(WaitUntilTakenByPeer(socket, before));
    EXPECT_EQ(c.Abort(lid), 0);
    reader.join();
    EXPECT_EQ(readError, 23);

    std::vector<std::unique_ptr<Controller>> more;
    for (int i = 0; i < 15; ++i) {
      more.push_back(std::make_unique<Controller>("127.0.0.1", Host.Transport.CorePort()));
      EXPECT_GT(more.back()->CreateLink().Lid, 0);
    }
    Controller extra = Connect();
    EXPECT_EQ(extra.CreateLink().Error, 9);
    EXPECT_EQ(c.CreateIntrChan("127.0.0.2", 4000), 5);
    EXPECT_EQ(c.CreateIntrChan("127.0.0.1", 4000, 1), 8);
    EXPECT_EQ(c.Docmd(lid, 0x20000), 8);
    EXPECT_EQ(c.CreateLink("inst1").Error, 3);
  });
  int remote = 0, local = 0;
  for (const std::string& line : Host.Server.Log) {
    remote += line == "SYSTem.REMote method";
    local += line == "SYSTem.LOCal method";
  }
  EXPECT_EQ(remote, 1);
  EXPECT_EQ(local, 1);
}

TEST_F(ClientTableFixture, WhileACallIsHeldStatusReadsAreServedAndOtherMessagesWait) {
  Host.HoldCalls("TRIGger.SEQuence.SINGle", {TNotifyFrame{TNotifyKind::Status, 1, 0}});
  AsController([&] {
    Controller a = Connect();
    Controller b = Connect();
    const int la = a.CreateLink().Lid;
    const int lb = b.CreateLink().Lid;
    EXPECT_EQ(a.Write(la, "TRIG:SING\n").Error, 0);
    // The OPERation summary arrived before the held call: status reads see it at once.
    std::pair<int, int> stb{-1, -1};
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (stb.second != 128 && std::chrono::steady_clock::now() < giveUp) {
      stb = b.ReadStb(lb);
      if (stb.second != 128) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(stb, std::make_pair(0, 128));
    // The call is released only once the other message has reached the device, which
    // leaves it waiting. The socket is asked for before the call: the client's lock keeps
    // it during one.
    const int socket = b.CoreFd();
    const std::int64_t before = DeliveredToPeer(socket);
    std::thread release([&] {
      EXPECT_TRUE(WaitUntilDeliveredToPeer(socket, before));
      Host.Release();
    });
    EXPECT_EQ(b.Write(lb, "*IDN?\n", 8, 10'000).Error, 0);
    EXPECT_EQ(b.ReadAll(lb, 1024, 10'000).Data, "Kvezo 716");
    release.join();
  });
  const auto& log = Host.Server.Log;
  const auto trig = std::find(log.begin(), log.end(), "TRIGger.SEQuence.SINGle method");
  const auto idn = std::find(log.begin(), log.end(), "NAME get");
  ASSERT_NE(trig, log.end());
  ASSERT_NE(idn, log.end());
  EXPECT_LT(trig, idn);
}

// A controller on a raw socket: it sends its calls and reads their replies only when told.
std::vector<std::uint8_t> TableRawCall(std::uint32_t xid, Vxi11CoreProc proc,
                                       const std::function<void(XdrWriter&)>& args) {
  std::vector<std::uint8_t> body;
  XdrWriter w(body);
  args(w);
  return RpcCallRecord(xid, Vxi11CoreProgram, 1, static_cast<std::uint32_t>(proc), body);
}

// A raw controller that asks for the block and then reads only its first bytes, and stays
// or leaves.
void AskForTheBlockAndStall(RawClient& raw, std::size_t readBytes) {
  ASSERT_TRUE(raw.SendRecord(TableRawCall(1, Vxi11CoreProc::CreateLink, [](XdrWriter& w) {
    w.Int32(9);
    w.Bool(false);
    w.Uint32(0);
    w.String("inst0");
  })));
  const std::vector<std::uint8_t> created = raw.ReadRecord();
  ASSERT_EQ(created.size(), 24u + 16u);
  XdrReader r(std::span<const std::uint8_t>(created).subspan(24));
  ASSERT_EQ(r.Int32(), 0);
  const std::int32_t lid = r.Int32();
  const std::string query = "CALC1:DATA:FDAT?\n";
  ASSERT_TRUE(raw.SendRecord(TableRawCall(2, Vxi11CoreProc::DeviceWrite, [&](XdrWriter& w) {
    w.Int32(lid);
    w.Uint32(5000);
    w.Uint32(0);
    w.Uint32(Vxi11FlagEnd);
    w.String(query);
  })));
  ASSERT_EQ(raw.ReadRecord().size(), 24u + 8u);
  ASSERT_TRUE(raw.SendRecord(TableRawCall(3, Vxi11CoreProc::DeviceRead, [&](XdrWriter& w) {
    w.Int32(lid);
    w.Uint32(1 << 20);
    w.Uint32(5000);
    w.Uint32(0);
    w.Uint32(0);
    w.Uint32(0);
  })));
  std::vector<std::uint8_t> part(readBytes);
  std::size_t got = 0;
  while (got < readBytes) {
    const ssize_t n = ::recv(raw.Fd, part.data() + got, readBytes - got, 0);
    ASSERT_GT(n, 0);
    got += static_cast<std::size_t>(n);
  }
}

TEST_F(ClientTableFixture, ATenThousandPointBlockIsOneReadAndStalledReadersHoldNobodyUp) {
  const std::vector<double> values = Vxi11DeviceHost::TracePoints();
  Host.Server.Values["CALCulate.SELected.DATA.FDATa"] = Variant(values);
  std::string block = "#6160016";
  block.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(double));
  AsController([&] {
    Controller c = Connect();
    const int lid = c.CreateLink().Lid;
    EXPECT_EQ(c.Write(lid, "FORM:DATA REAL;:FORM:BORD NORM\n").Error, 0);
    EXPECT_EQ(c.Write(lid, "CALC1:DATA:FDAT?\n").Error, 0);
    const Controller::Reply reply = c.Read(lid, 1 << 20);
    EXPECT_EQ(reply.Error, 0);
    EXPECT_EQ(reply.Reason, 4);
    EXPECT_EQ(reply.Data.size(), block.size());
    EXPECT_TRUE(reply.Data == block);

    // The first bytes show that the read was served: the device has one output queue, and
    // a read still on its way would take the next controller's response.
    for (const std::size_t readBytes : {std::size_t{4}, std::size_t{65536}}) {
      auto raw = std::make_unique<RawClient>(Host.Transport.CorePort());
      AskForTheBlockAndStall(*raw, readBytes);
      EXPECT_EQ(Ask(c, lid, "*IDN?"), "Kvezo 716") << readBytes;
      raw.reset();
      EXPECT_EQ(Ask(c, lid, "*IDN?"), "Kvezo 716") << readBytes;
    }
  });
}

}  // namespace
