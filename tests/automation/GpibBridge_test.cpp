// The remote-control settings and the bridge's start and stop on a fake launcher: the
// address rules, the settings file read at creation and rewritten at the end, the two
// modes switching through off, a bridge already running, slow, dying or stubborn bridges.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "automation/Gpib.h"
#include "core/AppContext.h"
#include "core/DataFolders.h"
#include "core/FileIO.h"
#include "tests/support/FakeBridge.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ManualEventLoop.h"
#include "tests/support/RecordingNotifier.h"
#include "tests/support/TempDir.h"

namespace {

using TStrings = std::vector<std::string>;

class GpibBridgeTest : public ::testing::Test {
 protected:
  GpibBridgeTest() {
    SetDataRoot(Dir.Path("data"));
    TAppContext::Instance().Attach<IOperatorNotifier>(&Notifier);
    Setup.Sink = &Sink;
    Setup.Launcher = &Launcher;
    Setup.Program = "/opt/kvezo/bin/KvezoGpib";
  }
  std::string SetupFile() const { return GetSystemFolder(false) + "Setup.dat"; }
  void WriteSetup(const std::string& text) {
    std::filesystem::create_directories(GetSystemFolder(false));
    WriteBytes(SetupFile(), text);
  }
  // The address argument of each start.
  TStrings Arguments() const {
    TStrings out;
    for (const auto& s : Launcher.Started) out.push_back(s.Argv.at(1));
    return out;
  }
  TGPIB& Make() {
    Gpib = std::make_unique<TGPIB>(Setup);
    Gpib->OnChange = [this](TObject* sender) {
      EXPECT_EQ(sender, Gpib.get());
      ++Changes;
    };
    return *Gpib;
  }

  TTempDir Dir;
  TRecordingNotifier Notifier;
  TFakeLauncher Launcher;
  TRecordingSink Sink;
  TGPIBSetup Setup;
  std::unique_ptr<TGPIB> Gpib;
  int Changes = 0;
};

TEST_F(GpibBridgeTest, TheAddressIsClampedAndLeftAloneWhileGpibRuns) {
  TGPIB& g = Make();
  EXPECT_EQ(g.SetGPIBAddress(45), 30);
  EXPECT_EQ(g.SetGPIBAddress(-3), 0);
  EXPECT_EQ(g.SetGPIBAddress(-3), 0);
  EXPECT_EQ(Changes, 2);
  g.SetGPIBEnabled(true);
  ASSERT_TRUE(g.GPIBEnabled);
  EXPECT_EQ(Arguments(), TStrings{"0"});
  Changes = 0;
  EXPECT_EQ(g.SetGPIBAddress(12), 0);
  EXPECT_EQ(Changes, 0);
}

TEST_F(GpibBridgeTest, TheSettingsReadAtCreationStartWhatTheyName) {
  const struct {
    const char* Name;
    const char* Section;
    TStrings Started;
    bool Gpib, Vxi;
    int Address;
  } cases[] = {
      {"text address", "GPIBAddress=x\r\n", {}, false, false, 17},
      {"huge address", "GPIBAddress=99999\r\n", {}, false, false, 30},
      {"negative address", "GPIBAddress=-5\r\n", {}, false, false, 0},
      {"off", "GPIBEnabled=0\r\n", {}, false, false, 17},
      {"GPIB alone", "GPIBEnabled=1\r\n", {"17"}, true, false, 17},
      {"both: VXI-11 wins", "GPIBEnabled=1\r\nVXI11Enabled=1\r\n", {"17", "-1"}, false, true, 17},
      {"address first", "GPIBEnabled=1\r\nGPIBAddress=9\r\n", {"9"}, true, false, 9},
      {"VXI-11 alone", "VXI11Enabled=1\r\nGPIBAddress=3\r\n", {"-1"}, false, true, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Launcher = TFakeLauncher();
    WriteSetup(std::string("[Other]\r\nA=1\r\n[GPIBSetup]\r\n") + c.Section);
    TGPIB& g = Make();
    g.DataModuleCreate();
    EXPECT_EQ(Arguments(), c.Started);
    EXPECT_EQ(g.GPIBEnabled, c.Gpib);
    EXPECT_EQ(g.VXI11Enabled, c.Vxi);
    EXPECT_EQ(g.GPIBAddress, c.Address);
  }
  // The bridge is told where we are and where the data lives.
  ASSERT_FALSE(Launcher.Started.empty());
  const TEnvironmentAdditions& env = Launcher.Started.back().Env;
  EXPECT_EQ(env, (TEnvironmentAdditions{{"KVEZO_AUTOMATION_SOCKET", Sink.Path}, {"KVEZO_DATA_ROOT", GetDataRoot()}}));
  EXPECT_EQ(Launcher.Started.back().Argv.at(0), "/opt/kvezo/bin/KvezoGpib");
}

TEST_F(GpibBridgeTest, AMissingSettingsFileReadsNothingAndMakesNoFolder) {
  TGPIB& g = Make();
  g.DataModuleCreate();
  EXPECT_FALSE(std::filesystem::exists(GetSystemFolder(false)));
  EXPECT_TRUE(Launcher.Started.empty());
  EXPECT_EQ(g.GPIBAddress, 17);
}

TEST_F(GpibBridgeTest, SwitchingModesStopsTheOldBridgeThenStartsTheNew) {
  TGPIB& g = Make();
  g.SetGPIBAddress(5);
  g.SetVXI11Enabled(true);
  ASSERT_TRUE(g.VXI11Enabled);
  g.SetGPIBEnabled(true);
  EXPECT_TRUE(g.GPIBEnabled);
  EXPECT_FALSE(g.VXI11Enabled);
  EXPECT_EQ(Arguments(), (TStrings{"-1", "5"}));
  EXPECT_EQ(Launcher.Log, (TStrings{"spawn", "term", "spawn"}));
  g.SetGPIBEnabled(false);
  EXPECT_FALSE(g.GPIBEnabled);
  EXPECT_TRUE(Launcher.Reaped());
}

TEST_F(GpibBridgeTest, ABridgeAlreadyRunningCountsAsStartedAndIsTheBridgePeer) {
  Launcher.ForeignPresent = true;
  TGPIB& g = Make();
  g.SetGPIBEnabled(true);
  EXPECT_TRUE(g.GPIBEnabled);
  EXPECT_TRUE(Launcher.Started.empty());
  ASSERT_TRUE(Sink.Check);
  EXPECT_TRUE(Sink.Check(Launcher.ForeignPid));
  EXPECT_FALSE(Sink.Check(Launcher.ForeignPid + 1));
  // Stopping one we did not start asks it at its socket.
  g.SetGPIBEnabled(false);
  EXPECT_FALSE(g.GPIBEnabled);
  EXPECT_EQ(Launcher.Log, TStrings{"close"});
}

TEST_F(GpibBridgeTest, OurChildIsTheBridgePeerOnlyWhileItRuns) {
  TGPIB& g = Make();
  EXPECT_FALSE(Sink.Check(1000));
  g.SetVXI11Enabled(true);
  const long child = g.ChildPid();
  ASSERT_GT(child, 0);
  EXPECT_TRUE(Sink.Check(child));
  EXPECT_FALSE(Sink.Check(child + 1));
  g.SetVXI11Enabled(false);
  EXPECT_FALSE(Sink.Check(child));
  Gpib.reset();
  EXPECT_FALSE(Sink.Check) << "the module going clears the check";
}

TEST_F(GpibBridgeTest, AFailedStopWhileSwitchingLeavesTheNewModeOff) {
  TGPIB& g = Make();
  g.SetVXI11Enabled(true);
  Launcher.IgnoreTerminate = Launcher.IgnoreClose = true;
  const std::int64_t before = Launcher.Now;
  g.SetGPIBEnabled(true);
  EXPECT_TRUE(g.VXI11Enabled) << "the stop failed";
  EXPECT_FALSE(g.GPIBEnabled) << "nothing started beside the old bridge";
  EXPECT_EQ(Launcher.Started.size(), 1u);
  EXPECT_GE(Launcher.Now - before, TGPIB::StopTimeoutMs);
  EXPECT_LE(Launcher.Now - before, TGPIB::StopTimeoutMs + 20);
  // At the end the stubborn child is killed and reaped.
  g.SaveSettingsAndStopBridge();
  EXPECT_EQ(Launcher.Log.back(), "kill");
  EXPECT_TRUE(Launcher.Reaped());
  EXPECT_EQ(Launcher.Running(), 0);
}

TEST_F(GpibBridgeTest, StartsThatFailLeaveTheFlagOffAndNoChildBehind) {
  const struct {
    const char* Name;
    std::int64_t Bind, Exit;
    bool IgnoreTerm, SpawnFails;
    TStrings Log;
    std::int64_t Took;
  } cases[] = {
      {"never binds", -1, -1, false, false, {"spawn", "term"}, 5000},
      {"never binds, ignores SIGTERM", -1, -1, true, false, {"spawn", "term", "kill"}, 5500},
      {"exits at once (no device)", -1, 0, false, false, {"spawn"}, 0},
      {"cannot be started", -1, -1, false, true, {}, 0},
      {"binds late but in time", 4990, -1, false, false, {"spawn"}, 4990},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Launcher = TFakeLauncher();
    Launcher.BindAfterMs = c.Bind;
    Launcher.ExitAfterMs = c.Exit;
    Launcher.IgnoreTerminate = c.IgnoreTerm;
    Launcher.SpawnFails = c.SpawnFails;
    TGPIB& g = Make();
    Changes = 0;
    g.SetGPIBEnabled(true);
    const bool started = c.Bind >= 0;
    EXPECT_EQ(g.GPIBEnabled, started);
    EXPECT_EQ(Changes, 1);
    EXPECT_EQ(Launcher.Log, c.Log);
    EXPECT_GE(Launcher.Now, c.Took);
    EXPECT_LE(Launcher.Now, c.Took + 20);
    if (!started) {
      EXPECT_TRUE(Launcher.Reaped());
      EXPECT_EQ(g.ChildPid(), 0);
    }
  }
}

TEST_F(GpibBridgeTest, ASocketPathTooLongForAnAddressFailsTheStartWhole) {
  Sink.Path = "/" + std::string(120, 'r') + "/Kvezo716.Application-0";
  TGPIB& g = Make();
  testing::internal::CaptureStderr();
  g.SetVXI11Enabled(true);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(g.VXI11Enabled);
  EXPECT_TRUE(Launcher.Started.empty());
  EXPECT_TRUE(Launcher.PresencePaths.empty()) << "never probed under a cut name";
  EXPECT_NE(err.find(g.PresencePath()), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}

TEST_F(GpibBridgeTest, TheSettingsSectionIsRewrittenAloneAndAnEmptiedFileGoes) {
  // Other modules' sections as the store writes them, before and after ours.
  const std::string before = "[PowerMeter]\r\nPowerMeterType=1\r\nGpibAddress=8\r\n\r\n";
  const std::string after = "[Zeta]\r\nKey=\xC0\xE1\r\n\r\n";
  WriteSetup(before + "[GPIBSetup]\r\nGPIBAddress=4\r\n\r\n" + after);
  TGPIB& g = Make();
  g.DataModuleCreate();
  g.SetGPIBAddress(9);
  g.SetVXI11Enabled(true);
  g.SaveSettingsAndStopBridge();
  const std::optional<std::string> saved = ReadFileBytes(SetupFile());
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->substr(0, before.size()), before);
  EXPECT_NE(saved->find(after), std::string::npos) << *saved;
  EXPECT_NE(saved->find("[GPIBSetup]\r\nVXI11Enabled=1\r\nGPIBAddress=9\r\n"), std::string::npos) << *saved;
  EXPECT_EQ(saved->size(), before.size() + after.size() + 46) << *saved;
  EXPECT_TRUE(g.VXI11Enabled) << "the flags describe the state before the stop";
  EXPECT_EQ(Launcher.Running(), 0);

  // Defaults only, and no other section: the file is removed.
  WriteSetup("[GPIBSetup]\r\nGPIBAddress=4\r\n");
  TGPIB& h = Make();
  h.DataModuleCreate();
  h.SetGPIBAddress(17);
  h.SaveSettingsAndStopBridge();
  EXPECT_FALSE(std::filesystem::exists(SetupFile()));
}

// A start that fails (the bridge ends at once: no rpcbind yet) shows the switch off but
// keeps the stored choice for the next start; only the user's own switching changes it.
TEST_F(GpibBridgeTest, AFailedStartKeepsTheStoredChoice) {
  for (const char* key : {"VXI11Enabled", "GPIBEnabled"}) {
    SCOPED_TRACE(key);
    const std::string stored = std::string("[GPIBSetup]\r\n") + key + "=1\r\n\r\n";
    WriteSetup(stored);
    Launcher = TFakeLauncher();
    Launcher.ExitAfterMs = 0;
    TGPIB& g = Make();
    testing::internal::CaptureStderr();
    g.DataModuleCreate();
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(g.VXI11Enabled || g.GPIBEnabled) << "the key shows OFF";
    g.SaveSettingsAndStopBridge();
    EXPECT_EQ(ReadFileBytes(SetupFile()), stored);

    // The user tries again, it fails again; then switches it off: that choice is kept.
    TGPIB& h = Make();
    testing::internal::CaptureStderr();
    h.DataModuleCreate();
    if (std::string(key) == "VXI11Enabled") {
      h.SetVXI11Enabled(true);
      EXPECT_FALSE(h.VXI11Enabled);
      h.SetVXI11Enabled(false);
    } else {
      h.SetGPIBEnabled(true);
      EXPECT_FALSE(h.GPIBEnabled);
      h.SetGPIBEnabled(false);
    }
    testing::internal::GetCapturedStderr();
    h.SaveSettingsAndStopBridge();
    EXPECT_FALSE(std::filesystem::exists(SetupFile()));
  }
}

TEST_F(GpibBridgeTest, AFailedWriteIsReportedAndTheBridgeStopsAllTheSame) {
  TGPIB& g = Make();
  g.SetGPIBEnabled(true);
  TFileFaults faults;
  faults.Inject = [](TFileStep step, const std::string&) { return step == TFileStep::Write ? ENOSPC : 0; };
  TAppContext::Instance().Attach<TFileFaults>(&faults);
  g.SaveSettingsAndStopBridge();
  TAppContext::Instance().Attach<TFileFaults>(nullptr);
  ASSERT_EQ(Notifier.Messages.size(), 1u);
  EXPECT_NE(Notifier.Messages[0].find("Setup.dat"), std::string::npos) << Notifier.Messages[0];
  EXPECT_EQ(Launcher.Log, (TStrings{"spawn", "term"}));
  EXPECT_EQ(Launcher.Running(), 0);
}

TEST_F(GpibBridgeTest, DuringAStopTheSwitchesChangeNothingAndCallsAreAnswered) {
  FakeClock clock;
  ManualEventLoop loop(clock);
  TAppContext::Instance().Attach<IEventLoop>(&loop);
  TGPIB& g = Make();
  g.SetGPIBEnabled(true);
  // It ends only once its pending call is answered.
  Launcher.IgnoreTerminate = Launcher.IgnoreClose = true;
  int answered = 0;
  loop.post([&] {
    ++answered;
    g.SetVXI11Enabled(true);  // the operator's key in the middle of the stop
    g.SetGPIBEnabled(false);
    Launcher.IgnoreTerminate = Launcher.IgnoreClose = false;
    Launcher.Terminate(g.ChildPid());
  });
  g.SetGPIBEnabled(false);
  EXPECT_EQ(answered, 1);
  EXPECT_FALSE(g.GPIBEnabled);
  EXPECT_FALSE(g.VXI11Enabled);
  EXPECT_EQ(Launcher.Started.size(), 1u);
  EXPECT_LT(Launcher.Now, 100);
}

TEST_F(GpibBridgeTest, ReturnToLocalGoesToTheSink) {
  TGPIB& g = Make();
  g.SendReturnToLocal();
  EXPECT_EQ(Sink.Sent, (std::vector<TRecordingSink::TSent>{{TNotifyKind::GoToLocal, 0, 0}}));
  // Without a sink nothing is sent and nothing fails.
  TGPIB alone(TGPIBSetup{nullptr, &Launcher, "/x", 5000});
  alone.SendReturnToLocal();
}

}  // namespace
