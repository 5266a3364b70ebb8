#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "remote/AutomationClient.h"
#include "remote/AutomationFrame.h"
#include "tests/support/TempDir.h"

namespace {

// A listening socket at `path`; -1 when it could not be made.
int Listen(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Every way connect(2) itself fails maps to one status and one message naming the socket;
// only a missing or stale socket is "not running", the status a starter retries on.
TEST(ConnectResult, EachConnectErrorHasItsStatusAndMessage) {
  struct TCase {
    int Error;
    std::uint32_t Status;
    const char* Words;
  };
  const TCase cases[] = {
      {ENOENT, StatusNotRunning, "is not running"},
      {ECONNREFUSED, StatusNotRunning, "is not running"},
      {EACCES, StatusOtherUser, "belongs to another user"},
      {EAGAIN, StatusBusy, "is busy"},
  };
  TTempDir dir;
  const std::string path = dir.Path("server.sock");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Words);
    TAutomationClient client;
    client.ConnectSeam = [&](int, const std::string& asked) {
      EXPECT_EQ(asked, path);
      errno = c.Error;
      return -1;
    };
    EXPECT_EQ(client.Connect(path, TPeerRole::Client, "t", 1000), c.Status);
    EXPECT_FALSE(client.Connected());
    const std::string text = ConnectFailureText(client.Status(), path);
    EXPECT_NE(text.find(c.Words), std::string::npos) << text;
    EXPECT_NE(text.find(path), std::string::npos) << text;
  }
}

// The same results from real sockets: none, a stale file, a server that hangs up before
// its welcome and one that never answers.
TEST(ConnectResult, RealSocketsGiveTheirResults) {
  TTempDir dir;
  TAutomationClient client;
  EXPECT_EQ(client.Connect(dir.Path("missing"), TPeerRole::Client, "t", 1000), StatusNotRunning);

  const std::string stale = dir.Path("stale");
  ::close(Listen(stale));
  EXPECT_EQ(client.Connect(stale, TPeerRole::Client, "t", 1000), StatusNotRunning);

  const std::string refusing = dir.Path("refusing");
  const int refuser = Listen(refusing);
  ASSERT_GE(refuser, 0);
  std::thread hangUp([refuser] { ::close(::accept(refuser, nullptr, nullptr)); });
  EXPECT_EQ(client.Connect(refusing, TPeerRole::Client, "t", 30'000), StatusRefused);
  hangUp.join();
  ::close(refuser);
  EXPECT_NE(ConnectFailureText(client.Status(), refusing).find("refused"), std::string::npos);

  // Taken into the backlog and never accepted: connected, but no welcome comes.
  const std::string silent = dir.Path("silent");
  const int mute = Listen(silent);
  ASSERT_GE(mute, 0);
  EXPECT_EQ(client.Connect(silent, TPeerRole::Client, "t", 50), StatusNoAnswer);
  EXPECT_FALSE(client.Connected());
  EXPECT_NE(ConnectFailureText(client.Status(), silent).find("did not answer"), std::string::npos);
  ::close(mute);
}

// A call whose reply does not come within its timeout reports a timeout; one whose server
// closed the connection reports it lost.
TEST(ConnectResult, ACallTimesOutOrIsLostAsItHappened) {
  TTempDir dir;
  for (const bool hangUp : {false, true}) {
    SCOPED_TRACE(hangUp ? "hang up" : "silent");
    const std::string path = dir.Path(hangUp ? "closing" : "mute");
    const int listener = Listen(path);
    ASSERT_GE(listener, 0);
    int done[2];
    ASSERT_EQ(::pipe(done), 0);
    std::thread server([&] {
      const int fd = ::accept(listener, nullptr, nullptr);
      // The client's hello is taken first: a socket closed with unread data resets the
      // connection, and the client could lose the welcome before it reads it.
      char hello[256];
      (void)!::read(fd, hello, sizeof hello);
      const std::string welcome = EncodeFrame(TWelcomeFrame{AutomationProtocolVersion, 1, 0});
      (void)!::write(fd, welcome.data(), welcome.size());
      char ignored;
      if (!hangUp) (void)!::read(done[0], &ignored, 1);
      ::close(fd);
    });
    TAutomationClient client;
    ASSERT_EQ(client.Connect(path, TPeerRole::Client, "t", 30'000), 0u);
    TPathCall call;
    call.Member = "NAME";
    const TReplyFrame reply = client.call(call, hangUp ? 30'000 : 50);
    const std::uint32_t expected = hangUp ? StatusConnectionLost : StatusNoAnswer;
    EXPECT_EQ(reply.Status, expected);
    EXPECT_EQ(client.Status(), expected);
    EXPECT_NE(ConnectFailureText(client.Status(), path).find(hangUp ? "was lost" : "timeout"), std::string::npos);
    (void)!::write(done[1], "x", 1);
    server.join();
    ::close(done[0]);
    ::close(done[1]);
    ::close(listener);
  }
}

// A server whose backlog is full takes no more connections: the client says so at once
// instead of waiting in connect(2) past its timeout.
TEST(ConnectResult, AFullBacklogIsBusyAtOnce) {
  TTempDir dir;
  const std::string path = dir.Path("full");
  const int server = Listen(path);
  ASSERT_GE(server, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  std::vector<int> waiting;
  for (int i = 0; i < 64; ++i) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ASSERT_EQ(errno, EAGAIN);
      ::close(fd);
      break;
    }
    waiting.push_back(fd);
  }
  ASSERT_LT(waiting.size(), 64u);
  for (const TPeerRole role : {TPeerRole::Client, TPeerRole::Bridge}) {
    TAutomationClient client;
    EXPECT_EQ(client.Connect(path, role, "t", 600'000), StatusBusy);
    EXPECT_FALSE(client.Connected());
    EXPECT_NE(ConnectFailureText(client.Status(), path).find("is busy"), std::string::npos);
  }
  // Room again: the connection is taken (and waits for a welcome that never comes).
  ::close(::accept(server, nullptr, nullptr));
  TAutomationClient client;
  EXPECT_EQ(client.Start(path, TPeerRole::Client, "t"), 0u);
  EXPECT_TRUE(client.Connected());
  for (int fd : waiting) ::close(fd);
  ::close(server);
}

}  // namespace

namespace {

// Without a private runtime folder there is no socket path to try: none is made up from
// an empty folder (once "/Kvezo716.Application-0").
TEST(ConnectResult, NoPrivateFolderGivesNoSocketPath) {
  TTempDir dir;
  const std::string open = dir.Path("open");
  std::filesystem::create_directories(open + "/kvezo-" + std::to_string(::getuid()));
  ::chmod((open + "/kvezo-" + std::to_string(::getuid())).c_str(), 0777);
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR", "XDG_CACHE_HOME", "KVEZO_AUTOMATION_SOCKET"}) {
    const char* value = std::getenv(name);
    saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  ::unsetenv("XDG_RUNTIME_DIR");
  ::unsetenv("KVEZO_AUTOMATION_SOCKET");
  ::setenv("TMPDIR", open.c_str(), 1);
  ::setenv("XDG_CACHE_HOME", open.c_str(), 1);
  EXPECT_EQ(AutomationClientSocketPath(0), "");
  for (const auto& [name, value] : saved) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
}

}  // namespace
