// The remote-control settings and the bridge's start and stop on a fake launcher and a
// manual loop: the address rules, the settings file read at creation and rewritten at the
// end, the two modes switching through off, a bridge already running, slow, dying or
// stubborn bridges.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/un.h>

#include "automation/Gpib.h"
#include "core/AppContext.h"
#include "core/DataFolders.h"
#include "core/FileIO.h"
#include "core/Lang.h"
#include "remote/BridgeRegistration.h"
#include "tests/support/FakeBridge.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakePortmapper.h"
#include "tests/support/ManualEventLoop.h"
#include "tests/support/RecordingNotifier.h"
#include "tests/support/TempDir.h"

namespace {

using TStrings = std::vector<std::string>;

class GpibBridgeTest : public ::testing::Test {
 protected:
  GpibBridgeTest() {
    SetDataRoot(Dir.Path("data"));
    // The notices' texts are checked in English, whatever language an earlier test left.
    TAppContext::Instance().Install(std::make_unique<TLang>())->UsesEnglish = 1;
    TAppContext::Instance().Attach<IOperatorNotifier>(&Notifier);
    TAppContext::Instance().Attach<IEventLoop>(&Loop);
    Launcher.Clock = &Clock;
    Setup.Sink = &Sink;
    Setup.Launcher = &Launcher;
    Setup.Program = "/opt/kvezo/bin/KvezoGpib";
    // Never the machine's own.
    Setup.Portmapper = &Portmapper;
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
  // Lets a pending start come up or fail, on the loop's clock.
  void Settle() {
    ASSERT_NE(Gpib, nullptr);
    Loop.pumpUntil([this] { return !Gpib->StartPending(true) && !Gpib->StartPending(false); }, 60'000);
  }
  void Fresh() {
    Launcher = TFakeLauncher();
    Launcher.Clock = &Clock;
  }
  // Turns the loop, its clock standing, until the registrations of reaped bridges are dealt
  // with (they are removed off the loop); a minute at most.
  bool CleanedUp(TGPIB& g) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (g.RegistrationsPending() != 0) {
      if (std::chrono::steady_clock::now() > end) return false;
      Loop.pumpUntil([] { return false; }, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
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
  FakeClock Clock;
  ManualEventLoop Loop{Clock};
  TRecordingNotifier Notifier;
  TFakeLauncher Launcher;
  TRecordingSink Sink;
  TFakePortmapper Portmapper;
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
  Settle();
  ASSERT_TRUE(g.GPIBEnabled);
  EXPECT_EQ(Arguments(), TStrings{"0"});
  Changes = 0;
  EXPECT_EQ(g.SetGPIBAddress(12), 0);
  EXPECT_EQ(Changes, 0);
}

// The address a bridge is starting with is as fixed as the one it runs with; a VXI-11
// start, or a GPIB start that was given up, leaves it free.
TEST_F(GpibBridgeTest, TheAddressIsLeftAloneWhileAGpibStartIsPending) {
  Launcher.BindAfterMs = 8'000;
  TGPIB& g = Make();
  g.SetGPIBAddress(5);
  g.SetGPIBEnabled(true);
  ASSERT_TRUE(g.StartPending(true));
  EXPECT_TRUE(g.AddressLocked());
  Changes = 0;
  EXPECT_EQ(g.SetGPIBAddress(9), 5);
  EXPECT_EQ(Changes, 0);
  Settle();
  ASSERT_TRUE(g.GPIBEnabled);
  EXPECT_EQ(Arguments(), TStrings{"5"}) << "the bridge serves the address the key shows";
  EXPECT_EQ(g.GPIBAddress, 5);

  g.SetVXI11Enabled(true);
  ASSERT_TRUE(g.StartPending(false));
  EXPECT_FALSE(g.AddressLocked());
  EXPECT_EQ(g.SetGPIBAddress(9), 9);
  g.SetVXI11Enabled(false);

  Launcher.BindAfterMs = -1;
  testing::internal::CaptureStderr();
  g.SetGPIBEnabled(true);
  Settle();
  testing::internal::GetCapturedStderr();
  ASSERT_FALSE(g.GPIBEnabled);
  EXPECT_FALSE(g.AddressLocked());
  EXPECT_EQ(g.SetGPIBAddress(11), 11);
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
    Fresh();
    WriteSetup(std::string("[Other]\r\nA=1\r\n[GPIBSetup]\r\n") + c.Section);
    TGPIB& g = Make();
    g.DataModuleCreate();
    Settle();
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
  Settle();
  ASSERT_TRUE(g.VXI11Enabled);
  g.SetGPIBEnabled(true);
  Settle();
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
  Settle();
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
  Settle();
  Launcher.IgnoreTerminate = Launcher.IgnoreClose = true;
  const std::int64_t before = Launcher.Time();
  g.SetGPIBEnabled(true);
  EXPECT_TRUE(g.VXI11Enabled) << "the stop failed";
  EXPECT_FALSE(g.GPIBEnabled) << "nothing started beside the old bridge";
  EXPECT_FALSE(g.StartPending(true));
  EXPECT_EQ(Launcher.Started.size(), 1u);
  EXPECT_GE(Launcher.Time() - before, TGPIB::StopTimeoutMs);
  EXPECT_LE(Launcher.Time() - before, TGPIB::StopTimeoutMs + 20);
  // At the end the stubborn child is killed and reaped.
  g.SaveSettingsAndStopBridge();
  EXPECT_EQ(Launcher.Log.back(), "kill");
  EXPECT_TRUE(Launcher.Reaped());
  EXPECT_EQ(Launcher.Running(), 0);
}

// A start returns at once; the loop watches the bridge come up. It counts as started when
// its presence appears, up to the bound; a bridge that ends first, or never shows, is
// reported once (standard error, the start-up trace and a notice without a box) and leaves
// no child behind.
TEST_F(GpibBridgeTest, StartsAreWatchedFromTheLoopUpToTheirBound) {
  const std::int64_t bound = BridgeStartBoundMs;
  const struct {
    const char* Name;
    std::int64_t Bind, Exit;
    bool IgnoreTerm, SpawnFails;
    std::string Says;  // its standard error
    TStrings Log;
    std::int64_t Took;  // until started or reported, at most one watch period later
    std::string Reason;  // empty: started
  } cases[] = {
      {"never binds", -1, -1, false, false, "", {"spawn", "term"}, bound, "did not come up within 30 s"},
      {"never binds, ignores SIGTERM", -1, -1, true, false, "", {"spawn", "term", "kill"}, bound, "within 30 s"},
      {"exits at once", -1, 0, false, false, "KvezoGpib: no portmapper here\n", {"spawn"}, 0,
       "KvezoGpib: no portmapper here"},
      {"exits silently", -1, 2'000, false, false, "", {"spawn"}, 2'000, "ended before it was ready"},
      {"cannot be started", -1, -1, false, true, "", {}, 0, "No such file"},
      {"binds just before the bound", bound - 50, -1, false, false, "", {"spawn"}, bound - 50, ""},
      {"binds just after the bound", bound + 50, -1, false, false, "", {"spawn", "term"}, bound,
       "within 30 s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Fresh();
    Launcher.BindAfterMs = c.Bind;
    Launcher.ExitAfterMs = c.Exit;
    Launcher.IgnoreTerminate = c.IgnoreTerm;
    Launcher.SpawnFails = c.SpawnFails;
    Notifier.Notices.clear();
    Notifier.Messages.clear();
    TGPIB& g = Make();
    Changes = 0;
    const std::int64_t start = Launcher.Time();
    testing::internal::CaptureStderr();
    g.SetGPIBEnabled(true);
    EXPECT_EQ(Launcher.Time(), start) << "the start waits for nothing";
    EXPECT_FALSE(g.GPIBEnabled);
    Launcher.Say(c.Says);
    std::int64_t decided = -1;
    Loop.pumpUntil(
        [&] {
          if (decided < 0 && !g.StartPending(true)) decided = Launcher.Time() - start;
          return decided >= 0 && (c.Reason.empty() || g.ChildPid() == 0);
        },
        60'000);
    const std::string err = testing::internal::GetCapturedStderr();
    const bool started = c.Reason.empty();
    EXPECT_EQ(g.GPIBEnabled, started);
    EXPECT_TRUE(g.ChosenGPIBEnabled) << "the choice is kept";
    EXPECT_EQ(Launcher.Log, c.Log);
    EXPECT_GE(decided, c.Took);
    EXPECT_LE(decided, c.Took + TGPIB::StartWatchMs);
    if (started) {
      EXPECT_EQ(Changes, 2) << "the key follows the flag";
      EXPECT_TRUE(Notifier.Notices.empty());
      continue;
    }
    EXPECT_TRUE(Launcher.Reaped());
    EXPECT_EQ(g.ChildPid(), 0);
    ASSERT_EQ(Notifier.Notices.size(), 1u);
    EXPECT_NE(Notifier.Notices[0].find("Cannot start the remote-control bridge: "), std::string::npos);
    EXPECT_NE(Notifier.Notices[0].find(c.Reason), std::string::npos) << Notifier.Notices[0];
    EXPECT_TRUE(Notifier.Boxes.empty()) << "no box waits for an operator";
    EXPECT_EQ(Notifier.Messages, Notifier.Notices) << "every text shown was a notice";
    EXPECT_NE(err.find("Cannot start the remote-control bridge: "), std::string::npos) << err;
    EXPECT_NE(err.find(c.Reason), std::string::npos) << err;
    // Every line the bridge wrote reached our standard error too.
    if (!c.Says.empty()) {
      EXPECT_NE(err.find(c.Says), std::string::npos) << err;
    }
  }
}

// The sockets are reached through a descriptor of their folder, so a runtime folder longer
// than a socket address holds still starts the bridge, probed under the whole name.
TEST_F(GpibBridgeTest, ARuntimeFolderLongerThanASocketAddressStillStartsTheBridge) {
  Sink.Path = "/" + std::string(120, 'r') + "/Kvezo716.Application-0";
  TGPIB& g = Make();
  g.SetVXI11Enabled(true);
  Settle();
  EXPECT_TRUE(g.VXI11Enabled);
  EXPECT_EQ(Launcher.Started.size(), 1u);
  ASSERT_FALSE(Launcher.PresencePaths.empty());
  EXPECT_EQ(Launcher.PresencePaths.back(), g.PresencePath());
  EXPECT_GT(g.PresencePath().size(), sizeof(sockaddr_un{}.sun_path));
}

// What the section comes to with every setting at its default.
const std::string OnlyVxi11Off = "[GPIBSetup]\r\nVXI11Enabled=0\r\n\r\n";

TEST_F(GpibBridgeTest, TheSettingsSectionIsRewrittenAloneAndKeepsTheVxi11Switch) {
  // Other modules' sections as the store writes them, before and after ours.
  const std::string before = "[PowerMeter]\r\nPowerMeterType=1\r\nGpibAddress=8\r\n\r\n";
  const std::string after = "[Zeta]\r\nKey=\xC0\xE1\r\n\r\n";
  WriteSetup(before + "[GPIBSetup]\r\nGPIBAddress=4\r\n\r\n" + after);
  TGPIB& g = Make();
  g.DataModuleCreate();
  g.SetGPIBAddress(9);
  g.SetVXI11Enabled(true);
  Settle();
  g.SaveSettingsAndStopBridge();
  const std::optional<std::string> saved = ReadFileBytes(SetupFile());
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->substr(0, before.size()), before);
  EXPECT_NE(saved->find(after), std::string::npos) << *saved;
  EXPECT_NE(saved->find("[GPIBSetup]\r\nVXI11Enabled=1\r\nGPIBAddress=9\r\n"), std::string::npos) << *saved;
  EXPECT_EQ(saved->size(), before.size() + after.size() + 46) << *saved;
  EXPECT_TRUE(g.VXI11Enabled) << "the flags describe the state before the stop";
  EXPECT_EQ(Launcher.Running(), 0);

  // Defaults only: the VXI-11 switch stays written, off, as the line a hand edit changes.
  WriteSetup("[GPIBSetup]\r\nGPIBAddress=4\r\n");
  TGPIB& h = Make();
  h.DataModuleCreate();
  h.SetGPIBAddress(17);
  h.SaveSettingsAndStopBridge();
  EXPECT_EQ(ReadFileBytes(SetupFile()), OnlyVxi11Off);
}

// A start that fails (the bridge ends at once: no rpcbind yet) shows the switch off but
// keeps the stored choice for the next start; only the user's own switching changes it.
TEST_F(GpibBridgeTest, AFailedStartKeepsTheStoredChoice) {
  for (const char* key : {"VXI11Enabled", "GPIBEnabled"}) {
    SCOPED_TRACE(key);
    const std::string stored = std::string("[GPIBSetup]\r\n") + key + "=1\r\n\r\n";
    WriteSetup(stored);
    Fresh();
    Launcher.ExitAfterMs = 0;
    TGPIB& g = Make();
    testing::internal::CaptureStderr();
    g.DataModuleCreate();
    Settle();
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(g.VXI11Enabled || g.GPIBEnabled) << "the key shows OFF";
    g.SaveSettingsAndStopBridge();
    EXPECT_EQ(ReadFileBytes(SetupFile()),
              std::string(key) == "VXI11Enabled" ? stored
                                                 : "[GPIBSetup]\r\nGPIBEnabled=1\r\nVXI11Enabled=0\r\n\r\n");

    // The user tries again, it fails again; then switches it off: that choice is kept.
    TGPIB& h = Make();
    testing::internal::CaptureStderr();
    h.DataModuleCreate();
    Settle();
    if (std::string(key) == "VXI11Enabled") {
      h.SetVXI11Enabled(true);
      Settle();
      EXPECT_FALSE(h.VXI11Enabled);
      h.SetVXI11Enabled(false);
    } else {
      h.SetGPIBEnabled(true);
      Settle();
      EXPECT_FALSE(h.GPIBEnabled);
      h.SetGPIBEnabled(false);
    }
    testing::internal::GetCapturedStderr();
    h.SaveSettingsAndStopBridge();
    EXPECT_EQ(ReadFileBytes(SetupFile()), OnlyVxi11Off);
  }
}

TEST_F(GpibBridgeTest, AFailedWriteIsReportedAndTheBridgeStopsAllTheSame) {
  TGPIB& g = Make();
  g.SetGPIBEnabled(true);
  Settle();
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
  ManualEventLoop& loop = Loop;
  TGPIB& g = Make();
  g.SetGPIBEnabled(true);
  Settle();
  // It ends only once its pending call is answered.
  Launcher.IgnoreTerminate = Launcher.IgnoreClose = true;
  const std::int64_t before = Launcher.Time();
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
  EXPECT_LT(Launcher.Time() - before, 100);
}

// Only a running bridge with its session open takes the request; in every other phase
// the caller is told that nobody will answer it.
TEST_F(GpibBridgeTest, ReturnToLocalGoesOnlyToARunningBridge) {
  const struct {
    const char* Name;
    std::function<void(TGPIB&)> Phase;
    bool Connected;
    bool Taken;
  } cases[] = {
      {"no bridge", [](TGPIB&) {}, true, false},
      {"a start pending", [](TGPIB& g) { g.SetVXI11Enabled(true); }, true, false},
      {"running", [this](TGPIB& g) { g.SetVXI11Enabled(true), Settle(); }, true, true},
      {"running, its session not open yet", [this](TGPIB& g) { g.SetVXI11Enabled(true), Settle(); }, false, false},
      {"one found running", [this](TGPIB& g) { Launcher.ForeignPresent = true, g.SetGPIBEnabled(true); }, true, true},
      {"stopped", [this](TGPIB& g) { g.SetVXI11Enabled(true), Settle(), g.SetVXI11Enabled(false); }, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Fresh();
    Launcher.BindAfterMs = 2'000;
    Sink.Sent.clear();
    Sink.Connected = c.Connected;
    TGPIB& g = Make();
    c.Phase(g);
    EXPECT_EQ(g.SendReturnToLocal(), c.Taken);
    const std::vector<TRecordingSink::TSent> sent =
        c.Taken ? std::vector<TRecordingSink::TSent>{{TNotifyKind::GoToLocal, 0, 0}} : std::vector<TRecordingSink::TSent>{};
    EXPECT_EQ(Sink.Sent, sent);
    g.SaveSettingsAndStopBridge();
  }
  Sink.Connected = true;

  // In the middle of a stop, the bridge is going: nobody is asked.
  Fresh();
  TGPIB& g = Make();
  g.SetVXI11Enabled(true);
  Settle();
  Launcher.IgnoreTerminate = Launcher.IgnoreClose = true;
  std::optional<bool> taken;
  Loop.post([&] {
    EXPECT_EQ(g.BridgePhase(), TBridgePhase::Stopping);
    taken = g.SendReturnToLocal();
  });
  g.SetVXI11Enabled(false);
  EXPECT_EQ(taken, std::optional<bool>(false));
  g.SaveSettingsAndStopBridge();

  // Without a sink nothing is sent and nothing fails.
  TGPIB alone(TGPIBSetup{nullptr, &Launcher, "/x", 5000, {}});
  EXPECT_FALSE(alone.SendReturnToLocal());
}

// A bridge that ends after it came up, for whatever cause: its switch goes off (the key
// follows), the operator is told with its last line of standard error as the reason, and
// the stored choice stays. One we did not start is followed through its presence.
TEST_F(GpibBridgeTest, ABridgeThatEndsAfterComingUpClearsItsSwitchWithItsReason) {
  const struct {
    const char* Name;
    bool Foreign;
    TProcessEnd How;
    std::string Says;
    std::string Notice;
  } cases[] = {
      {"refused its registration", false, {true, false, 1},
       "KvezoGpib: serving VXI-11\nKvezoGpib: another instrument already serves VXI-11 on this machine\n",
       "The remote-control bridge has ended: exit code 1; KvezoGpib: another instrument already serves VXI-11 on "
       "this machine"},
      {"a last line without its newline", false, {true, false, 1}, "KvezoGpib: bind failed\r",
       "The remote-control bridge has ended: exit code 1; KvezoGpib: bind failed"},
      {"ended silently", false, {true, false, 3}, "", "The remote-control bridge has ended: exit code 3"},
      {"killed, after an earlier line", false, {true, true, 9}, "KvezoGpib: serving VXI-11\n",
       "The remote-control bridge has ended: killed by signal 9; KvezoGpib: serving VXI-11"},
      {"reaped elsewhere", false, {}, "", "The remote-control bridge has ended"},
      {"one we did not start", true, {}, "", "The remote-control bridge has ended"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Fresh();
    Launcher.ForeignPresent = c.Foreign;
    Notifier.Notices.clear();
    Notifier.Messages.clear();
    TGPIB& g = Make();
    g.SetVXI11Enabled(true);
    Settle();
    ASSERT_TRUE(g.VXI11Enabled);
    Changes = 0;
    testing::internal::CaptureStderr();
    Launcher.Say(c.Says);
    // Some time passes first: nothing is reported while it runs.
    Loop.pumpUntil([] { return false; }, 5'000);
    EXPECT_TRUE(g.VXI11Enabled);
    if (c.Foreign)
      Launcher.ForeignPresent = false;
    else
      Launcher.EndNow(c.How);
    const std::int64_t ended = Launcher.Time();
    Loop.pumpUntil([&] { return !g.VXI11Enabled; }, 60'000);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(g.VXI11Enabled);
    EXPECT_LE(Launcher.Time() - ended, TGPIB::RunWatchMs) << "noticed within one look";
    EXPECT_EQ(Changes, 1);
    EXPECT_TRUE(g.ChosenVXI11Enabled) << "the operator's choice is kept";
    EXPECT_EQ(g.ChildPid(), 0);
    EXPECT_EQ(g.BridgePhase(), TBridgePhase::Off);
    ASSERT_EQ(Notifier.Notices.size(), 1u);
    // The whole text: no stale word of an earlier bridge, nothing more.
    EXPECT_EQ(Notifier.Notices[0], c.Notice);
    EXPECT_TRUE(Notifier.Boxes.empty());
    EXPECT_EQ(Notifier.Messages, Notifier.Notices);
    EXPECT_NE(err.find(c.Notice), std::string::npos) << err;
    if (!c.Says.empty()) {
      EXPECT_NE(err.find(c.Says.substr(0, c.Says.find('\n'))), std::string::npos) << "each line forwarded: " << err;
    }
    // Switched on again, it starts anew.
    Launcher.ForeignPresent = false;
    g.SetVXI11Enabled(true);
    Settle();
    EXPECT_TRUE(g.VXI11Enabled);
    g.SaveSettingsAndStopBridge();
  }
}

// A bridge of ours that ended without removing its portmapper registration (killed,
// crashed, killed by our stop) has the mappings of its record removed once it is reaped,
// those that still name its ports; a controller is then told that no instrument serves.
// One that ended in order left no record, and the portmapper is not asked.
TEST_F(GpibBridgeTest, AReapedBridgesLeftoverRegistrationIsRemoved) {
  std::filesystem::create_directories(Dir.Path("run"));
  Sink.Path = Dir.Path("run/Kvezo716.Application-0");
  const struct {
    const char* Name;
    bool Record;
    std::uint16_t CoreNow;  // the core program's port when it ends
    std::function<void(TFakeLauncher&, TGPIB&)> End;
    std::uint16_t CoreAfter, AbortAfter;
  } cases[] = {
      {"killed by SIGKILL", true, 4000, [](TFakeLauncher& l, TGPIB&) { l.EndNow({true, true, 9}); }, 0, 0},
      {"crashed, another server on the core since", true, 5000,
       [](TFakeLauncher& l, TGPIB&) { l.EndNow({true, true, 11}); }, 5000, 0},
      {"would not close: killed by the stop", true, 4000,
       [](TFakeLauncher& l, TGPIB& g) {
         l.IgnoreTerminate = l.IgnoreClose = true;
         g.SaveSettingsAndStopBridge();
       },
       0, 0},
      {"ended in order", false, 0, [](TFakeLauncher& l, TGPIB&) { l.EndNow(); }, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Fresh();
    Portmapper = TFakePortmapper();
    TGPIB& g = Make();
    g.SetVXI11Enabled(true);
    Settle();
    ASSERT_TRUE(g.VXI11Enabled);
    const std::string record = BridgeRegistrationPath(g.PresencePath());
    if (c.Record) {
      ASSERT_TRUE(WriteBridgeRegistration(record, {g.ChildPid(), {{395183, 1, 4000}, {395184, 1, 4001}}}));
      Portmapper.Table = {{{395183, 1}, c.CoreNow}, {{395184, 1}, 4001}};
    }
    testing::internal::CaptureStderr();
    c.End(Launcher, g);
    Loop.pumpUntil([&] { return g.ChildPid() == 0; }, 60'000);
    EXPECT_TRUE(CleanedUp(g));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(g.ChildPid(), 0);
    EXPECT_EQ(Portmapper.Lookup(395183, 1), c.CoreAfter);
    EXPECT_EQ(Portmapper.Lookup(395184, 1), c.AbortAfter);
    EXPECT_FALSE(std::filesystem::exists(record));
    if (!c.Record) {
      EXPECT_TRUE(Portmapper.Log.empty());
    }
    g.SaveSettingsAndStopBridge();
  }
}

// A portmapper that does not answer (stopped) holds no turn of the program's loop while a
// reaped bridge's registration is to be removed: the look-up waits elsewhere. The record
// that could not be dealt with is kept and tried again when the next bridge starts (before
// any retry of its own is due), and then goes.
TEST_F(GpibBridgeTest, AReapedBridgesRegistrationWaitsForAStoppedPortmapperOffTheLoop) {
  std::filesystem::create_directories(Dir.Path("run"));
  Sink.Path = Dir.Path("run/Kvezo716.Application-0");
  // While stopped, asking it waits until the test answers for it.
  class TStoppedPortmapper : public TFakePortmapper {
   public:
    bool Answers() override {
      std::unique_lock lock(Guard);
      ++Asked;
      if (Stopped) {
        Changed.wait_for(lock, std::chrono::minutes(1), [this] { return Verdict.has_value(); });
        const bool verdict = Verdict.value_or(false);
        Verdict.reset();
        return verdict;
      }
      return TFakePortmapper::Answers();
    }
    void Answer(bool verdict) {
      std::lock_guard lock(Guard);
      Verdict = verdict;
      Changed.notify_all();
    }
    void Run() {
      std::lock_guard lock(Guard);
      Stopped = false;
    }
    int AskedSoFar() {
      std::lock_guard lock(Guard);
      return Asked;
    }

   private:
    std::mutex Guard;
    std::condition_variable Changed;
    std::optional<bool> Verdict;
    bool Stopped = true;
    int Asked = 0;
  };
  TStoppedPortmapper portmapper;
  Setup.Portmapper = &portmapper;
  TGPIB& g = Make();
  g.SetVXI11Enabled(true);
  Settle();
  ASSERT_TRUE(g.VXI11Enabled);
  const std::string record = BridgeRegistrationPath(g.PresencePath());
  ASSERT_TRUE(WriteBridgeRegistration(record, {g.ChildPid(), {{395183, 1, 4000}, {395184, 1, 4001}}}));
  portmapper.Table = {{{395183, 1}, 4000}, {{395184, 1}, 4001}};
  testing::internal::CaptureStderr();
  Launcher.EndNow({true, true, 9});
  // The loop turns on while the portmapper is being asked.
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while ((g.ChildPid() != 0 || portmapper.AskedSoFar() == 0) && std::chrono::steady_clock::now() < end) {
    Loop.pumpUntil([] { return false; }, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(portmapper.AskedSoFar(), 1);
  bool ticked = false;
  Loop.startTimer(1, false, [&] { ticked = true; });
  Loop.pumpUntil([&] { return ticked; }, 1000);
  EXPECT_TRUE(ticked);
  EXPECT_EQ(g.RegistrationsPending(), 1u);
  // It never answers this time; then it runs again, and a bridge is started.
  portmapper.Answer(false);
  portmapper.Run();
  const std::int64_t before = Clock.NowMs();
  g.SetVXI11Enabled(false);
  Settle();
  g.SetVXI11Enabled(true);
  Settle();
  EXPECT_TRUE(CleanedUp(g));
  EXPECT_LT(Clock.NowMs() - before, TBridgeRegistrationCleanup::RetryMs);
  EXPECT_EQ(portmapper.Lookup(395183, 1), 0);
  EXPECT_EQ(portmapper.Lookup(395184, 1), 0);
  EXPECT_EQ(portmapper.AskedSoFar(), 2);
  testing::internal::GetCapturedStderr();
  g.SaveSettingsAndStopBridge();
  CleanedUp(g);
}

// While a start is pending: the same switch on again starts nothing more; off, the other
// mode or the program's end ends that bridge (asked, then killed after the grace when it
// ignores that, and reaped), then does what was asked. Its switch never shows on.
TEST_F(GpibBridgeTest, WhileAStartIsPendingTheSwitchesEndItOrLeaveIt) {
  const struct {
    const char* Name;
    bool IgnoreTerm;
    std::function<void(TGPIB&)> Act;
    TStrings Log;
    bool Vxi, Gpib;
  } cases[] = {
      {"pressed again", false, [](TGPIB& g) { g.SetVXI11Enabled(true); }, {"spawn"}, true, false},
      {"switched off", false, [](TGPIB& g) { g.SetVXI11Enabled(false); }, {"spawn", "term"}, false, false},
      {"the other mode", false, [](TGPIB& g) { g.SetGPIBEnabled(true); }, {"spawn", "term", "spawn"}, false, true},
      {"the program's end", false, [](TGPIB& g) { g.SaveSettingsAndStopBridge(); }, {"spawn", "term"}, false, false},
      {"switched off, SIGTERM ignored", true, [](TGPIB& g) { g.SetVXI11Enabled(false); }, {"spawn", "term", "kill"},
       false, false},
      {"the other mode, SIGTERM ignored", true, [](TGPIB& g) { g.SetGPIBEnabled(true); },
       {"spawn", "term", "kill", "spawn"}, false, true},
      {"the program's end, SIGTERM ignored", true, [](TGPIB& g) { g.SaveSettingsAndStopBridge(); },
       {"spawn", "term", "kill"}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Fresh();
    Launcher.BindAfterMs = 8'000;
    Launcher.IgnoreTerminate = c.IgnoreTerm;
    Notifier.Notices.clear();
    Notifier.Messages.clear();
    TGPIB& g = Make();
    g.SetVXI11Enabled(true);
    Loop.pumpUntil([] { return false; }, 2'000);
    ASSERT_TRUE(g.StartPending(false));
    const long first = g.ChildPid();
    bool vxiShown = false;
    g.OnChange = [&](TObject*) { vxiShown = vxiShown || g.VXI11Enabled; };
    const std::int64_t before = Launcher.Time();
    c.Act(g);
    EXPECT_LE(Launcher.Time() - before, TGPIB::KillGraceMs + TGPIB::PollMs) << "a start is not waited for long";
    EXPECT_EQ(g.VXI11Enabled, false) << "at once";
    if (!c.Vxi) {
      EXPECT_NE(g.ChildPid(), first);
    }
    Loop.pumpUntil([] { return false; }, 60'000);
    EXPECT_EQ(Launcher.Log, c.Log);
    EXPECT_EQ(g.VXI11Enabled, c.Vxi);
    EXPECT_EQ(g.GPIBEnabled, c.Gpib);
    EXPECT_EQ(vxiShown, c.Vxi) << "off during a start never shows on";
    EXPECT_FALSE(g.StartPending(false));
    EXPECT_EQ(g.BridgePhase(), c.Vxi || c.Gpib ? TBridgePhase::Running : TBridgePhase::Off);
    if (!c.Gpib && !c.Vxi) {
      EXPECT_TRUE(Launcher.Reaped());
      EXPECT_EQ(g.ChildPid(), 0);
    }
    EXPECT_TRUE(Notifier.Notices.empty()) << "nothing failed";
  }
}

// Switched on again while the start it gave up is still being ended: the old child is
// killed at once and its grace ends nothing of the new one.
TEST_F(GpibBridgeTest, AStartRightAfterAGivenUpOneKeepsItsBridge) {
  Launcher.BindAfterMs = -1;
  Launcher.IgnoreTerminate = true;
  TGPIB& g = Make();
  testing::internal::CaptureStderr();
  g.SetVXI11Enabled(true);
  Loop.pumpUntil([&] { return !g.StartPending(false); }, 60'000);
  ASSERT_NE(g.ChildPid(), 0) << "still being ended";
  Launcher.BindAfterMs = 1'000;
  Launcher.IgnoreTerminate = false;
  g.SetVXI11Enabled(true);
  Loop.pumpUntil([] { return false; }, 60'000);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(g.VXI11Enabled) << err;
  EXPECT_NE(Launcher.Running(), 0);
  EXPECT_EQ(Launcher.Log, (TStrings{"spawn", "term", "kill", "spawn"}));
}

}  // namespace
