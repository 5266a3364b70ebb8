#include "remote/AutomationServer.h"

#include <fcntl.h>
#include <poll.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <chrono>

#include "core/AppContext.h"
#include "platform/base/EventLoopBase.h"
#include "platform/base/OwnStack.h"
#include "remote/AutomationClient.h"
#include "tests/remote/PollLoop.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/ManualEventLoop.h"
#include "tests/support/ProgressWait.h"
#include "tests/support/TempDir.h"

namespace {

// How long a wait goes on while nothing moves: far beyond what a loaded machine needs.
constexpr std::int64_t Patience = 60'000;

// A handler whose "WAIT" member waits until "GO" was called, and "WAITON" until its own
// number (its argument) is let go, each parked on its own stack as the server runs calls
// that may wait; and which can raise a notification in the middle of a call.
class TFakeHandler : public IAutomationHandler {
 public:
  explicit TFakeHandler(IEventLoop& loop) : Loop(loop) {}

  int OpenSession(TPeerRole role, std::int64_t pid, const std::string& name) override {
    Opened.push_back({role, pid, name});
    return ++LastSession;
  }
  void CloseSession(int session) override { Closed.push_back(session); }
  bool MayWait(const TPathCall& call) override { return call.Member == "WAIT" || call.Member == "WAITON"; }
  TReplyFrame Call(int session, const TPathCall& call) override {
    TReplyFrame reply;
    Order.push_back(call.Member);
    if (call.Member == "WAIT") {
      ++Waiting;
      if (NotifyDuringWait && Server) Server->notify(session, TNotifyKind::Status, 1, 0);
      if (OnWait) OnWait();
      const TPumpResult r = ParkUntil(Loop, [this] { return Go; }, 5'000);
      --Waiting;
      reply.Value = Variant(r == TPumpResult::ConditionMet ? "waited" : "ended");
    } else if (call.Member == "WAITON") {
      const std::int64_t mine = call.Args.at(0).asInt();
      ++Waiting;
      WaitDepths.push_back(Loop.pumpDepth());
      const TPumpResult r = ParkUntil(Loop, [this, mine] { return LetGo.count(mine) != 0; }, NoTimeout);
      --Waiting;
      reply.Value = Variant(r == TPumpResult::ConditionMet ? "waited " + std::to_string(mine) : "ended");
    } else if (call.Member == "GO") {
      Go = true;
    } else if (call.Member == "HOLD") {
      if (OnHold) OnHold();
    } else if (call.Member == "FDAT") {
      reply.Value = Variant(std::vector<double>(20'002, 0.5));  // 10,001 complex points
    } else if (call.Member == "BIG") {
      reply.Value = Variant(std::vector<double>(2'000'000, 1.5));
    } else if (call.Member == "PAST") {
      reply.Value = Variant(std::vector<double>(500'000, 2.5));  // past MaxUnsentOutput, whatever a socket takes
    } else {
      reply.Value = Variant(static_cast<std::int32_t>(session));
    }
    return reply;
  }
  std::string Describe(const std::string& name) override { return "contract of " + name; }

  struct TOpened {
    TPeerRole Role;
    std::int64_t Pid;
    std::string Name;
  };
  IEventLoop& Loop;
  TAutomationServer* Server = nullptr;
  std::vector<TOpened> Opened;
  std::vector<int> Closed;
  std::vector<std::string> Order;
  int LastSession = 0;
  int Waiting = 0;
  bool Go = false;
  // The numbers whose WAITON may end, and the loop's depth as each began.
  std::set<std::int64_t> LetGo;
  std::vector<int> WaitDepths;
  bool NotifyDuringWait = false;
  // Run as a WAIT starts: the test acts while the call is suspended.
  std::function<void()> OnWait;
  // Run by HOLD, which holds the loop (it pumps nothing) while it runs.
  std::function<void()> OnHold;
};

TPathCall Member(const std::string& name) {
  TPathCall call;
  call.Member = name;
  return call;
}

// What the server and its handler have done so far: a wait goes on while any of it moves.
using TProgress = std::vector<std::size_t>;
TProgress ServerProgress(const TAutomationServer& server, const TFakeHandler& handler) {
  return {server.HeldInput(),     server.ReadAhead(),    server.HeldOutput(),    server.QueuedCalls(),
          server.SessionCount(),  server.Refused(),      server.ClosedUnread(),  server.ClosedStalled(),
          server.ClosedForPlace(), server.WaitingForRoom(), handler.Order.size(), handler.Opened.size(),
          handler.Closed.size()};
}

struct ServerFixture : ::testing::Test {
  ServerFixture() : Handler(Loop), Server(Loop, Handler) {
    Handler.Server = &Server;
    Folder = Dir.Path("run");
  }
  ~ServerFixture() override { Server.Stop(); }

  void Open() {
    ASSERT_TRUE(Server.Claim(Folder)) << Server.Error();
    ASSERT_TRUE(Server.Listen()) << Server.Error();
  }
  // Pumps the server and reads every client until `done`; false when it never came and
  // nothing moved for Patience, on the server or in what `progress` shows of the test's
  // own peers, or after WaitCeilingTimes Patience while things still moved. A wait that
  // gives up names itself by its caller's line.
  bool Until(const std::function<bool()>& done, std::vector<TAutomationClient*> clients = {},
             const std::function<std::size_t()>& progress = nullptr, const char* file = __builtin_FILE(),
             int line = __builtin_LINE()) {
    return UntilDoneOrStillNamed<TProgress>(
        file, line, done,
        [&] {
          Loop.pumpUntil(
              [&] {
                for (auto* c : clients)
                  if (c->Connected()) c->processIncoming();
                return done();
              },
              20);
        },
        [&] {
          TProgress now = ServerProgress(Server, Handler);
          if (progress) now.push_back(progress());
          return now;
        },
        Patience);
  }
  // Peers of this user with made-up pids counting up from NextPid; BridgePid is the bridge.
  static constexpr std::int64_t BridgePid = 4242;
  void ForgePeers() {
    Server.ReadCredentials = [this](int, TPeerCredentials& peer) {
      peer.Uid = ::geteuid();
      peer.Pid = static_cast<pid_t>(NextPid++);
      return true;
    };
    Server.BridgeCheck = [](std::int64_t pid) { return pid == BridgePid; };
  }
  std::int64_t NextPid = 1000;
  bool Greet(TAutomationClient& c, TPeerRole role = TPeerRole::Client) {
    if (c.Start(Server.socketPath(), role, "test") != 0) return false;
    return Until([&c] { return c.Welcomed() || !c.Connected(); }, {&c}) && c.Welcomed();
  }

  TTempDir Dir;
  std::string Folder;
  TPollLoop Loop;
  TFakeHandler Handler;
  TAutomationServer Server;
};

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST_F(ServerFixture, FolderAndSocketArePrivateAndInstancesCountUp) {
  Open();
  EXPECT_EQ(ModeOf(Folder), 0700u);
  EXPECT_EQ(ModeOf(Server.socketPath()), 0600u);
  EXPECT_EQ(Server.socketPath(), Folder + "/Kvezo716.Application-0");
  // Neither the listening nor an accepted descriptor is inherited by a child.
  TAutomationClient client;
  ASSERT_TRUE(Greet(client));
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::stoi(entry.path().filename().string());
    if (fd <= 2) continue;
    char target[512] = {};
    if (::readlink(entry.path().c_str(), target, sizeof target - 1) <= 0) continue;
    if (std::string(target).rfind("socket:", 0) == 0) {
      EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "socket descriptor " << fd;
    }
  }

  TFakeHandler otherHandler(Loop);
  TAutomationServer second(Loop, otherHandler);
  ASSERT_TRUE(second.Claim(Folder));
  EXPECT_EQ(second.instance(), 1);
  EXPECT_EQ(second.socketPath(), Folder + "/Kvezo716.Application-1");

  Server.Stop();
  EXPECT_FALSE(std::filesystem::exists(Folder + "/Kvezo716.Application-0"));
}

TEST_F(ServerFixture, AFolderOthersCouldReachIsRefusedByName) {
  const std::string open = Dir.Path("open");
  ASSERT_EQ(::mkdir(open.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(open.c_str(), 0755), 0);
  const std::string link = Dir.Path("link");
  ASSERT_EQ(::mkdir(Folder.c_str(), 0700), 0);
  ASSERT_EQ(::symlink(Folder.c_str(), link.c_str()), 0);
  for (const std::string& folder : {open, link}) {
    TAutomationServer server(Loop, Handler);
    EXPECT_FALSE(server.Claim(folder)) << folder;
    EXPECT_NE(server.Error().find(folder), std::string::npos) << server.Error();
    EXPECT_TRUE(server.socketPath().empty());
  }
}

TEST_F(ServerFixture, TheClaimedSocketAnswersOnlyOnceListening) {
  ASSERT_TRUE(Server.Claim(Folder));
  ASSERT_FALSE(Server.socketPath().empty());
  TAutomationClient early;
  EXPECT_EQ(early.Start(Server.socketPath(), TPeerRole::Client, "early"), StatusNotRunning);
  // A stale file of a dead server is replaced.
  ::close(::open(Server.socketPath().c_str(), O_CREAT | O_WRONLY, 0600));
  ASSERT_TRUE(Server.Listen()) << Server.Error();
  TAutomationClient late;
  EXPECT_TRUE(Greet(late));
  EXPECT_EQ(late.Welcome().Instance, 0u);
  EXPECT_EQ(late.Welcome().Session, 1u);
}

TEST_F(ServerFixture, AnotherUsersPeerIsClosedWithoutAByte) {
  Open();
  Server.ReadCredentials = [](int, TPeerCredentials& peer) {
    peer.Uid = ::geteuid() + 1;
    peer.Pid = 1;
    return true;
  };
  TAutomationClient stranger;
  ASSERT_EQ(stranger.Start(Server.socketPath(), TPeerRole::Client, "x"), 0u);
  EXPECT_TRUE(Until([&] { return !stranger.Connected(); }, {&stranger}));
  EXPECT_FALSE(stranger.Welcomed());
  EXPECT_EQ(stranger.Status(), StatusRefused);
  EXPECT_TRUE(Handler.Opened.empty());
}

TEST_F(ServerFixture, AUserOfAnotherUidCannotConnect) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to switch users";
  Open();
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, Server.socketPath().c_str(), sizeof address.sun_path - 1);
    const int r = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::_exit(r != 0 && errno == EACCES ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(ServerFixture, AWaitingCallLetsOtherSessionsRunAndRepliesKeepTheirOrder) {
  Open();
  Handler.NotifyDuringWait = true;
  TAutomationClient a;
  TAutomationClient b;
  ASSERT_TRUE(Greet(a));
  ASSERT_TRUE(Greet(b));
  std::vector<std::string> seenByA;
  a.OnReply = [&](const TReplyFrame& r) {
    seenByA.push_back("reply " + std::to_string(r.Id) + " " + FormatPathValue(r.Value));
  };
  a.OnNotify = [&](const TNotifyFrame& n) {
    seenByA.push_back("notify " + std::to_string(n.A) + " " + std::to_string(n.B));
  };
  // B's call is served while A's first call waits; A's second has not started.
  std::string bReply;
  b.OnReply = [&](const TReplyFrame& r) { bReply = FormatReplyText(r, TMemberKind::Method); };
  Handler.OnWait = [&] {
    a.processIncoming();  // A's client never blocks, mid-call included
    b.send(Member("GO"));
  };
  const std::uint32_t first = a.send(Member("WAIT"));
  const std::uint32_t second = a.send(Member("SESSION"));
  ASSERT_TRUE(Until([&] { return seenByA.size() == 3; }, {&a, &b}));
  EXPECT_EQ(bReply, "ok");
  EXPECT_EQ(Handler.Order, (std::vector<std::string>{"WAIT", "GO", "SESSION"}));
  EXPECT_EQ(seenByA, (std::vector<std::string>{"notify 1 0",
                                               "reply " + std::to_string(first) + " \"waited\"",
                                               "reply " + std::to_string(second) + " 1"}));
}

// A call whose stack cannot be made (the memory refused) fails with the system's reason and
// runs nothing; the session goes on with its next call, a waiting one among them, and
// another session is served as before.
TEST_F(ServerFixture, ACallWithNoStackFailsWithItsReasonAndTheSessionGoesOn) {
  Open();
  TOwnStackFaults faults;
  int refusals = 1;
  faults.Inject = [&refusals] { return refusals-- > 0 ? ENOMEM : 0; };
  TAppContext::Instance().Attach<TOwnStackFaults>(&faults);
  Handler.Go = true;
  TAutomationClient a;
  ASSERT_TRUE(Greet(a));
  std::vector<TReplyFrame> replies;
  a.OnReply = [&](const TReplyFrame& r) { replies.push_back(r); };
  a.send(Member("WAIT"));
  a.send(Member("SESSION"));
  a.send(Member("WAIT"));
  ASSERT_TRUE(Until([&] { return replies.size() == 3; }, {&a}));
  TAppContext::Instance().Attach<TOwnStackFaults>(nullptr);
  EXPECT_NE(replies[0].Status, 0u);
  EXPECT_NE(replies[0].Message.find(std::strerror(ENOMEM)), std::string::npos) << replies[0].Message;
  EXPECT_EQ(FormatPathValue(replies[1].Value), "1");
  EXPECT_EQ(replies[2].Status, 0u);
  EXPECT_EQ(FormatPathValue(replies[2].Value), "\"waited\"");
  EXPECT_EQ(Handler.Order, (std::vector<std::string>{"SESSION", "WAIT"}));
}

// Raw bytes on a connection of their own, to send what no client would.
struct TRawPeer {
  explicit TRawPeer(const std::string& path) {
    Fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    Ok = ::connect(Fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~TRawPeer() { ::close(Fd); }
  void Send(const std::string& bytes) const { (void)::send(Fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  // True once the server closed its end (whatever it sent before is skipped).
  bool Closed() const {
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::recv(Fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n == 0) return true;
      if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK;
    }
  }
  int Fd = -1;
  bool Ok = false;
};

TEST_F(ServerFixture, ABadPeerIsClosedWhileAnotherSessionGoesOn) {
  Open();
  TAutomationClient good;
  ASSERT_TRUE(Greet(good));
  const std::string hello = EncodeFrame(THelloFrame{AutomationProtocolVersion, TPeerRole::Client, "raw"});
  const std::string call = EncodeFrame(TCallFrame{1, Member("SESSION")});
  std::string oversized(4, '\xFF');
  oversized += '\x03';
  std::string garbage = hello + std::string("\x02\x00\x00\x00\x63\x00", 6);
  const struct {
    const char* What;
    std::string Bytes;
  } cases[] = {
      {"call before hello", call},
      {"hello twice", hello + hello},
      {"another version", EncodeFrame(THelloFrame{AutomationProtocolVersion + 1, TPeerRole::Client, ""})},
      {"over 16 MiB declared", hello + oversized},
      {"unknown frame type", garbage},
      {"a reply from a client", hello + EncodeFrame(TReplyFrame{})},
  };
  for (const auto& c : cases) {
    TRawPeer peer(Server.socketPath());
    ASSERT_TRUE(peer.Ok);
    peer.Send(c.Bytes);
    EXPECT_TRUE(Until([&] { return peer.Closed(); })) << c.What;
    TReplyFrame reply;
    good.OnReply = [&](const TReplyFrame& r) { reply = r; };
    good.send(Member("SESSION"));
    EXPECT_TRUE(Until([&] { return reply.Id != 0; }, {&good})) << c.What;
    EXPECT_EQ(reply.Value, Variant(std::int32_t{1})) << c.What;
  }
  // A frame cut off waits for the rest.
  TRawPeer slow(Server.socketPath());
  slow.Send(hello.substr(0, 5));
  const std::size_t opened = Handler.Opened.size();
  for (int i = 0; i < 20; ++i) Loop.pumpUntil([] { return false; }, 5);
  EXPECT_EQ(Handler.Opened.size(), opened);
  EXPECT_FALSE(slow.Closed());
}

TEST_F(ServerFixture, PeersThatLeaveOrStopReadingAreClosedAndTheOthersServed) {
  Open();
  TAutomationClient b;
  ASSERT_TRUE(Greet(b));
  auto bAnswers = [&] {
    TReplyFrame reply;
    b.OnReply = [&](const TReplyFrame& r) { reply = r; };
    b.send(Member("SESSION"));
    return Until([&] { return reply.Id != 0; }, {&b});
  };
  {  // leaves while its call waits: the session closes once the call has unwound
    TAutomationClient a;
    ASSERT_TRUE(Greet(a));
    bool closedMidWait = true;
    Handler.OnWait = [&] {
      a.Close();
      // Still suspended when the peer's close is seen: the session waits for the call.
      Loop.pumpUntil([] { return false; }, 200);
      closedMidWait = Handler.Closed.empty();
      Handler.Go = true;
    };
    a.send(Member("WAIT"));
    ASSERT_TRUE(Until([&] { return Handler.Closed.size() == 1; }));
    EXPECT_TRUE(closedMidWait);
    Handler.Go = false;
    Handler.OnWait = nullptr;
    EXPECT_TRUE(bAnswers());
  }
  {  // leaves halfway through a 2,000,000-double reply
    TAutomationClient a;
    ASSERT_TRUE(Greet(a));
    a.send(Member("BIG"));
    ASSERT_TRUE(Until([&] { return Handler.Order.back() == "BIG"; }));
    a.Close();
    ASSERT_TRUE(Until([&] { return Handler.Closed.size() == 2; }));
    EXPECT_TRUE(bAnswers());
  }
  {  // asks for five big replies and never reads: held back after the first, not dropped
    const auto bigCalls = [&] { return std::count(Handler.Order.begin(), Handler.Order.end(), "BIG"); };
    const auto before = bigCalls();
    auto a = std::make_unique<TRawPeer>(Server.socketPath());
    a->Send(EncodeFrame(THelloFrame{AutomationProtocolVersion, TPeerRole::Client, "lazy"}));
    for (std::uint32_t i = 1; i <= 5; ++i) a->Send(EncodeFrame(TCallFrame{i, Member("BIG")}));
    ASSERT_TRUE(Until([&] { return bigCalls() == before + 1 && Server.HeldOutput() > MaxUnsentOutput; }));
    EXPECT_TRUE(bAnswers());
    EXPECT_EQ(bigCalls(), before + 1);
    EXPECT_FALSE(a->Closed());
    a.reset();
    ASSERT_TRUE(Until([&] { return Handler.Closed.size() == 3; }));
    EXPECT_EQ(Server.HeldOutput(), 0u);
  }
}

TEST_F(ServerFixture, ShutdownInTheMiddleOfAWaitEndsCleanly) {
  Open();
  TAutomationClient a;
  ASSERT_TRUE(Greet(a));
  Handler.OnWait = [&] {
    Loop.post([this] {
      Server.Stop();
      Loop.requestShutdown();
    });
  };
  a.send(Member("WAIT"));
  a.send(Member("SESSION"));
  Loop.pumpUntil([] { return false; }, 2'000);
  EXPECT_EQ(Handler.Waiting, 0);
  EXPECT_EQ(Handler.Closed, std::vector<int>{1});
  EXPECT_EQ(Handler.Order, std::vector<std::string>{"WAIT"});
  EXPECT_FALSE(std::filesystem::exists(Server.socketPath()));
  EXPECT_EQ(Server.SessionCount(), 0u);
}

TEST_F(ServerFixture, BridgeSessionIsTheNewestCheckedBridge) {
  Open();
  TAutomationClient plain, bridge1, bridge2;
  ASSERT_TRUE(Greet(plain));
  ASSERT_TRUE(Greet(bridge1, TPeerRole::Bridge));
  ASSERT_TRUE(Greet(bridge2, TPeerRole::Bridge));
  EXPECT_EQ(Server.bridgeSession(), 0) << "no check installed: no bridge";
  Server.BridgeCheck = [](std::int64_t pid) { return pid == ::getpid(); };
  EXPECT_EQ(Server.bridgeSession(), 3);
  std::vector<int> notes;
  bridge2.OnNotify = [&](const TNotifyFrame& n) { notes.push_back(static_cast<int>(n.Kind)); };
  Server.notify(Server.bridgeSession(), TNotifyKind::GoToLocal, 0, 0);
  EXPECT_TRUE(Until([&] { return !notes.empty(); }, {&bridge2}));
  EXPECT_EQ(notes, std::vector<int>{1});
  Server.BridgeCheck = [](std::int64_t) { return false; };
  EXPECT_EQ(Server.bridgeSession(), 0);
}

TEST_F(ServerFixture, SessionsBeyondTheCapAreRefusedBeforeTheWelcomeAndTheBridgeStillConnects) {
  Open();
  ForgePeers();
  std::vector<std::unique_ptr<TAutomationClient>> clients;
  for (std::size_t i = 0; i < MaxSessions; ++i) {
    clients.push_back(std::make_unique<TAutomationClient>());
    ASSERT_TRUE(Greet(*clients.back())) << i;
  }
  EXPECT_EQ(Server.SessionCount(), MaxSessions);
  // Over the cap: closed before any welcome, for a client and for a peer that only claims
  // to be the bridge.
  const std::int64_t refusedFirst = NextPid;
  for (const TPeerRole role : {TPeerRole::Client, TPeerRole::Bridge}) {
    TAutomationClient refused;
    EXPECT_FALSE(Greet(refused, role));
    EXPECT_FALSE(refused.Welcomed());
    EXPECT_EQ(refused.Status(), StatusRefused);
    EXPECT_NE(ConnectFailureText(refused.Status(), Server.socketPath()).find("refused"), std::string::npos);
  }
  EXPECT_EQ(Server.Refused(), 2u);
  EXPECT_EQ(Handler.Opened.size(), MaxSessions);
  // The bridge this program started is admitted however many sessions are open.
  NextPid = BridgePid;
  TAutomationClient bridge;
  ASSERT_TRUE(Greet(bridge, TPeerRole::Bridge));
  EXPECT_EQ(Server.bridgeSession(), static_cast<int>(bridge.Welcome().Session));
  // A session that leaves makes room for another: the client refused first, when it tries
  // again.
  clients.front()->Close();
  ASSERT_TRUE(Until([&] { return Server.SessionCount() == MaxSessions; }));
  NextPid = refusedFirst;
  TAutomationClient later;  // the bridge took no client's place
  EXPECT_TRUE(Greet(later));
}

// Sends all of `bytes`, pumping the server while the socket is full; false once closed.
// The held input stays within `bound` meanwhile.
bool SendPumping(ServerFixture& f, int fd, const std::string& bytes, std::size_t bound = MaxHeldInput) {
  std::size_t sent = 0;
  bool failed = false;
  // A non-reader is read on only after a while of the server's clock: the wait is for the
  // bytes to go, not for a number of turns.
  f.Until(
      [&] {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
          sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
          failed = true;
        }
        EXPECT_LE(f.Server.HeldInput(), bound);
        return failed || sent == bytes.size();
      },
      {}, [&] { return sent; });
  return !failed && sent == bytes.size();
}

// A call frame declared at the largest size, of which all but a byte is sent.
std::string UnfinishedCallFrame() {
  std::string head(4, '\0');
  const std::uint32_t length = MaxFrameBytes;
  for (int i = 0; i < 4; ++i) head[static_cast<std::size_t>(i)] = static_cast<char>((length >> (8 * i)) & 0xFF);
  head += '\x03';
  return head + std::string(MaxFrameBytes - 2, '\0');
}

// Whether the peer on `fd` has had every byte it sent read by the server.
bool AllSentWasRead(int fd);

// The bridge is read whatever the others hold: at a full cap its largest frame is read
// past it, and the polite peers holding the rest keep their sessions.
TEST_F(ServerFixture, TheHeldInputCapNeverClosesTheBridge) {
  Open();
  ForgePeers();
  const std::string hello = EncodeFrame(THelloFrame{AutomationProtocolVersion, TPeerRole::Client, "raw"});
  const std::string partial = hello + UnfinishedCallFrame();
  const std::size_t fit = MaxHeldInput / partial.size();
  std::vector<std::unique_ptr<TRawPeer>> peers;
  for (std::size_t i = 0; i < fit; ++i) {
    peers.push_back(std::make_unique<TRawPeer>(Server.socketPath()));
    ASSERT_TRUE(peers.back()->Ok);
    SendPumping(*this, peers.back()->Fd, partial);
    ASSERT_TRUE(Until([&] { return Server.HeldInput() >= (i + 1) * (partial.size() - hello.size()); }));
  }
  NextPid = BridgePid;
  TRawPeer bridge(Server.socketPath());
  ASSERT_TRUE(bridge.Ok);
  const std::string bridgeHello = EncodeFrame(THelloFrame{AutomationProtocolVersion, TPeerRole::Bridge, "bridge"});
  EXPECT_TRUE(SendPumping(*this, bridge.Fd, bridgeHello + UnfinishedCallFrame(), MaxHeldInput + MaxFrameBytes + 4));
  ASSERT_TRUE(Until([&] { return AllSentWasRead(bridge.Fd); }));
  EXPECT_FALSE(bridge.Closed());
  for (const auto& peer : peers) EXPECT_FALSE(peer->Closed());
  EXPECT_GT(Server.HeldInput(), MaxHeldInput);
  EXPECT_LE(Server.HeldInput(), MaxHeldInput + MaxFrameBytes + 4);
}

TEST_F(ServerFixture, AFullQueueStopsReadingAndEveryCallIsAnsweredInOrder) {
  Open();
  TAutomationClient a;
  ASSERT_TRUE(Greet(a));
  constexpr int Calls = 400;
  std::vector<std::uint32_t> answered;
  a.OnReply = [&](const TReplyFrame& r) { answered.push_back(r.Id); };
  std::size_t queuedAtWait = 0;
  Handler.OnWait = [&] {
    // While the first call waits, the rest arrive: at most a queue's worth is taken.
    Loop.pumpUntil([&] { return a.processIncoming(), !a.HasPendingOutput() && Server.QueuedCalls() > 0; }, 2'000);
    for (int i = 0; i < 50; ++i) {
      Loop.pumpUntil([] { return false; }, 0);
      a.processIncoming();
    }
    queuedAtWait = Server.QueuedCalls();
    Handler.Go = true;
  };
  std::vector<std::uint32_t> sent{a.send(Member("WAIT"))};
  for (int i = 1; i < Calls; ++i) sent.push_back(a.send(Member("SESSION")));
  ASSERT_TRUE(Until([&] { return answered.size() == static_cast<std::size_t>(Calls); }, {&a}));
  EXPECT_EQ(queuedAtWait, MaxQueuedCalls);
  EXPECT_EQ(answered, sent);
  EXPECT_EQ(Handler.Order.size(), static_cast<std::size_t>(Calls));
}

TPathCall WaitOn(std::int64_t number) {
  TPathCall call = Member("WAITON");
  call.Args.push_back(Variant(static_cast<std::int32_t>(number)));
  return call;
}

// Every waiting call parks on its own stack: none runs inside another's wait, and each is
// answered when its own condition is met, in whatever order those come; meanwhile a call
// that does not wait and a contract request are answered within a few loop turns, and
// the session whose call is parked runs nothing more until its answer.
TEST_F(ServerFixture, EveryWaitParksAndEachIsAnsweredAtItsOwnCondition) {
  Open();
  constexpr int Sessions = 24;
  std::vector<std::unique_ptr<TAutomationClient>> clients;
  for (int i = 0; i < Sessions + 1; ++i) {
    clients.push_back(std::make_unique<TAutomationClient>());
    ASSERT_TRUE(Greet(*clients.back()));
  }
  std::vector<TAutomationClient*> all;
  for (auto& c : clients) all.push_back(c.get());
  std::vector<std::string> answers;
  for (int i = 0; i < Sessions; ++i) {
    TAutomationClient& c = *clients[static_cast<std::size_t>(i)];
    c.OnReply = [&answers](const TReplyFrame& r) { answers.push_back(FormatPathValue(r.Value)); };
    c.send(WaitOn(i));
    // Queued behind its parked call: runs only after its answer.
    c.send(Member("SESSION"));
  }
  ASSERT_TRUE(Until([&] { return Server.ParkedCalls() == static_cast<std::size_t>(Sessions); }, all));
  EXPECT_EQ(Handler.Waiting, Sessions);
  EXPECT_EQ(Handler.WaitDepths, std::vector<int>(Sessions, 1));
  EXPECT_EQ(Server.PhaseOf(1), TSessionPhase::Parked);
  EXPECT_TRUE(answers.empty());

  TAutomationClient& polite = *clients.back();
  TReplyFrame reply;
  polite.OnReply = [&](const TReplyFrame& r) { reply = r; };
  polite.send(Member("NAME"));
  int turnsForCall = 0;
  for (int turn = 1; turn <= 50 && reply.Id == 0; ++turn) {
    Loop.pumpUntil([] { return false; }, 0);
    polite.processIncoming();
    turnsForCall = turn;
  }
  EXPECT_NE(reply.Id, 0u);
  EXPECT_LE(turnsForCall, 4);
  std::string contract;
  polite.OnContract = [&](const TContractFrame& frame) { contract = frame.Text; };
  polite.sendDescribe("ISCPI");
  ASSERT_TRUE(Until([&] { return !contract.empty(); }, {&polite}));

  // Let go from the last to the first: each is answered alone, then its queued call.
  for (int i = Sessions - 1; i >= 0; --i) {
    Handler.LetGo.insert(i);
    ASSERT_TRUE(Until([&] { return answers.size() == 2 * static_cast<std::size_t>(Sessions - i); }, all)) << i;
    EXPECT_EQ(answers[answers.size() - 2], "\"waited " + std::to_string(i) + "\"");
    EXPECT_EQ(Server.ParkedCalls(), static_cast<std::size_t>(i));
  }
  EXPECT_EQ(Handler.Waiting, 0);
}

// What a peer on a blocking socket read until the server closed: its replies in order.
struct TBlockingPeerLog {
  std::vector<TReplyFrame> Replies;
  int SendError = 0;  // errno of the write that failed, 0 when all was sent
  std::size_t CallsSent = 0;
  std::atomic<bool> Written{false};  // every write returned
  std::atomic<std::size_t> Received{0};  // replies read so far
  bool Ended = false;  // the stream ended (the server closed)
};

// A blocking connection to the socket at `path`; -1 when refused.
int ConnectBlocking(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// `calls` calls, 1 MB uploads alternating with 160 KB reads, written on a blocking socket
// before a byte is read; then everything read until the stream ends or every call is
// answered.
// Writes all of `bytes` on a blocking socket: 0, or the errno of the write that failed.
int SendAllBlocking(int fd, const std::string& bytes) {
  for (std::size_t sent = 0; sent < bytes.size();) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return errno;
    sent += static_cast<std::size_t>(n);
  }
  return 0;
}

void WriteEverythingThenRead(int fd, TBlockingPeerLog& log, std::uint32_t calls) {
  const auto sendAll = [fd](const std::string& bytes) { return SendAllBlocking(fd, bytes); };
  TPathCall upload = Member("LOAD");
  upload.Args.push_back(Variant(std::vector<double>(125'000, 0.25)));
  const std::string uploadFrame = EncodeFrame(TCallFrame{0, upload});
  log.SendError = sendAll(EncodeFrame(THelloFrame{AutomationProtocolVersion, TPeerRole::Client, "blocking"}));
  for (std::uint32_t id = 1; id <= calls && log.SendError == 0; ++id) {
    std::string frame = id % 2 == 1 ? uploadFrame : EncodeFrame(TCallFrame{id, Member("FDAT")});
    for (int i = 0; i < 4; ++i) frame[5 + static_cast<std::size_t>(i)] = static_cast<char>((id >> (8 * i)) & 0xFF);
    log.SendError = sendAll(frame);
    if (log.SendError == 0) log.CallsSent = id;
  }
  log.Written = true;
  TFrameReader reader;
  char buffer[65536];
  while (log.Replies.size() < calls) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      log.Ended = true;
      break;
    }
    reader.Append(buffer, static_cast<std::size_t>(n));
    for (TFrame frame; reader.Next(frame) == TFrameReader::TResult::Frame;)
      if (auto* reply = std::get_if<TReplyFrame>(&frame)) log.Replies.push_back(std::move(*reply));
    log.Received = log.Replies.size();
  }
}

// Whether the peer on `fd` has had every byte it sent read by the server.
bool AllSentWasRead(int fd) {
  int unread = -1;
  return ::ioctl(fd, SIOCOUTQ, &unread) == 0 && unread == 0;
}

// A session closed as a non-reader while its call is parked: the call runs on to its own
// condition, and its reply goes out first, then the reason, which names the first call not
// run. Its client had replies lying unread when the call began, then wrote on without
// reading until its session's bound.
TEST_F(ServerFixture, ASessionClosedAsANonReaderWhileItsCallIsParkedGetsThatReplyFirst) {
  Open();
  const int fd = ConnectBlocking(Server.socketPath());
  ASSERT_GE(fd, 0);
  std::atomic<bool> written{false};
  std::thread peer([&] {
    const auto sendAll = [fd](const std::string& bytes) { return SendAllBlocking(fd, bytes) == 0; };
    bool ok = sendAll(EncodeFrame(THelloFrame{AutomationProtocolVersion, TPeerRole::Client, "deaf"}));
    for (std::uint32_t id = 1; ok && id <= 6; ++id) ok = sendAll(EncodeFrame(TCallFrame{id, Member("FDAT")}));
    ok = ok && sendAll(EncodeFrame(TCallFrame{7, WaitOn(7)}));
    TPathCall upload = Member("LOAD");
    upload.Args.push_back(Variant(std::string(1'000'000, 'u')));
    for (std::uint32_t id = 8; ok; ++id) ok = sendAll(EncodeFrame(TCallFrame{id, upload}));
    written = true;
  });
  const bool closed = Until([&] { return Server.ClosedUnread() == 1; });
  const std::size_t parkedWhenClosed = Server.ParkedCalls();
  Handler.LetGo.insert(7);
  if (!closed) Server.Stop();  // unblocks the peer, so the failure is reported
  EXPECT_TRUE(Until([&] { return written.load(); }));
  peer.join();
  ASSERT_TRUE(closed);
  EXPECT_EQ(parkedWhenClosed, 1u);
  // Read to the end while the server turns: it sends what it holds as the peer reads.
  std::vector<TReplyFrame> replies;
  TFrameReader reader;
  bool ended = false;
  EXPECT_TRUE(Until(
      [&] {
        char buffer[65536];
        for (ssize_t n; !ended && (n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) != 0;) {
          if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
          reader.Append(buffer, static_cast<std::size_t>(n));
          for (TFrame frame; reader.Next(frame) == TFrameReader::TResult::Frame;)
            if (auto* reply = std::get_if<TReplyFrame>(&frame)) replies.push_back(std::move(*reply));
        }
        ended = true;
        return true;
      },
      {}, [&] { return replies.size(); }));
  ::close(fd);
  ASSERT_EQ(replies.size(), 8u);
  for (std::uint32_t i = 0; i < 6; ++i) EXPECT_EQ(replies[i].Id, i + 1);
  EXPECT_EQ(replies[6].Id, 7u);
  EXPECT_EQ(replies[6].Value, Variant("waited 7"));
  EXPECT_EQ(replies[7].Id, 8u);
  EXPECT_EQ(replies[7].Status, StatusConnectionLost);
  EXPECT_NE(replies[7].Message.find("of its replies lay unread"), std::string::npos) << replies[7].Message;
  EXPECT_TRUE(Until([&] { return Server.SessionCount() == 0; }));
}

// Sixty calls in one send, whose large replies the client reads only once the server holds
// them back with its queue full and the rest of the calls read: every call is answered.
TEST_F(ServerFixture, PipelinedCallsSentInOneGoAreAllAnswered) {
  Open();
  constexpr std::uint32_t Calls = 60;
  TRawPeer peer(Server.socketPath());
  ASSERT_TRUE(peer.Ok);
  std::string bytes = EncodeFrame(THelloFrame{AutomationProtocolVersion, TPeerRole::Client, "pipeline"});
  for (std::uint32_t id = 1; id <= Calls; ++id) bytes += EncodeFrame(TCallFrame{id, Member("FDAT")});
  ASSERT_EQ(::send(peer.Fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  ASSERT_TRUE(Until([&] {
    return Server.HeldOutput() > MaxUnsentOutput && Server.QueuedCalls() == MaxQueuedCalls && AllSentWasRead(peer.Fd);
  }));
  ASSERT_GT(Server.HeldInput(), 0u) << "the calls beyond the queue were read";
  // Read now; the wait ends once every call is answered or the server has nothing left to
  // run or send.
  TFrameReader in;
  std::vector<std::uint32_t> answered;
  const auto settled = [&] {
    char buffer[65536];
    for (ssize_t n; (n = ::recv(peer.Fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
      in.Append(buffer, static_cast<std::size_t>(n));
    for (TFrame frame; in.Next(frame) == TFrameReader::TResult::Frame;)
      if (const auto* reply = std::get_if<TReplyFrame>(&frame)) answered.push_back(reply->Id);
    return answered.size() == Calls || (Server.QueuedCalls() == 0 && Server.HeldOutput() == 0 &&
                                        answered.size() == Handler.Order.size());
  };
  ASSERT_TRUE(Until(settled, {}, [&] { return answered.size(); }));
  std::vector<std::uint32_t> expected(Calls);
  for (std::uint32_t id = 1; id <= Calls; ++id) expected[id - 1] = id;
  EXPECT_EQ(answered, expected);
  EXPECT_EQ(Server.HeldInput(), 0u);
  EXPECT_FALSE(peer.Closed());
}

// A peer that sends its calls and shuts its sending side ("no more calls", as `nc -N` or
// `socat` do at the end of their input) is still there to read: every call it sent is run
// and answered, in order, past the queue's bound and the bound on unread replies, and then
// the stream ends.
TEST_F(ServerFixture, AHalfClosedPeerGetsEveryReplyInOrderThenTheEnd) {
  Open();
  const struct {
    std::uint32_t Calls;
    const char* Member;
  } cases[] = {{1, "NAME"}, {3, "NAME"}, {20, "NAME"}, {20, "FDAT"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Calls) + " x " + c.Member);
    const std::size_t run = Handler.Order.size();
    const std::size_t closed = Handler.Closed.size();
    TRawPeer peer(Server.socketPath());
    ASSERT_TRUE(peer.Ok);
    std::string bytes = EncodeFrame(THelloFrame{AutomationProtocolVersion, TPeerRole::Client, "half"});
    for (std::uint32_t id = 1; id <= c.Calls; ++id) bytes += EncodeFrame(TCallFrame{id, Member(c.Member)});
    ASSERT_EQ(::send(peer.Fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    ASSERT_EQ(::shutdown(peer.Fd, SHUT_WR), 0);
    TFrameReader in;
    std::vector<std::uint32_t> answered;
    bool ended = false;
    ASSERT_TRUE(Until([&] {
      char buffer[65536];
      ssize_t n;
      while ((n = ::recv(peer.Fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) in.Append(buffer, static_cast<std::size_t>(n));
      ended = n == 0;
      for (TFrame frame; in.Next(frame) == TFrameReader::TResult::Frame;)
        if (const auto* reply = std::get_if<TReplyFrame>(&frame)) answered.push_back(reply->Status == 0 ? reply->Id : 0);
      return ended;
    }));
    std::vector<std::uint32_t> expected(c.Calls);
    for (std::uint32_t id = 1; id <= c.Calls; ++id) expected[id - 1] = id;
    EXPECT_EQ(answered, expected);
    EXPECT_EQ(Handler.Order.size() - run, c.Calls);
    EXPECT_TRUE(Until([&] { return Handler.Closed.size() == closed + 1; }));
    EXPECT_EQ(Server.SessionCount(), 0u);
    EXPECT_EQ(Server.HeldInput(), 0u);
  }
}

// A peer gone both ways (closed) after sending three calls has none of them run: their
// replies would have nowhere to go.
TEST_F(ServerFixture, APeerGoneBothWaysHasNoneOfItsQueuedCallsRun) {
  Open();
  TAutomationClient peer;
  ASSERT_TRUE(Greet(peer));
  for (int i = 0; i < 3; ++i) peer.send(Member("NAME"));
  ASSERT_FALSE(peer.HasPendingOutput());
  peer.Close();
  EXPECT_TRUE(Until([&] { return Handler.Closed.size() == 1; }));
  EXPECT_TRUE(Handler.Order.empty());
  EXPECT_EQ(Server.SessionCount(), 0u);
}

// A blocking client that writes forty calls (1 MB uploads and 160 KB reads) before it
// reads, less than a session may hold while its replies wait: once it reads, every call
// is answered, none closed for it.
TEST_F(ServerFixture, AClientThatWritesBelowTheSessionBoundBeforeItReadsGetsEveryReply) {
  Open();
  constexpr std::uint32_t Calls = 40;
  const int fd = ConnectBlocking(Server.socketPath());
  ASSERT_GE(fd, 0);
  TBlockingPeerLog log;
  std::atomic<bool> done{false};
  std::thread peer([&] {
    WriteEverythingThenRead(fd, log, Calls);
    done = true;
  });
  // Done, or stuck: all written and read, nothing left to run or send, calls unanswered.
  const auto stuck = [&] {
    return log.Written && AllSentWasRead(fd) && Server.QueuedCalls() == 0 && Server.HeldOutput() == 0 &&
           log.Received == Handler.Order.size();
  };
  Until([&] { return done || stuck(); }, {}, [&] { return log.Received.load(); });
  const std::size_t heldInput = Server.HeldInput();
  // With every reply received the peer returns by itself (it may not have said so yet
  // when the last reply made `stuck` true); otherwise it waits in its read.
  if (!done && log.Received != Calls) Server.Stop();  // unblocks the peer's read
  peer.join();
  const bool finished = done && log.Received == Calls;
  ::close(fd);
  ASSERT_TRUE(finished) << "the peer waited with " << log.Received << " of " << Calls << " replies; "
                        << Handler.Order.size() << " calls run, input held " << heldInput;
  EXPECT_EQ(log.SendError, 0);
  ASSERT_EQ(log.Replies.size(), Calls);
  for (std::uint32_t i = 0; i < Calls; ++i) {
    EXPECT_EQ(log.Replies[i].Id, i + 1);
    EXPECT_EQ(log.Replies[i].Status, 0u) << i;
  }
  EXPECT_EQ(Server.ClosedUnread(), 0u);
}

// A client that writes every call before it reads anything is blocked in its write while the
// server holds its replies: the server reads on, up to what a session may hold, and then
// closes it with the reason as its last frame, so the client's write fails and it reads
// its replies and the reason, in order. The server goes on serving others.
TEST_F(ServerFixture, AClientThatWritesBeforeItReadsIsClosedWithAReasonNeverHung) {
  Open();
  TBlockingPeerLog log;
  std::atomic<bool> done{false};
  const int fd = ConnectBlocking(Server.socketPath());
  ASSERT_GE(fd, 0);
  std::thread peer([&] {
    WriteEverythingThenRead(fd, log, 300);
    done = true;
  });
  Until([&] { return done.load(); }, {}, [&] { return log.Received.load(); });
  const bool finished = done.load();
  const std::size_t heldOutput = Server.HeldOutput(), heldInput = Server.HeldInput(), queued = Server.QueuedCalls();
  if (!finished) Server.Stop();  // unblocks the peer, so the failure is reported
  peer.join();
  ::close(fd);
  ASSERT_TRUE(finished) << "the peer was still blocked; replies held " << heldOutput
                        << ", input held " << heldInput << ", calls queued " << queued << ", run "
                        << Handler.Order.size();
  ASSERT_TRUE(log.Ended);
  ASSERT_FALSE(log.Replies.empty());
  const std::size_t answered = log.Replies.size() - 1;
  for (std::size_t i = 0; i < answered; ++i) {
    EXPECT_EQ(log.Replies[i].Id, i + 1);
    EXPECT_EQ(log.Replies[i].Status, 0u) << i;
  }
  if (log.Replies.back().Status == 0) {
    EXPECT_EQ(log.Replies.size(), 300u) << "finished: every call answered";
  } else {
    const TReplyFrame& last = log.Replies.back();
    EXPECT_EQ(last.Id, answered + 1) << "the reason answers the first call not run";
    EXPECT_EQ(last.Status, StatusConnectionLost);
    EXPECT_NE(last.Message.find("were not run"), std::string::npos) << last.Message;
    EXPECT_NE(log.SendError, 0) << "the blocked write failed instead of waiting";
    EXPECT_LT(log.CallsSent, 300u);
    EXPECT_EQ(Server.ClosedUnread(), 1u);
    EXPECT_EQ(Handler.Order.size(), answered);
  }
  EXPECT_TRUE(Until([&] { return Server.SessionCount() == 0; }));
  EXPECT_EQ(Server.HeldInput(), 0u);
  EXPECT_EQ(Server.HeldOutput(), 0u);

  // The client library, sending without reading, gets the reason from its reply handler.
  TAutomationClient lazy;
  ASSERT_TRUE(Greet(lazy));
  TPathCall upload = Member("LOAD");
  upload.Args.push_back(Variant(std::string(1'000'000, 'u')));
  for (int i = 0; i < 60; ++i) {
    lazy.send(upload);
    lazy.send(Member("FDAT"));
  }
  // Each send also writes what the socket takes of the earlier ones: a client that writes
  // and never reads, until the server gave up on it (NonReaderMs after it took no byte).
  ASSERT_TRUE(Until([&] {
    lazy.send(Member("NAME"));
    return Server.ClosedUnread() >= 2;
  })) << "the client that never reads was not closed";
  ASSERT_EQ(Server.ClosedUnread(), 2u);
  std::vector<TReplyFrame> replies;
  lazy.OnReply = [&](TReplyFrame& r) { replies.push_back(r); };
  EXPECT_TRUE(Until([&] { return !lazy.Connected(); }, {&lazy}));
  ASSERT_FALSE(replies.empty());
  EXPECT_EQ(replies.back().Status, StatusConnectionLost);
  EXPECT_NE(replies.back().Message.find("were not run"), std::string::npos);
  EXPECT_EQ(lazy.Status(), StatusConnectionLost);

  TAutomationClient polite;
  ASSERT_TRUE(Greet(polite));
  TReplyFrame answer;
  polite.OnReply = [&](const TReplyFrame& r) { answer = r; };
  polite.send(Member("NAME"));
  EXPECT_TRUE(Until([&] { return answer.Id != 0; }, {&polite}));
  EXPECT_EQ(answer.Status, 0u);
}

// A peer that sends sixty calls with large replies and never reads, then 1 MB uploads
// until it holds as much input as a session may while its replies wait, less than one
// upload.
struct TNonReader {
  std::unique_ptr<TRawPeer> Raw;
  std::uint32_t Calls = 0;
};

TNonReader HoldAtTheSessionBound(ServerFixture& f) {
  TNonReader peer{std::make_unique<TRawPeer>(f.Server.socketPath())};
  EXPECT_TRUE(peer.Raw->Ok);
  const std::size_t heldBefore = f.Server.HeldInput();
  const std::size_t queuedBefore = f.Server.QueuedCalls();
  std::string bytes = EncodeFrame(THelloFrame{AutomationProtocolVersion, TPeerRole::Client, "deaf"});
  for (peer.Calls = 1; peer.Calls <= 60; ++peer.Calls)
    bytes += EncodeFrame(TCallFrame{peer.Calls, Member("FDAT")});
  const int fd = peer.Raw->Fd;
  const auto sendAndWait = [&](const std::string& frames) {
    return SendPumping(f, fd, frames) && f.Until([&] { return AllSentWasRead(fd); });
  };
  if (!sendAndWait(bytes)) {
    ADD_FAILURE() << "the server closed the peer or never read its calls";
    return peer;
  }
  EXPECT_EQ(f.Server.QueuedCalls(), queuedBefore + MaxQueuedCalls) << "its replies are held and its queue full";
  TPathCall upload = Member("LOAD");
  upload.Args.push_back(Variant(std::vector<double>(125'000, 0.25)));
  for (;; ++peer.Calls) {
    const std::string frame = EncodeFrame(TCallFrame{peer.Calls, upload});
    if (f.Server.HeldInput() - heldBefore + frame.size() >= MaxSessionInput) break;
    if (!sendAndWait(frame)) {
      ADD_FAILURE() << "the server closed the peer below its bound";
      return peer;
    }
  }
  --peer.Calls;
  EXPECT_GT(f.Server.HeldInput() - heldBefore, MaxSessionInput - (2u << 20));
  return peer;
}

// Two sessions that hold as much input as they may while their replies lie unread leave
// room for a polite client's largest upload; with a third such session, the one holding
// most gives way for it, with the reason as its last reply, and the others are served in
// full once they read.
TEST_F(ServerFixture, SessionsHoldingInputUnreadNeverCrowdOutAPoliteUpload) {
  Open();
  TAutomationClient polite;
  ASSERT_TRUE(Greet(polite));
  TPathCall upload = Member("LOAD");
  upload.Args.push_back(Variant(std::string(MaxFrameBytes - 64, 'p')));
  ASSERT_LE(EncodeFrame(TCallFrame{1, upload}).size(), MaxFrameBytes + 4u);
  ASSERT_GT(EncodeFrame(TCallFrame{1, upload}).size(), MaxFrameBytes - 64u);
  const auto uploadServed = [&] {
    TReplyFrame reply;
    polite.OnReply = [&](const TReplyFrame& r) { reply = r; };
    polite.send(upload);
    return Until([&] { return reply.Id != 0 || !polite.Connected(); }, {&polite}) && reply.Status == 0 &&
           polite.Connected();
  };
  std::vector<TNonReader> deaf;
  for (int i = 0; i < 2; ++i) deaf.push_back(HoldAtTheSessionBound(*this));
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(uploadServed());
  EXPECT_EQ(Server.ClosedUnread(), 0u);

  deaf.push_back(HoldAtTheSessionBound(*this));
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(Server.ClosedUnread(), 0u);
  EXPECT_TRUE(uploadServed());
  EXPECT_EQ(Server.ClosedUnread(), 1u);
  EXPECT_LE(Server.HeldInput(), MaxHeldInput);

  // Now they read: one was closed with the reason, the others get every reply.
  struct TRead {
    TFrameReader In;
    std::vector<TReplyFrame> Replies;
    bool Ended = false;
  };
  std::vector<TRead> read(deaf.size());
  const auto allRead = [&] {
    bool all = true;
    for (std::size_t i = 0; i < deaf.size(); ++i) {
      char buffer[65536];
      ssize_t n;
      while ((n = ::recv(deaf[i].Raw->Fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
        read[i].In.Append(buffer, static_cast<std::size_t>(n));
      read[i].Ended = read[i].Ended || n == 0;
      for (TFrame frame; read[i].In.Next(frame) == TFrameReader::TResult::Frame;)
        if (auto* reply = std::get_if<TReplyFrame>(&frame)) read[i].Replies.push_back(std::move(*reply));
      all = all && (read[i].Ended || read[i].Replies.size() == deaf[i].Calls);
    }
    return all;
  };
  ASSERT_TRUE(Until(allRead, {}, [&] {
    std::size_t replies = 0;
    for (const TRead& r : read) replies += r.Replies.size() + r.In.Buffered();
    return replies;
  }));
  int closed = 0;
  for (std::size_t i = 0; i < deaf.size(); ++i) {
    ASSERT_FALSE(read[i].Replies.empty()) << i;
    for (std::size_t r = 0; r + 1 < read[i].Replies.size(); ++r) EXPECT_EQ(read[i].Replies[r].Status, 0u) << i;
    if (!read[i].Ended) {
      EXPECT_EQ(read[i].Replies.back().Status, 0u) << i;
      continue;
    }
    ++closed;
    EXPECT_EQ(read[i].Replies.back().Status, StatusConnectionLost) << i;
    EXPECT_NE(read[i].Replies.back().Message.find("were not run"), std::string::npos) << i;
  }
  EXPECT_EQ(closed, 1);
}

// The server listening on the manual loop, where loop turns are counted and timers run in
// no time.
struct ManualServer : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(Server.Claim(Dir.Path("run"))) << Server.Error();
    ASSERT_TRUE(Server.Listen()) << Server.Error();
  }
  TTempDir Dir;
  FakeClock Clock;
  ManualEventLoop Loop{Clock};
  TFakeHandler Handler{Loop};
  TAutomationServer Server{Loop, Handler};
};

// Silent connections hold their places only for the hello time: after it the server has
// room for a client again, and a greeted session stays however long it is quiet.
TEST_F(ManualServer, ConnectionsThatNeverSayHelloAreClosedAfterTheHelloTime) {
  const auto settle = [&] {
    for (int i = 0; i < 8; ++i) Loop.pumpUntil([] { return false; }, 0);
  };
  TRawPeer greeted(Server.socketPath());
  greeted.Send(EncodeFrame(THelloFrame{AutomationProtocolVersion, TPeerRole::Client, "x"}));
  std::vector<std::unique_ptr<TRawPeer>> silent;
  for (std::size_t i = 1; i < MaxSessions; ++i) {
    silent.push_back(std::make_unique<TRawPeer>(Server.socketPath()));
    settle();  // accepted before the listen queue fills
  }
  ASSERT_EQ(Server.SessionCount(), MaxSessions);
  Loop.pumpUntil([] { return false; }, HelloTimeoutMs - 1);
  settle();
  EXPECT_EQ(Server.SessionCount(), MaxSessions);
  EXPECT_FALSE(silent.front()->Closed());
  Loop.pumpUntil([] { return false; }, 2);
  settle();
  for (const auto& peer : silent) EXPECT_TRUE(peer->Closed());
  EXPECT_FALSE(greeted.Closed());
  EXPECT_EQ(Server.SessionCount(), 1u);
  // Each held a place without a word: its client goes after those that did not.
  EXPECT_EQ(Server.UploadRules().Stops(::getpid()), MaxSessions - 1);
  TRawPeer later(Server.socketPath());
  later.Send(EncodeFrame(THelloFrame{AutomationProtocolVersion, TPeerRole::Client, "y"}));
  settle();
  EXPECT_EQ(Handler.Opened.size(), 2u);
  Loop.pumpUntil([] { return false; }, 10 * HelloTimeoutMs);
  settle();
  EXPECT_FALSE(greeted.Closed());
  EXPECT_FALSE(later.Closed());
}

// Clients that knock again the moment they are refused each keep one connection waiting to
// be accepted. The socket's backlog holds them all and the try of a client beside them, so
// that try reaches the server, which ranks its claim: a backlog that such knockers fill
// leaves every other try busy before the server sees it, never claiming a place.
TEST_F(ManualServer, ConnectionsWaitingToBeAcceptedLeaveRoomForAnotherTry) {
  constexpr std::size_t Knockers = 2 * MaxSessions;
  std::vector<int> waiting;
  const auto knock = [&] {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, Server.socketPath().c_str(), sizeof address.sun_path - 1);
    const bool taken = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    const int error = errno;
    waiting.push_back(fd);
    return taken ? std::string() : std::strerror(error);
  };
  // Nothing accepted meanwhile: the loop does not turn.
  for (std::size_t i = 0; i < Knockers; ++i) ASSERT_EQ(knock(), "") << "knocker " << i;
  EXPECT_EQ(knock(), "") << "a client's try beside them";
  for (int turn = 0; turn < 8; ++turn) Loop.pumpUntil([] { return false; }, 0);
  EXPECT_EQ(Server.SessionCount(), MaxSessions);
  EXPECT_EQ(Server.SessionCount() + Server.Refused(), Knockers + 1) << "every try reached the server";
  for (const int fd : waiting) ::close(fd);
}

// 31 sessions that queue large replies and never read do not hold up a polite one: its
// call runs within a few loop turns, and the replies held for all of them stay within
// sessions x (MaxUnsentOutput + one reply) at every turn, nothing dropped.
TEST_F(ManualServer, SessionsThatDoNotReadAreHeldBackAndThePoliteOneServed) {
  constexpr std::size_t Readers = 31;
  constexpr std::size_t Reply = 20'002 * 8 + 64;  // a bound on one encoded reply
  constexpr std::size_t Bound = (Readers + 1) * (MaxUnsentOutput + Reply);
  std::size_t mostHeld = 0;
  const auto turn = [&] {
    Loop.pumpUntil([] { return false; }, 0);
    mostHeld = std::max(mostHeld, Server.HeldOutput());
  };
  const std::string hello = EncodeFrame(THelloFrame{AutomationProtocolVersion, TPeerRole::Client, "reader"});
  std::string calls;
  for (std::uint32_t id = 1; id <= 600; ++id) calls += EncodeFrame(TCallFrame{id, Member("FDAT")});
  std::vector<std::unique_ptr<TRawPeer>> readers;
  for (std::size_t i = 0; i < Readers; ++i) {
    readers.push_back(std::make_unique<TRawPeer>(Server.socketPath()));
    readers.back()->Send(hello);
    // What the socket takes now; the rest follows as the server reads.
    (void)::send(readers.back()->Fd, calls.data(), calls.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    for (int t = 0; t < 4; ++t) turn();
  }
  for (int i = 0; i < 200; ++i) turn();
  EXPECT_GE(Server.HeldOutput(), Readers * MaxUnsentOutput);
  TRawPeer polite(Server.socketPath());
  polite.Send(hello + EncodeFrame(TCallFrame{7, Member("NAME")}));
  TFrameReader replies;
  int turns = 0;
  bool answered = false;
  while (!answered && turns < 1000) {
    turn();
    ++turns;
    char buffer[4096];
    for (ssize_t n; (n = ::recv(polite.Fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
      replies.Append(buffer, static_cast<std::size_t>(n));
    for (TFrame frame; replies.Next(frame) == TFrameReader::TResult::Frame;)
      answered = answered || std::holds_alternative<TReplyFrame>(frame);
  }
  EXPECT_TRUE(answered);
  EXPECT_LE(turns, 8);
  EXPECT_LE(mostHeld, Bound);
  for (const auto& reader : readers) EXPECT_FALSE(reader->Closed());
  EXPECT_EQ(Server.SessionCount(), Readers + 1);
}

// Notifications cannot wait like calls: for a peer that never reads, two million of them on
// three subjects (two status bits and go-to-local) hold no more than the cap on unsent
// output and the latest note of each subject; once it reads, the latest state of each
// subject arrives.
TEST_F(ManualServer, NotificationsToAPeerThatDoesNotReadStayUnderTheCap) {
  TRawPeer peer(Server.socketPath());
  peer.Send(EncodeFrame(THelloFrame{AutomationProtocolVersion, TPeerRole::Client, "deaf"}));
  Loop.pumpUntil([&] { return Handler.Opened.size() == 1; }, 1'000);
  ASSERT_EQ(Handler.Opened.size(), 1u);
  constexpr std::size_t NoteBytes = 14;
  std::size_t mostHeld = 0;
  for (int i = 0; i < 2'000'000; ++i) {
    if (i % 3 == 2) {
      Server.notify(1, TNotifyKind::GoToLocal, 0, 0);
    } else {
      Server.notify(1, TNotifyKind::Status, i, i % 3);
    }
    if (i % 1000 == 0) {
      Loop.pumpUntil([] { return false; }, 0);
      mostHeld = std::max(mostHeld, Server.HeldOutput());
    }
  }
  mostHeld = std::max(mostHeld, Server.HeldOutput());
  EXPECT_LE(mostHeld, MaxUnsentOutput + 3 * NoteBytes);
  EXPECT_GE(mostHeld, MaxUnsentOutput - NoteBytes) << "the peer's socket took everything?";
  // Status notes carry their number: the last of bit 0 was 1,999,998, of bit 1 1,999,999.
  TFrameReader in;
  std::map<std::int32_t, std::int32_t> bits;
  int notes = 0;
  bool local = false;
  for (int turn = 0; turn < 100'000 && !(bits[0] == 1'999'998 && bits[1] == 1'999'999); ++turn) {
    char buffer[65536];
    for (ssize_t n; (n = ::recv(peer.Fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
      in.Append(buffer, static_cast<std::size_t>(n));
    for (TFrame frame; in.Next(frame) == TFrameReader::TResult::Frame;) {
      const auto* held = std::get_if<TNotifyFrame>(&frame);
      if (!held) continue;  // the welcome
      const TNotifyFrame& note = *held;
      ++notes;
      if (note.Kind == TNotifyKind::Status) bits[note.B] = note.A;
      local = local || note.Kind == TNotifyKind::GoToLocal;
    }
    Loop.pumpUntil([] { return false; }, 0);
  }
  EXPECT_EQ(Server.HeldOutput(), 0u);
  EXPECT_EQ(bits, (std::map<std::int32_t, std::int32_t>{{0, 1'999'998}, {1, 1'999'999}}));
  EXPECT_TRUE(local);
  EXPECT_LT(notes, 200'000);
  EXPECT_FALSE(peer.Closed());
}

// Large puts and gets from two sessions at once: once drained, the connections' buffers
// keep no more than a drained buffer may, and the heap is trimmed once for the whole
// burst, TrimDelayMs after it; small calls later trim nothing.
TEST_F(ManualServer, DrainedBuffersGiveTheirMemoryBackAndABurstTrimsTheHeapOnce) {
  int trims = 0;
  Server.TrimHeap = [&] { ++trims; };
  TPathCall put = Member("NAME");
  put.Args.push_back(Variant(std::vector<double>(500'000, 2.5)));
  const std::string burst = EncodeFrame(THelloFrame{AutomationProtocolVersion, TPeerRole::Client, "burst"}) +
                            EncodeFrame(TCallFrame{1, put}) + EncodeFrame(TCallFrame{2, Member("BIG")});
  struct TPeer {
    std::unique_ptr<TRawPeer> Raw;
    std::string Out;
    std::size_t Sent = 0;
    TFrameReader In;
    int Replies = 0;
  };
  std::vector<TPeer> peers(2);
  for (TPeer& p : peers) p.Raw = std::make_unique<TRawPeer>(Server.socketPath());
  // Each peer sends what its socket takes and reads what came, between the server's turns.
  const auto exchange = [&](int replies) {
    for (int turn = 0; turn < 100'000; ++turn) {
      bool done = true;
      for (TPeer& p : peers) {
        if (p.Sent < p.Out.size()) {
          const ssize_t n =
              ::send(p.Raw->Fd, p.Out.data() + p.Sent, p.Out.size() - p.Sent, MSG_NOSIGNAL | MSG_DONTWAIT);
          if (n > 0) p.Sent += static_cast<std::size_t>(n);
        }
        char buffer[65536];
        for (ssize_t n; (n = ::recv(p.Raw->Fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
          p.In.Append(buffer, static_cast<std::size_t>(n));
        for (TFrame frame; p.In.Next(frame) == TFrameReader::TResult::Frame;)
          p.Replies += std::holds_alternative<TReplyFrame>(frame) ? 1 : 0;
        done = done && p.Replies == replies;
      }
      if (done) return true;
      Loop.pumpUntil([] { return false; }, 0);
    }
    return false;
  };
  for (TPeer& p : peers) p.Out = burst;
  ASSERT_TRUE(exchange(2));
  EXPECT_EQ(trims, 0) << "not while the burst drains";
  // Kept for the next frames of their size until the quiet time has passed.
  EXPECT_GT(Server.BufferCapacity(), peers.size() * 2 * KeptBufferSmall);
  Loop.pumpUntil([] { return false; }, KeptBufferQuietMs);
  EXPECT_LE(Server.BufferCapacity(), peers.size() * 2 * KeptBufferSmall);
  EXPECT_EQ(trims, 0);
  Loop.pumpUntil([] { return false; }, TrimDelayMs - 1);
  EXPECT_EQ(trims, 0);
  Loop.pumpUntil([] { return false; }, 1);
  EXPECT_EQ(trims, 1);

  for (TPeer& p : peers) {
    p.Out = EncodeFrame(TCallFrame{9, Member("NAME")});
    p.Sent = 0;
  }
  ASSERT_TRUE(exchange(3));
  Loop.pumpUntil([] { return false; }, 10 * TrimDelayMs);
  EXPECT_EQ(trims, 1);
}

// A client on the loop that sent a large upload and read a large reply keeps both
// buffers while such frames keep coming, and gives their memory back once it has been
// idle for the quiet time, with nothing more sent or read.
TEST_F(ManualServer, AnIdleClientGivesALargeFramesMemoryBackAfterTheQuietTime) {
  TAutomationClient client;
  client.SettleOn(Loop);
  ASSERT_EQ(client.Start(Server.socketPath(), TPeerRole::Bridge, "idle"), 0u);
  // Served and read without moving the clock.
  const auto exchange = [&](const std::function<bool()>& done) {
    for (int turn = 0; turn < 100'000 && !done(); ++turn) {
      Loop.pumpUntil([] { return false; }, 0);
      if (!client.processIncoming()) return false;
    }
    return done();
  };
  ASSERT_TRUE(exchange([&] { return client.Welcomed(); }));
  int replies = 0;
  client.OnReply = [&](const TReplyFrame&) { ++replies; };
  TPathCall put = Member("NAME");
  put.Args.push_back(Variant(std::vector<double>(500'000, 2.5)));
  for (int round = 1; round <= 3; ++round) {
    client.send(put);
    client.send(Member("BIG"));
    ASSERT_TRUE(exchange([&] { return replies == 2 * round && !client.HasPendingOutput(); })) << round;
    Loop.pumpUntil([] { return false; }, KeptBufferQuietMs / 2);
    EXPECT_GT(client.BufferCapacity(), 4'000'000u) << "kept between frames of their size " << round;
  }
  Loop.pumpUntil([] { return false; }, KeptBufferQuietMs / 2 - 1);
  EXPECT_GT(client.BufferCapacity(), 4'000'000u);
  Loop.pumpUntil([] { return false; }, 1);
  EXPECT_LE(client.BufferCapacity(), 2 * KeptBufferSmall);
  EXPECT_TRUE(client.Connected());
}

// The listening socket on the manual loop, its accept calls made to fail as when the
// process is out of descriptors.
TEST(AutomationServerAccept, OutOfDescriptorsPausesAcceptingInsteadOfSpinning) {
  TTempDir dir;
  FakeClock clock;
  ManualEventLoop loop(clock);
  TFakeHandler handler(loop);
  TAutomationServer server(loop, handler);
  ASSERT_TRUE(server.Claim(dir.Path("run"))) << server.Error();
  ASSERT_TRUE(server.Listen()) << server.Error();
  const auto realAccept = server.AcceptConnection;
  for (const int error : {EMFILE, ENFILE}) {
    loop.pumpUntil([&] { return server.SessionCount() == 0; }, 1'000);
    int failed = 0;
    server.AcceptConnection = [&](int) {
      ++failed;
      errno = error;
      return -1;
    };
    TRawPeer peer(server.socketPath());
    ASSERT_TRUE(peer.Ok);
    // Many turns of the loop at one instant: one failed accept, then the pause.
    for (int i = 0; i < 200; ++i) loop.pumpUntil([] { return false; }, 0);
    EXPECT_EQ(failed, 1) << error;
    // Each pause over, one more try.
    for (int pause = 1; pause <= 3; ++pause) {
      loop.pumpUntil([&] { return failed > pause; }, AcceptPauseMs);
      for (int i = 0; i < 50; ++i) loop.pumpUntil([] { return false; }, 0);
      EXPECT_EQ(failed, pause + 1) << error;
    }
    // Descriptors again: the waiting peer is served.
    server.AcceptConnection = realAccept;
    loop.pumpUntil([&] { return server.SessionCount() == 1; }, 2 * AcceptPauseMs);
    EXPECT_EQ(server.SessionCount(), 1u) << error;
    const std::string hello = EncodeFrame(THelloFrame{AutomationProtocolVersion, TPeerRole::Client, "x"});
    peer.Send(hello);
    loop.pumpUntil([&] { return handler.Opened.size() == 1; }, 1'000);
    EXPECT_EQ(handler.Opened.size(), 1u) << error;
    handler.Opened.clear();
  }
}

// The same with the system's own failure: a child process uses up every descriptor of a
// lowered limit while a peer waits to be accepted.
TEST(AutomationServerAccept, AtAChildsDescriptorLimitAcceptingPausesAndResumes) {
  TTempDir dir;
  const std::string folder = dir.Path("run");
  int ready[2], connected[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(connected), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FakeClock clock;
    ManualEventLoop loop(clock);
    TFakeHandler handler(loop);
    TAutomationServer server(loop, handler);
    if (!server.Claim(folder) || !server.Listen()) ::_exit(10);
    const auto systemAccept = server.AcceptConnection;
    // The undefined-behaviour checker needs descriptors to judge a type it has not seen
    // yet: the whole pause is gone through once while there are some.
    {
      int once = 0;
      server.AcceptConnection = [&](int fd) {
        if (once++ > 0) return systemAccept(fd);
        errno = EMFILE;
        return -1;
      };
      TRawPeer warm(server.socketPath());
      loop.pumpUntil([&] { return server.SessionCount() == 1; }, 3 * AcceptPauseMs);
    }
    loop.pumpUntil([&] { return server.SessionCount() == 0; }, 1'000);
    int failed = 0;
    server.AcceptConnection = [&](int fd) {
      const int r = systemAccept(fd);
      if (r < 0 && (errno == EMFILE || errno == ENFILE)) ++failed;
      return r;
    };
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    int top = 0;
    for (int fd = 0; fd < 4096; ++fd)
      if (::fcntl(fd, F_GETFD) >= 0) top = fd;
    limit.rlim_cur = static_cast<rlim_t>(top + 8);
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(11);
    std::vector<int> spare;
    for (int fd; (fd = ::dup(0)) >= 0;) spare.push_back(fd);
    if (errno != EMFILE || spare.empty()) ::_exit(12);
    (void)!::write(ready[1], "r", 1);
    char byte;
    if (::read(connected[0], &byte, 1) != 1) ::_exit(13);
    for (int i = 0; i < 200; ++i) loop.pumpUntil([] { return false; }, 0);
    if (failed != 1 || server.SessionCount() != 0) ::_exit(14);
    ::close(spare.back());
    loop.pumpUntil([&] { return server.SessionCount() == 1; }, 2 * AcceptPauseMs);
    // Taking the freed descriptor leaves none again: the next try fails once more and
    // pauses, where a spinning loop would have failed thousands of times.
    ::_exit(server.SessionCount() == 1 && failed == 2 ? 0 : 20 + static_cast<int>(server.SessionCount()) * 10 + failed);
  }
  ::close(ready[1]);
  ::close(connected[0]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  TRawPeer peer(folder + "/" + AutomationSocketName(0));
  ASSERT_TRUE(peer.Ok);
  ASSERT_EQ(::write(connected[1], "c", 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ::close(ready[0]);
  ::close(connected[1]);
}

// ---- The hold rules, on real sockets and a clock the test moves ----

// A loop that polls the real sockets while its clock moves only when the test moves it.
class TManualClockPollLoop : public TEventLoopBase {
 public:
  explicit TManualClockPollLoop(FakeClock& clock) : TEventLoopBase(clock) {}

 protected:
  bool WaitUntil(std::int64_t) override {
    ::poll(nullptr, 0, 1);
    return true;
  }
};

// A frame of `whole` bytes, prefix included: a call whose one argument pads it.
std::string CallOfLength(std::uint32_t id, std::size_t whole, const std::string& member = "NAME") {
  TPathCall call = Member(member);
  call.Args.push_back(Variant(std::string()));
  const std::size_t bare = EncodeFrame(TCallFrame{id, call}).size();
  call.Args[0] = Variant(std::string(whole - bare, 'x'));
  return EncodeFrame(TCallFrame{id, call});
}

// What a whole encoded frame costs decoded.
std::size_t CostOf(const std::string& frame) {
  std::size_t cost = 0;
  std::string error;
  EXPECT_TRUE(MeasureFramePayload(static_cast<TFrameType>(frame[4]), std::string_view(frame).substr(5), cost, error))
      << error;
  return cost;
}

// One server with its handler on the manual-clock poll loop; peers of this user with
// made-up pids, BridgePid the bridge's.
struct THoldBed {
  static constexpr std::int64_t BridgePid = 4242;
  THoldBed() {
    EXPECT_TRUE(Server.Claim(Dir.Path("run"))) << Server.Error();
    EXPECT_TRUE(Server.Listen()) << Server.Error();
    Server.ReadCredentials = [this](int, TPeerCredentials& peer) {
      peer.Uid = ::geteuid();
      // Connections are accepted in the order they were made: a batch's pids in line.
      if (PidsInLine.empty()) {
        peer.Pid = static_cast<pid_t>(NextPid++);
      } else {
        peer.Pid = static_cast<pid_t>(PidsInLine.front());
        PidsInLine.pop_front();
      }
      return true;
    };
    Server.BridgeCheck = [](std::int64_t pid) { return pid == BridgePid; };
  }
  ~THoldBed() { Server.Stop(); }

  // Turns the loop until `done`; false once nothing moved for Patience of real time, on
  // the server or in what `progress` shows of the test's peers, or after WaitCeilingTimes
  // Patience while things still moved (stallers that reconnect move for ever). A wait that
  // gives up names itself by its caller's line.
  bool Until(const std::function<bool()>& done, const std::function<std::size_t()>& progress = nullptr,
             const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    return UntilDoneOrStillNamed<TProgress>(
        file, line, done,
        [&] {
          Loop.pumpUntil([] { return false; }, 0);
          ::poll(nullptr, 0, 0);
        },
        [&] {
          TProgress now = ServerProgress(Server, Handler);
          if (progress) now.push_back(progress());
          return now;
        },
        Patience);
  }
  // Enough turns for the server to act on what is there.
  void Turns() {
    for (int i = 0; i < 50; ++i) Loop.pumpUntil([] { return false; }, 0);
  }
  // Moves the clock by `ms` a tick at a time, turning the loop at each: the server serves
  // all the while. (The clock moved at once is a stretch in which the loop ran something
  // else: the served clock leaves it out.)
  void Pass(std::int64_t ms) {
    while (ms > 0) {
      const std::int64_t step = std::min(ms, ServedTickMs);
      Clock.AdvanceMs(step);
      Turns();
      ms -= step;
    }
  }
  // Sends what the socket takes, turning the loop, until all is sent or `stop`.
  std::size_t Send(const TRawPeer& peer, const std::string& bytes, const std::function<bool()>& stop = nullptr) {
    std::size_t sent = 0;
    Until(
        [&] {
          const ssize_t n = ::send(peer.Fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
          if (n > 0) sent += static_cast<std::size_t>(n);
          MostHeld = std::max(MostHeld, Server.HeldInput());
          return sent == bytes.size() || (n < 0 && errno == EPIPE) || (stop && stop());
        },
        [&] { return sent; });
    return sent;
  }
  // A greeted session.
  std::unique_ptr<TRawPeer> Peer(TPeerRole role = TPeerRole::Client, std::int64_t pid = 0) {
    if (pid) NextPid = pid;
    auto peer = std::make_unique<TRawPeer>(Server.socketPath());
    const std::size_t opened = Handler.Opened.size();
    peer->Send(EncodeFrame(THelloFrame{AutomationProtocolVersion, role, "bed"}));
    EXPECT_TRUE(Until([&] { return Handler.Opened.size() == opened + 1; }));
    if (pid) NextPid = 1000 + static_cast<std::int64_t>(Handler.Opened.size()) * 10;
    return peer;
  }
  // A polite peer in the middle of a frame of `whole` bytes: it holds exactly that.
  std::unique_ptr<TRawPeer> Filler(std::size_t whole) {
    auto peer = Peer();
    const std::size_t before = Server.HeldInput();
    const std::string frame = CallOfLength(1, whole);
    EXPECT_EQ(Send(*peer, frame.substr(0, whole - 1)), whole - 1);
    EXPECT_TRUE(Until([&] { return AllSentWasRead(peer->Fd) && Server.HeldInput() == before + whole; }))
        << Server.HeldInput() << " after " << before << " + " << whole;
    return peer;
  }
  // Fillers holding `total` bytes together.
  void FillTo(std::size_t total, std::size_t chunk = MaxFrameBytes + 4) {
    while (Server.HeldInput() < total) {
      const std::size_t left = total - Server.HeldInput();
      Fillers.push_back(Filler(std::min<std::size_t>(left, chunk)));
    }
  }
  // A session whose replies lie unread past MaxUnsentOutput, so its calls wait queued;
  // then `calls` more calls of `frame`s.
  std::unique_ptr<TRawPeer> Stuck(std::size_t calls, const std::function<std::string(std::uint32_t)>& frame) {
    auto peer = Peer();
    peer->Send(EncodeFrame(TCallFrame{1, Member("PAST")}));
    EXPECT_TRUE(Until([&] { return Server.HeldOutput() > MaxUnsentOutput; }));
    for (std::uint32_t id = 2; id < calls + 2; ++id) Send(*peer, frame(id));
    EXPECT_TRUE(Until([&] { return AllSentWasRead(peer->Fd); }));
    return peer;
  }
  // What a peer read so far: its replies, and whether its stream ended.
  struct TInbox {
    TFrameReader In;
    std::vector<TReplyFrame> Replies;
    bool Ended = false;
  };
  // Reads at most `atMost` bytes of what has arrived.
  void Read(const TRawPeer& peer, TInbox& box, std::size_t atMost = ~std::size_t{0}) {
    char buffer[65536];
    for (std::size_t taken = 0; taken < atMost;) {
      const ssize_t n = ::recv(peer.Fd, buffer, std::min(sizeof buffer, atMost - taken), MSG_DONTWAIT);
      if (n == 0) box.Ended = true;
      if (n <= 0) break;
      taken += static_cast<std::size_t>(n);
      box.In.Append(buffer, static_cast<std::size_t>(n));
    }
    for (TFrame frame; box.In.Next(frame) == TFrameReader::TResult::Frame;)
      if (auto* reply = std::get_if<TReplyFrame>(&frame)) box.Replies.push_back(std::move(*reply));
  }
  // Reads until the server has closed the stream.
  TInbox ReadToEnd(const TRawPeer& peer) {
    TInbox box;
    EXPECT_TRUE(Until(
        [&] {
          Read(peer, box);
          return box.Ended;
        },
        [&] { return box.In.Buffered() + box.Replies.size(); }));
    return box;
  }

  TTempDir Dir;
  FakeClock Clock;
  TManualClockPollLoop Loop{Clock};
  TFakeHandler Handler{Loop};
  TAutomationServer Server{Loop, Handler};
  std::int64_t NextPid = 1000;
  // The pids of connections made and not yet accepted, in the order they were made.
  std::deque<std::int64_t> PidsInLine;
  std::vector<std::unique_ptr<TRawPeer>> Fillers;
  std::size_t MostHeld = 0;
};

// Every row of the hold table in remote/AutomationServer.h, driven from just below its
// bound (nothing waits, nothing is closed) and from just above (the right connection
// waits, or the right session is closed with its reason). Each row and side is a case of
// its own, on a bed of its own: together they take minutes under the sanitizers, which
// the suite's shards share out.
constexpr std::size_t Probe = 1u << 20;
struct THoldRow {
  const char* Rule;
  std::function<void(THoldBed& bed, bool above)> Drive;
};
const THoldRow HoldRows[] = {
    {"a frame is admitted whole while the held input with it stays within the cap",
     [](THoldBed& bed, bool above) {
       bed.FillTo(MaxHeldInput - Probe + (above ? 1 : 0));
       auto probe = bed.Peer();
       const std::string frame = CallOfLength(7, Probe);
       const std::size_t sent = bed.Send(*probe, frame, [&] { return bed.Server.WaitingForRoom() > 0; });
       bed.Turns();
       EXPECT_EQ(bed.Server.WaitingForRoom(), above ? 1u : 0u);
       EXPECT_EQ(AllSentWasRead(probe->Fd) && sent == frame.size(), !above);
       EXPECT_LE(bed.MostHeld, MaxHeldInput);
       for (const auto& filler : bed.Fillers) EXPECT_FALSE(filler->Closed());
       EXPECT_FALSE(probe->Closed());
       if (!above) return;
       // Room again: it is read to its end and answered.
       bed.Fillers.front().reset();
       EXPECT_EQ(bed.Send(*probe, frame.substr(sent)), frame.size() - sent);
       EXPECT_TRUE(bed.Until([&] { return bed.Handler.Order.size() == 1; }));
     }},
    {"a frame up to SmallFrameBytes is read at a full cap",
     [](THoldBed& bed, bool above) {
       bed.FillTo(MaxHeldInput);
       auto probe = bed.Peer();
       bed.Send(*probe, CallOfLength(7, SmallFrameBytes + (above ? 1 : 0)));
       bed.Turns();
       EXPECT_EQ(bed.Handler.Order.size(), above ? 0u : 1u);
       EXPECT_EQ(bed.Server.WaitingForRoom(), above ? 1u : 0u);
       EXPECT_FALSE(probe->Closed());
     }},
    {"the queue takes MaxQueuedCalls calls",
     [](THoldBed& bed, bool above) {
       auto peer = bed.Stuck(MaxQueuedCalls + (above ? 1 : 0), [](std::uint32_t id) {
         return EncodeFrame(TCallFrame{id, Member("NAME")});
       });
       bed.Turns();
       EXPECT_EQ(bed.Server.QueuedCalls(), MaxQueuedCalls);
       // The one past it is read (small frames come in one piece) but not taken.
       EXPECT_EQ(bed.Server.HeldInput() > bed.Server.QueuedCalls() * CostOf(EncodeFrame(TCallFrame{2, Member("NAME")})),
                 above);
       EXPECT_FALSE(peer->Closed());
     }},
    {"the queue's bytes count the incoming frame",
     [](THoldBed& bed, bool above) {
       const std::string first = CallOfLength(2, 8u << 20);
       const std::size_t rest = MaxQueuedBytes - CostOf(first) + (above ? 1 : 0);
       std::string second = CallOfLength(3, 8u << 20);
       second = CallOfLength(3, second.size() + rest - CostOf(second));
       ASSERT_EQ(CostOf(first) + CostOf(second), MaxQueuedBytes + (above ? 1 : 0));
       auto peer = bed.Stuck(2, [&](std::uint32_t id) { return id == 2 ? first : second; });
       bed.Turns();
       EXPECT_EQ(bed.Server.QueuedCalls(), above ? 1u : 2u);
       EXPECT_FALSE(peer->Closed());
     }},
    {"a peer whose replies wait is a non-reader after NonReaderMs without taking a byte",
     [](THoldBed& bed, bool above) {
       auto peer = bed.Stuck(MaxQueuedCalls, [](std::uint32_t id) { return EncodeFrame(TCallFrame{id, Member("NAME")}); });
       // The frame in front is read to its end; what follows it only once the peer counts
       // as a non-reader.
       EXPECT_EQ(bed.Send(*peer, CallOfLength(99, 4u << 20)), 4u << 20);
       EXPECT_TRUE(bed.Until([&] { return AllSentWasRead(peer->Fd); }));
       bed.Send(*peer, EncodeFrame(TCallFrame{100, Member("NAME")}), [] { return true; });
       bed.Turns();
       bed.Clock.AdvanceMs(NonReaderMs - 1);
       bed.Turns();
       EXPECT_FALSE(AllSentWasRead(peer->Fd));
       if (above) {
         bed.Clock.AdvanceMs(1);
         EXPECT_TRUE(bed.Until([&] { return AllSentWasRead(peer->Fd); }));
       }
       EXPECT_FALSE(peer->Closed());
     }},
    {"a non-reader holds MaxSessionInput at most; sending past it closes it with its reason",
     [](THoldBed& bed, bool above) {
       auto peer = bed.Stuck(MaxQueuedCalls, [](std::uint32_t id) { return EncodeFrame(TCallFrame{id, Member("NAME")}); });
       bed.Clock.AdvanceMs(NonReaderMs);
       bed.Turns();
       const std::size_t held = bed.Server.HeldInput();
       const std::string upload = CallOfLength(99, 12u << 20) + CallOfLength(100, 12u << 20);
       const std::size_t bound = MaxSessionInput - held;
       EXPECT_EQ(bed.Send(*peer, upload.substr(0, bound + (above ? 1 : 0))), bound + (above ? 1 : 0));
       EXPECT_TRUE(bed.Until([&] { return AllSentWasRead(peer->Fd); }));
       bed.Turns();
       EXPECT_EQ(bed.Server.ClosedUnread(), above ? 1u : 0u);
       if (!above) {
         EXPECT_EQ(bed.Server.HeldInput(), MaxSessionInput);
         EXPECT_FALSE(peer->Closed());
         return;
       }
       // Closed: its socket says it may write, the write fails at once, and the reason is
       // still there to read, answering the first call not run.
       pollfd writable{peer->Fd, POLLOUT, 0};
       EXPECT_EQ(::poll(&writable, 1, 0), 1);
       EXPECT_NE(writable.revents & POLLOUT, 0);
       EXPECT_EQ(::send(peer->Fd, "x", 1, MSG_NOSIGNAL | MSG_DONTWAIT), -1);
       EXPECT_EQ(errno, EPIPE);
       const auto got = bed.ReadToEnd(*peer);
       ASSERT_FALSE(got.Replies.empty());
       EXPECT_EQ(got.Replies.back().Status, StatusConnectionLost);
       EXPECT_EQ(got.Replies.back().Id, 2u) << "the first call not run";
       EXPECT_NE(got.Replies.back().Message.find("were not run"), std::string::npos);
     }},
    {"at the cap the non-reader gives way, a peer reading a large reply does not",
     [](THoldBed& bed, bool above) {
       // Both hold calls behind replies of more than MaxUnsentOutput; the reader takes a
       // little of its reply now and then, the other nothing.
       const auto call = [](std::uint32_t id) { return CallOfLength(id, 256u << 10); };
       auto reader = bed.Stuck(MaxQueuedCalls, call);
       auto deaf = bed.Stuck(MaxQueuedCalls, call);
       bed.FillTo(MaxHeldInput - Probe / 2);
       auto probe = bed.Peer();
       bed.Send(*probe, CallOfLength(7, Probe), [&] { return bed.Server.WaitingForRoom() > 0; });
       EXPECT_EQ(bed.Server.WaitingForRoom(), 1u);
       bed.Clock.AdvanceMs(NonReaderMs - 1);
       THoldBed::TInbox taken;
       bed.Read(*reader, taken, 4096);
       bed.Turns();
       if (above) {
         bed.Clock.AdvanceMs(1);
         bed.Turns();
       }
       EXPECT_EQ(bed.Server.ClosedUnread(), above ? 1u : 0u);
       EXPECT_EQ(bed.Server.WaitingForRoom(), above ? 0u : 1u);
       EXPECT_FALSE(reader->Closed());
       for (const auto& filler : bed.Fillers) EXPECT_FALSE(filler->Closed());
       EXPECT_FALSE(probe->Closed());
       if (!above) return;
       const auto got = bed.ReadToEnd(*deaf);
       ASSERT_FALSE(got.Replies.empty());
       EXPECT_EQ(got.Replies.back().Status, StatusConnectionLost);
       EXPECT_EQ(got.Replies.back().Id, 2u);
     }},
    {"a non-reader gives way at the cap whatever its next frame holds so far (5 bytes here)",
     [](THoldBed& bed, bool above) {
       // Its one call answered and the reply lying unread; of its next call, the largest,
       // only the prefix and the type came: no call id, yet the whole length is reserved.
       auto deaf = bed.Stuck(0, nullptr);
       bed.Send(*deaf, CallOfLength(2, MaxFrameBytes + 4).substr(0, 5));
       EXPECT_TRUE(bed.Until([&] { return AllSentWasRead(deaf->Fd); }));
       EXPECT_GE(bed.Server.HeldInput(), MaxFrameBytes + 4);
       bed.FillTo(MaxHeldInput - Probe / 2);
       auto probe = bed.Peer();
       bed.Send(*probe, CallOfLength(7, Probe), [&] { return bed.Server.WaitingForRoom() > 0; });
       EXPECT_EQ(bed.Server.WaitingForRoom(), 1u);
       bed.Clock.AdvanceMs(NonReaderMs - 1);
       bed.Turns();
       if (above) {
         bed.Clock.AdvanceMs(1);
         bed.Turns();
       }
       EXPECT_EQ(bed.Server.ClosedUnread(), above ? 1u : 0u);
       EXPECT_EQ(bed.Server.WaitingForRoom(), above ? 0u : 1u);
       for (const auto& filler : bed.Fillers) EXPECT_FALSE(filler->Closed());
       EXPECT_FALSE(probe->Closed());
       if (!above) {
         EXPECT_FALSE(deaf->Closed());
         return;
       }
       const auto got = bed.ReadToEnd(*deaf);
       ASSERT_EQ(got.Replies.size(), 2u);
       EXPECT_EQ(got.Replies[0].Status, 0u) << "its answered call";
       EXPECT_EQ(got.Replies[1].Id, 0u) << "no call of it was read and not run";
       EXPECT_EQ(got.Replies[1].Status, StatusConnectionLost);
       EXPECT_NE(got.Replies[1].Message.find("unread"), std::string::npos) << got.Replies[1].Message;
       EXPECT_NE(got.Replies[1].Message.find("were not run"), std::string::npos) << got.Replies[1].Message;
     }},
    {"an admitted frame that got less than half of MinUploadBytes when its first window ends gives way to frames waiting for room",
     [](THoldBed& bed, bool above) {
       // Five sessions send the head of a frame that fills a fifth of the cap and stop; the
       // first then sends half of MinUploadBytes within its first window (a sender at the
       // rate, given UploadLateMs more), the second a byte less (a drip, which is not). A
       // polite 100 KB call and a polite call of the largest size wait for room; small calls
       // go through meanwhile.
       const std::size_t declared = MaxHeldInput / 5;
       const std::string large = CallOfLength(1, declared);
       std::vector<std::unique_ptr<TRawPeer>> stopped;
       for (int i = 0; i < 5; ++i) {
         stopped.push_back(bed.Peer());
         bed.Send(*stopped.back(), large.substr(0, 4096));
         EXPECT_TRUE(bed.Until([&] { return AllSentWasRead(stopped.back()->Fd); }));
       }
       EXPECT_EQ(bed.Server.HeldInput(), 5 * declared);
       TRawPeer& moving = *stopped.front();  // the first in line, were it not moving
       auto small = bed.Peer();
       const auto smallAnswered = [&](std::uint32_t id) {
         small->Send(EncodeFrame(TCallFrame{id, Member("NAME")}));
         return bed.Until([&] { return bed.Handler.Order.size() == id; });
       };
       EXPECT_TRUE(smallAnswered(1));
       auto hundred = bed.Peer();
       auto largest = bed.Peer();
       const std::string hundredCall = CallOfLength(2, 100'000, "HUNDRED");
       const std::string largestCall = CallOfLength(3, MaxFrameBytes + 4, "LARGEST");
       EXPECT_EQ(bed.Send(*hundred, hundredCall), hundredCall.size());
       const std::size_t largestSent =
           bed.Send(*largest, largestCall, [&] { return bed.Server.WaitingForRoom() == 2; });
       bed.Turns();
       EXPECT_EQ(bed.Server.WaitingForRoom(), 2u);
       bed.Pass(StalledUploadMs / 2);
       bed.Send(moving, large.substr(4096, MinUploadBytes / 2));
       bed.Send(*stopped[1], large.substr(4096, MinUploadBytes / 2 - 1));
       EXPECT_TRUE(bed.Until([&] { return AllSentWasRead(moving.Fd) && AllSentWasRead(stopped[1]->Fd); }));
       bed.Pass(StalledUploadMs / 2 - 1);
       EXPECT_TRUE(smallAnswered(2));
       if (above) bed.Pass(1);
       // Room for the 100 KB call takes one stopped upload (the one holding most, the
       // first of equals, which the moving one would have been: the one a byte short of
       // half), for the largest one more.
       EXPECT_EQ(bed.Server.ClosedStalled(), above ? 2u : 0u);
       EXPECT_EQ(bed.Server.WaitingForRoom(), above ? 0u : 2u);
       EXPECT_EQ(bed.Server.ClosedUnread(), 0u);
       EXPECT_FALSE(moving.Closed());
       EXPECT_FALSE(hundred->Closed());
       EXPECT_FALSE(largest->Closed());
       // The cap, beside what is read whatever is held: each waiting frame's prefix and
       // the small calls.
       EXPECT_LE(bed.MostHeld, MaxHeldInput + SmallFrameBytes);
       if (!above) {
         for (const auto& peer : stopped) EXPECT_FALSE(peer->Closed());
         return;
       }
       EXPECT_EQ(bed.Send(*largest, largestCall.substr(largestSent)), largestCall.size() - largestSent);
       EXPECT_TRUE(bed.Until([&] { return bed.Handler.Order.size() == 4; }));
       EXPECT_EQ(bed.Handler.Order, (std::vector<std::string>{"NAME", "NAME", "HUNDRED", "LARGEST"}));
       EXPECT_TRUE(smallAnswered(5));
       EXPECT_LE(bed.MostHeld, MaxHeldInput + SmallFrameBytes);
       int closed = 0;
       for (std::size_t i = 1; i < stopped.size(); ++i) {
         if (i > 2) {
           EXPECT_FALSE(stopped[i]->Closed()) << "room enough without it " << i;
           continue;
         }
         const auto got = bed.ReadToEnd(*stopped[i]);
         ++closed;
         ASSERT_EQ(got.Replies.size(), 1u) << i;
         EXPECT_EQ(got.Replies[0].Id, 0u) << "its call was never read";
         EXPECT_EQ(got.Replies[0].Status, StatusConnectionLost);
         EXPECT_NE(got.Replies[0].Message.find("took less than 256 KiB in 2 s"), std::string::npos) << got.Replies[0].Message;
       }
       EXPECT_EQ(closed, 2);
     }},
    {"uploads that drip a byte every 1.5 s keep a polite call of the largest size waiting StalledUploadMs at most",
     [](THoldBed& bed, bool above) {
       // Five sessions declare frames of a fifth of the cap (13 MB), all admitted, and send
       // one byte of them every 1.5 s: far below MinUploadBytes a window.
       const std::size_t declared = MaxHeldInput / 5;
       const std::string large = CallOfLength(1, declared);
       std::vector<std::unique_ptr<TRawPeer>> drips;
       std::vector<std::size_t> sent;
       for (int i = 0; i < 5; ++i) {
         drips.push_back(bed.Peer());
         sent.push_back(bed.Send(*drips.back(), large.substr(0, 8)));
         EXPECT_TRUE(bed.Until([&] { return AllSentWasRead(drips.back()->Fd); }));
       }
       EXPECT_EQ(bed.Server.HeldInput(), 5 * declared);
       auto polite = bed.Peer();
       const std::string call = CallOfLength(2, MaxFrameBytes + 4, "LARGEST");
       const std::size_t politeSent = bed.Send(*polite, call, [&] { return bed.Server.WaitingForRoom() == 1; });
       bed.Turns();
       ASSERT_EQ(bed.Server.WaitingForRoom(), 1u);
       const auto drip = [&] {
         for (std::size_t i = 0; i < drips.size(); ++i) bed.Send(*drips[i], large.substr(sent[i]++, 1));
         bed.Turns();
       };
       bed.Pass(1500);
       drip();
       bed.Pass(StalledUploadMs - 1500 - 1);
       EXPECT_EQ(bed.Server.ClosedStalled(), 0u);
       EXPECT_EQ(bed.Server.WaitingForRoom(), 1u);
       if (!above) {
         for (const auto& peer : drips) EXPECT_FALSE(peer->Closed());
         return;
       }
       bed.Pass(1);
       // Room for it takes two of them.
       EXPECT_EQ(bed.Server.ClosedStalled(), 2u);
       EXPECT_EQ(bed.Server.WaitingForRoom(), 0u);
       EXPECT_EQ(bed.Send(*polite, call.substr(politeSent)), call.size() - politeSent);
       EXPECT_TRUE(bed.Until([&] { return bed.Handler.Order.size() == 1; }));
       EXPECT_EQ(bed.Handler.Order, std::vector<std::string>{"LARGEST"});
       const auto got = bed.ReadToEnd(*drips[0]);
       ASSERT_EQ(got.Replies.size(), 1u);
       EXPECT_EQ(got.Replies[0].Status, StatusConnectionLost);
       EXPECT_NE(got.Replies[0].Message.find("took less than 256 KiB in 2 s"), std::string::npos)
           << got.Replies[0].Message;
     }},
    {"stopped uploads waiting in line never go before a polite call",
     [](THoldBed& bed, bool above) {
       // 28 sessions send the prefix of a frame of the largest size and 8 bytes of it, and
       // stop: the first are admitted, the rest wait in line, a millisecond later. A polite
       // call of that size sent 1 s later waits with them, and goes first: the admitted ones
       // lose their room to it StalledUploadMs after their admission (a drip is given no
       // lateness), and those in line are closed as stopped a millisecond later,
       // StalledUploadMs after they began to wait.
       const std::string large = CallOfLength(1, MaxFrameBytes + 4);
       const std::size_t admitted = MaxHeldInput / (MaxFrameBytes + 4);
       std::vector<std::unique_ptr<TRawPeer>> stopped;
       for (std::size_t i = 0; i < 28; ++i) {
         if (i == admitted) bed.Pass(1);
         stopped.push_back(bed.Peer());
         bed.Send(*stopped.back(), large.substr(0, 12));
         bed.Turns();
       }
       ASSERT_EQ(bed.Server.WaitingForRoom(), 28 - admitted);
       bed.Pass(999);
       auto polite = bed.Peer();
       const std::string call = CallOfLength(2, MaxFrameBytes + 4, "LARGEST");
       const std::size_t politeSent =
           bed.Send(*polite, call, [&] { return bed.Server.WaitingForRoom() == 28 - admitted + 1; });
       bed.Turns();
       bed.Pass(StalledUploadMs - 1000 - 1);
       EXPECT_EQ(bed.Server.ClosedStalled(), 0u);
       EXPECT_EQ(bed.Server.WaitingForRoom(), 28 - admitted + 1);
       if (!above) return;
       bed.Pass(1);
       // The admitted ones gave their room: the polite call is read on, first in line (the
       // next in line took what was left).
       EXPECT_EQ(bed.Server.ClosedStalled(), admitted);
       EXPECT_LT(bed.Server.WaitingForRoom(), 28 - admitted);
       EXPECT_EQ(bed.Send(*polite, call.substr(politeSent)), call.size() - politeSent);
       EXPECT_TRUE(bed.Until([&] { return bed.Handler.Order.size() == 1; }));
       EXPECT_EQ(bed.Handler.Order, std::vector<std::string>{"LARGEST"});
       bed.Pass(1);
       // Those still in line are closed as stopped, but for the last, alone in line and
       // so in nobody's way; its answered call's room went to the one before it.
       EXPECT_EQ(bed.Server.ClosedStalled(), 28 - admitted - 1);
       EXPECT_EQ(bed.Server.WaitingForRoom(), 1u);
       EXPECT_FALSE(polite->Closed());
     }},
    {"the bridge is read past the cap and closes no polite peer",
     [](THoldBed& bed, bool above) {
       bed.FillTo(MaxHeldInput - Probe + (above ? 1 : 0));
       auto bridge = bed.Peer(TPeerRole::Bridge, THoldBed::BridgePid);
       const std::string frame = CallOfLength(7, Probe);
       EXPECT_EQ(bed.Send(*bridge, frame), frame.size());
       EXPECT_TRUE(bed.Until([&] { return bed.Handler.Order.size() == 1; }));
       EXPECT_EQ(bed.Server.WaitingForRoom(), 0u);
       EXPECT_EQ(bed.Server.ClosedUnread(), 0u);
       for (const auto& filler : bed.Fillers) EXPECT_FALSE(filler->Closed());
     }},
};

class AutomationServerHoldRows : public ::testing::TestWithParam<std::tuple<std::size_t, bool>> {};

TEST_P(AutomationServerHoldRows, EveryRowFromJustBelowAndJustAbove) {
  const auto [index, above] = GetParam();
  const THoldRow& row = HoldRows[index];
  SCOPED_TRACE(std::string(row.Rule) + (above ? ", just above" : ", just below"));
  THoldBed bed;
  row.Drive(bed, above);
}

INSTANTIATE_TEST_SUITE_P(Table, AutomationServerHoldRows,
                         ::testing::Combine(::testing::Range(std::size_t{0}, std::size(HoldRows)), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<std::size_t, bool>>& param) {
                           return "Row" + std::to_string(std::get<0>(param.param)) +
                                  (std::get<1>(param.param) ? "JustAbove" : "JustBelow");
                         });

// Frames still coming in whole are admitted by their declared length while it fits the
// cap; the one that does not fit waits unread, is not closed, and is read once a peer
// leaves. Short calls of others are served meanwhile. (On the bed's clock, which does not
// move: no upload counts as stopped.)
TEST(AutomationServerHoldRules, UnfinishedFramesBeyondTheByteCapWaitUnreadAndAreReadOnceRoomFrees) {
  THoldBed bed;
  auto good = bed.Peer();
  const std::string partial = UnfinishedCallFrame();
  const std::size_t fit = MaxHeldInput / (MaxFrameBytes + 4);
  std::vector<std::unique_ptr<TRawPeer>> peers;
  for (std::size_t i = 0; i < fit; ++i) {
    peers.push_back(bed.Peer());
    ASSERT_EQ(bed.Send(*peers.back(), partial), partial.size()) << i;
    ASSERT_TRUE(bed.Until([&] { return AllSentWasRead(peers.back()->Fd); })) << i;
  }
  EXPECT_EQ(bed.Server.HeldInput(), fit * (MaxFrameBytes + 4));
  peers.push_back(bed.Peer());
  TRawPeer& late = *peers.back();
  const std::size_t sent = bed.Send(late, partial, [&] { return bed.Server.WaitingForRoom() == 1; });
  bed.Turns();
  EXPECT_EQ(bed.Server.WaitingForRoom(), 1u);
  EXPECT_LE(bed.Server.HeldInput(), MaxHeldInput);
  for (const auto& peer : peers) EXPECT_FALSE(peer->Closed());
  good->Send(EncodeFrame(TCallFrame{1, Member("SESSION")}));
  THoldBed::TInbox reply;
  EXPECT_TRUE(bed.Until([&] {
    bed.Read(*good, reply);
    return !reply.Replies.empty();
  }));
  // One leaves: the waiting frame is admitted and read to its end.
  peers.front().reset();
  EXPECT_EQ(bed.Send(late, partial.substr(sent)), partial.size() - sent);
  EXPECT_TRUE(bed.Until([&] { return AllSentWasRead(late.Fd) && bed.Server.WaitingForRoom() == 0; }));
  EXPECT_FALSE(late.Closed());
  peers.clear();
  EXPECT_TRUE(bed.Until([&] { return bed.Server.HeldInput() == 0; }));
}

// A session closed while one of its calls runs (a call that waits, as a single sweep
// under a bus trigger does for minutes): the call runs to its end and its own reply comes
// first, then the reason, with the first call read and not run, or Id 0 when none was;
// never two replies with one Id, and nothing after the running call is run.
// Room freed goes to the frames in line whose bytes are here (ReadAheadBytes of them)
// first, the oldest wait first, and only then to one of which the prefix and a few bytes
// came, however long it has waited.
TEST(AutomationServerHoldRules, RoomFreedGoesToReadyFramesInLineOldestFirst) {
  THoldBed bed;
  const std::string large = CallOfLength(1, MaxFrameBytes + 4);
  const std::size_t fit = MaxHeldInput / (MaxFrameBytes + 4);
  std::vector<std::unique_ptr<TRawPeer>> holders;
  for (std::size_t i = 0; i < fit; ++i) {
    holders.push_back(bed.Peer());
    ASSERT_EQ(bed.Send(*holders.back(), large.substr(0, large.size() - 1)), large.size() - 1);
    ASSERT_TRUE(bed.Until([&] { return AllSentWasRead(holders.back()->Fd); }));
  }
  auto few = bed.Peer();
  bed.Send(*few, large.substr(0, 12));
  ASSERT_TRUE(bed.Until([&] { return bed.Server.WaitingForRoom() == 1; }));
  std::vector<std::unique_ptr<TRawPeer>> ready;
  std::vector<std::string> calls;
  std::vector<std::size_t> sent;
  for (const char* member : {"FIRST", "SECOND"}) {
    ready.push_back(bed.Peer());
    calls.push_back(CallOfLength(2, MaxFrameBytes + 4, member));
    const std::size_t waiting = bed.Server.WaitingForRoom() + 1;
    sent.push_back(bed.Send(*ready.back(), calls.back(), [&] { return bed.Server.WaitingForRoom() == waiting; }));
    ASSERT_GE(sent.back(), ReadAheadBytes);
  }
  bed.Turns();
  ASSERT_EQ(bed.Server.WaitingForRoom(), 3u);
  // Room for one, then (its call run) for the next.
  holders.front().reset();
  for (std::size_t i = 0; i < ready.size(); ++i) {
    EXPECT_EQ(bed.Send(*ready[i], calls[i].substr(sent[i])), calls[i].size() - sent[i]) << i;
    EXPECT_TRUE(bed.Until([&] { return bed.Handler.Order.size() == i + 1; })) << i;
  }
  EXPECT_EQ(bed.Handler.Order, (std::vector<std::string>{"FIRST", "SECOND"}));
  EXPECT_EQ(bed.Server.WaitingForRoom(), 1u) << "the one of a few bytes waits on";
  EXPECT_FALSE(few->Closed());
}

TEST(AutomationServerHoldRules, ASessionClosedWhileItsCallRunsGetsThatCallsOwnReplyThenTheReason) {
  for (const bool queued : {true, false}) {
    SCOPED_TRACE(queued ? "a call queued behind it" : "nothing queued behind it");
    THoldBed bed;
    auto session = bed.Peer();
    std::size_t closedDuringTheCall = 0;
    bed.Handler.OnWait = [&] {
      // While it waits: another call queued behind it, then the head of the largest call,
      // and the session stops sending, while another frame waits for room.
      if (queued) session->Send(EncodeFrame(TCallFrame{2, Member("NAME")}));
      bed.Send(*session, CallOfLength(3, MaxFrameBytes + 4).substr(0, 4096));
      EXPECT_TRUE(bed.Until([&] { return AllSentWasRead(session->Fd); }));
      bed.FillTo(MaxHeldInput - Probe / 2);
      auto probe = bed.Peer();
      const std::string probeCall = CallOfLength(7, Probe, "PROBE");
      const std::size_t sent = bed.Send(*probe, probeCall, [&] { return bed.Server.WaitingForRoom() > 0; });
      bed.Pass(StalledUploadMs + UploadLateMs);
      closedDuringTheCall = bed.Server.ClosedStalled();
      bed.Send(*probe, probeCall.substr(sent));
      EXPECT_TRUE(bed.Until([&] { return !bed.Handler.Order.empty() && bed.Handler.Order.back() == "PROBE"; }));
      bed.Handler.Go = true;
    };
    session->Send(EncodeFrame(TCallFrame{1, Member("WAIT")}));
    // The call parks while the bed acts in its wait; only its reply and the reason follow.
    EXPECT_TRUE(bed.Until([&] { return bed.Handler.Go; }));
    const auto got = bed.ReadToEnd(*session);
    EXPECT_EQ(closedDuringTheCall, 1u);
    ASSERT_EQ(got.Replies.size(), 2u);
    EXPECT_EQ(got.Replies[0].Id, 1u);
    EXPECT_EQ(got.Replies[0].Status, 0u);
    EXPECT_EQ(got.Replies[0].Value, Variant("waited"));
    EXPECT_EQ(got.Replies[1].Id, queued ? 2u : 0u);
    EXPECT_EQ(got.Replies[1].Status, StatusConnectionLost);
    EXPECT_NE(got.Replies[1].Message.find("took less than 256 KiB in 2 s"), std::string::npos) << got.Replies[1].Message;
    EXPECT_EQ(bed.Handler.Order, (std::vector<std::string>{"WAIT", "PROBE"}));
    // Its session (the bed's first) ends once the reason is sent.
    EXPECT_TRUE(bed.Until([&] {
      return std::find(bed.Handler.Closed.begin(), bed.Handler.Closed.end(), 1) != bed.Handler.Closed.end();
    }));
  }
}

// ---- Uploads judged by what their senders did ----

// Writes bytes[sent, end) in pieces of `piece` bytes, each a send() of its own, as many as
// the socket takes, turning the loop between rounds, until all is written, the peer is
// closed, or `stop(blocked)` (`blocked`: the socket took no more) says so.
void SendPieces(THoldBed& bed, const TRawPeer& peer, const std::string& bytes, std::size_t& sent, std::size_t end,
                std::size_t piece, const std::function<bool(bool blocked)>& stop = nullptr) {
  EXPECT_TRUE(bed.Until([&] {
    bool blocked = false;
    while (sent < end) {
      const ssize_t n = ::send(peer.Fd, bytes.data() + sent, std::min(piece, end - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        sent += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return true;
      blocked = true;
      break;
    }
    bed.MostHeld = std::max(bed.MostHeld, bed.Server.HeldInput());
    return sent == end || (stop && stop(blocked));
  }, [&] { return sent; }));
}

// Writes bytes[sent, ...) in pieces of `piece` bytes until the socket takes no more and
// still takes none once the server has had its turns: the sender is held back by the
// server, whatever it reads of it.
void SendPiecesUntilHeld(THoldBed& bed, const TRawPeer& peer, const std::string& bytes, std::size_t& sent,
                         std::size_t piece) {
  for (bool held = false; !held && sent < bytes.size();) {
    SendPieces(bed, peer, bytes, sent, bytes.size(), piece, [](bool blocked) { return blocked; });
    bed.Turns();
    const ssize_t n = ::send(peer.Fd, bytes.data() + sent, std::min(piece, bytes.size() - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) sent += static_cast<std::size_t>(n);
    held = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

// A frame waiting for room is read ahead until its prefix and ReadyInputBytes of it are
// read, beside the cap, so what its sender does shows however small its pieces: one
// writing its call in pieces of any size, blocked by its socket (after about 35 KB in
// 128-byte pieces), is ready, never closed as stopped, and answered once room comes. One
// that stops a byte short of ReadAheadBytes is closed StalledUploadMs after its last byte,
// not a millisecond before; one that stops at ReadAheadBytes keeps its place in line.
class AutomationServerPieces : public ::testing::TestWithParam<std::size_t> {};

TEST_P(AutomationServerPieces, AFrameWaitingForRoomIsReadAheadWhateverItsPieces) {
  const std::size_t piece = GetParam();
  THoldBed bed;
  // Admitted uploads that kept the rate and stopped a byte short fill the cap: they lose
  // their room only StalledUploadMs + UploadLateMs after their last window began, so four
  // frames wait for it meanwhile.
  bed.FillTo(MaxHeldInput);
  auto polite = bed.Peer();
  const std::string politeCall = CallOfLength(2, Probe, "POLITE");
  const std::size_t politeSent =
      bed.Send(*polite, politeCall, [&] { return bed.Server.ReadAhead() == ReadAheadBytes; });
  // Two that stop: a byte short of ReadAheadBytes, and at it.
  const std::string stoppedCall = CallOfLength(4, 4u << 20);
  auto shy = bed.Peer();
  std::size_t shySent = 0;
  SendPieces(bed, *shy, stoppedCall, shySent, ReadAheadBytes - 1, 4096);
  auto full = bed.Peer();
  std::size_t fullSent = 0;
  SendPieces(bed, *full, stoppedCall, fullSent, ReadAheadBytes, 4096);
  EXPECT_TRUE(bed.Until([&] { return bed.Server.ReadAhead() == 3 * ReadAheadBytes - 1; }));
  auto small = bed.Peer();
  const std::string smallCall = CallOfLength(3, 4u << 20, "SMALL");
  std::size_t smallSent = 0;
  SendPiecesUntilHeld(bed, *small, smallCall, smallSent, piece);
  EXPECT_EQ(bed.Server.WaitingForRoom(), 4u);
  EXPECT_EQ(bed.Server.ReadAhead(), 4 * ReadAheadBytes - 1);
  EXPECT_LE(bed.MostHeld, MaxHeldInput) << "what is read ahead lies beside the cap";
  EXPECT_FALSE(AllSentWasRead(small->Fd)) << "blocked by its socket, not stopped";

  bed.Pass(StalledUploadMs - 1);
  EXPECT_EQ(bed.Server.ClosedStalled(), 0u);
  bed.Pass(1);
  EXPECT_EQ(bed.Server.ClosedStalled(), 1u);
  const auto got = bed.ReadToEnd(*shy);
  ASSERT_EQ(got.Replies.size(), 1u);
  EXPECT_EQ(got.Replies[0].Status, StatusConnectionLost);
  EXPECT_NE(got.Replies[0].Message.find("took less than 256 KiB in 2 s"), std::string::npos) << got.Replies[0].Message;
  EXPECT_FALSE(small->Closed());
  EXPECT_FALSE(full->Closed());
  EXPECT_FALSE(polite->Closed());

  // The fillers lose their room; the ready frames get it in their order in line.
  bed.Pass(UploadLateMs);
  EXPECT_EQ(bed.Send(*polite, politeCall.substr(politeSent)), politeCall.size() - politeSent);
  SendPieces(bed, *small, smallCall, smallSent, smallCall.size(), piece);
  EXPECT_TRUE(bed.Until([&] { return bed.Handler.Order.size() == 2; }));
  EXPECT_EQ(bed.Handler.Order, (std::vector<std::string>{"POLITE", "SMALL"}));
  EXPECT_FALSE(small->Closed());
  EXPECT_LE(bed.MostHeld, MaxHeldInput);
}

INSTANTIATE_TEST_SUITE_P(Pieces, AutomationServerPieces, ::testing::Values(128u, 512u, 4096u),
                         [](const ::testing::TestParamInfo<std::size_t>& param) {
                           return "Of" + std::to_string(param.param) + "Bytes";
                         });

// An admitted upload is judged on the served clock: a call that holds the loop for 3 s (it
// pumps nothing) holds back every sender meanwhile, and that time counts against none. One
// writing its call in 128-byte pieces fills its socket during the hold and goes on after
// it: never closed, answered. One that stopped before the hold (a drip: no lateness) loses
// its room StalledUploadMs of served time after its window began: the hold less one tick
// later than without it, not a millisecond before.
TEST(AutomationServerHoldRules, ACallThatHoldsTheLoopCountsAgainstNoSender) {
  for (const bool sending : {true, false}) {
    SCOPED_TRACE(sending ? "a sender held back by the hold" : "a sender that stopped");
    THoldBed bed;
    auto holder = bed.Peer();
    auto upload = bed.Peer();
    const std::string call = CallOfLength(2, 4u << 20, "UPLOAD");
    std::size_t sent = 0;
    SendPieces(bed, *upload, call, sent, 4096, 128);
    EXPECT_TRUE(bed.Until([&] { return AllSentWasRead(upload->Fd); }));
    // Fillers holding less than it, so it is the first to give way once stopped.
    bed.FillTo(MaxHeldInput - Probe / 2, 3u << 20);
    auto probe = bed.Peer();
    const std::string probeCall = CallOfLength(7, Probe, "PROBE");
    const std::size_t probeSent = bed.Send(*probe, probeCall, [&] { return bed.Server.WaitingForRoom() == 1; });
    bed.Pass(500);
    bed.Handler.OnHold = [&] {
      if (sending) {
        for (ssize_t n = 1; n > 0;) {
          n = ::send(upload->Fd, call.data() + sent, 128, MSG_NOSIGNAL | MSG_DONTWAIT);
          if (n > 0) sent += static_cast<std::size_t>(n);
        }
      }
      bed.Clock.AdvanceMs(3'000);
    };
    holder->Send(EncodeFrame(TCallFrame{1, Member("HOLD")}));
    EXPECT_TRUE(bed.Until([&] { return bed.Handler.Order.size() == 1; }));
    bed.Turns();
    EXPECT_EQ(bed.Server.ClosedStalled(), 0u);
    if (sending) {
      EXPECT_GT(sent, 4096u + 8 * 1024) << "the hold found it writing";
      SendPieces(bed, *upload, call, sent, call.size(), 128);
      EXPECT_TRUE(bed.Until([&] { return bed.Handler.Order.size() == 2; }));
      EXPECT_EQ(bed.Handler.Order.back(), "UPLOAD");
      EXPECT_EQ(bed.Server.ClosedStalled(), 0u);
      EXPECT_FALSE(upload->Closed());
      continue;
    }
    // Served before the hold: 500 ms, and one tick of it.
    bed.Pass(StalledUploadMs - 500 - ServedTickMs - 1);
    EXPECT_EQ(bed.Server.ClosedStalled(), 0u);
    EXPECT_EQ(bed.Server.WaitingForRoom(), 1u);
    bed.Pass(1);
    EXPECT_EQ(bed.Server.ClosedStalled(), 1u);
    const auto got = bed.ReadToEnd(*upload);
    ASSERT_EQ(got.Replies.size(), 1u);
    EXPECT_NE(got.Replies[0].Message.find("took less than 256 KiB in 2 s"), std::string::npos) << got.Replies[0].Message;
    EXPECT_EQ(bed.Send(*probe, probeCall.substr(probeSent)), probeCall.size() - probeSent);
    EXPECT_TRUE(bed.Until([&] { return bed.Handler.Order.size() == 2; }));
    EXPECT_EQ(bed.Handler.Order.back(), "PROBE");
  }
}

// An admitted upload keeps its room while MinUploadBytes of it arrive in each window of
// StalledUploadMs, within UploadLateMs of its end once its sender has kept the rate: after
// a head of the due, bursts of exactly that every StalledUploadMs, bursts each UploadLateMs
// - 1 late, and smooth sending at the rate (from a small head too) keep it over three
// windows. A burst UploadLateMs late, or smooth sending at 80 % of the rate, loses it
// StalledUploadMs + UploadLateMs after the window began, to a frame waiting for room,
// which is then read; a first burst late after a small head, as a drip, when its window
// ends.
TEST(AutomationServerHoldRules, AnUploadAtTheRateKeepsItsRoomOneAt80PercentLosesIt) {
  struct TRate {
    const char* Name;
    std::size_t Head;     // sent before the window that is judged
    std::int64_t Late;    // bursts: each this late after the window's end
    double Smooth;        // smooth sending at this share of the rate (0: bursts)
    std::int64_t ClosedAt;  // -1: kept
  };
  constexpr std::size_t head = 4096;
  constexpr std::size_t large = head + 2 * MinUploadBytes;
  const TRate rates[] = {
      {"bursts on time", large, 0, 0, -1},
      {"bursts UploadLateMs - 1 late", large, UploadLateMs - 1, 0, -1},
      {"a burst UploadLateMs late", large, UploadLateMs, 0, StalledUploadMs + UploadLateMs},
      {"a first burst late after a small head", head, 1, 0, StalledUploadMs},
      {"smooth at the rate", head, 0, 1.0, -1},
      {"smooth at the rate after a head of the due", large, 0, 1.0, -1},
      {"smooth at 80 % of the rate", head, 0, 0.8, StalledUploadMs + UploadLateMs},
  };
  for (const TRate& rate : rates) {
    SCOPED_TRACE(rate.Name);
    THoldBed bed;
    // Three uploads that keep up the rate smoothly hold most of the cap.
    const std::string big = CallOfLength(1, MaxFrameBytes + 4, "MOVER");
    std::vector<std::unique_ptr<TRawPeer>> movers;
    for (int i = 0; i < 3; ++i) {
      movers.push_back(bed.Peer());
      bed.Send(*movers.back(), big.substr(0, head));
    }
    auto upload = bed.Peer();
    const std::string call = CallOfLength(2, 8u << 20, "UPLOAD");
    bed.Send(*upload, call.substr(0, rate.Head));
    EXPECT_TRUE(bed.Until([&] { return AllSentWasRead(upload->Fd) && AllSentWasRead(movers.back()->Fd); }));
    auto waiting = bed.Peer();
    const std::string waitingCall = CallOfLength(3, 10u << 20, "WAITING");
    const std::size_t waitingSent =
        bed.Send(*waiting, waitingCall, [&] { return bed.Server.WaitingForRoom() == 1; });
    const auto rateBy = [](std::size_t from, double share, std::int64_t t) {
      return from + static_cast<std::size_t>(share * static_cast<double>(MinUploadBytes) * static_cast<double>(t) /
                                             static_cast<double>(StalledUploadMs));
    };
    const std::int64_t period = StalledUploadMs + rate.Late;
    const auto uploadBy = [&](std::int64_t t) {
      return rate.Smooth > 0 ? rateBy(rate.Head, rate.Smooth, t)
                             : rate.Head + MinUploadBytes * static_cast<std::size_t>(t / period);
    };
    std::size_t moved = head;
    std::size_t sent = rate.Head;
    std::int64_t closedAt = -1;
    for (std::int64_t t = 0; t < 3 * (StalledUploadMs + UploadLateMs);) {
      const std::int64_t next = rate.Smooth > 0 ? t + ServedTickMs : std::min(t + ServedTickMs, (t / period + 1) * period);
      bed.Clock.AdvanceMs(next - t);
      t = next;
      // Judged first, then what arrives at this instant.
      bed.Turns();
      if (bed.Server.ClosedStalled() > 0) {
        closedAt = t;
        break;
      }
      const std::size_t move = rateBy(head, 1.0, t);
      for (const auto& mover : movers) bed.Send(*mover, big.substr(moved, move - moved));
      moved = move;
      bed.Send(*upload, call.substr(sent, uploadBy(t) - sent));
      sent = uploadBy(t);
      bed.Turns();
    }
    EXPECT_EQ(bed.Server.ClosedUnread(), 0u);
    for (const auto& mover : movers) EXPECT_FALSE(mover->Closed());
    if (rate.ClosedAt < 0) {
      EXPECT_EQ(closedAt, -1);
      EXPECT_EQ(bed.Server.WaitingForRoom(), 1u);
      EXPECT_FALSE(upload->Closed());
      continue;
    }
    EXPECT_EQ(closedAt, rate.ClosedAt);
    EXPECT_EQ(bed.Server.ClosedStalled(), 1u);
    const auto got = bed.ReadToEnd(*upload);
    ASSERT_EQ(got.Replies.size(), 1u);
    EXPECT_EQ(got.Replies[0].Status, StatusConnectionLost);
    EXPECT_EQ(bed.Send(*waiting, waitingCall.substr(waitingSent)), waitingCall.size() - waitingSent);
    EXPECT_TRUE(bed.Until([&] { return bed.Handler.Order.size() == 1; }));
    EXPECT_EQ(bed.Handler.Order, std::vector<std::string>{"WAITING"});
  }
}

// A new connection of process `pid`, greeted: the connection, or null when the server
// closed it before its welcome.
std::unique_ptr<TRawPeer> Knock(THoldBed& bed, std::int64_t pid) {
  bed.NextPid = pid;
  auto peer = std::make_unique<TRawPeer>(bed.Server.socketPath());
  const std::size_t opened = bed.Handler.Opened.size();
  const std::size_t refused = bed.Server.Refused();
  peer->Send(EncodeFrame(THelloFrame{AutomationProtocolVersion, TPeerRole::Client, "knock"}));
  EXPECT_TRUE(bed.Until([&] { return bed.Handler.Opened.size() > opened || bed.Server.Refused() > refused; }));
  if (bed.Handler.Opened.size() > opened) return peer;
  EXPECT_TRUE(peer->Closed());
  return nullptr;
}

// New connections of the processes `pids`, each greeting at once, a few at a time (the
// listening socket's queue holds 16): the greeted ones, null where the server closed one
// before its welcome.
std::vector<std::unique_ptr<TRawPeer>> KnockAll(THoldBed& bed, const std::vector<std::int64_t>& pids) {
  constexpr std::size_t Batch = 8;
  const std::string hello = EncodeFrame(THelloFrame{AutomationProtocolVersion, TPeerRole::Client, "knock"});
  std::vector<std::unique_ptr<TRawPeer>> peers;
  for (std::size_t first = 0; first < pids.size(); first += Batch) {
    const std::size_t count = std::min(Batch, pids.size() - first);
    const std::size_t answered = bed.Handler.Opened.size() + bed.Server.Refused();
    for (std::size_t i = first; i < first + count; ++i) {
      bed.PidsInLine.push_back(pids[i]);
      peers.push_back(std::make_unique<TRawPeer>(bed.Server.socketPath()));
      peers.back()->Send(hello);
    }
    EXPECT_TRUE(bed.Until([&] { return bed.Handler.Opened.size() + bed.Server.Refused() == answered + count; }));
    EXPECT_TRUE(bed.PidsInLine.empty());
    for (std::size_t i = first; i < first + count; ++i)
      if (peers[i]->Closed()) peers[i].reset();
  }
  return peers;
}

// Its reply to `id`, once the server has answered.
TReplyFrame Answer(THoldBed& bed, const TRawPeer& peer, std::uint32_t id) {
  peer.Send(EncodeFrame(TCallFrame{id, Member("NAME")}));
  THoldBed::TInbox box;
  EXPECT_TRUE(bed.Until([&] {
    bed.Read(peer, box);
    return !box.Replies.empty() || box.Ended;
  }));
  return box.Replies.empty() ? TReplyFrame{} : box.Replies.front();
}

// A polite client of its own process knocking on the hold bed (as kvezo-remote at its
// slowest): when it was first refused, and when it got a place.
struct TPoliteClient {
  static constexpr std::int64_t EveryMs = 1000;
  explicit TPoliteClient(std::int64_t pid) : Pid(pid) {}
  // Knocks at time `t` (ms) unless placed already.
  void KnockAt(THoldBed& bed, std::int64_t t) {
    if (Peer) return;
    Peer = Knock(bed, Pid);
    if (Peer) {
      PlacedAt = t;
    } else if (FirstRefused < 0) {
      FirstRefused = t;
    }
  }
  // Placed at its first knock PlaceWaitMs or more after its first refusal (after its first
  // knock, `from`, when it was never refused).
  bool WithinTheBound(std::int64_t from) const {
    const std::int64_t knocksToWait = (PlaceWaitMs + EveryMs - 1) / EveryMs;
    return PlacedAt >= 0 && PlacedAt <= (FirstRefused >= 0 ? FirstRefused : from) + knocksToWait * EveryMs;
  }
  std::int64_t Pid;
  std::unique_ptr<TRawPeer> Peer;
  std::int64_t FirstRefused = -1;
  std::int64_t PlacedAt = -1;
};

// While MaxSessions sessions are open, a new connection takes the place of a session stopped
// in a call: one whose call's 4-byte length is not whole PrefixDueMs after its first byte
// (two bytes of it), from then on, and one whose admitted frame (an upload's head, five
// bytes of a short call) took less than its due in StalledUploadMs, the one stopped longest
// first; a millisecond before either, it is refused. The session closed gets the reason;
// the client closed so is not kept out when it comes back: it takes the place of the next
// session stopped.
TEST(AutomationServerHoldRules, ANewClientTakesThePlaceOfTheSessionStoppedLongestInACall) {
  THoldBed bed;
  std::vector<std::unique_ptr<TRawPeer>> sessions;
  for (std::size_t i = 0; i < MaxSessions; ++i) {
    sessions.push_back(bed.Peer(TPeerRole::Client, 5000 + static_cast<std::int64_t>(i)));
    const bool upload = i % 2 == 0;
    const std::string frame = CallOfLength(1, upload ? 1u << 20 : 1000);
    bed.Send(*sessions.back(), frame.substr(0, upload ? 4096 : i == 1 ? 2 : 5));
  }
  EXPECT_TRUE(bed.Until([&] {
    return std::all_of(sessions.begin(), sessions.end(), [](const auto& peer) { return AllSentWasRead(peer->Fd); });
  }));
  // A new client of process `pid` knocks a millisecond before `dueMs` from now, then at it:
  // only then is it placed, and answered. It keeps its place.
  std::vector<std::unique_ptr<TRawPeer>> newcomers;
  const auto placedOnlyAtTheDue = [&](std::int64_t pid, std::int64_t dueMs) {
    bed.Pass(dueMs - 1);
    EXPECT_EQ(Knock(bed, pid), nullptr) << "a millisecond before";
    bed.Pass(1);
    newcomers.push_back(Knock(bed, pid));
    ASSERT_NE(newcomers.back(), nullptr);
    EXPECT_EQ(Answer(bed, *newcomers.back(), 1).Status, 0u);
  };
  placedOnlyAtTheDue(9000, PrefixDueMs);
  EXPECT_EQ(bed.Server.Refused(), 1u);
  EXPECT_EQ(bed.Server.ClosedForPlace(), 1u);
  const auto got = bed.ReadToEnd(*sessions[1]);
  ASSERT_EQ(got.Replies.size(), 1u);
  EXPECT_EQ(got.Replies[0].Id, 0u) << "none of its calls was read";
  EXPECT_EQ(got.Replies[0].Status, StatusConnectionLost);
  EXPECT_NE(got.Replies[0].Message.find("for another client"), std::string::npos) << got.Replies[0].Message;
  EXPECT_NE(got.Replies[0].Message.find("4-byte length"), std::string::npos) << got.Replies[0].Message;

  // The first goes on a little later: the third has stopped for longest.
  bed.Send(*sessions[0], CallOfLength(1, 1u << 20).substr(4096, 1));
  EXPECT_TRUE(bed.Until([&] { return AllSentWasRead(sessions[0]->Fd); }));
  placedOnlyAtTheDue(9001, StalledUploadMs - PrefixDueMs);
  EXPECT_EQ(bed.Server.Refused(), 2u);
  EXPECT_EQ(bed.Server.ClosedForPlace(), 2u);
  const auto third = bed.ReadToEnd(*sessions[2]);
  ASSERT_EQ(third.Replies.size(), 1u);
  EXPECT_NE(third.Replies[0].Message.find("less than 256 KiB in 2 s"), std::string::npos) << third.Replies[0].Message;
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    if (i == 1 || i == 2) continue;
    EXPECT_FALSE(sessions[i]->Closed()) << i;
  }

  // The client closed first (process 5001) reconnects while all are taken by stopped sessions.
  EXPECT_EQ(bed.Server.UploadRules().Stops(5001), 1u);
  EXPECT_NE(Knock(bed, 5001), nullptr);
  EXPECT_EQ(bed.Server.ClosedForPlace(), 3u);
  EXPECT_EQ(bed.Server.ClosedStalled(), 0u) << "no frame waited for room";
}

// A connection that sends no byte of its greeting owes its first frame: when a new client
// needs its place, it gives it StalledUploadMs after it was accepted, not a millisecond
// before, the one silent longest first, and its process counts a stop (it no longer holds
// the place for its whole HelloTimeoutMs). Forty processes at a time that connect and say
// nothing, a fresh one in the place of each closed, keep a polite client that knocks once a
// second out for no longer than the bound: the fresh ones refused before it claim for
// PlaceClaimMs only, as they never knock again.
TEST(AutomationServerHoldRules, ASilentConnectionGivesItsPlaceToANewClientAfterStalledUploadMs) {
  {
    THoldBed bed;
    std::vector<std::unique_ptr<TRawPeer>> silent;
    bed.NextPid = 5000;
    for (std::size_t i = 0; i < MaxSessions; ++i) {
      silent.push_back(std::make_unique<TRawPeer>(bed.Server.socketPath()));
      EXPECT_TRUE(bed.Until([&] { return bed.Server.SessionCount() == i + 1; }));
      if (i == 0) bed.Pass(10);
    }
    bed.Pass(StalledUploadMs - 11);
    EXPECT_EQ(Knock(bed, 9000), nullptr) << "the first accepted has been silent for StalledUploadMs - 1";
    bed.Pass(1);
    auto newcomer = Knock(bed, 9000);
    ASSERT_NE(newcomer, nullptr);
    EXPECT_EQ(bed.Server.ClosedForPlace(), 1u);
    EXPECT_TRUE(silent[0]->Closed());
    for (std::size_t i = 1; i < silent.size(); ++i) EXPECT_FALSE(silent[i]->Closed()) << i;
    EXPECT_EQ(bed.Server.UploadRules().Stops(5000), 1u);
    EXPECT_EQ(Answer(bed, *newcomer, 1).Status, 0u);
  }

  constexpr std::size_t Silent = 40;
  constexpr std::int64_t PoliteFromMs = 10'000;
  THoldBed bed;
  std::vector<std::unique_ptr<TRawPeer>> silent(Silent);
  std::int64_t nextFresh = 100'000;
  TPoliteClient polite(9000);
  for (std::int64_t t = 0; t <= PoliteFromMs + 30'000 && !polite.Peer; t += ServedTickMs) {
    std::vector<std::int64_t> fresh;
    std::vector<std::size_t> slots;
    for (std::size_t i = 0; i < Silent; ++i) {
      if (silent[i] && !silent[i]->Closed()) continue;
      fresh.push_back(nextFresh++);
      slots.push_back(i);
    }
    // KnockAll greets: these say nothing.
    for (std::size_t k = 0; k < fresh.size(); ++k) {
      const std::size_t answered = bed.Server.SessionCount() + bed.Server.Refused();
      bed.PidsInLine.push_back(fresh[k]);
      silent[slots[k]] = std::make_unique<TRawPeer>(bed.Server.socketPath());
      EXPECT_TRUE(bed.Until([&] { return bed.Server.SessionCount() + bed.Server.Refused() > answered; }));
    }
    if (t >= PoliteFromMs && (t - PoliteFromMs) % TPoliteClient::EveryMs == 0) polite.KnockAt(bed, t);
    bed.Pass(ServedTickMs);
  }
  ASSERT_GE(polite.FirstRefused, 0) << "the silent ones held every place";
  ASSERT_NE(polite.Peer, nullptr);
  EXPECT_TRUE(polite.WithinTheBound(PoliteFromMs));
  EXPECT_EQ(Answer(bed, *polite.Peer, 1).Status, 0u);
  std::cout << "the polite client refused first at " << polite.FirstRefused << " ms, placed at " << polite.PlacedAt
            << " ms; silent connections closed for a place " << bed.Server.ClosedForPlace() << ", refused "
            << bed.Server.Refused() << "\n";
}

// Of the sessions stopped in a call, those that stopped of their own accord (here in their
// call's prefix) give their place first, the longest stopped first; then a ready frame in
// line whose sender sent no more than was read ahead. One whose sender has more waiting in its socket
// is blocked by the server (a polite upload waiting for room), not stopped: it keeps its
// place, though it has waited longest, and is answered once room comes.
TEST(AutomationServerHoldRules, AnUploadBlockedInLineKeepsItsPlace) {
  THoldBed bed;
  const std::string large = CallOfLength(1, MaxFrameBytes + 4);
  // Uploads that move on at the rate hold so much of the cap that the largest call waits.
  std::vector<std::unique_ptr<TRawPeer>> movers;
  std::size_t moved = 12;
  for (int i = 0; i < 3; ++i) {
    movers.push_back(bed.Peer());
    bed.Send(*movers.back(), large.substr(0, moved));
  }
  auto blocked = bed.Peer();
  const std::string blockedCall = CallOfLength(2, MaxFrameBytes + 4, "BLOCKED");
  const std::size_t blockedSent =
      bed.Send(*blocked, blockedCall, [&] { return bed.Server.ReadAhead() == ReadAheadBytes; });
  auto exact = bed.Peer();
  bed.Send(*exact, large.substr(0, ReadAheadBytes));
  std::vector<std::unique_ptr<TRawPeer>> stopped;
  const std::string stoppedCall = CallOfLength(1, 4u << 20);
  const std::size_t stoppedHead = 2;
  for (int i = 0; i < 2; ++i) {
    stopped.push_back(bed.Peer());
    bed.Send(*stopped.back(), stoppedCall.substr(0, stoppedHead));
  }
  // Beside the prefixes begun, which count as read ahead too.
  EXPECT_TRUE(bed.Until([&] { return bed.Server.ReadAhead() == 2 * ReadAheadBytes + 2 * stoppedHead; }));
  ASSERT_EQ(bed.Server.WaitingForRoom(), 2u);
  std::vector<std::unique_ptr<TRawPeer>> idle;
  while (bed.Server.SessionCount() < MaxSessions) idle.push_back(bed.Peer());
  const std::size_t step = MinUploadBytes / (StalledUploadMs / ServedTickMs);
  const auto pass = [&](std::int64_t ms) {
    for (std::int64_t t = 0; t < ms; t += ServedTickMs) {
      for (const auto& mover : movers) bed.Send(*mover, large.substr(moved, step));
      moved += step;
      bed.Pass(std::min(ServedTickMs, ms - t));
    }
  };
  pass(10);
  for (const auto& peer : stopped) bed.Send(*peer, stoppedCall.substr(stoppedHead, 1));
  EXPECT_TRUE(bed.Until([&] { return AllSentWasRead(stopped.back()->Fd); }));
  pass(StalledUploadMs);
  std::vector<std::unique_ptr<TRawPeer>> newcomers;
  for (TRawPeer* next : {stopped[0].get(), stopped[1].get(), exact.get()}) {
    newcomers.push_back(Knock(bed, 9000 + static_cast<std::int64_t>(newcomers.size())));
    EXPECT_NE(newcomers.back(), nullptr);
    EXPECT_TRUE(next->Closed());
  }
  EXPECT_EQ(Knock(bed, 9100), nullptr) << "the blocked one, the movers and idle sessions keep theirs";
  EXPECT_EQ(bed.Server.ClosedForPlace(), 3u);
  EXPECT_EQ(bed.Server.ClosedStalled(), 0u);
  EXPECT_FALSE(blocked->Closed());
  // Room: its sender goes on and is answered.
  movers.clear();
  EXPECT_EQ(bed.Send(*blocked, blockedCall.substr(blockedSent)), blockedCall.size() - blockedSent);
  EXPECT_TRUE(bed.Until([&] { return bed.Handler.Order.size() == 1; }));
  EXPECT_EQ(bed.Handler.Order, std::vector<std::string>{"BLOCKED"});
}

// Sessions with nothing unfinished keep their places however long a new client knocks:
// idle ones, and the bridge's connection whatever it holds. So do sessions with a stopped
// frame whose replies lie unread, or whose call runs; once it has read them, or its call
// has returned and been answered, such a session gives its place.
TEST(AutomationServerHoldRules, SessionsWithNothingUnfinishedKeepTheirPlaces) {
  THoldBed bed;
  std::vector<std::unique_ptr<TRawPeer>> idle;
  for (std::size_t i = 0; i + 2 < MaxSessions; ++i) idle.push_back(bed.Peer());
  auto bridge = bed.Peer(TPeerRole::Bridge, THoldBed::BridgePid);
  const std::string head = CallOfLength(9, 1u << 20).substr(0, 4096);
  bridge->Send(head);
  // Its replies unread past what a socket takes, and a frame begun.
  auto deaf = bed.Stuck(0, nullptr);
  deaf->Send(head);
  // A call that runs, and a frame begun behind it.
  auto busy = bed.Peer();
  bool knockedDuringTheCall = false;
  bed.Handler.OnWait = [&] {
    busy->Send(head);
    EXPECT_TRUE(bed.Until([&] { return AllSentWasRead(busy->Fd); }));
    bed.Pass(5 * StalledUploadMs);
    EXPECT_EQ(Knock(bed, 9000), nullptr) << "an idle, a deaf and a busy session";
    knockedDuringTheCall = true;
    bed.Handler.Go = true;
  };
  busy->Send(EncodeFrame(TCallFrame{1, Member("WAIT")}));
  EXPECT_TRUE(bed.Until([&] { return knockedDuringTheCall && bed.Handler.Waiting == 0; }));
  EXPECT_EQ(bed.Server.ClosedForPlace(), 0u);
  // The call returned and its reply went out: nothing of it waits any more.
  bed.Turns();
  auto first = Knock(bed, 9001);
  ASSERT_NE(first, nullptr) << "the busy one gave its place once answered";
  const auto busyGot = bed.ReadToEnd(*busy);
  ASSERT_EQ(busyGot.Replies.size(), 2u);
  EXPECT_EQ(busyGot.Replies[0].Value, Variant("waited"));
  EXPECT_NE(busyGot.Replies[1].Message.find("for another client"), std::string::npos) << busyGot.Replies[1].Message;
  EXPECT_EQ(Knock(bed, 9002), nullptr) << "the deaf one has not read";
  THoldBed::TInbox deafBox;
  EXPECT_TRUE(bed.Until([&] {
    bed.Read(*deaf, deafBox);
    return deafBox.Replies.size() == 1 && bed.Server.HeldOutput() == 0;
  }));
  EXPECT_NE(Knock(bed, 9003), nullptr) << "the deaf one read its replies";
  EXPECT_EQ(bed.Server.ClosedForPlace(), 2u);
  EXPECT_EQ(Knock(bed, 9004), nullptr) << "idle sessions and the bridge keep theirs";
  EXPECT_FALSE(bridge->Closed());
  for (const auto& peer : idle) EXPECT_FALSE(peer->Closed());
}

// A hundred clients that each send 64 KiB of the largest call, stop, and reconnect at once
// when they are closed or refused, while a polite client knocks once a second: the polite
// client gets a place and its answer within what kvezo-remote waits by default, however
// the stallers' knocks come before it, and the held input stays within the cap.
TEST(AutomationServerHoldRules, StallersThatReconnectAtOnceKeepAPoliteClientOutForNoLonger) {
  THoldBed bed;
  const std::string head = CallOfLength(1, MaxFrameBytes + 4).substr(0, 64 * 1024);
  std::vector<std::unique_ptr<TRawPeer>> stallers(100);
  std::unique_ptr<TRawPeer> polite;
  std::int64_t answeredAt = -1;
  for (std::int64_t t = 0; t <= 20'000 && answeredAt < 0; t += ServedTickMs) {
    for (std::size_t i = 0; i < stallers.size(); ++i) {
      if (stallers[i] && !stallers[i]->Closed()) continue;
      stallers[i] = Knock(bed, 5000 + static_cast<std::int64_t>(i));
      if (stallers[i]) bed.Send(*stallers[i], head, [&] { return bed.Server.WaitingForRoom() > 0; });
    }
    if (t % 1000 == 0 && (polite = Knock(bed, 9000))) {
      if (Answer(bed, *polite, 1).Status == 0) answeredAt = t;
    }
    bed.Pass(ServedTickMs);
    EXPECT_LE(bed.Server.HeldInput(), MaxHeldInput);
  }
  EXPECT_GE(answeredAt, StalledUploadMs) << "all places were taken by then";
  EXPECT_LE(answeredAt, 3 * StalledUploadMs);
  EXPECT_GE(bed.Server.ClosedForPlace() + bed.Server.ClosedStalled(), MaxSessions);
  std::cout << "answered at " << answeredAt << " ms; closed for a place " << bed.Server.ClosedForPlace()
            << ", as stopped " << bed.Server.ClosedStalled() << ", refused " << bed.Server.Refused() << "\n";
}

// Stallers of processes of their own, more than the program once remembered (200 and
// 1,000): each greets, sends the prefix and 64 KiB of the largest call, stops, and knocks
// again at once (at the next tick of the bed's clock) when it is closed or refused. After
// every one of them had a session closed for stopping (and 30 s at the least), a polite
// client of its own process knocks once a second while all places are taken: it gets a
// place at its first knock PlaceWaitMs or more after its first refusal, and its answer.
// Every staller waiting for a place is remembered as one that stopped, and the held input
// stays within the cap.
TEST(AutomationServerHoldRules, StallerProcessesBeyondAnyCountKeepAPoliteClientOutForNoLongerThanTheBound) {
  constexpr std::int64_t FirstStaller = 100'000;
  const std::string head = CallOfLength(1, MaxFrameBytes + 4).substr(0, ReadAheadBytes);
  for (const std::size_t count : {std::size_t{200}, std::size_t{1000}}) {
    SCOPED_TRACE(std::to_string(count) + " staller processes");
    THoldBed bed;
    std::vector<std::unique_ptr<TRawPeer>> stallers(count);
    std::vector<bool> stoppedOnce(count, false);
    std::size_t stoppedCount = 0;
    const auto pidOf = [&](std::size_t i) { return FirstStaller + static_cast<std::int64_t>(i); };
    TPoliteClient polite(9000);
    std::int64_t politeFrom = -1;
    std::size_t fullKnocks = 0;
    constexpr std::int64_t GiveUpMs = 300'000;
    for (std::int64_t t = 0; t <= GiveUpMs && !polite.Peer; t += ServedTickMs) {
      std::vector<std::int64_t> knocking;
      std::vector<std::size_t> who;
      for (std::size_t i = 0; i < count; ++i) {
        if (stallers[i]) {
          if (!stallers[i]->Closed()) continue;
          // The server closed its session: it stopped in its call.
          stallers[i].reset();
          if (!stoppedOnce[i]) ++stoppedCount;
          stoppedOnce[i] = true;
        }
        knocking.push_back(pidOf(i));
        who.push_back(i);
      }
      std::vector<std::unique_ptr<TRawPeer>> got = KnockAll(bed, knocking);
      for (std::size_t k = 0; k < who.size(); ++k) {
        stallers[who[k]] = std::move(got[k]);
        if (stallers[who[k]]) bed.Send(*stallers[who[k]], head);
      }
      if (politeFrom < 0 && t >= 30'000 && stoppedCount == count) politeFrom = t;
      if (politeFrom >= 0 && (t - politeFrom) % TPoliteClient::EveryMs == 0) {
        if (bed.Server.SessionCount() == MaxSessions) ++fullKnocks;
        polite.KnockAt(bed, t);
      }
      bed.Pass(ServedTickMs);
      ASSERT_LE(bed.Server.HeldInput(), MaxHeldInput);
    }
    ASSERT_GE(politeFrom, 0) << stoppedCount << " of the stallers stopped in " << GiveUpMs << " ms";
    ASSERT_NE(polite.Peer, nullptr);
    EXPECT_GE(fullKnocks, 1u) << "the stallers held every place at its first knock";
    // Placed at its first knock when a place had stopped by then.
    EXPECT_TRUE(polite.WithinTheBound(politeFrom));
    EXPECT_EQ(Answer(bed, *polite.Peer, 1).Status, 0u);
    std::size_t waitingForgotten = 0;
    for (std::size_t i = 0; i < count; ++i)
      if (!stallers[i] && bed.Server.UploadRules().Stops(pidOf(i)) == 0) ++waitingForgotten;
    EXPECT_EQ(waitingForgotten, 0u) << "stallers waiting for a place ranked as clients that never stopped";
    std::cout << count << " stallers: every one stopped by " << politeFrom << " ms; the polite client refused first at "
              << polite.FirstRefused << " ms, placed at " << polite.PlacedAt << " ms; closed for a place "
              << bed.Server.ClosedForPlace() << ", as stopped " << bed.Server.ClosedStalled() << ", refused "
              << bed.Server.Refused() << "; clients remembered " << bed.Server.UploadRules().ClientsKnown() << "\n";
  }
}

// A hundred connections of one client (one process: its threads), each sending the prefix
// of the largest call and some of its bytes, stopping there, and connecting again at once
// when closed or refused, while a polite client of another process knocks once a second
// (as kvezo-remote at its slowest). It gets a place at its first knock PlaceWaitMs or more
// after its first refusal, and its answer, whatever the stallers left unread after what is
// read ahead: nothing (the prefix and ReadyInputBytes), a byte (a sender we may be
// blocking), and 4 bytes less than that; also when its own process once had a session
// closed for stopping in a call.
TEST(AutomationServerHoldRules, StallersOfOneClientKeepAClientOfAnotherOutForNoLongerThanTheBound) {
  struct TShape {
    const char* Name;
    std::size_t Sent;  // of the call, its prefix included
    bool NewcomerStoppedOnce;
  };
  const TShape shapes[] = {
      {"the prefix and 64 KiB", ReadAheadBytes, false},
      {"the prefix, 64 KiB and a byte", ReadAheadBytes + 1, false},
      {"64 KiB in all", ReadyInputBytes, false},
      {"a byte more than is read ahead, from a client that once stopped", ReadAheadBytes + 1, true},
  };
  constexpr std::int64_t Staller = 5000, Polite = 9000;
  for (const TShape& shape : shapes) {
    SCOPED_TRACE(shape.Name);
    THoldBed bed;
    if (shape.NewcomerStoppedOnce) {
      // Its session stopped in a call's prefix, and a client that needed the place took it.
      auto once = Knock(bed, Polite);
      ASSERT_NE(once, nullptr);
      once->Send(CallOfLength(1, 1000).substr(0, 2));
      std::vector<std::unique_ptr<TRawPeer>> idle;
      while (bed.Server.SessionCount() < MaxSessions) idle.push_back(Knock(bed, 7000));
      EXPECT_TRUE(bed.Until([&] { return AllSentWasRead(once->Fd); }));
      bed.Pass(StalledUploadMs);
      auto taker = Knock(bed, 7001);
      ASSERT_NE(taker, nullptr);
      EXPECT_TRUE(once->Closed());
      EXPECT_EQ(bed.Server.UploadRules().Stops(Polite), 1u);
      idle.clear();
      taker.reset();
      once.reset();
      EXPECT_TRUE(bed.Until([&] { return bed.Server.SessionCount() == 0; }));
    }
    const std::string head = CallOfLength(1, MaxFrameBytes + 4).substr(0, shape.Sent);
    std::vector<std::unique_ptr<TRawPeer>> stallers(100);
    TPoliteClient polite(Polite);
    for (std::int64_t t = 0; t <= 20'000 && !polite.Peer; t += ServedTickMs) {
      for (auto& staller : stallers) {
        if (staller && !staller->Closed()) continue;
        staller = Knock(bed, Staller);
        if (staller) bed.Send(*staller, head);
      }
      if (t > 0 && t % TPoliteClient::EveryMs == 0) polite.KnockAt(bed, t);
      bed.Pass(ServedTickMs);
      EXPECT_LE(bed.Server.HeldInput(), MaxHeldInput);
    }
    ASSERT_GE(polite.FirstRefused, 0) << "the stallers held every place";
    ASSERT_NE(polite.Peer, nullptr);
    EXPECT_TRUE(polite.WithinTheBound(TPoliteClient::EveryMs));
    EXPECT_EQ(Answer(bed, *polite.Peer, 1).Status, 0u);
    EXPECT_GT(bed.Server.Refused(), 100u) << "the stallers knocked on";
    std::cout << shape.Name << ": refused first at " << polite.FirstRefused << " ms, placed at " << polite.PlacedAt
              << " ms; closed for a place " << bed.Server.ClosedForPlace() << ", as stopped "
              << bed.Server.ClosedStalled() << ", refused " << bed.Server.Refused() << "\n";
  }
}

// A client refused for want of a place claims the next one for PlaceClaimMs after its
// refusal: a place that comes free meanwhile is refused to a client that goes after it (one
// holding more places), and taken by it at its next knock; a millisecond before the claim
// lapses the place is still kept, at its end it goes to whoever knocks.
TEST(AutomationServerHoldRules, AFreePlaceIsKeptForTheClientRefusedBeforeThatGoesFirst) {
  THoldBed bed;
  std::vector<std::unique_ptr<TRawPeer>> idle;
  while (bed.Server.SessionCount() < MaxSessions) idle.push_back(Knock(bed, 7000));
  const auto freeOne = [&] {
    idle.pop_back();
    EXPECT_TRUE(bed.Until([&] { return bed.Server.SessionCount() < MaxSessions; }));
  };
  EXPECT_EQ(Knock(bed, 9000), nullptr);
  freeOne();
  bed.Pass(PlaceClaimMs - 1);
  EXPECT_EQ(Knock(bed, 7000), nullptr) << "the place is kept for the client refused before";
  auto claimed = Knock(bed, 9000);
  EXPECT_NE(claimed, nullptr);
  EXPECT_EQ(bed.Server.SessionCount(), MaxSessions);

  // A claim that lapses: the place goes to the next to knock.
  EXPECT_EQ(Knock(bed, 9100), nullptr);
  freeOne();
  bed.Pass(PlaceClaimMs - 1);
  EXPECT_EQ(Knock(bed, 7000), nullptr);
  bed.Pass(1);
  EXPECT_NE(Knock(bed, 7000), nullptr);
  EXPECT_EQ(bed.Server.ClosedForPlace(), 0u);
}

// An upload that keeps the rate in bursts keeps its place among 31 idle sessions while a
// new client knocks at every step: its place is judged by the rate rule that judges its
// room, with the lateness that rule gives a sender that kept the rate. After a head of 1
// MiB, 300,000 bytes every 2.2 s, or MinUploadBytes every StalledUploadMs + UploadLateMs -
// 1, keep it; bursts StalledUploadMs + UploadLateMs apart lose it to the new client then,
// and a drip (a byte every 1.9 s after a small head) when its first window ends.
TEST(AutomationServerHoldRules, AnUploadKeepingTheRateInBurstsKeepsItsPlace) {
  struct TBursts {
    const char* Name;
    std::size_t Head, Burst;
    std::int64_t GapMs;
    std::int64_t PlacedAt;  // when the new client takes its place; -1: never
  };
  const TBursts rows[] = {
      {"300,000 bytes every 2.2 s", 1u << 20, 300'000, 2'200, -1},
      {"the due every StalledUploadMs + UploadLateMs - 1", 1u << 20, MinUploadBytes,
       StalledUploadMs + UploadLateMs - 1, -1},
      {"the due every StalledUploadMs + UploadLateMs", 1u << 20, MinUploadBytes, StalledUploadMs + UploadLateMs,
       StalledUploadMs + UploadLateMs},
      {"a byte every 1.9 s", 4096, 1, 1'900, StalledUploadMs},
  };
  for (const TBursts& row : rows) {
    SCOPED_TRACE(row.Name);
    THoldBed bed;
    std::vector<std::unique_ptr<TRawPeer>> idle;
    while (bed.Server.SessionCount() < MaxSessions - 1) idle.push_back(bed.Peer());
    auto upload = bed.Peer();
    const std::string call = CallOfLength(2, 8u << 20, "UPLOAD");
    std::size_t sent = bed.Send(*upload, call.substr(0, row.Head));
    EXPECT_TRUE(bed.Until([&] { return AllSentWasRead(upload->Fd); }));
    std::int64_t placedAt = -1;
    std::unique_ptr<TRawPeer> newcomer;
    for (std::int64_t t = 0; t <= 3 * (StalledUploadMs + UploadLateMs) && placedAt < 0;) {
      const std::int64_t next = std::min(t + ServedTickMs, (t / row.GapMs + 1) * row.GapMs);
      bed.Clock.AdvanceMs(next - t);
      t = next;
      // Judged first, then what arrives at this instant.
      bed.Turns();
      if ((newcomer = Knock(bed, 9000))) {
        placedAt = t;
        break;
      }
      if (t % row.GapMs == 0) {
        sent += bed.Send(*upload, call.substr(sent, row.Burst));
        EXPECT_TRUE(bed.Until([&] { return AllSentWasRead(upload->Fd); }));
      }
      bed.Turns();
    }
    EXPECT_EQ(placedAt, row.PlacedAt);
    EXPECT_EQ(bed.Server.ClosedStalled(), 0u) << "no frame waited for room";
    for (const auto& peer : idle) EXPECT_FALSE(peer->Closed());
    if (row.PlacedAt < 0) {
      EXPECT_FALSE(upload->Closed());
      continue;
    }
    const auto got = bed.ReadToEnd(*upload);
    ASSERT_EQ(got.Replies.size(), 1u);
    EXPECT_NE(got.Replies[0].Message.find("for another client"), std::string::npos) << got.Replies[0].Message;
    EXPECT_NE(got.Replies[0].Message.find("less than 256 KiB in 2 s"), std::string::npos) << got.Replies[0].Message;
    EXPECT_EQ(Answer(bed, *newcomer, 1).Status, 0u);
  }
}

// A call of member "NAME" whose one argument is a values array of `count` empty elements,
// written byte by byte: one byte on the wire per element, a Variant decoded.
std::string EmptyElementsCall(std::uint32_t id, std::uint32_t count, int arrays = 1) {
  const auto u32 = [](std::uint32_t v) {
    std::string b(4, '\0');
    for (int i = 0; i < 4; ++i) b[static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return b;
  };
  std::string body = "\x03" + u32(id) + std::string(1, '\0') + u32(4) + "NAME" + "\x02" +
                     std::string(1, static_cast<char>(arrays));
  for (int a = 0; a < arrays; ++a) body += "\x06" + u32(0) + u32(count) + std::string(count, '\0');
  return u32(static_cast<std::uint32_t>(body.size())) + body;
}

// One frame of 16 million empty elements (768 MB once decoded) is refused while it is
// measured: the server's allocations for it stay within the held-input bound, and the
// peer is closed. Two non-readers sending frames that inflate 48 times when decoded, as
// many as their sockets take, make the server hold no more than the cap: their calls are
// counted at what they cost decoded.
TEST(AutomationServerHoldRules, CallsAreHeldAtWhatTheyCostDecoded) {
  {
    THoldBed bed;
    auto peer = bed.Peer();
    const std::string frame = EmptyElementsCall(1, 2'000'000, 8);
    ASSERT_LE(frame.size(), MaxFrameBytes + 4u);
    TAllocationPeak peak;
    bed.Send(*peer, frame, [&] { return peer->Closed(); });
    EXPECT_TRUE(bed.Until([&] { return peer->Closed(); }));
    EXPECT_LE(peak.PeakBytes(), MaxHeldInput);
    EXPECT_TRUE(bed.Handler.Order.empty());
  }
  THoldBed bed;
  const std::string inflating = EmptyElementsCall(2, 300'000);
  ASSERT_GT(CostOf(inflating), 40 * inflating.size());
  auto first = bed.Stuck(1, [](std::uint32_t id) { return EmptyElementsCall(id, 300'000); });
  auto second = bed.Stuck(1, [](std::uint32_t id) { return EmptyElementsCall(id, 300'000); });
  TAllocationPeak peak;
  std::string stream;
  for (std::uint32_t id = 10; id < 90; ++id) stream += EmptyElementsCall(id, 300'000);
  std::size_t sent[2] = {0, 0};
  TRawPeer* peers[2] = {first.get(), second.get()};
  for (int step = 0; step < 40; ++step) {
    for (int p = 0; p < 2; ++p) {
      const ssize_t n = ::send(peers[p]->Fd, stream.data() + sent[p], stream.size() - sent[p], MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) sent[p] += static_cast<std::size_t>(n);
    }
    bed.Turns();
    bed.MostHeld = std::max(bed.MostHeld, bed.Server.HeldInput());
    bed.Clock.AdvanceMs(NonReaderMs / 4);
  }
  EXPECT_EQ(bed.Server.ClosedUnread(), 2u) << "they went on sending past their bound without reading";
  EXPECT_LE(bed.MostHeld, MaxHeldInput);
  // Their replies waiting (4 MB each) and the readers' buffers beside what was held.
  EXPECT_LE(peak.PeakBytes(), MaxHeldInput + (16u << 20));
  std::cout << "most held " << bed.MostHeld << ", allocated at the peak " << peak.PeakBytes() << "\n";
}

// Clients that read their replies each send one 15 MiB call at the same time, their
// pieces interleaved, more than the cap holds at once (six, and thirty: nearly every
// session): none is closed, every one answered. Their uploads move all the while, so none
// of them counts as stopped whatever the others wait for.
TEST_F(ServerFixture, PoliteClientsSendingTheLargestCallsAtOnceAreAllAnswered) {
  Open();
  // One frame for all: only the id differs.
  const std::string frame = CallOfLength(1, 15u << 20);
  const std::string body = frame.substr(9);
  for (const int count : {6, 30}) {
    SCOPED_TRACE(std::to_string(count) + " clients");
    struct TClient {
      std::unique_ptr<TRawPeer> Raw;
      std::string Head;
      std::size_t Sent = 0;
      TFrameReader In;
      std::vector<TReplyFrame> Replies;
    };
    const std::size_t closedBefore = Handler.Closed.size();
    std::vector<TClient> clients(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      TClient& c = clients[static_cast<std::size_t>(i)];
      c.Raw = std::make_unique<TRawPeer>(Server.socketPath());
      ASSERT_TRUE(c.Raw->Ok);
      // Greeted before the listen queue fills.
      const std::size_t opened = Handler.Opened.size();
      c.Raw->Send(EncodeFrame(THelloFrame{AutomationProtocolVersion, TPeerRole::Client, "polite"}));
      ASSERT_TRUE(Until([&] { return Handler.Opened.size() == opened + 1; }));
      c.Head = frame.substr(0, 9);
      const auto id = static_cast<std::uint32_t>(i + 1);
      for (std::size_t b = 0; b < 4; ++b) c.Head[c.Head.size() - 4 + b] = static_cast<char>((id >> (8 * b)) & 0xFF);
    }
    std::size_t mostHeld = 0;
    const auto allAnswered = [&] {
      bool all = true;
      for (TClient& c : clients) {
        const std::size_t total = c.Head.size() + body.size();
        if (c.Sent < total) {
          const bool inHead = c.Sent < c.Head.size();
          const char* from = inHead ? c.Head.data() + c.Sent : body.data() + (c.Sent - c.Head.size());
          const std::size_t left = inHead ? c.Head.size() - c.Sent : total - c.Sent;
          const ssize_t n = ::send(c.Raw->Fd, from, std::min<std::size_t>(65536, left), MSG_NOSIGNAL | MSG_DONTWAIT);
          if (n > 0) c.Sent += static_cast<std::size_t>(n);
        }
        char buffer[65536];
        for (ssize_t n; (n = ::recv(c.Raw->Fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
          c.In.Append(buffer, static_cast<std::size_t>(n));
        for (TFrame got; c.In.Next(got) == TFrameReader::TResult::Frame;)
          if (auto* reply = std::get_if<TReplyFrame>(&got)) c.Replies.push_back(std::move(*reply));
        all = all && !c.Replies.empty();
      }
      mostHeld = std::max(mostHeld, Server.HeldInput());
      return all;
    };
    // However long thirty such calls take under the sanitizers on a loaded machine: the
    // wait fails only once no byte went either way for Patience.
    EXPECT_TRUE(Until(allAnswered, {}, [&] {
      std::size_t moved = 0;
      for (const TClient& c : clients) moved += c.Sent + c.In.Buffered() + c.Replies.size();
      return moved;
    }));
    for (int i = 0; i < count; ++i) {
      const TClient& c = clients[static_cast<std::size_t>(i)];
      ASSERT_EQ(c.Replies.size(), 1u) << i;
      EXPECT_EQ(c.Replies[0].Id, static_cast<std::uint32_t>(i + 1));
      EXPECT_EQ(c.Replies[0].Status, 0u) << c.Replies[0].Message;
      EXPECT_FALSE(c.Raw->Closed()) << i;
    }
    EXPECT_EQ(Server.ClosedUnread(), 0u);
    EXPECT_EQ(Server.ClosedStalled(), 0u);
    EXPECT_LE(mostHeld, MaxHeldInput);
    clients.clear();
    EXPECT_TRUE(Until([&] { return Handler.Closed.size() == closedBefore + static_cast<std::size_t>(count); }));
  }
}

// A connection of process `pid` made without a word: false when the server closed it before
// its welcome (refused), else it is open (the connection is left in `peer` either way).
bool ConnectSilently(THoldBed& bed, std::int64_t pid, std::unique_ptr<TRawPeer>& peer) {
  const auto answered = [&] {
    return bed.Server.SessionCount() + bed.Server.Refused() + bed.Server.ClosedForPlace();
  };
  const std::size_t before = answered();
  bed.PidsInLine.push_back(pid);
  peer = std::make_unique<TRawPeer>(bed.Server.socketPath());
  EXPECT_TRUE(bed.Until([&] { return answered() > before; }));
  return !peer->Closed();
}

// Clients that drip (a byte every 1.9 s, a hair inside the time a silent one is given, and
// again at once when closed or refused) keep a polite client out no longer than stallers:
// what a connection began is due whole however often a byte of it comes, its greeting
// StalledUploadMs after the accept, a call's 4-byte length after a whole greeting
// PrefixDueMs after its first byte, also when that byte comes after the 1.9 s a greeted
// session may idle, and a whole length with a byte of the call after that idle while: the
// call's due counted from when the session went idle. 64 processes that begin together,
// against a polite client that knocks once a second from every half second of
// HelloTimeoutMs, the longest a dripped greeting lasts: placed at its first knock
// PlaceWaitMs or more after its first refusal, and answered.
TEST(AutomationServerHoldRules, ClientsThatDripKeepAPoliteClientOutForNoLongerThanTheBound) {
  constexpr std::size_t Drippers = 64;
  constexpr std::int64_t DripEveryMs = StalledUploadMs - ServedTickMs;
  constexpr std::int64_t PoliteFromMs = HelloTimeoutMs + 1'000;
  const std::string hello = EncodeFrame(THelloFrame{AutomationProtocolVersion, TPeerRole::Client, "drip"});
  const std::string call = CallOfLength(1, 1000);
  const struct {
    const char* What;
    std::string Head;       // sent whole as it connects
    std::string Drips;      // then a byte every DripEveryMs
    std::int64_t FirstMs;  // the first that long after the head
    std::size_t FirstBytes;  // the first drip's bytes
  } kinds[] = {
      {"greeting drippers", "", hello, 0, 1},
      {"length drippers", hello, call, 0, 1},
      {"length drippers idle first", hello, call, DripEveryMs, 1},
      {"call drippers idle first", hello, call, DripEveryMs, 5},
  };
  for (const auto& kind : kinds) {
    // The polite client's first refusal and its place (ms after it first knocked), by phase.
    std::string waits;
    std::size_t refusedPhases = 0;
    for (std::int64_t phase = 0; phase < HelloTimeoutMs; phase += 500) {
      SCOPED_TRACE(std::string(kind.What) + ", the polite client " + std::to_string(phase) + " ms later");
      THoldBed bed;
      struct TDripper {
        std::unique_ptr<TRawPeer> Peer;
        std::size_t Dripped = 0;
        std::int64_t NextAt = 0;
      };
      std::vector<TDripper> drippers(Drippers);
      std::size_t mostDripped = 0;
      TPoliteClient polite(9000);
      const std::int64_t politeFrom = PoliteFromMs + phase;
      for (std::int64_t t = 0; t <= politeFrom + 20'000 && !polite.Peer; t += ServedTickMs) {
        for (std::size_t i = 0; i < Drippers; ++i) {
          TDripper& d = drippers[i];
          if (!d.Peer || d.Peer->Closed()) {
            if (!ConnectSilently(bed, 5000 + static_cast<std::int64_t>(i), d.Peer)) continue;
            if (!kind.Head.empty()) bed.Send(*d.Peer, kind.Head);
            d.Dripped = 0;
            d.NextAt = t + kind.FirstMs;
          }
          if (t < d.NextAt) continue;
          if (d.Dripped < kind.Drips.size()) {
            const std::size_t bytes = d.Dripped == 0 ? kind.FirstBytes : 1;
            bed.Send(*d.Peer, kind.Drips.substr(d.Dripped, bytes));
            d.Dripped += bytes;
          }
          mostDripped = std::max(mostDripped, d.Dripped);
          d.NextAt = t + DripEveryMs;
        }
        if (t >= politeFrom && (t - politeFrom) % TPoliteClient::EveryMs == 0) polite.KnockAt(bed, t);
        bed.Pass(ServedTickMs);
      }
      EXPECT_GE(mostDripped, 1u) << "no dripper began what it drips";
      if (polite.FirstRefused >= 0) ++refusedPhases;
      EXPECT_TRUE(polite.WithinTheBound(politeFrom))
          << "refused first at " << polite.FirstRefused << " ms, placed at " << polite.PlacedAt << " ms";
      if (polite.Peer) {
        EXPECT_EQ(Answer(bed, *polite.Peer, 1).Status, 0u);
      }
      waits += " " + (polite.FirstRefused >= 0 ? std::to_string(polite.FirstRefused - politeFrom) : "-") + "/" +
               std::to_string(polite.PlacedAt - politeFrom);
    }
    EXPECT_GT(refusedPhases, 0u) << kind.What << " never held every place";
    std::cout << kind.What << ": the polite client refused first / placed, ms after its first knock:" << waits << "\n";
  }
}

// From below: a greeting sent in pieces that make it whole just within StalledUploadMs of
// the accept, then an idle while just within StalledUploadMs, then a call's 4-byte length
// in pieces that make it whole just within PrefixDueMs of its first byte, are never taken
// for stopped, however often a new client knocks meanwhile; the call is answered and
// every place kept.
TEST(AutomationServerHoldRules, WhatIsWholeWithinTheBoundInPiecesKeepsItsPlace) {
  THoldBed bed;
  const std::string hello = EncodeFrame(THelloFrame{AutomationProtocolVersion, TPeerRole::Client, "pieces"});
  const std::string call = EncodeFrame(TCallFrame{1, Member("NAME")});
  std::vector<std::unique_ptr<TRawPeer>> peers(MaxSessions);
  for (std::size_t i = 0; i < MaxSessions; ++i) ASSERT_TRUE(ConnectSilently(bed, 5000 + static_cast<std::int64_t>(i), peers[i]));
  std::int64_t knocker = 9000;
  const auto knockInVain = [&](const std::string& when) {
    bed.Turns();
    EXPECT_EQ(Knock(bed, knocker++), nullptr) << when;
  };
  // Each piece at its share of the time: the last one just within `withinMs`.
  const auto inPieces = [&](const std::string& bytes, std::int64_t withinMs) {
    const std::size_t pieces = static_cast<std::size_t>(withinMs / ServedTickMs) + 1;
    for (std::size_t step = 0; step < pieces; ++step) {
      const std::size_t from = bytes.size() * step / pieces, to = bytes.size() * (step + 1) / pieces;
      for (const auto& peer : peers) bed.Send(*peer, bytes.substr(from, to - from));
      EXPECT_TRUE(bed.Until([&] {
        return std::all_of(peers.begin(), peers.end(), [](const auto& peer) { return AllSentWasRead(peer->Fd); });
      }));
      knockInVain("at piece " + std::to_string(step) + " of " + std::to_string(bytes.size()) + " bytes");
      if (step + 1 < pieces) bed.Pass(ServedTickMs);
    }
  };
  inPieces(hello, StalledUploadMs - ServedTickMs);
  EXPECT_TRUE(bed.Until([&] { return bed.Handler.Opened.size() == MaxSessions; }));
  for (std::int64_t idle = 0; idle < StalledUploadMs - ServedTickMs; idle += ServedTickMs) {
    bed.Pass(ServedTickMs);
    knockInVain("idle for " + std::to_string(idle + ServedTickMs) + " ms");
  }
  // The call's length alone in pieces, then the rest at once.
  inPieces(call.substr(0, 4), PrefixDueMs - ServedTickMs);
  for (const auto& peer : peers) bed.Send(*peer, call.substr(4));
  for (const auto& peer : peers) {
    THoldBed::TInbox box;
    EXPECT_TRUE(bed.Until([&] {
      bed.Read(*peer, box);
      return !box.Replies.empty() || box.Ended;
    }));
    ASSERT_EQ(box.Replies.size(), 1u);
    EXPECT_EQ(box.Replies[0].Status, 0u);
  }
  EXPECT_EQ(bed.Server.ClosedForPlace(), 0u);
  for (const auto& peer : peers) EXPECT_FALSE(peer->Closed());
}

}  // namespace
