// The bridge's presence socket in a folder whose path leaves no room in a socket address.

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "gpib/PresenceSocket.h"
#include "platform/base/PollEventLoop.h"
#include "remote/BridgePresence.h"
#include "tests/support/TempDir.h"

namespace presence_socket_path_test {

// Bound under its own name through the folder's descriptor: the program finds the bridge,
// its close request arrives, and closing removes the file.
TEST(PresenceSocketPath, ALongFolderKeepsTheNameAndTheCloseRequest) {
  TTempDir dir;
  const std::string folder = dir.Root.string() + "/" + std::string(150 - dir.Root.string().size() - 1, 'f');
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  const std::string path = folder + "/" + BridgePresenceName;
  ASSERT_GT(path.size(), 120u);
  auto loop = MakePollEventLoop();
  TPresenceSocket presence(*loop);
  int requests = 0;
  presence.OnCloseRequest = [&] { ++requests; };
  std::string error;
  ASSERT_TRUE(presence.Bind(path, error)) << error;
  EXPECT_TRUE(std::filesystem::is_socket(path));
  EXPECT_TRUE(BridgePresenceAnswers(path));
  const int fd = ConnectPresence(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::send(fd, BridgeCloseRequest, 5, MSG_NOSIGNAL), 5);
  EXPECT_EQ(loop->pumpUntil([&] { return requests == 1; }, 60'000), TPumpResult::ConditionMet);
  ::close(fd);
  presence.Close();
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(BridgePresenceAnswers(path));
}

}  // namespace presence_socket_path_test
