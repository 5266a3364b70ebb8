// The bridge's automation peer against a server played by the test on a raw socket: the
// welcome it waits for, notifications between calls, and the frames that lose the link.

#include "gpib/AutomationPeer.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/PollEventLoop.h"
#include "tests/support/TempDir.h"

namespace {

// Plays the server by hand on a Unix stream socket, so that a test decides when a connection is
// accepted, when the welcome goes out and which bytes follow. The fixture runs the peer on a poll
// loop and turns its callbacks into a list of notes and a count of lost links. A linked test goes
// through Begin, Accept, welcome and Open in that order, then sends frames and turns the loop
// until the peer has reacted.
class RawAutomationServer {
 public:
  explicit RawAutomationServer(const std::string& path) {
    ListenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    // Once listen has succeeded the kernel completes connects into the backlog, so Begin can
    // succeed before the test calls Accept.
    Bound = ::bind(ListenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(ListenFd, 2) == 0;
  }
  ~RawAutomationServer() {
    if (Fd >= 0) ::close(Fd);
    ::close(ListenFd);
  }
  void Accept() { Fd = ::accept(ListenFd, nullptr, nullptr); }
  void Send(const TFrame& frame) {
    std::string out;
    AppendFrame(out, frame);
    SendBytes(out);
  }
  // MSG_NOSIGNAL makes a write to a closed peer fail here as an assertion, where SIGPIPE would end
  // the whole test program.
  void SendBytes(const std::string& bytes) { ASSERT_EQ(::send(Fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size())); }

  int ListenFd = -1;
  int Fd = -1;
  bool Bound = false;
};

class PeerFixture : public ::testing::Test {
 protected:
  PeerFixture() {
    Peer.OnNotify = [this](const TNotifyFrame& n) { Notes.push_back(std::to_string(n.A) + "," + std::to_string(n.B)); };
    Peer.OnReadable = [this] {
      if (!Peer.Poll()) ++Lost;
    };
  }
  // Turns the loop until `done`, a minute at most; false when it never came.
  bool Serve(const std::function<bool()>& done) { return Loop->pumpUntil(done, 60'000) == TPumpResult::ConditionMet; }
  // The peer connected to the server and welcomed by it.
  ::testing::AssertionResult Linked(RawAutomationServer& server) {
    if (const auto status = Peer.Begin(); status != 0) return ::testing::AssertionFailure() << "Begin gave " << status;
    server.Accept();
    // Open waits for this frame on the same thread, so it has to lie in the socket buffer before
    // Open is called.
    server.Send(TWelcomeFrame{AutomationProtocolVersion, 1, 0});
    if (const auto status = Peer.Open(); status != 0) return ::testing::AssertionFailure() << "Open gave " << status;
    return ::testing::AssertionSuccess();
  }

  TTempDir Dir;
  std::string Path = Dir.Path("automation");
  std::unique_ptr<IEventLoop> Loop = MakePollEventLoop();
  // Declared after Loop and Path because it is built from both, and so destroyed before them.
  TClientAutomationPeer Peer{*Loop, Path};
  std::vector<std::string> Notes;
  int Lost = 0;
};

TEST_F(PeerFixture, NobodyAtTheSocketIsNotRunningAndTheNextTryConnects) {
  EXPECT_EQ(Peer.Begin(), StatusNotRunning);
  EXPECT_EQ(Peer.Open(), StatusNotRunning);
  RawAutomationServer server(Path);
  ASSERT_TRUE(server.Bound);
  EXPECT_EQ(Peer.Begin(), 0u);
  server.Accept();
  server.Send(TWelcomeFrame{AutomationProtocolVersion, 3, 0});
  EXPECT_EQ(Peer.Open(), 0u);
  EXPECT_TRUE(Peer.Welcomed());
}

TEST_F(PeerFixture, NotificationsArriveBetweenCallsAndAMalformedFrameLosesTheLink) {
  RawAutomationServer server(Path);
  ASSERT_TRUE(Linked(server));
  server.Send(TNotifyFrame{TNotifyKind::Status, 1, 0});
  // The lowest int is written as a subtraction because 2147483648 does not fit an int before the
  // minus applies.
  server.Send(TNotifyFrame{TNotifyKind::Status, -2147483647 - 1, 2147483647});
  EXPECT_TRUE(Serve([&] { return Notes.size() >= 2; }));
  EXPECT_EQ(Notes, (std::vector<std::string>{"1,0", "-2147483648,2147483647"}));
  EXPECT_EQ(Lost, 0);
  server.SendBytes(std::string(64, '\xff'));
  EXPECT_TRUE(Serve([&] { return Lost > 0; }));
  // Exactly one: a peer that kept reporting the dead socket as readable would count further
  // losses.
  EXPECT_EQ(Lost, 1);
  EXPECT_FALSE(Peer.Connected());
  EXPECT_NE(Peer.Status(), 0u);
  TPathCall call;
  call.Member = "NAME";
  // Send gives 0 when there is no link to carry the call, and a nonzero value when it was sent.
  EXPECT_EQ(Peer.Send(call), 0u);
}

TEST_F(PeerFixture, AfterShutdownAWaitingCallSeesTheLinkGoneAtOnce) {
  RawAutomationServer server(Path);
  ASSERT_TRUE(Linked(server));
  TPathCall call;
  call.Member = "NAME";
  EXPECT_NE(Peer.Send(call), 0u);
  // The server never answers the call, so the shutdown is what lets Turn come back.
  Loop->requestShutdown();
  Peer.Turn();  // returns at once
  EXPECT_FALSE(Peer.Poll());
  EXPECT_EQ(Peer.Status(), StatusConnectionLost);
  EXPECT_EQ(Peer.Send(call), 0u);
  EXPECT_EQ(Peer.Open(), StatusNotRunning);
}

}  // namespace
