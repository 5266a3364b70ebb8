/*
 * Checks that the console notifier prints messages to its stream and turns a quit request into a
 * shutdown of the installed event loop, and that the free functions hand both on to whichever
 * notifier is attached.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/OperatorNotifier.h"
#include "tests/support/ManualEventLoop.h"
#include "tests/support/RecordingNotifier.h"

namespace {

TEST(OperatorNotifier, ConsoleShowsOnItsStreamAndQuitShutsTheLoopDown) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  TConsoleNotifier console(out);
  console.ShowMessage("New hardware.\n Restart.");
  std::rewind(out);
  char text[64] = {};
  const size_t n = std::fread(text, 1, sizeof text - 1, out);
  std::fclose(out);
  // The line break inside the message is kept and one is added at the end.
  EXPECT_EQ(std::string(text, n), "New hardware.\n Restart.\n");

  console.RequestQuit();  // no loop installed: nothing to shut down
  FakeClock clock;
  ManualEventLoop loop(clock);
  TAppContext::Instance().Attach<IEventLoop>(&loop);
  console.RequestQuit();
  EXPECT_TRUE(loop.shuttingDown());
}

TEST(OperatorNotifier, FreeFunctionsGoThroughTheInstalledNotifier) {
  TRecordingNotifier notifier;
  TAppContext::Instance().Attach<IOperatorNotifier>(&notifier);
  ShowOperatorMessage("one");
  RequestProgramQuit();
  // Exactly one message: the quit request must not add another.
  EXPECT_EQ(notifier.Messages, std::vector<std::string>{"one"});
  EXPECT_EQ(notifier.QuitRequests, 1);
}

}  // namespace
