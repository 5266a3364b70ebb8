// A client turned away because the server is busy (its backlog full) or has every session
// in use comes back within its time-out; one that finds no server, or another user's,
// does not. In process on seams and real sockets, then kvezo-remote as built against the
// real server.

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/EventLoopBase.h"
#include "remote/AutomationClient.h"
#include "remote/AutomationServer.h"
#include "remote/LocalSocket.h"
#include "tests/remote/PollLoop.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/TempDir.h"

namespace {

constexpr std::int64_t RetryPatience = 60'000;

// A listening socket at `path` with the smallest backlog; -1 when it could not be made.
int ListenTight(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 0) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Connections that fill the backlog of the socket at `path` until it is busy.
std::vector<int> FillBacklog(const std::string& path) {
  std::vector<int> waiting;
  for (int i = 0; i < 256; ++i) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (ConnectLocalSocket(fd, path) != 0) {
      EXPECT_EQ(errno, EAGAIN);
      ::close(fd);
      return waiting;
    }
    waiting.push_back(fd);
  }
  ADD_FAILURE() << "the backlog never filled";
  return waiting;
}

// Takes one connection and welcomes it after reading its hello.
void Welcome(int listener) {
  const int fd = ::accept(listener, nullptr, nullptr);
  char hello[256];
  (void)!::read(fd, hello, sizeof hello);
  const std::string welcome = EncodeFrame(TWelcomeFrame{AutomationProtocolVersion, 1, 0});
  (void)!::write(fd, welcome.data(), welcome.size());
  // Held open until the client has read it; the test ends it.
  pollfd p{fd, POLLIN, 0};
  ::poll(&p, 1, static_cast<int>(RetryPatience));
  ::close(fd);
}

// The waits and the clock of a client, on a clock that only the waits move.
struct TVirtualTime {
  std::int64_t Now = 0;
  std::vector<int> Waits;
  void On(TAutomationClient& client) {
    client.ClockSeam = [this] { return Now; };
    client.SleepSeam = [this](int ms) {
      Waits.push_back(ms);
      Now += ms;
    };
  }
};

// Busy and refused are tried again, the waits growing from a few milliseconds to about a
// second, each within its step's upper half, until the time-out; the last reason is the
// result. Not running and another user's socket end at the first try.
TEST(ConnectRetry, OnlyBusyAndRefusedAreTriedAgainWithGrowingWaitsUntilTheTimeout) {
  TTempDir dir;
  const std::string path = dir.Path("socket");
  const struct {
    int Error;
    std::uint32_t Status;
    bool Retried;
  } cases[] = {
      {EAGAIN, StatusBusy, true},
      {ENOENT, StatusNotRunning, false},
      {ECONNREFUSED, StatusNotRunning, false},
      {EACCES, StatusOtherUser, false},
  };
  constexpr int Timeout = 10'000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Error);
    TAutomationClient client;
    TVirtualTime time;
    time.On(client);
    int tries = 0;
    client.ConnectSeam = [&](int, const std::string&) {
      ++tries;
      errno = c.Error;
      return -1;
    };
    std::vector<std::uint32_t> told;
    client.OnRetry = [&](std::uint32_t status) { told.push_back(status); };
    EXPECT_EQ(client.ConnectRetrying(path, TPeerRole::Client, "t", Timeout), c.Status);
    EXPECT_EQ(client.Status(), c.Status);
    if (!c.Retried) {
      EXPECT_EQ(tries, 1);
      EXPECT_TRUE(time.Waits.empty());
      continue;
    }
    // The waits add up to the time-out, and one more try comes at its end.
    ASSERT_FALSE(time.Waits.empty()) << "never tried again";
    EXPECT_EQ(time.Now, Timeout);
    EXPECT_EQ(tries, static_cast<int>(time.Waits.size()) + 1);
    EXPECT_EQ(told, std::vector<std::uint32_t>(time.Waits.size(), c.Status));
    int step = TAutomationClient::RetryFirstMs;
    for (std::size_t i = 0; i + 1 < time.Waits.size(); ++i) {
      EXPECT_GE(time.Waits[i], step / 2) << i;
      EXPECT_LE(time.Waits[i], step) << i;
      step = std::min(step * 2, TAutomationClient::RetryLongestMs);
    }
    EXPECT_LE(time.Waits.front(), 5);
    EXPECT_EQ(step, TAutomationClient::RetryLongestMs) << "the waits reached about a second";
  }
}

// A time-out shorter than the first wait still gets its second try.
TEST(ConnectRetry, ATimeoutShorterThanAWaitEndsWithTheLastTry) {
  TTempDir dir;
  TAutomationClient client;
  TVirtualTime time;
  time.On(client);
  int tries = 0;
  client.ConnectSeam = [&](int, const std::string&) {
    ++tries;
    errno = EAGAIN;
    return -1;
  };
  EXPECT_EQ(client.ConnectRetrying(dir.Path("socket"), TPeerRole::Client, "t", 1), StatusBusy);
  EXPECT_EQ(time.Waits, std::vector<int>{1});
  EXPECT_EQ(tries, 2);
}

// On real sockets: a full backlog that frees once the client was told it is busy, and a
// server that turns the first connection away and welcomes the next.
TEST(ConnectRetry, AServerThatHasRoomAgainIsReachedWithinTheTimeout) {
  TTempDir dir;
  {
    SCOPED_TRACE("backlog full");
    const std::string path = dir.Path("full");
    const int listener = ListenTight(path);
    ASSERT_GE(listener, 0);
    std::vector<int> waiting = FillBacklog(path);
    std::thread server;
    TAutomationClient client;
    std::vector<std::uint32_t> told;
    client.OnRetry = [&](std::uint32_t status) {
      told.push_back(status);
      if (told.size() > 1) return;
      // Room again: the waiting ones are taken and let go, the next one welcomed.
      for (int fd : waiting) {
        ::close(::accept(listener, nullptr, nullptr));
        ::close(fd);
      }
      waiting.clear();
      server = std::thread([listener] { Welcome(listener); });
    };
    EXPECT_EQ(client.ConnectRetrying(path, TPeerRole::Client, "t", RetryPatience), 0u);
    EXPECT_TRUE(client.Welcomed());
    EXPECT_EQ(told, std::vector<std::uint32_t>{StatusBusy});
    client.Close();
    if (server.joinable()) server.join();
    ::close(listener);
  }
  {
    SCOPED_TRACE("refused once");
    const std::string path = dir.Path("refusing");
    const int listener = ListenTight(path);
    ASSERT_GE(listener, 0);
    std::thread server([listener] {
      ::close(::accept(listener, nullptr, nullptr));
      Welcome(listener);
    });
    TAutomationClient client;
    std::vector<std::uint32_t> told;
    client.OnRetry = [&](std::uint32_t status) { told.push_back(status); };
    EXPECT_EQ(client.ConnectRetrying(path, TPeerRole::Client, "t", RetryPatience), 0u);
    EXPECT_TRUE(client.Welcomed());
    EXPECT_EQ(told, std::vector<std::uint32_t>{StatusRefused});
    if (!client.Welcomed()) {
      // The server still waits for a second connection: one that leaves at once ends it.
      TAutomationClient stand;
      stand.Start(path, TPeerRole::Client, "t");
    }
    client.Close();
    server.join();
    ::close(listener);
  }
}

// ---- kvezo-remote as built, against the program's server ------------------------------------

// Every call answers with its session's number.
class TSessionHandler : public IAutomationHandler {
 public:
  int OpenSession(TPeerRole, std::int64_t, const std::string&) override { return ++Last; }
  void CloseSession(int) override {}
  bool MayWait(const TPathCall&) override { return false; }
  TReplyFrame Call(int session, const TPathCall&) override {
    TReplyFrame reply;
    reply.Value = Variant(static_cast<std::int32_t>(session));
    return reply;
  }
  std::string Describe(const std::string&) override { return ""; }
  int Last = 0;
};

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct RemoteRetry : ::testing::Test {
  RemoteRetry() : Server(Loop, Handler) {}
  ~RemoteRetry() override { Server.Stop(); }

  void SetUp() override {
    ASSERT_TRUE(Server.Claim(Dir.Path("run"))) << Server.Error();
    ASSERT_TRUE(Server.Listen()) << Server.Error();
  }
  // Every session the server takes, open and welcomed.
  void FillSessions() {
    while (Clients.size() < MaxSessions) {
      auto client = std::make_unique<TAutomationClient>();
      ASSERT_EQ(client->Start(Server.socketPath(), TPeerRole::Client, "test"), 0u);
      ASSERT_TRUE(Until([&] {
        client->processIncoming();
        return client->Welcomed() || !client->Connected();
      }));
      ASSERT_TRUE(client->Welcomed());
      Clients.push_back(std::move(client));
    }
  }
  std::unique_ptr<TChildProgram> Remote(const std::string& timeout, const std::string& socket = {}) {
    const std::vector<std::string> args{"--socket", socket.empty() ? Server.socketPath() : socket, "--timeout",
                                        timeout, "NAME ?"};
    return std::make_unique<TChildProgram>(KVEZO_REMOTE_PROGRAM, args,
                                           std::map<std::string, std::string>{{"XDG_RUNTIME_DIR", Dir.Path("xdg")}},
                                           Output);
  }
  bool Until(const std::function<bool()>& done) {
    return Loop.pumpUntil(done, RetryPatience) == TPumpResult::ConditionMet;
  }
  // The server answers while it waits for the child's end.
  std::optional<int> Ended(TChildProgram& child) {
    std::optional<int> code;
    Until([&] { return (code = child.Wait(std::chrono::milliseconds(0))).has_value(); });
    return code;
  }

  TTempDir Dir;
  std::string Output = Dir.Path("remote.out");
  TPollLoop Loop;
  TSessionHandler Handler;
  TAutomationServer Server;
  std::vector<std::unique_ptr<TAutomationClient>> Clients;
};

// With every session in use, a session that closes once kvezo-remote has been turned away
// lets it in: its call is answered and it ends with 0.
TEST_F(RemoteRetry, ASessionFreedAfterARefusalLetsItsCallThrough) {
  FillSessions();
  auto remote = Remote("60");
  ASSERT_TRUE(Until([&] { return Server.Refused() > 0; }));
  Clients.front()->Close();
  EXPECT_EQ(Ended(*remote), std::optional<int>(0)) << ReadText(Output);
  EXPECT_EQ(ReadText(Output), std::to_string(Handler.Last) + "\n");
}

// Nothing freed: it keeps trying until the time-out, then ends with 2 and the last reason.
TEST_F(RemoteRetry, WithNoRoomItEndsAfterTheTimeoutWithTheReason) {
  FillSessions();
  const std::int64_t start = MonotonicNs();
  auto remote = Remote("1");
  EXPECT_EQ(Ended(*remote), std::optional<int>(2));
  EXPECT_GE(MonotonicNs() - start, 1'000'000'000) << "it gave up before the time-out";
  EXPECT_GT(Server.Refused(), 1u) << "it never tried again";
  EXPECT_NE(ReadText(Output).find("refused the connection"), std::string::npos) << ReadText(Output);
}

// A server whose backlog is the smallest, so that the test fills it.
struct RemoteRetryBusy : RemoteRetry {
  RemoteRetryBusy() { Server.Backlog = 0; }
};

// A backlog that stays full: the same end, with its own reason. The server takes nothing
// meanwhile, so the child is waited for without turning its loop.
TEST_F(RemoteRetryBusy, WithTheBacklogFullItEndsAfterTheTimeoutWithTheReason) {
  const std::vector<int> waiting = FillBacklog(Server.socketPath());
  const std::int64_t start = MonotonicNs();
  auto remote = Remote("1");
  EXPECT_EQ(remote->Wait(std::chrono::milliseconds(RetryPatience)), std::optional<int>(2));
  EXPECT_GE(MonotonicNs() - start, 1'000'000'000) << "it gave up before the time-out";
  EXPECT_NE(ReadText(Output).find("is busy"), std::string::npos) << ReadText(Output);
  for (int fd : waiting) ::close(fd);
}

// No program: it ends at once, however long its time-out.
TEST_F(RemoteRetry, WithNoProgramItEndsAtOnce) {
  auto remote = Remote("86400", Dir.Path("nothing-here"));
  EXPECT_EQ(remote->Wait(std::chrono::milliseconds(RetryPatience)), std::optional<int>(2));
  EXPECT_NE(ReadText(Output).find("is not running"), std::string::npos) << ReadText(Output);
}

}  // namespace
