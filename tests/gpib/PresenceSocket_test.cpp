// The presence socket: who may ask the bridge to close, with what bytes, and how many at a
// time.

#include "gpib/PresenceSocket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/PollEventLoop.h"
#include "remote/BridgePresence.h"
#include "tests/support/TempDir.h"

namespace {

int PresenceClient(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// True when the bridge closed the connection (end of file or reset) within a second.
bool ClosedByBridge(int fd) {
  timeval wait{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  char c;
  const ssize_t n = ::recv(fd, &c, 1, 0);
  return n == 0 || (n < 0 && errno == ECONNRESET);
}

class PresenceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(Presence.Bind(Path, error)) << error;
    Presence.OnCloseRequest = [this] { ++Requests; };
  }
  // Lets the loop serve what has arrived.
  void Serve(int rounds = 20) {
    for (int i = 0; i < rounds; ++i) Loop->pumpUntil([] { return false; }, 5);
  }

  TTempDir Dir;
  std::string Path = Dir.Path("presence");
  std::unique_ptr<IEventLoop> Loop = MakePollEventLoop();
  TPresenceSocket Presence{*Loop};
  int Requests = 0;
};

TEST_F(PresenceFixture, OnlyCloseWithAtMostALineEndIsTheCloseRequest) {
  struct Row {
    std::vector<std::string> Pieces;
    bool EndOfFile;
    int Requests;
  };
  const std::vector<Row> rows = {
      {{"CLOSE"}, false, 1},
      {{"CLOSE\n"}, false, 1},
      {{"CLOSE\r\n"}, true, 1},
      {{"CL", "OSE"}, false, 1},
      {{"CLO"}, true, 0},
      {{"close"}, false, 0},
      {{"CLOSEX"}, false, 0},
      {{" CLOSE"}, false, 0},
      {{std::string(64, 'A')}, false, 0},
      {{std::string(1 << 20, 'C')}, false, 0},
      {{""}, true, 0},
  };
  for (const Row& row : rows) {
    const std::string name = row.Pieces[0].substr(0, 8);
    Requests = 0;
    const int fd = PresenceClient(Path);
    ASSERT_GE(fd, 0);
    for (const std::string& piece : row.Pieces) {
      // A megabyte is more than the socket takes at once: the bridge reads while we write.
      std::size_t sent = 0;
      while (sent < piece.size()) {
        const ssize_t n = ::send(fd, piece.data() + sent, piece.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0) {
          if (errno != EAGAIN) break;
          Serve(1);
          continue;
        }
        sent += static_cast<std::size_t>(n);
      }
      Serve();
    }
    if (row.EndOfFile) ::shutdown(fd, SHUT_WR);
    Serve();
    EXPECT_EQ(Requests, row.Requests) << name;
    // Whatever it was, the connection is over.
    EXPECT_EQ(Presence.Connections(), 0u) << name;
    ::close(fd);
  }
}

TEST_F(PresenceFixture, AtMostEightConnectionsAtATimeAndAFreedPlaceServesAgain) {
  std::vector<int> idle;
  for (std::size_t i = 0; i < TPresenceSocket::MaxConnections; ++i) idle.push_back(PresenceClient(Path));
  Serve();
  EXPECT_EQ(Presence.Connections(), TPresenceSocket::MaxConnections);
  const int ninth = PresenceClient(Path);
  ASSERT_GE(ninth, 0);
  Serve();
  EXPECT_TRUE(ClosedByBridge(ninth));
  ::close(ninth);
  EXPECT_EQ(Presence.Connections(), TPresenceSocket::MaxConnections);

  ::close(idle.back());
  idle.pop_back();
  Serve();
  const int closer = PresenceClient(Path);
  ASSERT_EQ(::send(closer, "CLOSE", 5, MSG_NOSIGNAL), 5);
  Serve();
  EXPECT_EQ(Requests, 1);
  for (int fd : idle) ::close(fd);
  ::close(closer);
}

TEST_F(PresenceFixture, PeersOfAnotherUserAreClosedUnread) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  // The file's mode would keep the other user out before we could; opened for the test.
  ::chmod(Path.c_str(), 0666);
  ::chmod(Dir.Root.c_str(), 0755);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    const int fd = PresenceClient(Path);
    if (fd < 0) ::_exit(3);
    (void)!::send(fd, "CLOSE", 5, MSG_NOSIGNAL);
    ::_exit(ClosedByBridge(fd) ? 0 : 4);
  }
  for (int i = 0; i < 40; ++i) Serve(1);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Requests, 0);
}

TEST(PresenceSocket, BoundForThisUserOnlyAndRemovedOnlyWhileItIsOurs) {
  TTempDir dir;
  const std::string path = dir.Path("presence");
  std::unique_ptr<IEventLoop> loop = MakePollEventLoop();
  WriteBytes(path, "stale");
  {
    TPresenceSocket presence(*loop);
    std::string error;
    ASSERT_TRUE(presence.Bind(path, error)) << error;
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(BridgePresenceAnswers(path));
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(BridgePresenceAnswers(path));

  // A later bridge took the name: closing the first leaves the second's file.
  TPresenceSocket first(*loop);
  std::string error;
  ASSERT_TRUE(first.Bind(path, error));
  TPresenceSocket second(*loop);
  ASSERT_TRUE(second.Bind(path, error));
  first.Close();
  EXPECT_TRUE(BridgePresenceAnswers(path));

  const std::string tooLong = dir.Path(std::string(200, 'x'));
  TPresenceSocket third(*loop);
  EXPECT_FALSE(third.Bind(tooLong, error));
  EXPECT_NE(error.find("does not fit"), std::string::npos);
}

// The main program's side of the same socket: it finds the bridge with its pid, asks it to
// close over that connection, and finds nothing where no bridge listens.
TEST_F(PresenceFixture, TheMainProgramConnectsWithTheBridgesPidAndNothingElseAnswers) {
  long pid = 0;
  const int fd = ConnectPresence(Path, &pid);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(pid, static_cast<long>(::getpid()));
  Serve();
  ASSERT_EQ(::send(fd, BridgeCloseRequest, std::strlen(BridgeCloseRequest), MSG_NOSIGNAL), 5);
  Serve();
  EXPECT_EQ(Requests, 1);
  ::close(fd);

  pid = -7;
  EXPECT_EQ(ConnectPresence(Dir.Path("nobody")), -1);
  WriteBytes(Dir.Path("stale"), "stale");
  EXPECT_EQ(ConnectPresence(Dir.Path("stale"), &pid), -1);
  EXPECT_EQ(ConnectPresence(Dir.Path(std::string(200, 'x')), &pid), -1);
  EXPECT_EQ(pid, -7);
}

}  // namespace
