// The built program's automation server from outside, through kvezo-remote: offscreen in
// demo mode with its settings, runtime folder and data in a folder of the test's own.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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
    program.WaitWhileItWorks([&] { return !program.Running() || std::filesystem::exists(SocketOf(dir)); },
                             std::chrono::seconds(90));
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

// The reply lines a script reads, as the README shows them: a value, a plain "ok", an "ok"
// with the member's note (in the program's language, Russian unless set otherwise), and
// errors. A note is a success: the run of only successes ends with 0 although one line is
// not the bare word.
TEST(AutomationProcess, KvezoRemotePrintsEachFormOfReply) {
  TTempDir dir;
  const std::string trace = dir.Path("trace.txt");
  const auto env = FreshDemoEnvironment(dir, trace);
  TChildProgram program(KVEZO_PROGRAM, {}, env, dir.Path("output.txt"));
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(WaitForTraceLine(program, trace, "First sweep of channel 1", std::chrono::seconds(90)))
      << ReadBytes(dir.Path("output.txt"));

  const struct {
    const char* Line;
    const char* Reply;
  } successes[] = {
      // The demo's channel sweeps port 1 only: the reverse columns are zeros, not data.
      // Saved before the points change, which leaves no column measured until the next sweep.
      {"SCPI.MMEMory.STORe.SNP.DATA = \"dut.s2p\"", "ok \"Не измерены, записаны нулями: S12, S22\""},
      {"SCPI.SENSe(1).SWEep.POINts = 401", "ok"},
      {"SCPI.SENSe(1).SWEep.POINts ?", "401"},
  };
  std::vector<std::string> lines;
  std::string expected;
  for (const auto& c : successes) {
    lines.push_back(c.Line);
    expected += std::string(c.Reply) + "\n";
  }
  TRemoteRun run = RunRemote(dir, env, lines);
  EXPECT_EQ(run.Code, 0) << run.Output;
  EXPECT_EQ(run.Output, expected);
  EXPECT_FALSE(ReadBytes(dir.Path("data/dut.s2p")).empty()) << "the noted save wrote its file";

  // Failures print their line and the run goes on; any one of them makes the exit 1.
  const struct {
    const char* Line;
    const char* Reply;
  } failures[] = {
      {"NAME", "error 0x80020003 \"Unknown name\" [IKvezo716]"},
      {"SCPI.MMEMory.STORe.SNP.TYPE.S1P = 3", "error 0x800402DE \"Data out of range\" [ISCPI_MMEMory_STORe_SNP_TYPE]"},
      {"SCPI.SENSe(1).SWEep.POINts = 1 2", "error 0x80070057 \"unexpected text at column 32\" []"},
      {"SCPI.SENSe(1).SWEep.POINts ?", "401"},
  };
  lines.clear();
  expected.clear();
  for (const auto& c : failures) {
    lines.push_back(c.Line);
    expected += std::string(c.Reply) + "\n";
  }
  run = RunRemote(dir, env, lines);
  EXPECT_EQ(run.Code, 1) << run.Output;
  EXPECT_EQ(run.Output, expected);

  ASSERT_TRUE(program.Signal(SIGTERM));
  EXPECT_EQ(program.Wait(std::chrono::seconds(60)).value_or(-1), 0) << ReadBytes(dir.Path("output.txt"));
}
