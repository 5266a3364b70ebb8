#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "remote/AutomationClient.h"
#include "tests/support/TempDir.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

int WaitFor(long pid) {
  int status = 0;
  if (::waitpid(static_cast<pid_t>(pid), &status, 0) != static_cast<pid_t>(pid)) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A program started on a client's request holds none of the starter's descriptors above
// the standard three, inheritable or not, so it never keeps the starter's socket or
// pipes open; detached, its standard streams are not the starter's either.
TEST(SpawnProgram, TheChildKeepsNoDescriptorOfTheStarter) {
  TTempDir dir;
  const int inheritable = ::fcntl(1, F_DUPFD, 60);
  ASSERT_GE(inheritable, 60);
  ASSERT_EQ(::fcntl(inheritable, F_GETFD) & FD_CLOEXEC, 0);
  const std::string out = dir.Path("fds.txt");
  const std::string script = "if [ -e /proc/$$/fd/" + std::to_string(inheritable) +
                             " ]; then echo open; else echo closed; fi > " + out +
                             "; if [ /proc/$$/fd/1 -ef /dev/null ]; then echo null >> " + out + "; fi";
  for (const bool detached : {false, true}) {
    SCOPED_TRACE(detached);
    const long pid = SpawnProgram({"/bin/sh", "-c", script}, detached);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitFor(pid), 0);
    EXPECT_EQ(ReadAll(out), detached ? "closed\nnull\n" : "closed\n");
  }
  ::close(inheritable);
  // A program that cannot be run ends its child with 127, not a second copy of ours.
  const long missing = SpawnProgram({dir.Path("no-such-program")});
  ASSERT_GT(missing, 0);
  EXPECT_EQ(WaitFor(missing), 127);
}

}  // namespace
