#include "bridge/vxi11/Vxi11Device.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <netinet/in.h>
#include <linux/tcp.h>  // TCP_KEEP*; the raw client needs the kernel's tcp_info
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <tuple>
#include <functional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "bridge/rpc/Xdr.h"
#include "platform/base/PollEventLoop.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ManualEventLoop.h"
#include "tests/support/RawRpcClient.h"
#include "tests/support/Vxi11CoreCaller.h"
#include "tests/bridge/vxi11_device_host/Vxi11DeviceHost.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::int64_t Patience = 20'000;

// A device core in miniature: answers "*IDN?" and "*OPC?", requests service on "SRQ",
// waits in a pump on "HOLD" until released (as a held automation call does), logs every
// event and gives its buffer back at once.
//
// "BIG?" and "OTHER?" answer with the whole of a large buffer, the first with a pattern, the
// second with 0xEE, both written into the same buffer as the core writes every response.
class FakeCore : public IDeviceEvents {
 public:
  static constexpr std::size_t BigSize = 8u << 20;
  static std::uint8_t Pattern(std::size_t i) { return static_cast<std::uint8_t>(i * 31 + i / 251); }

  FakeCore(DeviceTransport& transport, IEventLoop& loop)
      : Transport(transport), Loop(loop), Buffer(64), Out(256), Big(BigSize) {}
  DeviceTransport& Transport;
  IEventLoop& Loop;
  DeviceMsgBuffer Buffer;
  DeviceMsgBuffer Out;
  DeviceMsgBuffer Big;
  std::vector<std::string> Log;
  std::atomic<bool> Release{false};
  std::atomic<int> Triggers{0};

  void InputQueueEvent(int event, DeviceMsgBuffer* buffer) override {
    const std::string text(reinterpret_cast<char*>(buffer->Data), buffer->DataLength);
    Log.push_back("input " + std::to_string(event) + " " + text);
    if (text == "SRQ\n") Transport.RequestService();
    if (text == "HOLD\n") Loop.pumpUntil([&] { return Release.load(); }, Patience);
    std::string reply;
    if (text.rfind("*IDN?", 0) == 0) reply = "KVEZO,716\n";
    if (text.rfind("*OPC?", 0) == 0) reply = "1\n";
    if (text == "BIG?\n" || text == "OTHER?\n") {
      for (std::size_t i = 0; i < BigSize; ++i) Big.Data[i] = text == "BIG?\n" ? Pattern(i) : 0xEE;
      Big.DataLength = BigSize;
      Transport.QueueResponseMsg(Big, true);
    }
    if (!reply.empty() && Transport.QueryDetected() == DeviceStatus::Success) {
      std::memcpy(Out.Data, reply.data(), reply.size());
      Out.DataLength = reply.size();
      const DeviceStatus status = Transport.QueueResponseMsg(Out, true);
      if (status != DeviceStatus::Success) Log.push_back("refused " + std::string(DeviceStatusText(status)));
    }
    Transport.EnableInputQueue(*buffer);
  }
  void OutputQueueEvent(int event) override { Log.push_back("output " + std::to_string(event)); }
  void DeviceClearEvent() override { Log.push_back("clear"); }
  void DeviceTriggerEvent() override {
    Log.push_back("trigger");
    Transport.AcknowledgeEndOfMessage();
    ++Triggers;
  }
  void RemoteLocalEvent(int state) override { Log.push_back("remote " + std::to_string(state)); }
  void ExceptionEvent(int) override {}
};

// The core channel's calls, each reply decoded whole.
class CoreClient : public Vxi11CoreCaller {
 public:
  explicit CoreClient(std::uint16_t port) : Vxi11CoreCaller(port) {}
  // The link id, or -1 for an error; no reply reads as error 0 and link 0.
  std::int32_t CreateLink() {
    const Bytes reply = CreateLinkReply();
    XdrReader x(reply);
    return x.Int32() == 0 ? x.Int32() : -1;
  }
  // Error and size.
  std::pair<std::int32_t, std::uint32_t> Write(std::int32_t lid, const std::string& text, bool end = true,
                                               std::uint32_t ioTimeout = 1000) {
    XdrReader x(Keep = Call(Vxi11CoreProc::DeviceWrite, [&](XdrWriter& w) {
                  w.Int32(lid);
                  w.Uint32(ioTimeout);
                  w.Uint32(0);
                  w.Uint32(end ? Vxi11FlagEnd : 0);
                  w.String(text);
                }));
    const std::int32_t error = x.Int32();
    return {error, x.Uint32()};
  }
  // Error, reason, data.
  std::tuple<std::int32_t, std::uint32_t, std::string> Read(std::int32_t lid, std::uint32_t size = 1024,
                                                            std::uint32_t ioTimeout = 1000) {
    XdrReader x(Keep = Call(Vxi11CoreProc::DeviceRead, [&](XdrWriter& w) {
                  w.Int32(lid);
                  w.Uint32(size);
                  w.Uint32(ioTimeout);
                  w.Uint32(0);
                  w.Uint32(0);
                  w.Uint32(0);
                }));
    const std::int32_t error = x.Int32();
    const std::uint32_t reason = x.Uint32();
    return {error, reason, x.String()};
  }
  static std::function<void(XdrWriter&)> GenericArgs(Vxi11CoreProc proc, std::int32_t lid, std::uint32_t flags = 0,
                                                     std::uint32_t lockTimeout = 0, std::uint32_t ioTimeout = 1000) {
    return [=](XdrWriter& w) {
      w.Int32(lid);
      if (proc == Vxi11CoreProc::DeviceLock) {
        w.Uint32(flags);
        w.Uint32(lockTimeout);
      } else if (proc != Vxi11CoreProc::DeviceUnlock && proc != Vxi11CoreProc::DestroyLink) {
        w.Uint32(flags);
        w.Uint32(lockTimeout);
        w.Uint32(ioTimeout);
      }
    };
  }
  std::int32_t Generic(Vxi11CoreProc proc, std::int32_t lid, std::uint32_t flags = 0, std::uint32_t lockTimeout = 0,
                       std::uint32_t ioTimeout = 1000) {
    XdrReader x(Keep = Call(proc, GenericArgs(proc, lid, flags, lockTimeout, ioTimeout),
                            static_cast<int>(ioTimeout) + 5000));
    return x.Int32();
  }
  // Error and status byte.
  std::pair<std::int32_t, std::uint32_t> ReadStb(std::int32_t lid) {
    XdrReader x(Keep = Call(Vxi11CoreProc::DeviceReadStb, [&](XdrWriter& w) {
                  w.Int32(lid);
                  w.Uint32(0);
                  w.Uint32(0);
                  w.Uint32(1000);
                }));
    const std::int32_t error = x.Int32();
    return {error, x.Uint32()};
  }
  std::int32_t EnableSrq(std::int32_t lid, bool enable, const std::string& handle) {
    XdrReader x(Keep = Call(Vxi11CoreProc::DeviceEnableSrq, [&](XdrWriter& w) {
                  w.Int32(lid);
                  w.Bool(enable);
                  w.String(handle);
                }));
    return x.Int32();
  }
  std::int32_t CreateIntrChan(std::uint32_t hostAddr, std::uint32_t port, std::uint32_t family = 0) {
    XdrReader x(Keep = Call(Vxi11CoreProc::CreateIntrChan, [&](XdrWriter& w) {
                  w.Uint32(hostAddr);
                  w.Uint32(port);
                  w.Uint32(Vxi11InterruptProgram);
                  w.Uint32(1);
                  w.Uint32(family);
                }));
    return x.Int32();
  }
  std::int32_t DestroyIntrChan() {
    XdrReader x(Keep = Call(Vxi11CoreProc::DestroyIntrChan, [](XdrWriter&) {}));
    return x.Int32();
  }
};

struct DeviceFixture : ::testing::Test {
  std::unique_ptr<IEventLoop> Loop = MakePollEventLoop();
  Vxi11Device Device{*Loop, Vxi11Options{"127.0.0.1", nullptr, 1024}};
  FakeCore Core{Device, *Loop};
  void SetUp() override {
    Device.SetEvents(&Core);
    ASSERT_EQ(Device.EnableTcpIpInterface(0, "", true), DeviceStatus::Success) << Device.LastError();
    ASSERT_EQ(Device.EnableInputQueue(Core.Buffer), DeviceStatus::Success);
  }
  void WithClient(const std::function<void()>& client) {
    std::atomic<bool> done{false};
    std::thread t([&, poster = Loop->poster()] {
      client();
      done = true;
      poster.post([] {});
    });
    EXPECT_EQ(Loop->pumpUntil([&] { return done.load(); }, Patience), TPumpResult::ConditionMet);
    t.join();
    // The events the last calls posted.
    Loop->pumpUntil([&] { return !Loop->hasPendingPosts(); }, Patience);
  }
};

TEST_F(DeviceFixture, IdnRoundTripAndReadInPieces) {
  WithClient([&] {
    CoreClient c(Device.CorePort());
    const std::int32_t lid = c.CreateLink();
    ASSERT_GT(lid, 0);
    EXPECT_EQ(c.Write(lid, "*IDN?\n"), std::make_pair(0, 6u));
    EXPECT_EQ(c.Read(lid), std::make_tuple(0, Vxi11ReasonEnd, std::string("KVEZO,716\n")));
    EXPECT_EQ(c.Write(lid, "*IDN?\n"), std::make_pair(0, 6u));
    EXPECT_EQ(c.Read(lid, 4), std::make_tuple(0, Vxi11ReasonReqCnt, std::string("KVEZ")));
    EXPECT_EQ(c.Read(lid, 100), std::make_tuple(0, Vxi11ReasonEnd, std::string("O,716\n")));
    EXPECT_EQ(c.Generic(Vxi11CoreProc::DestroyLink, lid), 0);
    EXPECT_EQ(c.Generic(Vxi11CoreProc::DestroyLink, lid), 4);
  });
  EXPECT_EQ(Core.Log, std::vector<std::string>({"input 0 *IDN?\n", "output 0", "input 0 *IDN?\n", "output 0"}));
}

TEST_F(DeviceFixture, UnterminatedQueriesInterruptedResponsesAndEmptyReads) {
  WithClient([&] {
    CoreClient c(Device.CorePort());
    const std::int32_t lid = c.CreateLink();
    // A query without END, then a read: the message runs unterminated, wanting no reply.
    EXPECT_EQ(c.Write(lid, "*OPC?", false), std::make_pair(0, 5u));
    EXPECT_EQ(std::get<0>(c.Read(lid, 1024, 200)), 15);
    // A read with nothing pending is an unterminated query with nothing in it, and times
    // out.
    EXPECT_EQ(std::get<0>(c.Read(lid, 1024, 50)), 15);
    // A response left unread is interrupted by the next message, which asks nothing: the
    // read after it is one with nothing to read.
    EXPECT_EQ(c.Write(lid, "*IDN?\n"), std::make_pair(0, 6u));
    EXPECT_EQ(c.Write(lid, "*OPC\n"), std::make_pair(0, 5u));
    EXPECT_EQ(std::get<0>(c.Read(lid, 1024, 50)), 15);
  });
  EXPECT_EQ(Core.Log, std::vector<std::string>({"input 2 *OPC?", "input 2 ", "input 0 *IDN?\n", "output 2",
                                                "input 0 *OPC\n", "input 2 "}));
}

TEST_F(DeviceFixture, LongWritesFillTheBufferAndAnEndOnItsLastByteFollowsAsAnEmptyMessage) {
  WithClient([&] {
    CoreClient c(Device.CorePort());
    const std::int32_t lid = c.CreateLink();
    EXPECT_EQ(c.Write(lid, std::string(100, 'a')), std::make_pair(0, 100u));
    EXPECT_EQ(c.Write(lid, std::string(64, 'b')), std::make_pair(0, 64u));
    EXPECT_EQ(c.Write(lid, "*OPC?\n"), std::make_pair(0, 6u));
    EXPECT_EQ(std::get<2>(c.Read(lid)), "1\n");
  });
  EXPECT_EQ(Core.Log, std::vector<std::string>({"input 1 " + std::string(64, 'a'), "input 0 " + std::string(36, 'a'),
                                                "input 1 " + std::string(64, 'b'), "input 0 ", "input 0 *OPC?\n",
                                                "output 0"}));
}

TEST_F(DeviceFixture, LocksLinksAbortAndTheBusCalls) {
  WithClient([&] {
    CoreClient a(Device.CorePort());
    CoreClient b(Device.CorePort());
    const std::int32_t la = a.CreateLink();
    const std::int32_t lb = b.CreateLink();
    EXPECT_EQ(a.Generic(Vxi11CoreProc::DeviceLock, la), 0);
    EXPECT_EQ(b.Write(lb, "*IDN?\n").first, 11);
    EXPECT_EQ(b.Generic(Vxi11CoreProc::DeviceReadStb, lb), 11);
    EXPECT_EQ(b.Generic(Vxi11CoreProc::DeviceUnlock, lb), 12);
    EXPECT_EQ(b.Generic(Vxi11CoreProc::DeviceReadStb, 999), 4);
    EXPECT_EQ(a.Generic(Vxi11CoreProc::DeviceUnlock, la), 0);
    EXPECT_EQ(b.Generic(Vxi11CoreProc::DeviceRemote, lb), 0);
    EXPECT_EQ(b.Generic(Vxi11CoreProc::DeviceLocal, lb), 0);
    EXPECT_EQ(b.Generic(Vxi11CoreProc::DeviceTrigger, lb), 0);
    EXPECT_EQ(b.Generic(Vxi11CoreProc::DeviceClear, lb), 0);
    // A read parked with nothing to read (the device hears of it once, as an empty
    // unterminated query) ends with 23 when the abort channel says so; the abort goes once
    // the device has taken the read in, and so holds it.
    const std::int64_t before = TakenByPeer(a.Raw.Fd);
    std::thread reader([&] { EXPECT_EQ(std::get<0>(a.Read(la, 1024, 10'000)), 23); });
    EXPECT_TRUE(WaitUntilTakenByPeer(a.Raw.Fd, before));
    RawClient abort(Device.AbortPort());
    Bytes args;
    XdrWriter(args).Int32(la);
    EXPECT_TRUE(abort.SendRecord(RpcCallRecord(1, Vxi11AbortProgram, 1, 1, args)));
    EXPECT_EQ(abort.ReadRecord().size(), 28u);
    reader.join();
    // Sixteen links at most.
    std::vector<std::unique_ptr<CoreClient>> more;
    for (int i = 0; i < 14; ++i) {
      more.push_back(std::make_unique<CoreClient>(Device.CorePort()));
      EXPECT_GT(more.back()->CreateLink(), 0);
    }
    CoreClient extra(Device.CorePort());
    EXPECT_EQ(extra.CreateLink(), -1);
  });
  EXPECT_EQ(Core.Log, std::vector<std::string>({"remote 1", "remote 0", "trigger", "clear", "input 2 "}));
}

// Each call on a link that does not exist, or that another link's lock keeps out, ends
// with its error in the results its procedure returns (write: error and size; read: error,
// reason and no data; readstb: error and byte; the others: the error alone).
TEST_F(DeviceFixture, CallsOnAnUnknownOrLockedOutLinkAnswerInTheirProceduresShape) {
  WithClient([&] {
    CoreClient a(Device.CorePort());
    CoreClient b(Device.CorePort());
    const std::int32_t la = a.CreateLink();
    const std::int32_t lb = b.CreateLink();
    ASSERT_EQ(a.Generic(Vxi11CoreProc::DeviceLock, la), 0);
    struct Case {
      std::int32_t Lid;
      std::int32_t Error;
    };
    for (const Case k : {Case{999, 4}, Case{lb, 11}}) {
      SCOPED_TRACE(k.Lid);
      EXPECT_EQ(b.Write(k.Lid, "*IDN?\n"), std::make_pair(k.Error, std::uint32_t{0}));
      EXPECT_EQ(b.Keep.size(), 8u);
      EXPECT_EQ(b.Read(k.Lid), std::make_tuple(k.Error, std::uint32_t{0}, std::string()));
      EXPECT_EQ(b.Keep.size(), 12u);
      EXPECT_EQ(b.ReadStb(k.Lid), std::make_pair(k.Error, std::uint32_t{0}));
      EXPECT_EQ(b.Keep.size(), 8u);
      for (const Vxi11CoreProc proc : {Vxi11CoreProc::DeviceTrigger, Vxi11CoreProc::DeviceClear,
                                       Vxi11CoreProc::DeviceRemote, Vxi11CoreProc::DeviceLocal}) {
        EXPECT_EQ(b.Generic(proc, k.Lid), k.Error) << static_cast<int>(proc);
        EXPECT_EQ(b.Keep.size(), 4u);
      }
    }
  });
  // Nothing reached the device.
  EXPECT_TRUE(Core.Log.empty());
}

TEST_F(DeviceFixture, AClosedConnectionFreesItsLockAndDropsItsPartialMessage) {
  WithClient([&] {
    CoreClient b(Device.CorePort());
    const std::int32_t lb = b.CreateLink();
    {
      CoreClient a(Device.CorePort());
      const std::int32_t la = a.CreateLink();
      EXPECT_EQ(a.Write(la, "*IDN", false).first, 0);
      EXPECT_EQ(a.Generic(Vxi11CoreProc::DeviceLock, la), 0);
    }
    // Waits for the lock to go with a's connection.
    EXPECT_EQ(b.Generic(Vxi11CoreProc::DeviceLock, lb, Vxi11FlagWaitLock, 5000), 0);
    EXPECT_EQ(b.Write(lb, "*IDN?\n").first, 0);
    EXPECT_EQ(std::get<2>(b.Read(lb)), "KVEZO,716\n");
  });
  EXPECT_EQ(Core.Log, std::vector<std::string>({"input 0 *IDN?\n", "output 0"}));
}

// A read call sent whole with its reply left in the socket; the first bytes of the reply
// are taken as proof that it is on its way, the rest stays for ReadRecord.
void StartRead(CoreClient& c, std::int32_t lid, std::uint32_t size) {
  Bytes args;
  XdrWriter w(args);
  for (const std::uint32_t word : {static_cast<std::uint32_t>(lid), size, 10'000u, 0u, 0u, 0u}) w.Uint32(word);
  ASSERT_TRUE(c.Raw.SendRecord(
      RpcCallRecord(++c.Xid, Vxi11CoreProgram, 1, static_cast<std::uint32_t>(Vxi11CoreProc::DeviceRead), args)));
  std::uint8_t first[1024];
  pollfd p{c.Raw.Fd, POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 10'000), 1);
  const ssize_t n = ::recv(c.Raw.Fd, first, sizeof first, 0);
  ASSERT_GT(n, 0);
  c.Raw.Left.assign(first, first + n);
}

// The data of a read reply record: "ok" when it is the first `size` bytes of the pattern.
std::string CheckPatternReply(const Bytes& record, std::uint32_t size) {
  if (record.size() < 24) return "no reply";
  XdrReader x{std::span<const std::uint8_t>(record).subspan(24)};
  const std::int32_t error = x.Int32();
  x.Uint32();
  const auto data = x.Opaque();
  if (!x.Done() || error != 0) return "error " + std::to_string(error);
  if (data.size() != size) return "size " + std::to_string(data.size());
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] != FakeCore::Pattern(i)) return "byte " + std::to_string(i) + " changed";
  }
  return "ok";
}

// A large reply leaves as it was when its read was answered: whatever the device does while
// the peer is slow to take it, no byte of it changes.
TEST_F(DeviceFixture, AReplyPartlySentKeepsEveryByteWhateverHappensMeanwhile) {
  constexpr std::uint32_t Whole = FakeCore::BigSize;
  constexpr std::uint32_t Half = FakeCore::BigSize / 2;
  struct Case {
    const char* Name;
    std::uint32_t Size;
    // Runs while the reply waits, on a second link of a second connection.
    std::function<void(CoreClient& other, std::int32_t reader, std::int32_t lid)> Meanwhile;
  };
  const auto nextResponse = [](CoreClient& other, std::int32_t lid) {
    EXPECT_EQ(other.Write(lid, "OTHER?\n").first, 0);
    EXPECT_EQ(std::get<2>(other.Read(lid, Whole, 10'000)), std::string(Whole, '\xEE'));
  };
  const std::vector<Case> cases = {
      {"the next response written over the core's buffer", Whole,
       [&](CoreClient& other, std::int32_t, std::int32_t lid) { nextResponse(other, lid); }},
      {"a device clear, then the next response", Half,
       [&](CoreClient& other, std::int32_t, std::int32_t lid) {
         EXPECT_EQ(other.Generic(Vxi11CoreProc::DeviceClear, lid), 0);
         nextResponse(other, lid);
       }},
      {"the reader's link destroyed, then the next response", Half,
       [&](CoreClient& other, std::int32_t reader, std::int32_t lid) {
         EXPECT_EQ(other.Generic(Vxi11CoreProc::DestroyLink, reader), 0);
         nextResponse(other, lid);
       }},
      {"a third reader's connection closed halfway, then the next response", Whole,
       [&](CoreClient& other, std::int32_t, std::int32_t lid) {
         {
           CoreClient third(Device.CorePort());
           const std::int32_t l3 = third.CreateLink();
           EXPECT_EQ(third.Write(l3, "BIG?\n").first, 0);
           StartRead(third, l3, Whole);
         }
         nextResponse(other, lid);
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Name);
    WithClient([&] {
      CoreClient reader(Device.CorePort());
      // A small window: most of the reply has to wait in the server.
      const int small = 16 * 1024;
      ::setsockopt(reader.Raw.Fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
      CoreClient other(Device.CorePort());
      const std::int32_t lr = reader.CreateLink();
      const std::int32_t lo = other.CreateLink();
      ASSERT_EQ(reader.Write(lr, "BIG?\n").first, 0);
      StartRead(reader, lr, k.Size);
      k.Meanwhile(other, lr, lo);
      EXPECT_EQ(CheckPatternReply(reader.Raw.ReadRecord(20'000), k.Size), "ok");
    });
  }
}

constexpr std::uint32_t Loopback = 0x7F000001;

// The handle of one device_intr_srq call read off the interrupt channel; "?" when what came
// was not such a call of the interrupt program.
std::string SrqHandleOf(const Bytes& record) {
  RpcCall call;
  std::vector<std::uint8_t> handle;
  if (record.empty() || DecodeRpcCall(record, call) != RpcHeaderResult::Call || call.Prog != Vxi11InterruptProgram ||
      call.Vers != 1 || call.Proc != Vxi11IntrSrqProc || !DecodeSrq(call.Args, handle))
    return "?";
  return std::string(handle.begin(), handle.end());
}

TEST_F(DeviceFixture, ServiceRequestsGoOutOnTheInterruptChannelWithEveryEnabledHandle) {
  WithClient([&] {
    RawListener intr;
    CoreClient a(Device.CorePort());
    CoreClient other(Device.CorePort());
    const std::int32_t l1 = a.CreateLink();
    const std::int32_t l2 = a.CreateLink();
    const std::int32_t l3 = a.CreateLink();
    const std::int32_t lo = other.CreateLink();
    EXPECT_EQ(a.EnableSrq(l1, true, "kvz-srq"), 0);
    EXPECT_EQ(a.EnableSrq(l2, true, "second"), 0);
    EXPECT_EQ(a.EnableSrq(l3, true, "gone"), 0);
    EXPECT_EQ(a.EnableSrq(l3, false, ""), 0);
    // Enabled, but its connection has no channel: nothing goes to it.
    EXPECT_EQ(other.EnableSrq(lo, true, "other"), 0);
    ASSERT_EQ(a.CreateIntrChan(Loopback, intr.Port), 0);
    RawClient channel(RawClient::Adopt{}, intr.Accept());
    ASSERT_TRUE(channel.Connected);

    EXPECT_EQ(a.Write(l1, "SRQ\n").first, 0);
    EXPECT_EQ(SrqHandleOf(channel.ReadRecord()), "kvz-srq");
    EXPECT_EQ(SrqHandleOf(channel.ReadRecord()), "second");
    // A second request while the first stands is no change: nothing is sent.
    EXPECT_EQ(a.Write(l1, "SRQ\n").first, 0);
    EXPECT_EQ(a.ReadStb(l1), std::make_pair(0, 64u));
    EXPECT_TRUE(channel.ReadRecord(200).empty());
    // The status read cleared it: the next request is a change again.
    EXPECT_EQ(a.ReadStb(l1), std::make_pair(0, 0u));
    EXPECT_EQ(a.Write(l1, "SRQ\n").first, 0);
    EXPECT_EQ(SrqHandleOf(channel.ReadRecord()), "kvz-srq");
    EXPECT_EQ(SrqHandleOf(channel.ReadRecord()), "second");
    EXPECT_EQ(a.ReadStb(l1), std::make_pair(0, 64u));

    // Destroyed, the channel closes and further requests go nowhere.
    EXPECT_EQ(a.DestroyIntrChan(), 0);
    EXPECT_TRUE(channel.ClosedByPeer());
    EXPECT_EQ(a.Write(l1, "SRQ\n").first, 0);
    EXPECT_EQ(a.DestroyIntrChan(), 6);
  });
}

TEST_F(DeviceFixture, InterruptChannelsAreRefusedUnlessTcpToTheAskingPeerAndOnePerConnection) {
  WithClient([&] {
    RawListener intr;
    CoreClient a(Device.CorePort());
    CoreClient b(Device.CorePort());
    const std::int32_t la = a.CreateLink();
    struct Case {
      std::uint32_t Addr;
      std::uint32_t Port;
      std::uint32_t Family;
      std::int32_t Error;
    };
    const Case cases[] = {
        {Loopback, intr.Port, 1, 8},          // UDP
        {Loopback + 1, intr.Port, 0, 5},      // 127.0.0.2 from a 127.0.0.1 connection
        {0xC0A80001, intr.Port, 0, 5},        // a third host
        {Loopback, 0, 0, 5},                  // no port
        {Loopback, 0x10000u + intr.Port, 0, 5},
        {Loopback, intr.Port, 0, 0},
        {Loopback, intr.Port, 0, 29},         // one per connection
    };
    for (const Case& c : cases) EXPECT_EQ(a.CreateIntrChan(c.Addr, c.Port, c.Family), c.Error) << c.Addr << ":" << c.Port;
    // Another connection has a channel of its own.
    EXPECT_EQ(b.DestroyIntrChan(), 6);
    EXPECT_EQ(b.CreateIntrChan(Loopback, intr.Port), 0);
    RawClient first(RawClient::Adopt{}, intr.Accept());
    RawClient second(RawClient::Adopt{}, intr.Accept());
    EXPECT_TRUE(first.Connected && second.Connected);
    // The connection's close takes its channel along.
    auto gone = std::make_unique<CoreClient>(Device.CorePort());
    EXPECT_EQ(gone->CreateIntrChan(Loopback, intr.Port), 0);
    RawClient third(RawClient::Adopt{}, intr.Accept());
    ASSERT_TRUE(third.Connected);
    gone.reset();
    EXPECT_TRUE(third.ClosedByPeer());
    EXPECT_EQ(a.Write(la, "*IDN?\n").first, 0);
    EXPECT_EQ(std::get<2>(a.Read(la)), "KVEZO,716\n");
  });
}

TEST_F(DeviceFixture, ADeadInterruptServerClosesItsChannelAndHoldsUpNobody) {
  WithClient([&] {
    CoreClient a(Device.CorePort());
    const std::int32_t la = a.CreateLink();
    EXPECT_EQ(a.EnableSrq(la, true, "kvz-srq"), 0);
    std::uint16_t port = 0;
    {
      RawListener intr;
      port = intr.Port;
      ASSERT_EQ(a.CreateIntrChan(Loopback, intr.Port), 0);
      const int fd = intr.Accept();
      ASSERT_GE(fd, 0);
      ::close(fd);
    }
    // The request meets a closed peer; the channel is dropped, so a new one may be made.
    EXPECT_EQ(a.Write(la, "SRQ\n").first, 0);
    std::int32_t again = -1;
    for (int i = 0; i < 100 && again != 6 && again != 0; ++i) {
      again = a.CreateIntrChan(Loopback, port);
      if (again == 29) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Nobody listens there any more: refused at once, or closed as soon as the refusal comes.
    EXPECT_TRUE(again == 6 || again == 0) << again;
    EXPECT_EQ(a.ReadStb(la), std::make_pair(0, 64u));
    EXPECT_EQ(a.Write(la, "*IDN?\n").first, 0);
    EXPECT_EQ(std::get<2>(a.Read(la)), "KVEZO,716\n");
  });
}

TEST_F(DeviceFixture, ATriggerIsAnsweredOnlyAfterTheDeviceTookIt) {
  WithClient([&] {
    CoreClient a(Device.CorePort());
    CoreClient b(Device.CorePort());
    const std::int32_t la = a.CreateLink();
    const std::int32_t lb = b.CreateLink();
    EXPECT_EQ(b.Generic(Vxi11CoreProc::DeviceTrigger, lb), 0);
    EXPECT_EQ(Core.Triggers.load(), 1);
    // While the device is busy with a message, the trigger waits for it: until its own
    // timeout, or until the device is free.
    EXPECT_EQ(a.Write(la, "HOLD\n").first, 0);
    EXPECT_EQ(b.Generic(Vxi11CoreProc::DeviceTrigger, lb, 0, 0, 100), 15);
    EXPECT_EQ(Core.Triggers.load(), 1);
    // The trigger reaches the busy device and waits there: a call served after the device
    // took it in finds no reply to it yet, and only the device's release brings one.
    const std::int64_t before = TakenByPeer(b.Raw.Fd);
    ASSERT_TRUE(b.Send(Vxi11CoreProc::DeviceTrigger, CoreClient::GenericArgs(Vxi11CoreProc::DeviceTrigger, lb, 0, 0, 10'000)));
    ASSERT_TRUE(WaitUntilTakenByPeer(b.Raw.Fd, before));
    RawClient ping(Device.CorePort());
    ASSERT_TRUE(ping.SendRecord(RpcCallRecord(1, Vxi11CoreProgram, 1, 0, {})));
    EXPECT_EQ(ping.ReadRecord().size(), 24u);
    pollfd replied{b.Raw.Fd, POLLIN, 0};
    EXPECT_EQ(::poll(&replied, 1, 0), 0) << "the trigger was answered while the device was busy";
    Core.Release = true;
    Loop->poster().post([] {});
    const CoreClient::Bytes reply = b.Receive(15'000);
    ASSERT_FALSE(reply.empty());
    EXPECT_EQ(XdrReader(reply).Int32(), 0);
    EXPECT_EQ(Core.Triggers.load(), 3);
  });
}

// A portmapper that is not running; it notes whether the device listened when it asked.
class SilentPortmapper : public IPortmapper {
 public:
  Vxi11Device* Device = nullptr;
  std::vector<std::uint16_t> PortsWhenAsked;
  bool Answers() override {
    PortsWhenAsked.push_back(Device->CorePort());
    return false;
  }
  bool Set(std::uint32_t, std::uint32_t, std::uint16_t) override { return false; }
  bool Unset(std::uint32_t, std::uint32_t) override { return false; }
  std::optional<std::uint16_t> Lookup(std::uint32_t, std::uint32_t) override { return std::nullopt; }
  bool Ping(std::uint16_t, std::uint32_t, std::uint32_t) override { return false; }
};

TEST(Vxi11DeviceEnable, WithoutAPortmapperEnablingFailsWithItsLineBeforeAnyPortOpens) {
  std::unique_ptr<IEventLoop> loop = MakePollEventLoop();
  SilentPortmapper portmapper;
  Vxi11Device device(*loop, Vxi11Options{"127.0.0.1", &portmapper, 1024});
  portmapper.Device = &device;
  EXPECT_EQ(device.EnableTcpIpInterface(0, "", true), DeviceStatus::Error);
  EXPECT_EQ(device.LastError(), "no portmapper runs: start rpcbind");
  EXPECT_EQ(portmapper.PortsWhenAsked, std::vector<std::uint16_t>{0});
  EXPECT_EQ(device.CorePort(), 0);
  EXPECT_EQ(device.AbortPort(), 0);
}

// A device on the manual loop: a client's call is sent, the loop settled (no time passes),
// and the reply read.
struct ManualLoop : ::testing::Test {
  FakeClock Clock;
  ManualEventLoop Loop{Clock};
  void Settle() {
    for (int i = 0; i < 8; ++i) Loop.pumpUntil([] { return false; }, 0);
  }
  void Advance(std::int64_t ms) {
    Loop.pumpUntil([] { return false; }, ms);
    Settle();
  }
  Bytes Ask(RawClient& client, std::uint32_t program, std::uint32_t proc, const Bytes& args) {
    if (!client.SendRecord(RpcCallRecord(++Xid, program, 1, proc, args))) return {};
    Settle();
    const Bytes reply = client.ReadRecord(1000);
    return reply.size() < 24 ? Bytes{} : Bytes(reply.begin() + 24, reply.end());
  }
  std::int32_t CreateLink(RawClient& client) {
    Bytes args;
    XdrWriter w(args);
    w.Int32(1);
    w.Bool(false);
    w.Uint32(0);
    w.String("inst0");
    XdrReader x(Keep = Ask(client, Vxi11CoreProgram, static_cast<std::uint32_t>(Vxi11CoreProc::CreateLink), args));
    return x.Int32() == 0 ? x.Int32() : -1;
  }
  std::string Query(RawClient& client, std::int32_t lid, const std::string& text) {
    Bytes write;
    XdrWriter w(write);
    w.Int32(lid);
    w.Uint32(1000);
    w.Uint32(0);
    w.Uint32(Vxi11FlagEnd);
    w.String(text);
    if (Ask(client, Vxi11CoreProgram, static_cast<std::uint32_t>(Vxi11CoreProc::DeviceWrite), write).empty()) return "";
    Bytes read;
    XdrWriter r(read);
    r.Int32(lid);
    r.Uint32(1024);
    r.Uint32(1000);
    r.Uint32(0);
    r.Uint32(0);
    r.Uint32(0);
    XdrReader x(Keep = Ask(client, Vxi11CoreProgram, static_cast<std::uint32_t>(Vxi11CoreProc::DeviceRead), read));
    if (x.Int32() != 0) return "";
    x.Uint32();
    return x.String();
  }
  // Sends a write call and leaves its reply in the socket.
  void SendWrite(RawClient& client, std::int32_t lid, const std::string& text, bool end, std::uint32_t ioTimeout) {
    Bytes write;
    XdrWriter w(write);
    w.Int32(lid);
    w.Uint32(ioTimeout);
    w.Uint32(0);
    w.Uint32(end ? Vxi11FlagEnd : 0);
    w.String(text);
    ASSERT_TRUE(client.SendRecord(
        RpcCallRecord(++Xid, Vxi11CoreProgram, 1, static_cast<std::uint32_t>(Vxi11CoreProc::DeviceWrite), write)));
    Settle();
  }
  // The error of the write reply waiting in the socket, -1 when none waits: the loop has
  // settled, so an answer would be there.
  std::int32_t WriteError(RawClient& client) {
    pollfd p{client.Fd, POLLIN, 0};
    if (::poll(&p, 1, 0) != 1) return -1;
    const Bytes reply = client.ReadRecord(1000);
    if (reply.size() < 28) return -2;
    XdrReader x(std::span<const std::uint8_t>(reply).subspan(24));
    return x.Int32();
  }
  // Sends a call without arguments on the link (destroy_link, device_unlock): its error.
  std::int32_t LinkCall(RawClient& client, Vxi11CoreProc proc, std::int32_t lid) {
    Bytes args;
    XdrWriter(args).Int32(lid);
    const Bytes reply = Ask(client, Vxi11CoreProgram, static_cast<std::uint32_t>(proc), args);
    return reply.size() < 4 ? -1 : XdrReader(reply).Int32();
  }
  // Sends a core call of `proc` with the words given as its arguments (a write's data
  // last, when given) and leaves its reply in the socket.
  void SendCall(RawClient& client, Vxi11CoreProc proc, std::initializer_list<std::uint32_t> words,
                const std::string* data = nullptr) {
    Bytes args;
    XdrWriter w(args);
    for (const std::uint32_t word : words) w.Uint32(word);
    if (data != nullptr) w.String(*data);
    ASSERT_TRUE(client.SendRecord(RpcCallRecord(++Xid, Vxi11CoreProgram, 1, static_cast<std::uint32_t>(proc), args)));
  }
  // A link on each of two fresh connections; the test stops when either fails.
  std::pair<std::int32_t, std::int32_t> LinkBoth(RawClient& a, RawClient& b) {
    Settle();
    const std::int32_t la = CreateLink(a);
    const std::int32_t lb = CreateLink(b);
    EXPECT_GT(la, 0);
    EXPECT_GT(lb, 0);
    return {la, lb};
  }
  // device_lock without waiting: its error.
  std::int32_t Lock(RawClient& client, std::int32_t lid) {
    SendCall(client, Vxi11CoreProc::DeviceLock, {static_cast<std::uint32_t>(lid), 0u, 0u});
    Settle();
    return ReplyError(client);
  }
  // The error of the reply waiting in the socket after the loop settled; -1 when none.
  std::int32_t ReplyError(RawClient& client) { return WriteError(client); }
  // Whether the server has closed the connection once its replies were read.
  static bool EndsAfterReplies(RawClient& client) {
    char more;
    return ::recv(client.Fd, &more, 1, MSG_DONTWAIT) == 0;
  }
  std::uint32_t Xid = 0;
  Bytes Keep;
};

struct ManualDevice : ManualLoop {
  Vxi11Device Device{Loop, Vxi11Options{"127.0.0.1", nullptr, 1024}};
  FakeCore Core{Device, Loop};
  void SetUp() override {
    Device.SetEvents(&Core);
    ASSERT_EQ(Device.EnableTcpIpInterface(0, "", true), DeviceStatus::Success) << Device.LastError();
    ASSERT_EQ(Device.EnableInputQueue(Core.Buffer), DeviceStatus::Success);
  }
};

// A link that sends part of a message and goes quiet holds every other link's write (error
// 15 at its timeout) only until the message expires; then the waiting write runs. The
// owner's later chunks up to and with their END are refused with error 17, and nothing of
// that message ever reaches the device core; its next message runs again.
TEST_F(ManualDevice, AHalfSentMessageExpiresAndNoneOfItRuns) {
  RawClient owner(Device.CorePort());
  RawClient other(Device.CorePort());
  Settle();
  const std::int32_t lo = CreateLink(owner);
  const std::int32_t lt = CreateLink(other);
  ASSERT_GT(lo, 0);
  ASSERT_GT(lt, 0);
  SendWrite(owner, lo, "SENS1:FREQ:STAR 1E9;", false, 1000);
  EXPECT_EQ(WriteError(owner), 0);
  SendWrite(other, lt, "*IDN?\n", true, 1000);
  EXPECT_EQ(WriteError(other), -1);
  Advance(1000);
  EXPECT_EQ(WriteError(other), 15);
  SendWrite(other, lt, "*IDN?\n", true, 60'000);
  Advance(PartialMessageIdleMs - 1001);
  EXPECT_EQ(WriteError(other), -1);
  Advance(2);
  EXPECT_EQ(WriteError(other), 0);
  for (const auto& [text, end] : {std::pair{"SENS1:FREQ:STOP 2E9;", false}, std::pair{"*TRG\n", true}}) {
    SendWrite(owner, lo, text, end, 1000);
    EXPECT_EQ(WriteError(owner), 17) << text;
  }
  EXPECT_EQ(Query(owner, lo, "*OPC?\n"), "1\n");
  EXPECT_EQ(Core.Log, std::vector<std::string>({"input 0 *IDN?\n", "output 2", "input 0 *OPC?\n", "output 0"}));
}

// An expired message of which a full buffer already went to the core ends with an empty
// message, so a core that drops the rest of an overlong message up to its end takes the
// next link's message whole.
TEST_F(ManualDevice, AnExpiredMessagePartlyHandedOnEndsWithAnEmptyOne) {
  RawClient owner(Device.CorePort());
  Settle();
  const std::int32_t lid = CreateLink(owner);
  ASSERT_GT(lid, 0);
  const std::string head(Core.Buffer.Size + 6, 'A');
  SendWrite(owner, lid, head, false, 1000);
  EXPECT_EQ(WriteError(owner), 0);
  Advance(PartialMessageIdleMs + 1);
  EXPECT_EQ(Core.Log, std::vector<std::string>({"input 1 " + head.substr(0, Core.Buffer.Size), "input 0 "}));
}

// Every accepted connection of both channels probes a silent peer: 60 s idle, then every
// 10 s, given up after 6 unanswered probes.
TEST_F(ManualDevice, AcceptedConnectionsCarryTheKeepalive) {
  for (const std::uint16_t port : {Device.CorePort(), Device.AbortPort()}) {
    RawClient client(port);
    Settle();
    sockaddr_in mine{};
    socklen_t length = sizeof mine;
    ::getsockname(client.Fd, reinterpret_cast<sockaddr*>(&mine), &length);
    int accepted = -1;
    DIR* fds = ::opendir("/proc/self/fd");
    ASSERT_NE(fds, nullptr);
    while (const dirent* entry = ::readdir(fds)) {
      const int fd = std::atoi(entry->d_name);
      sockaddr_in peer{};
      length = sizeof peer;
      if (fd > 2 && ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0 &&
          peer.sin_port == mine.sin_port && fd != client.Fd)
        accepted = fd;
    }
    ::closedir(fds);
    ASSERT_GE(accepted, 0);
    const auto option = [&](int level, int name) {
      int value = -1;
      socklen_t size = sizeof value;
      ::getsockopt(accepted, level, name, &value, &size);
      return value;
    };
    EXPECT_EQ(option(SOL_SOCKET, SO_KEEPALIVE), 1);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPIDLE), 60);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPINTVL), 10);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPCNT), 6);
  }
}

// 32 silent connections on the core channel do not keep out a controller: it links and is
// answered at once, and keeps its link through an hour of silence.
TEST_F(ManualDevice, SilentConnectionsDoNotLockTheInstrumentOut) {
  std::vector<std::unique_ptr<RawClient>> silent;
  for (int i = 0; i < 32; ++i) silent.push_back(std::make_unique<RawClient>(Device.CorePort()));
  Settle();
  RawClient controller(Device.CorePort());
  Settle();
  const std::int32_t lid = CreateLink(controller);
  ASSERT_GT(lid, 0);
  EXPECT_EQ(Query(controller, lid, "*IDN?\n"), "KVEZO,716\n");
  Advance(3'600'000);
  for (const auto& client : silent) EXPECT_TRUE(client->ClosedByPeer(1000));
  EXPECT_EQ(Query(controller, lid, "*IDN?\n"), "KVEZO,716\n");
}

// The abort channel holds no links: an abort connection stays while its host holds a link
// on the core channel, and goes by the idle rule once that link is destroyed.
TEST_F(ManualDevice, AbortConnectionsFollowTheirHostsCoreLink) {
  RawClient core(Device.CorePort());
  RawClient abort(Device.AbortPort());
  Settle();
  const std::int32_t lid = CreateLink(core);
  ASSERT_GT(lid, 0);
  Bytes args;
  XdrWriter(args).Int32(lid);
  EXPECT_EQ(Ask(abort, Vxi11AbortProgram, 1, args).size(), 4u);
  Advance(3'600'000);
  EXPECT_EQ(Ask(abort, Vxi11AbortProgram, 1, args).size(), 4u);
  EXPECT_EQ(Ask(core, Vxi11CoreProgram, static_cast<std::uint32_t>(Vxi11CoreProc::DestroyLink), args).size(), 4u);
  Advance(LinklessIdleMs + 1);
  EXPECT_TRUE(abort.ClosedByPeer(1000));
  EXPECT_TRUE(core.ClosedByPeer(1000));
}

// With no link held by its host, an abort connection is closed after the idle limit.
TEST_F(ManualDevice, AnAbortConnectionWithoutALinkIsClosedWhenIdle) {
  RawClient abort(Device.AbortPort());
  Settle();
  Advance(LinklessIdleMs - 1);
  pollfd p{abort.Fd, POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 0), 0);
  Advance(2);
  EXPECT_TRUE(abort.ClosedByPeer(1000));
}

// The real device core behind the transport on the manual loop, its input buffer small
// enough for one write to overflow it.
struct ManualHost : ManualLoop {
  static constexpr std::size_t InputBuffer = 64;
  static DeviceOptions SmallInput() {
    DeviceOptions options;
    options.InputBufferSize = InputBuffer;
    return options;
  }
  Vxi11DeviceHost Host{nullptr, "127.0.0.1", SmallInput(), &Loop};
  void SetUp() override {
    Host.Server.Values["NAME"] = Variant("Kvezo 716");
    ASSERT_TRUE(Host.Start()) << Host.Error;
  }
  std::uint16_t Port() const { return Host.Transport.CorePort(); }
  // A read of the link that meets its timeout of 100 ms: its error.
  std::int32_t TimedOutRead(RawClient& client, std::int32_t lid) {
    Bytes read;
    XdrWriter r(read);
    for (const std::uint32_t word : {static_cast<std::uint32_t>(lid), 1024u, 100u, 0u, 0u, 0u}) r.Uint32(word);
    if (!client.SendRecord(
            RpcCallRecord(++Xid, Vxi11CoreProgram, 1, static_cast<std::uint32_t>(Vxi11CoreProc::DeviceRead), read)))
      return -1;
    Advance(100);
    const Bytes reply = client.ReadRecord(1000);
    return reply.size() < 28 ? -1 : XdrReader(std::span<const std::uint8_t>(reply).subspan(24)).Int32();
  }
};

// A link that goes while its message overflowed the input buffer, so that the core drops
// input up to that message's end, leaves nothing of it behind: the next link's message
// runs whole. Whether its connection closes or it is destroyed, and also while the core
// has still to take the part it was handed (it is busy with a call of the bus's).
TEST_F(ManualHost, AHalfMessageOfALinkThatGoesKeepsNoOtherMessageFromRunning) {
  enum class Way { Close, DestroyLink, CloseWhileTheCoreIsBusy };
  const std::pair<const char*, Way> ways[] = {{"closed", Way::Close},
                                              {"destroy_link", Way::DestroyLink},
                                              {"closed while the core is busy", Way::CloseWhileTheCoreIsBusy}};
  std::string half = "*ESE 32;";
  half.resize(70, ' ');
  ASSERT_GT(half.size(), InputBuffer);
  for (const auto& [name, way] : ways) {
    SCOPED_TRACE(name);
    RawClient b(Port());
    auto a = std::make_unique<RawClient>(Port());
    Settle();
    const std::int32_t lb = CreateLink(b);
    const std::int32_t la = CreateLink(*a);
    ASSERT_GT(lb, 0);
    ASSERT_GT(la, 0);
    SendWrite(b, lb, "*ESE 0\n", true, 1000);
    ASSERT_EQ(WriteError(b), 0);
    if (way == Way::CloseWhileTheCoreIsBusy) {
      // A third link's device_remote holds the core in its call; the overflow waits for it.
      RawClient c(Port());
      Settle();
      const std::int32_t lc = CreateLink(c);
      Host.HoldCalls("SYSTem.REMote");
      Host.Server.WhileHeld = [&, la = la, lb = lb] {
        SendWrite(*a, la, half, false, 10'000);
        a.reset();
        Settle();
        SendWrite(b, lb, "*ESE 4\n", true, 10'000);
        EXPECT_EQ(WriteError(b), -1) << "the core still holds the buffer";
      };
      Bytes remote;
      XdrWriter w(remote);
      for (const std::uint32_t word : {static_cast<std::uint32_t>(lc), 0u, 0u, 1000u}) w.Uint32(word);
      EXPECT_EQ(Ask(c, Vxi11CoreProgram, static_cast<std::uint32_t>(Vxi11CoreProc::DeviceRemote), remote).size(), 4u);
      Host.Server.Hold.clear();
      Host.Server.WhileHeld = nullptr;
      Settle();
    } else {
      SendWrite(*a, la, half, false, 1000);
      EXPECT_EQ(WriteError(*a), 0);
      if (way == Way::Close) {
        a.reset();
        Settle();
      } else {
        EXPECT_EQ(LinkCall(*a, Vxi11CoreProc::DestroyLink, la), 0);
      }
      SendWrite(b, lb, "*ESE 4\n", true, 1000);
    }
    EXPECT_EQ(WriteError(b), 0);
    EXPECT_EQ(Query(b, lb, "*ESE?\n"), "4");
  }
}

// A link that sends its message a byte at a time, never idle for long, holds the other
// links' writes only until the message is a minute old: it then expires as an idle one
// does, its rest is refused, and none of it runs.
TEST_F(ManualHost, ATrickledMessageExpiresAMinuteAfterItsFirstChunk) {
  constexpr std::int64_t TrickleMs = 8'000;
  static_assert(TrickleMs < PartialMessageIdleMs);
  RawClient a(Port());
  RawClient b(Port());
  const auto links = LinkBoth(a, b);
  ASSERT_FALSE(HasNonfatalFailure());
  const std::int32_t la = links.first, lb = links.second;
  const std::string trickle = "*ESE 32;*ESE 16;*ESE 8;";
  std::size_t sent = 0;
  const auto sendByte = [&] {
    SendWrite(a, la, trickle.substr(sent++, 1), false, 1000);
    return WriteError(a);
  };
  ASSERT_EQ(sendByte(), 0);
  SendWrite(b, lb, "*ESE 4\n", true, 120'000);
  std::int64_t elapsed = 0;
  while (elapsed + TrickleMs < PartialMessageLimitMs) {
    Advance(TrickleMs);
    elapsed += TrickleMs;
    EXPECT_EQ(WriteError(b), -1) << elapsed;
    EXPECT_EQ(sendByte(), 0) << elapsed;
  }
  Advance(PartialMessageLimitMs - elapsed - 1);
  EXPECT_EQ(WriteError(b), -1);
  Advance(1);
  EXPECT_EQ(WriteError(b), 0);
  EXPECT_EQ(sendByte(), 17);
  SendWrite(a, la, "\n", true, 1000);
  EXPECT_EQ(WriteError(a), 17);
  EXPECT_EQ(Query(b, lb, "*ESE?\n"), "4");
  // Its link's next message runs again.
  EXPECT_EQ(Query(a, la, "*ESE?\n"), "4");
}

// A controller that sends "*IDN?" and its read in one go and then half-closes (it will
// send nothing more) gets the write's reply, the read's with the response, and then the
// end of file. The program's answer comes late (the end of file is read meanwhile), as a
// real program's does: 10 ms, or half a second (a query that takes its time), after it.
TEST_F(ManualHost, AWriteAndAReadBeforeAHalfCloseAreBothAnswered) {
  for (const std::int64_t answerMs : {10, 500}) {
    SCOPED_TRACE(answerMs);
    RawClient c(Port());
    Settle();
    const std::int32_t lid = CreateLink(c);
    ASSERT_GT(lid, 0);
    Host.HoldCalls("NAME");
    Loop.startTimer(answerMs, false, [this] { Host.Release(); });
    const std::string query = "*IDN?\n";
    SendCall(c, Vxi11CoreProc::DeviceWrite, {static_cast<std::uint32_t>(lid), 1000u, 0u, Vxi11FlagEnd}, &query);
    SendCall(c, Vxi11CoreProc::DeviceRead, {static_cast<std::uint32_t>(lid), 1024u, 10'000u, 0u, 0u, 0u});
    ASSERT_FALSE(HasFatalFailure());
    ::shutdown(c.Fd, SHUT_WR);
    Settle();
    const Bytes written = c.ReadRecord(1000);
    ASSERT_GE(written.size(), 28u);
    EXPECT_EQ(XdrReader(std::span<const std::uint8_t>(written).subspan(24)).Int32(), 0);
    const Bytes answer = c.ReadRecord(1000);
    ASSERT_GE(answer.size(), 28u) << "the read's reply was lost";
    XdrReader x(std::span<const std::uint8_t>(answer).subspan(24));
    EXPECT_EQ(x.Int32(), 0);
    x.Uint32();
    EXPECT_EQ(x.String(), "Kvezo 716");
    char more;
    EXPECT_EQ(::recv(c.Fd, &more, 1, MSG_DONTWAIT), 0) << "no end of file after the last reply";
  }
}

// A read that finds no response and nothing still to run that could make one is a query
// error: -420 once, with the query-error bit of the event status register. The read
// itself waits for its timeout as before.
TEST_F(ManualHost, AReadWithNothingToReadQueuesUnterminated) {
  RawClient c(Port());
  Settle();
  const std::int32_t lid = CreateLink(c);
  ASSERT_GT(lid, 0);
  struct Case {
    const char* Name;
    std::function<void()> Before;
  };
  const std::string unterminated = "4;-420, Query UNTERMINATED;0, No error";
  const Case cases[] = {
      {"nothing asked", [] {}},
      {"the response read whole", [&] { EXPECT_EQ(Query(c, lid, "*IDN?\n"), "Kvezo 716"); }},
      {"a message that asks nothing",
       [&] {
         SendWrite(c, lid, "*ESE 0\n", true, 1000);
         EXPECT_EQ(WriteError(c), 0);
       }},
      {"a query without its END: one -420, not two",
       [&] {
         SendWrite(c, lid, "*OPC?", false, 1000);
         EXPECT_EQ(WriteError(c), 0);
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Name);
    SendWrite(c, lid, "*CLS\n", true, 1000);
    ASSERT_EQ(WriteError(c), 0);
    k.Before();
    EXPECT_EQ(TimedOutRead(c, lid), 15);
    EXPECT_EQ(Query(c, lid, "*ESR?;:SYST:ERR?;:SYST:ERR?\n"), unterminated);
  }
  // A read that a response answers is none.
  SendWrite(c, lid, "*CLS\n", true, 1000);
  ASSERT_EQ(WriteError(c), 0);
  EXPECT_EQ(Query(c, lid, "*IDN?\n"), "Kvezo 716");
  EXPECT_EQ(Query(c, lid, "*ESR?;:SYST:ERR?\n"), "0;0, No error");
}

// A controller killed (or half-closing) while its read waits for an answer that nothing
// will bring, with no time limit (what a client sends for none): its connection's end of
// input ends the read at once with error 15, as its timeout would, the connection closes
// after that reply, and its link and lock go with it. The next controller's "*IDN?" is
// answered to it, not to the dead link's read. A half-close and a full close look the same
// to the server; both are driven.
TEST_F(ManualHost, AControllerGoneWhileItsReadWaitsForNothingHoldsNoLinkNorLock) {
  constexpr std::uint32_t NoTimeout = 0xFFFFFFFFu;
  for (const bool locked : {false, true}) {
    for (const bool fullClose : {false, true}) {
      SCOPED_TRACE(std::string(locked ? "with" : "without") + " a lock, " + (fullClose ? "closed" : "half-closed"));
      RawClient gone(Port());
      RawClient next(Port());
      const auto links = LinkBoth(gone, next);
      ASSERT_FALSE(HasNonfatalFailure());
      const std::int32_t lg = links.first, ln = links.second;
      if (locked) {
        ASSERT_EQ(Lock(gone, lg), 0);
      }
      SendCall(gone, Vxi11CoreProc::DeviceRead, {static_cast<std::uint32_t>(lg), 1024u, NoTimeout, 0u, 0u, 0u});
      Settle();
      ASSERT_EQ(ReplyError(gone), -1) << "the read waits";
      if (locked) {
        SendWrite(next, ln, "*IDN?\n", true, 1000);
        EXPECT_EQ(WriteError(next), 11) << "locked out while the owner is there";
      }
      if (fullClose) {
        // As the kernel closes a killed process's socket: nothing of the reply is read.
        ::close(gone.Fd);
        gone.Fd = -1;
        Settle();
      } else {
        ::shutdown(gone.Fd, SHUT_WR);
        Settle();
        EXPECT_EQ(ReplyError(gone), 15) << "the read ends at once";
        EXPECT_TRUE(EndsAfterReplies(gone));
      }
      EXPECT_EQ(Query(next, ln, "*IDN?\n"), "Kvezo 716");
      // A lock taken now is granted: nobody holds one.
      EXPECT_EQ(Lock(next, ln), 0);
      EXPECT_EQ(LinkCall(next, Vxi11CoreProc::DeviceUnlock, ln), 0);
      EXPECT_EQ(LinkCall(next, Vxi11CoreProc::DestroyLink, ln), 0);
    }
  }
}

// Waits for the lock end at once with error 11 when the waiting controller's input ends,
// whatever its lock timeout: create_link asking for the lock, device_lock, and a write or a
// read waiting for it. The holder keeps its lock and is served on.
TEST_F(ManualHost, AWaitForTheLockEndsWhenTheWaitersInputEnds) {
  constexpr std::uint32_t Long = 0xFFFFFFFFu;
  const std::string text = "*IDN?\n";
  struct Case {
    const char* Name;
    std::function<void(ManualHost&, RawClient&, std::int32_t lid)> Send;
  };
  const Case cases[] = {
      {"create_link with lock_device",
       [&](ManualHost& t, RawClient& c, std::int32_t) {
         Bytes args;
         XdrWriter w(args);
         w.Int32(2);
         w.Bool(true);
         w.Uint32(Long);
         w.String("inst0");
         ASSERT_TRUE(c.SendRecord(
             RpcCallRecord(++t.Xid, Vxi11CoreProgram, 1, static_cast<std::uint32_t>(Vxi11CoreProc::CreateLink), args)));
       }},
      {"device_lock",
       [&](ManualHost& t, RawClient& c, std::int32_t lid) {
         t.SendCall(c, Vxi11CoreProc::DeviceLock, {static_cast<std::uint32_t>(lid), Vxi11FlagWaitLock, Long});
       }},
      {"device_write",
       [&](ManualHost& t, RawClient& c, std::int32_t lid) {
         t.SendCall(c, Vxi11CoreProc::DeviceWrite,
                    {static_cast<std::uint32_t>(lid), 1000u, Long, Vxi11FlagWaitLock | Vxi11FlagEnd}, &text);
       }},
      {"device_read",
       [&](ManualHost& t, RawClient& c, std::int32_t lid) {
         t.SendCall(c, Vxi11CoreProc::DeviceRead, {static_cast<std::uint32_t>(lid), 1024u, 1000u, Long, Vxi11FlagWaitLock, 0u});
       }},
  };
  RawClient holder(Port());
  Settle();
  const std::int32_t lh = CreateLink(holder);
  ASSERT_GT(lh, 0);
  ASSERT_EQ(Lock(holder, lh), 0);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Name);
    RawClient waiter(Port());
    Settle();
    const std::int32_t lw = CreateLink(waiter);
    ASSERT_GT(lw, 0);
    k.Send(*this, waiter, lw);
    Settle();
    ASSERT_EQ(ReplyError(waiter), -1) << "it waits for the lock";
    ::shutdown(waiter.Fd, SHUT_WR);
    Settle();
    EXPECT_EQ(ReplyError(waiter), 11);
    EXPECT_TRUE(EndsAfterReplies(waiter));
    EXPECT_EQ(Query(holder, lh, "*IDN?\n"), "Kvezo 716");
  }
}

// A controller's read that waits, when its input ends, for another controller's message
// still running (one that turns out to answer nothing) is never given the reply to a query
// a third controller wrote after that end: the read ends with error 15 as soon as that
// query begins, and the reply goes to its writer.
TEST_F(ManualHost, AReadWhoseInputEndedIsNeverGivenALaterQuerysReply) {
  RawClient c(Port());
  RawClient a(Port());
  RawClient b(Port());
  Settle();
  const std::int32_t lc = CreateLink(c);
  const std::int32_t la = CreateLink(a);
  const std::int32_t lb = CreateLink(b);
  ASSERT_GT(lc, 0);
  ASSERT_GT(la, 0);
  ASSERT_GT(lb, 0);
  Host.HoldCalls("TRIGger.SEQuence.SOURce");
  Loop.startTimer(500, false, [this] { Host.Release(); });
  Host.Server.WhileHeld = [&] {
    SendWrite(b, lb, "*IDN?\n", true, 10'000);
    EXPECT_EQ(WriteError(b), -1) << "the core is busy with c's message";
    SendCall(a, Vxi11CoreProc::DeviceRead, {static_cast<std::uint32_t>(la), 1024u, 10'000u, 0u, 0u, 0u});
    ::shutdown(a.Fd, SHUT_WR);
    Settle();
    EXPECT_EQ(ReplyError(a), -1) << "c's message may still answer it";
  };
  SendWrite(c, lc, "TRIG:SOUR BUS\n", true, 10'000);
  Host.Server.WhileHeld = nullptr;
  EXPECT_EQ(WriteError(c), 0);
  Settle();
  EXPECT_EQ(ReplyError(a), 15);
  EXPECT_TRUE(EndsAfterReplies(a));
  EXPECT_EQ(WriteError(b), 0);
  SendCall(b, Vxi11CoreProc::DeviceRead, {static_cast<std::uint32_t>(lb), 1024u, 1000u, 0u, 0u, 0u});
  Settle();
  const Bytes answer = b.ReadRecord(1000);
  ASSERT_GE(answer.size(), 28u);
  XdrReader x(std::span<const std::uint8_t>(answer).subspan(24));
  EXPECT_EQ(x.Int32(), 0);
  x.Uint32();
  EXPECT_EQ(x.String(), "Kvezo 716");
}

}  // namespace
