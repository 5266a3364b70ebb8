// The bridge as a real process: a stand-in bridge program started and stopped through the
// system's launcher, then reaching the program over its automation socket on the headless
// demo model, where it receives the status summary and the return to local.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "automation/Dispatcher.h"
#include "automation/Gpib.h"
#include "automation/Host.h"
#include "automation/Shell.h"
#include "core/DataFolders.h"
#include "remote/AutomationClient.h"
#include "tests/support/HeadlessModel.h"
#include "tests/support/ProcessEnds.h"
#include "tests/support/TempDir.h"

namespace {

using TLines = std::vector<std::string>;

// Whether the process is gone and reaped: no such process, and no child of ours to wait for.
bool GoneAndReaped(long pid) {
  int status = 0;
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH &&
         ::waitpid(static_cast<pid_t>(pid), &status, WNOHANG) < 0 && errno == ECHILD;
}

class BridgeProcessTest : public ::testing::Test {
 protected:
  BridgeProcessTest() {
    ::setenv("FAKE_BRIDGE_RECORD", RecordFile.c_str(), 1);
    ::setenv("FAKE_BRIDGE_MODE", "bind", 1);
    Host.Server().Claim(Program.Dir.Path("run"));
    Host.Server().Listen();
  }
  ~BridgeProcessTest() override {
    if (Gpib) {
      Gpib->SaveSettingsAndStopBridge();
      TAppContext::Instance().Attach<TGPIBBase>(Startup);
      Gpib.reset();
    }
    Host.Server().Stop();
    ::unsetenv("FAKE_BRIDGE_RECORD");
    ::unsetenv("FAKE_BRIDGE_MODE");
  }

  // The model's loop runs on a fake clock that leaps over idle time, while the stand-in
  // is a real process: an hour of that clock is what lets it come up on a loaded machine.
  static constexpr int GenerousMs = 3'600'000;
  TGPIB& Make(int startTimeoutMs = GenerousMs, const std::string& program = KVEZO_FAKE_BRIDGE) {
    TGPIBSetup setup;
    setup.Sink = &Host.BridgeSink();
    setup.Program = program;
    setup.StartTimeoutMs = startTimeoutMs;
    Gpib = std::make_unique<TGPIB>(setup);
    TAppContext::Instance().Attach<TGPIBBase>(Gpib.get());
    return *Gpib;
  }
  // Lets a pending start come up or fail, and a given-up child be ended.
  void Settle(TGPIB& g) {
    ASSERT_TRUE(Program.PumpUntil([&] { return !g.StartPending(true) && !g.StartPending(false); }));
  }
  TLines Record() const {
    TLines lines;
    std::ifstream in(RecordFile);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  bool Recorded(const std::string& line) const {
    const TLines lines = Record();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  int Count(const std::string& prefix) const {
    const TLines lines = Record();
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                           [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
  }
  // The number on the first line that starts with `prefix`, 0 when there is none.
  long RecordedPid(const std::string& prefix = "pid ") const {
    for (const std::string& l : Record())
      if (l.rfind(prefix, 0) == 0) return std::stol(l.substr(prefix.size()));
    return 0;
  }
  // Holds the loop (and its clock) until the child has written that line: the clock leaps
  // over idle time and would pass a start's bound before a real process is under way.
  void AwaitRecord(const std::string& prefix) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (RecordedPid(prefix) == 0 && std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_NE(RecordedPid(prefix), 0) << prefix;
  }
  // Lets the model and the sockets run for a while of real time.
  void PumpFor(std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    Program.PumpUntil([&] { return std::chrono::steady_clock::now() > end; });
  }

  THeadlessModel Program;
  TGPIBBase* Startup = GPIB.get();
  std::string RecordFile = Program.Dir.Path("bridge.txt");
  TAutomationHost Host{Program.Loop, false, nullptr};
  std::unique_ptr<TGPIB> Gpib;
};

TEST_F(BridgeProcessTest, TheBridgeGetsItsArgumentsEnvironmentAndNoDescriptorsOfOurs) {
  TGPIB& g = Make();
  g.SetGPIBEnabled(true);
  Settle(g);
  ASSERT_TRUE(g.GPIBEnabled);
  const long first = g.ChildPid();
  g.SetVXI11Enabled(true);
  Settle(g);
  ASSERT_TRUE(g.VXI11Enabled);
  EXPECT_TRUE(GoneAndReaped(first));
  const TLines lines = Record();
  EXPECT_EQ(Count("argv"), 2);
  EXPECT_TRUE(Recorded("argv 17"));
  EXPECT_TRUE(Recorded("argv -1"));
  EXPECT_EQ(Count("socket " + Host.Server().socketPath()), 2);
  EXPECT_EQ(Count("root " + GetDataRoot()), 2) << "the root this test set by code";
  EXPECT_EQ(Count("fds 0"), 2);
  EXPECT_EQ(Count("exit"), 1) << "the GPIB bridge ended on SIGTERM";
  g.SetVXI11Enabled(false);
  EXPECT_FALSE(g.VXI11Enabled);
  EXPECT_EQ(Count("exit"), 2);
}

TEST_F(BridgeProcessTest, StartsThatFailLeaveNoProcessBehind) {
  ::setenv("FAKE_BRIDGE_MODE", "never", 1);
  TGPIB& g = Make(2000);
  g.SetGPIBEnabled(true);
  // The loop (and its clock) stands still until the stand-in has recorded itself.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (RecordedPid() == 0 && std::chrono::steady_clock::now() < giveUp)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_NE(RecordedPid(), 0);
  Settle(g);
  EXPECT_FALSE(g.GPIBEnabled);
  ASSERT_TRUE(Program.PumpUntil([&] { return g.ChildPid() == 0; }));
  EXPECT_TRUE(GoneAndReaped(RecordedPid())) << "killed at the timeout and reaped";

  // A bridge that ends at once is noticed without waiting out the start timeout, which
  // is long here so that a slow start (a loaded machine, the sanitizers) cannot turn the
  // early exit into a kill at the timeout.
  std::remove(RecordFile.c_str());
  ::setenv("FAKE_BRIDGE_MODE", "exit", 1);
  TGPIB& quitting = Make(GenerousMs);
  quitting.SetVXI11Enabled(true);
  Settle(quitting);
  EXPECT_FALSE(quitting.VXI11Enabled);
  ASSERT_TRUE(Recorded("exit"));
  EXPECT_TRUE(GoneAndReaped(RecordedPid()));

  TGPIB& missing = Make(300, Program.Dir.Path("no-such-bridge"));
  testing::internal::CaptureStderr();
  missing.SetGPIBEnabled(true);
  Settle(missing);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(missing.GPIBEnabled);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("no-such-bridge"), std::string::npos) << err;
}

TEST_F(BridgeProcessTest, ABridgeIgnoringTheCloseOutlivesTheStopButNotTheProgram) {
  ::setenv("FAKE_BRIDGE_MODE", "stubborn", 1);
  TGPIB& g = Make();
  g.SetVXI11Enabled(true);
  Settle(g);
  ASSERT_TRUE(g.VXI11Enabled);
  const long pid = g.ChildPid();
  const auto before = std::chrono::steady_clock::now();
  g.SetVXI11Enabled(false);
  const auto took = std::chrono::steady_clock::now() - before;
  EXPECT_TRUE(g.VXI11Enabled) << "the stop failed";
  // The stop counts whole milliseconds of the steady clock, so it may end up to one short.
  EXPECT_GE(took, std::chrono::milliseconds(TGPIB::StopTimeoutMs - 1));
  EXPECT_TRUE(Recorded("ignored"));
  // The program's end: the settings saved, the stop tried again, then the bridge killed.
  Program.Loop.requestShutdown();
  g.SaveSettingsAndStopBridge();
  EXPECT_TRUE(GoneAndReaped(pid));
}

TEST_F(BridgeProcessTest, ABridgeBlockedInACallDuringTheStopGetsItsAnswerAndEnds) {
  ::setenv("FAKE_BRIDGE_MODE", "blocked", 1);
  TGPIB& g = Make();
  g.SetVXI11Enabled(true);
  Settle(g);
  ASSERT_TRUE(g.VXI11Enabled);
  ASSERT_TRUE(Program.PumpUntil([&] { return Host.Server().bridgeSession() != 0; }));
  EXPECT_EQ(RunPathText(TDispatcher(), "STATus.OPERation.ENABle = 16"), "ok");
  g.SetVXI11Enabled(false);
  EXPECT_FALSE(g.VXI11Enabled);
  // The tree went with the stop, before the bridge asked.
  EXPECT_TRUE(Recorded("answer error 0x8004032E \"Status Reporting System Creation Error\" [ISCPI_STATus_OPERation]"));
  EXPECT_TRUE(Recorded("exit"));
}

TEST_F(BridgeProcessTest, OverTheSocketTheBridgeAloneGetsTheSummaryAndTheReturnToLocal) {
  ASSERT_TRUE(Program.PumpUntilReady());
  TGPIB& g = Make();
  g.SetVXI11Enabled(true);
  Settle(g);
  ASSERT_TRUE(g.VXI11Enabled);
  ASSERT_TRUE(Program.PumpUntil([&] { return Host.Server().bridgeSession() != 0; }));
  // Told as its session opened that the instrument is known.
  ASSERT_TRUE(Program.PumpUntil([&] { return Recorded("identity 0"); }));
  // Another process of ours claiming to be the bridge is not it.
  TAutomationClient stranger;
  int strangerNotes = 0;
  stranger.OnNotify = [&](const TNotifyFrame&) { ++strangerNotes; };
  ASSERT_EQ(stranger.Start(Host.Server().socketPath(), TPeerRole::Bridge, "kvezo-remote"), 0u);
  ASSERT_TRUE(Program.PumpUntil([&] {
    stranger.processIncoming();
    return stranger.Welcomed();
  }));

  EXPECT_EQ(RunPathText(TDispatcher(), "STATus.OPERation.ENABle = 16"), "ok");
  ASSERT_TRUE(Program.PumpUntil([&] { return Recorded("status 1 0"); }));
  // More sweeps latch more events but send nothing.
  const int cycles = Program.Scanner->CycleCount;
  ASSERT_TRUE(Program.PumpUntil([&] { return Program.Scanner->CycleCount >= cycles + 3; }));
  PumpFor(std::chrono::milliseconds(100));
  EXPECT_EQ(Count("status"), 1);

  g.SendReturnToLocal();
  ASSERT_TRUE(Program.PumpUntil([&] { return Recorded("gotolocal"); }));
  stranger.processIncoming();
  EXPECT_EQ(strangerNotes, 0);

  g.SetVXI11Enabled(false);
  ASSERT_FALSE(g.VXI11Enabled);
  g.SendReturnToLocal();
  PumpFor(std::chrono::milliseconds(100));
  EXPECT_EQ(Count("gotolocal"), 1);
  stranger.processIncoming();
  EXPECT_EQ(strangerNotes, 0);
}

// A bridge that dies after it came up is reported with how it died; having written nothing
// to standard error, that is the whole reason.
TEST_F(BridgeProcessTest, ABridgeKilledAfterComingUpIsReportedAsKilled) {
  TGPIB& g = Make();
  g.SetVXI11Enabled(true);
  Settle(g);
  ASSERT_TRUE(g.VXI11Enabled);
  const long pid = g.ChildPid();
  ASSERT_GT(pid, 0);
  Program.Notifier.Notices.clear();
  testing::internal::CaptureStderr();
  ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
  ASSERT_TRUE(Program.PumpUntil([&] { return !g.VXI11Enabled; }));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(GoneAndReaped(pid));
  EXPECT_EQ(g.BridgePhase(), TBridgePhase::Off);
  ASSERT_EQ(Program.Notifier.Notices.size(), 1u);
  const std::string& notice = Program.Notifier.Notices[0];
  const std::string reason = ": killed by signal 9";
  ASSERT_GE(notice.size(), reason.size());
  EXPECT_EQ(notice.substr(notice.size() - reason.size()), reason) << notice;
  EXPECT_NE(err.find("The remote-control bridge has ended: killed by signal 9\n"), std::string::npos) << err;
}

// A wrapper that never comes up and ignores SIGTERM, as does the child it started: when the
// start is given up, both go, not only the process we started.
TEST_F(BridgeProcessTest, AGivenUpStartEndsTheWrappersChildrenToo) {
  const std::string script = Program.Dir.Path("wrapper.sh");
  WriteBytes(script,
             "#!/bin/sh\n"
             "trap '' TERM\n"
             "sleep 600 &\n"
             "echo \"grandchild $!\" >> \"$FAKE_BRIDGE_RECORD\"\n"
             "echo \"wrapper $$\" >> \"$FAKE_BRIDGE_RECORD\"\n"
             "wait\n");
  ASSERT_EQ(::chmod(script.c_str(), 0700), 0);
  TGPIB& g = Make(2000, script);
  testing::internal::CaptureStderr();
  g.SetVXI11Enabled(true);
  AwaitRecord("wrapper ");
  const long wrapper = RecordedPid("wrapper ");
  const long grandchild = RecordedPid("grandchild ");
  EXPECT_EQ(g.ChildPid(), wrapper);
  Settle(g);
  ASSERT_TRUE(Program.PumpUntil([&] { return g.BridgePhase() == TBridgePhase::Off; }));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(g.VXI11Enabled);
  EXPECT_NE(err.find("did not come up within 2 s"), std::string::npos) << err;
  EXPECT_TRUE(GoneAndReaped(wrapper));
  EXPECT_TRUE(EndsSoon(grandchild)) << "the wrapper's child outlived the given-up start";
}

// The stop at the program's end (the loop no longer runs) waits for a bridge that writes
// much more than a pipe holds as it closes: what it writes is taken all along, so it ends
// by itself and is not killed.
TEST_F(BridgeProcessTest, TheStopAtTheEndTakesWhatTheBridgeWritesAsItCloses) {
  ::setenv("FAKE_BRIDGE_MODE", "noisy", 1);
  TGPIB& g = Make();
  g.SetVXI11Enabled(true);
  Settle(g);
  ASSERT_TRUE(g.VXI11Enabled);
  const long pid = g.ChildPid();
  Program.Loop.requestShutdown();
  testing::internal::CaptureStderr();
  g.SaveSettingsAndStopBridge();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(Recorded("exit")) << "killed before it was done";
  EXPECT_TRUE(GoneAndReaped(pid));
  EXPECT_EQ(g.ChildPid(), 0);
  EXPECT_GE(err.size(), std::size_t{1} << 20);
  EXPECT_NE(err.find("KvezoGpib: closed\n"), std::string::npos);
  EXPECT_EQ(g.LastBridgeLine(), "KvezoGpib: closed");
}

}  // namespace
