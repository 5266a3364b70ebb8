#include "remote/LocalSocket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "platform/base/PollEventLoop.h"
#include "remote/AutomationClient.h"
#include "remote/AutomationServer.h"
#include "remote/BridgePresence.h"
#include "tests/support/TempDir.h"

// Named: the suites of this folder are built as one unit.
namespace local_socket_test {

constexpr std::int64_t Patience = 60'000;

// Sets an environment variable for the scope, the earlier value back afterwards.
class TScopedVariable {
 public:
  TScopedVariable(const char* name, const char* value) : Name(name) {
    if (const char* old = std::getenv(name)) Old = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~TScopedVariable() {
    if (Old) {
      ::setenv(Name, Old->c_str(), 1);
    } else {
      ::unsetenv(Name);
    }
  }

 private:
  const char* Name;
  std::optional<std::string> Old;
};

class TNameHandler : public IAutomationHandler {
 public:
  int OpenSession(TPeerRole, std::int64_t, const std::string&) override { return ++Sessions; }
  void CloseSession(int) override {}
  bool MayWait(const TPathCall&) override { return false; }
  TReplyFrame Call(int, const TPathCall& call) override {
    TReplyFrame reply;
    reply.Value = Variant(call.Member);
    return reply;
  }
  std::string Describe(const std::string&) override { return {}; }
  int Sessions = 0;
};

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The runtime folder at a path of `length` characters, made private.
std::string RuntimeFolderOfLength(const TTempDir& dir, std::size_t length) {
  const std::string base = dir.Root.string() + "/";
  std::string path = base + std::string(length - base.size(), 'r');
  ::mkdir(path.c_str(), 0700);
  return path;
}

// Around the lengths where the presence socket's path (53 more) and the automation socket's
// (29 more) outgrow a socket address, and well past them: the program's server, a client
// as kvezo-remote and the bridge make it, and the presence socket all work, under their
// own names in the private folder.
TEST(LocalSocket, ServerPresenceAndClientsWorkInARuntimeFolderOfAnyLength) {
  TScopedVariable noSocket("KVEZO_AUTOMATION_SOCKET", nullptr);
  for (const std::size_t length : {40u, 54u, 55u, 78u, 79u, 120u, 200u}) {
    TTempDir dir;
    ASSERT_LT(dir.Root.string().size() + 2, length);
    const std::string runtime = RuntimeFolderOfLength(dir, length);
    ASSERT_EQ(runtime.size(), length);
    TScopedVariable variable("XDG_RUNTIME_DIR", runtime.c_str());
    auto loop = MakePollEventLoop();
    TNameHandler handler;
    TAutomationServer server(*loop, handler);
    ASSERT_TRUE(server.Claim()) << length << ": " << server.Error();
    ASSERT_TRUE(server.Listen()) << length << ": " << server.Error();
    const std::string folder = runtime + "/kvezo";
    EXPECT_EQ(server.socketPath(), folder + "/" + AutomationSocketName(server.instance()));
    EXPECT_TRUE(std::filesystem::is_socket(server.socketPath())) << length;
    EXPECT_EQ(ModeOf(folder), 0700u) << length;
    EXPECT_EQ(ModeOf(server.socketPath()), 0600u) << length;

    // Clients on a thread of their own, as in another process, while the loop serves.
    TReplyFrame reply;
    std::uint32_t status = 1;
    std::atomic<bool> done{false};
    std::thread client([&, poster = loop->poster()] {
      TAutomationClient c;
      status = c.Connect(AutomationClientSocketPath(server.instance()), TPeerRole::Client, "long", 30'000);
      if (status == 0) {
        TPathCall call;
        call.Member = "NAME";
        reply = c.call(call, 30'000);
      }
      done = true;
      poster.post([] {});
    });
    EXPECT_EQ(loop->pumpUntil([&] { return done.load(); }, Patience), TPumpResult::ConditionMet);
    client.join();
    EXPECT_EQ(status, 0u) << length;
    EXPECT_EQ(reply.Status, 0u) << length;
    EXPECT_EQ(reply.Value, Variant("NAME")) << length;

    const std::string presence = folder + "/" + BridgePresenceName;
    EXPECT_TRUE(FitsSocketAddress(presence)) << length;
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(BindLocalSocket(listener, presence), 0) << length << ": " << std::strerror(errno);
    ASSERT_EQ(::listen(listener, 4), 0);
    EXPECT_TRUE(std::filesystem::is_socket(presence)) << length;
    long pid = 0;
    const int reached = ConnectPresence(presence, &pid);
    EXPECT_GE(reached, 0) << length;
    EXPECT_EQ(pid, static_cast<long>(::getpid())) << length;
    if (reached >= 0) ::close(reached);
    ::close(listener);
    server.Stop();
    EXPECT_FALSE(std::filesystem::exists(server.socketPath())) << length;
  }
}

// What cannot be named stays refused as before: a name too long for an address even
// behind a folder's descriptor, no name, a missing folder (not running, no file made).
TEST(LocalSocket, NamesThatCannotBeReachedAreRefused) {
  TTempDir dir;
  EXPECT_TRUE(LocalSocketFits(dir.Path(std::string(60, 'n'))));
  EXPECT_FALSE(LocalSocketFits(dir.Path(std::string(100, 'n'))));
  EXPECT_FALSE(LocalSocketFits(dir.Root.string() + "/"));
  EXPECT_FALSE(LocalSocketFits(""));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  EXPECT_NE(BindLocalSocket(fd, dir.Path(std::string(100, 'n'))), 0);
  EXPECT_EQ(errno, ENAMETOOLONG);
  EXPECT_NE(ConnectLocalSocket(fd, dir.Path("missing/name")), 0);
  EXPECT_EQ(ConnectStatusOfErrno(errno), StatusNotRunning);
  EXPECT_NE(ConnectLocalSocket(fd, dir.Path("nobody")), 0);
  EXPECT_EQ(ConnectStatusOfErrno(errno), StatusNotRunning);
  ::close(fd);
  EXPECT_TRUE(dir.Entries().empty());
}

}  // namespace local_socket_test
