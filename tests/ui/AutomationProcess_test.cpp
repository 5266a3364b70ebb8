// The built program's automation server from outside, through kvezo-remote: offscreen in
// demo mode with its settings, runtime folder and data in a folder of the test's own.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/ChildProgram.h"
#include "tests/support/TempDir.h"

namespace {

struct TRemoteRun {
  int Code = -1;
  std::string Output;
};

TRemoteRun RunRemote(const TTempDir& dir, const std::map<std::string, std::string>& env,
                     const std::vector<std::string>& arguments) {
  const std::string log = dir.Path("remote.txt");
  TChildProgram remote(KVEZO_REMOTE, arguments, env, log);
  TRemoteRun run;
  if (!remote.Started()) return run;
  run.Code = remote.Wait(std::chrono::seconds(120)).value_or(-1);
  run.Output = ReadBytes(log);
  return run;
}

std::string SocketOf(const TTempDir& dir) { return dir.Path("runtime/kvezo/Kvezo716.Application-0"); }
std::string SettingsOf(const TTempDir& dir) { return ReadBytes(dir.Path("config/MERVAK/settings.ini")); }

TEST(AutomationProcess, APlainStartServesQueriesAndEndsCleanlyOnSigterm) {
  TTempDir dir;
  const std::string trace = dir.Path("trace.txt");
  const auto env = FreshDemoEnvironment(dir, trace);
  TChildProgram program(KVEZO_PROGRAM, {}, env, dir.Path("output.txt"));
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(WaitForTraceLine(program, trace, "First sweep of channel 1", std::chrono::seconds(90)))
      << ReadBytes(dir.Path("output.txt"));
  const TRemoteRun run = RunRemote(dir, env, {"SERVice.PORT.COUNt ?"});
  EXPECT_EQ(run.Code, 0) << run.Output;
  EXPECT_EQ(run.Output, "2\n");
  EXPECT_NE(SettingsOf(dir).find("Kvezo716.Application"), std::string::npos) << "the record is rewritten";
  EXPECT_EQ(RunRemote(dir, env, {"NOSUCH.THING ?"}).Code, 1);
  ASSERT_TRUE(program.Signal(SIGTERM));
  const auto code = program.Wait(std::chrono::seconds(60));
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0) << ReadBytes(dir.Path("output.txt"));
  EXPECT_FALSE(std::filesystem::exists(SocketOf(dir)));
  EXPECT_EQ(RunRemote(dir, env, {"SERVice.PORT.COUNt ?"}).Code, 2);
}

TEST(AutomationProcess, RegisteringWritesAndRemovesTheRecordWithoutServing) {
  TTempDir dir;
  const auto env = FreshDemoEnvironment(dir, dir.Path("trace.txt"));
  TChildProgram reg(KVEZO_PROGRAM, {"/RegServer"}, env, dir.Path("reg.txt"));
  EXPECT_EQ(reg.Wait(std::chrono::seconds(60)).value_or(-1), 0) << ReadBytes(dir.Path("reg.txt"));
  EXPECT_NE(SettingsOf(dir).find("Arguments=/Automation"), std::string::npos) << SettingsOf(dir);
  EXPECT_FALSE(std::filesystem::exists(SocketOf(dir)));
  TChildProgram unreg(KVEZO_PROGRAM, {"-UNREGSERVER"}, env, dir.Path("unreg.txt"));
  EXPECT_EQ(unreg.Wait(std::chrono::seconds(60)).value_or(-1), 0) << ReadBytes(dir.Path("unreg.txt"));
  EXPECT_EQ(SettingsOf(dir).find("Kvezo716.Application"), std::string::npos) << SettingsOf(dir);
}

TEST(AutomationProcess, StartingThroughTheRecordEndsWhenTheClientLeaves) {
  TTempDir dir;
  auto env = FreshDemoEnvironment(dir, dir.Path("trace.txt"));
  TChildProgram reg(KVEZO_PROGRAM, {"/RegServer"}, env, dir.Path("reg.txt"));
  ASSERT_EQ(reg.Wait(std::chrono::seconds(60)).value_or(-1), 0);
  // The program the client starts outlives the client: it becomes the test's, so the test
  // sees it end, and ends it should it not.
  TOrphanAdoption adoption;
  TChildProgram remote(KVEZO_REMOTE, {"--start", "SERVice.PORT.COUNt ?"}, env, dir.Path("remote.txt"));
  EXPECT_EQ(remote.Wait(std::chrono::seconds(120)).value_or(-1), 0) << ReadBytes(dir.Path("remote.txt"));
  EXPECT_EQ(ReadBytes(dir.Path("remote.txt")), "2\n");
  // The started program quits by itself, cleanly, once its only client has gone.
  EXPECT_EQ(remote.ReapGroup(std::chrono::seconds(60)), std::optional<int>(0));
  EXPECT_FALSE(std::filesystem::exists(SocketOf(dir)));
}

// Started by hand with an automation switch: "/Automation" lives only while it has
// clients, "-Embedding" stays like a plain start; neither rewrites a missing record.
TEST(AutomationProcess, TheSwitchesDecideWhetherTheProgramOutlivesItsClients) {
  const struct {
    const char* Switch;
    bool EndsWithItsClient;
  } cases[] = {{"/Automation", true}, {"-Embedding", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Switch);
    TTempDir dir;
    const auto env = FreshDemoEnvironment(dir, dir.Path("trace.txt"));
    TChildProgram program(KVEZO_PROGRAM, {c.Switch}, env, dir.Path("output.txt"));
    ASSERT_TRUE(program.Started());
    for (int i = 0; i < 900 && program.Running() && !std::filesystem::exists(SocketOf(dir)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(std::filesystem::exists(SocketOf(dir))) << ReadBytes(dir.Path("output.txt"));
    const TRemoteRun run = RunRemote(dir, env, {"SERVice.PORT.COUNt ?"});
    EXPECT_EQ(run.Code, 0) << run.Output;
    EXPECT_EQ(run.Output, "2\n");
    EXPECT_EQ(SettingsOf(dir).find("Kvezo716.Application"), std::string::npos) << SettingsOf(dir);
    if (c.EndsWithItsClient) {
      const auto code = program.Wait(std::chrono::seconds(60));
      ASSERT_TRUE(code.has_value());
      EXPECT_EQ(*code, 0) << ReadBytes(dir.Path("output.txt"));
      EXPECT_FALSE(std::filesystem::exists(SocketOf(dir)));
    } else {
      // Still serving after its client left.
      EXPECT_EQ(RunRemote(dir, env, {"SERVice.PORT.COUNt ?"}).Output, "2\n");
      ASSERT_TRUE(program.Signal(SIGTERM));
      EXPECT_EQ(program.Wait(std::chrono::seconds(60)).value_or(-1), 0) << ReadBytes(dir.Path("output.txt"));
    }
  }
}

}  // namespace
