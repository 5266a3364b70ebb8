// The system's bridge launcher on shell-script children: the child's whole process group
// ends with it, however it ends; how it ended is told; it gets the default signal handling
// whatever we ignore; and it does not outlive us when we are killed.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "remote/BridgeLauncher.h"
#include "tests/support/ProcessEnds.h"
#include "tests/support/TempDir.h"

namespace {

// Waits up to a minute for the file to hold a number, written by a child.
long AwaitNumber(const std::string& path) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  for (;;) {
    std::ifstream in(path);
    std::string line;
    if (std::getline(in, line) && !line.empty() && line.back() == '.') return std::stol(line);
    if (std::chrono::steady_clock::now() > giveUp) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Asks until the child has ended, for up to a minute.
bool AwaitEnd(TBridgeLauncher& launcher, long pid, TProcessEnd& how) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!launcher.Ended(pid, &how)) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class BridgeLauncherTest : public ::testing::Test {
 protected:
  // Starts a script that writes the pid of a `sleep` it started in the background to
  // Grandchild (a line ending with "."), then does `tail`.
  long SpawnWrapper(const std::string& tail, bool ignoreTerm) {
    const std::string script = std::string(ignoreTerm ? "trap '' TERM; " : "") + "sleep 600 & echo \"$!.\" > " +
                               Grandchild + "; " + tail;
    std::string error;
    const long pid = Launcher.Spawn({"/bin/sh", "-c", script}, {}, error);
    EXPECT_GT(pid, 0) << error;
    return pid;
  }

  TTempDir Dir;
  std::string Grandchild = Dir.Path("grandchild");
  TBridgeLauncher Launcher;
};

// However the child ends, what it started in its group ends with it, and the child is
// reaped with how it ended.
TEST_F(BridgeLauncherTest, TheChildsGroupEndsWithIt) {
  const struct {
    const char* Name;
    std::string Tail;
    bool IgnoreTerm;
    bool Terminate, Kill;
    std::string How;
  } cases[] = {
      {"ends by itself", "exit 3", false, false, false, "exit code 3"},
      {"ends on SIGTERM", "wait", false, true, false, "killed by signal 15"},
      {"ignores SIGTERM, killed", "wait", true, true, true, "killed by signal 9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::remove(Grandchild.c_str());
    const long pid = SpawnWrapper(c.Tail, c.IgnoreTerm);
    ASSERT_GT(pid, 0);
    const long grandchild = AwaitNumber(Grandchild);
    ASSERT_GT(grandchild, 0);
    TProcessEnd how;
    if (c.Terminate) Launcher.Terminate(pid);
    if (c.Kill) {
      // Asked, and still there after a while: it ignores the request.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      EXPECT_FALSE(Launcher.Ended(pid));
      Launcher.Kill(pid, &how);
    } else {
      ASSERT_TRUE(AwaitEnd(Launcher, pid, how));
    }
    EXPECT_EQ(DescribeProcessEnd(how), c.How);
    int status = 0;
    EXPECT_EQ(::waitpid(static_cast<pid_t>(pid), &status, WNOHANG), -1) << "reaped";
    EXPECT_TRUE(EndsSoon(grandchild));
    const int fd = Launcher.TakeErrorPipe(pid);
    if (fd >= 0) ::close(fd);
  }
}

// Signals we ignore are not handed down: our SIGTERM ignored, the child still ends on it.
TEST_F(BridgeLauncherTest, TheChildGetsTheDefaultSignalHandling) {
  struct sigaction ignore = {}, previous = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ASSERT_EQ(::sigaction(SIGTERM, &ignore, &previous), 0);
  std::string error;
  const long pid = Launcher.Spawn({"/bin/sleep", "600"}, {}, error);
  ::sigaction(SIGTERM, &previous, nullptr);
  ASSERT_GT(pid, 0) << error;
  Launcher.Terminate(pid);
  TProcessEnd how;
  ASSERT_TRUE(AwaitEnd(Launcher, pid, how));
  EXPECT_EQ(DescribeProcessEnd(how), "killed by signal 15");
  const int fd = Launcher.TakeErrorPipe(pid);
  if (fd >= 0) ::close(fd);
}

// A program killed without an orderly end takes the child with it: here the program is a
// forked copy of this test that starts `sleep` and is then killed.
TEST_F(BridgeLauncherTest, AKilledProgramTakesItsChildWithIt) {
  const std::string childFile = Dir.Path("child");
  const pid_t program = ::fork();
  ASSERT_GE(program, 0);
  if (program == 0) {
    TBridgeLauncher launcher;
    std::string error;
    const long pid = launcher.Spawn({"/bin/sleep", "600"}, {}, error);
    std::ofstream(childFile) << pid << ".\n";
    for (;;) ::pause();
  }
  const long child = AwaitNumber(childFile);
  ASSERT_GT(child, 0);
  ASSERT_EQ(::kill(program, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(program, &status, 0), program);
  EXPECT_TRUE(EndsSoon(child));
}

}  // namespace
