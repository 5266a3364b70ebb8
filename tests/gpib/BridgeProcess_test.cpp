// The bridge program run whole against the fake automation server: when it announces
// itself, how every kind of close ends it cleanly, and what it does with the main
// program's notifications.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <future>

#include "bridge/vxi11/Portmapper.h"
#include "gpib/BridgeMain.h"
#include "remote/BridgeRegistration.h"
#include "tests/gpib/BridgeProcessFixture.h"

namespace {

using namespace std::chrono_literals;

// How long a wait for the bridge may take before the test gives up: it only keeps a broken
// build from hanging, nothing is timed with it.
constexpr std::chrono::milliseconds Patience(GpibPatienceMs);

// True when no process of that pid runs (gone, or a zombie waiting for init).
bool GpibProcessGone(long pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return true;
  const std::size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

long GpibPresencePid(const std::string& presence) {
  long pid = 0;
  TBridgeLauncher launcher;
  return launcher.Present(presence, &pid) ? pid : 0;
}

enum class CloseWay { CloseRequest, Sigterm, Sigint, LinkDropped };

struct CloseCase {
  const char* Name;
  CloseWay Way;
};

class BridgeClose : public GpibProcessFixture {
 protected:
  void Close(CloseWay way, TChildProgram& bridge) {
    switch (way) {
      case CloseWay::CloseRequest: TBridgeLauncher().RequestClose(Presence); break;
      case CloseWay::Sigterm: bridge.Signal(SIGTERM); break;
      case CloseWay::Sigint: bridge.Signal(SIGINT); break;
      case CloseWay::LinkDropped: Control("drop"); break;
    }
  }

  void ExpectClosedCleanly(TChildProgram& bridge, const char* name) {
    EXPECT_EQ(bridge.Wait(Patience), std::optional<int>(0)) << name;
    EXPECT_FALSE(PresenceExists()) << name;
    EXPECT_FALSE(Registered()) << name;
    const std::vector<std::string> lines = GpibLines(GpibReadFile(Portmap));
    ASSERT_GE(lines.size(), 2u) << name;
    EXPECT_EQ(lines[lines.size() - 2], "unset 395183 1") << name;
    EXPECT_EQ(lines.back(), "unset 395184 1") << name;
    EXPECT_FALSE(std::filesystem::exists(BridgeRegistrationPath(Presence))) << name;
  }
};

const CloseCase CloseCases[] = {
    {"CLOSE", CloseWay::CloseRequest},
    {"SIGTERM", CloseWay::Sigterm},
    {"SIGINT", CloseWay::Sigint},
    {"link dropped", CloseWay::LinkDropped},
};

TEST_F(BridgeClose, AnsweringBridgeEndsOnEachCloseRequestLeavingNothingBehind) {
  for (const CloseCase& c : CloseCases) {
    SCOPED_TRACE(c.Name);
    if (c.Way == CloseWay::LinkDropped) {
      // The dropped server is gone for good: this case runs last.
      ASSERT_EQ(&c, &CloseCases[std::size(CloseCases) - 1]);
    }
    Control("value NAME \"Fake Kvezo 716,0,1.0\"");
    auto bridge = StartedBridge();
    {
      GpibCoreClient client(CorePort());
      const std::int32_t lid = client.CreateLink();
      ASSERT_GE(lid, 0);
      // Linked the moment the bus opened: the first query is answered and lost nothing.
      EXPECT_EQ(client.Ask(lid, "*IDN?\n"), "Fake Kvezo 716,0,1.0");
      EXPECT_EQ(client.Ask(lid, "SYST:ERR?\n"), "0, No error");
    }
    Close(c.Way, *bridge);
    ExpectClosedCleanly(*bridge, c.Name);
    std::filesystem::remove(Portmap);
  }
}

TEST_F(BridgeClose, HeldCallAndParkedReadDoNotKeepTheBridgeFromClosing) {
  for (CloseWay way : {CloseWay::CloseRequest, CloseWay::Sigterm, CloseWay::LinkDropped}) {
    Control("hold TRIGger.SEQuence.SINGle");
    auto bridge = StartedBridge();
    GpibCoreClient caller(CorePort());
    const std::int32_t lid = caller.CreateLink();
    ASSERT_EQ(caller.Write(lid, "TRIG:SING;*OPC?\n"), 0);
    ASSERT_TRUE(GpibWaitUntil([&] { return ServerLogCount("call TRIGger.SEQuence.SINGle") >= 1; }, GpibPatienceMs));
    // A second controller's read waits for a reply that the held message has not made.
    GpibCoreClient reader(CorePort());
    const std::int32_t other = reader.CreateLink();
    const std::int64_t before = TakenByPeer(reader.Raw.Fd);
    auto parked = std::async(std::launch::async, [&] { return reader.Read(other, 20'000, GpibPatienceMs); });
    // Closed once the bridge holds the read.
    ASSERT_TRUE(WaitUntilTakenByPeer(reader.Raw.Fd, before, GpibPatienceMs));
    Close(way, *bridge);
    ExpectClosedCleanly(*bridge, way == CloseWay::LinkDropped ? "dropped" : "close");
    ASSERT_EQ(parked.wait_for(Patience), std::future_status::ready);
    parked.get();
    std::filesystem::remove(Portmap);
    if (way == CloseWay::LinkDropped) break;
    Control("release");
  }
}

TEST_F(BridgeClose, ParentsDeathEndsTheBridge) {
  // An intermediate parent starts the bridge and is killed; the bridge is its orphan.
  const pid_t middle = ::fork();
  if (middle == 0) {
    TChildProgram bridge(KVEZO_GPIB_LOOPBACK, {"-1"}, BridgeEnvironment(), Dir.Path("orphan.out"),
                         TChildEnd::OutlivesItsParent);
    for (;;) ::pause();
  }
  // Should a check below fail, the parent still goes: it holds the test's output open.
  struct KilledAtExit {
    pid_t Pid;
    ~KilledAtExit() {
      if (Pid <= 0) return;
      ::kill(Pid, SIGKILL);
      ::waitpid(Pid, nullptr, 0);
    }
  } parent{middle};
  // The socket file comes with bind, the answer only with listen: wait for the answer.
  long pid = 0;
  ASSERT_TRUE(GpibWaitUntil([&] { return (pid = GpibPresencePid(Presence)) > 0; }, GpibPatienceMs));
  ASSERT_GT(pid, 0);
  ::kill(middle, SIGKILL);
  int status = 0;
  ::waitpid(middle, &status, 0);
  parent.Pid = 0;
  EXPECT_TRUE(GpibWaitUntil([&] { return GpibProcessGone(pid); }, GpibPatienceMs));
  EXPECT_TRUE(GpibWaitUntil([&] { return !PresenceExists(); }, GpibPatienceMs));
  EXPECT_FALSE(Registered());
}

// While it serves, what it registered is on record beside its presence, with its process
// group: a bridge killed leaves the record for its main program to act on.
TEST_F(BridgeClose, ItsRegistrationIsOnRecordForItsMainProgramWhenKilled) {
  auto bridge = StartedBridge();
  // The abort channel is mapped after the core channel the start waited for.
  std::uint16_t abortPort = 0;
  const auto abortMapped = [&] {
    for (const std::string& line : GpibLines(GpibReadFile(Portmap))) {
      unsigned program = 0, version = 0, port = 0;
      if (std::sscanf(line.c_str(), "set %u %u %u", &program, &version, &port) == 3 && program == Vxi11AbortProgram)
        abortPort = static_cast<std::uint16_t>(port);
    }
    return abortPort != 0;
  };
  ASSERT_TRUE(GpibWaitUntil(abortMapped, GpibPatienceMs));
  const TBridgeRegistration expected{bridge->ProcessId(), {{Vxi11CoreProgram, 1, CorePort()}, {Vxi11AbortProgram, 1, abortPort}}};
  EXPECT_EQ(ReadBridgeRegistration(BridgeRegistrationPath(Presence)), expected);
  bridge->Signal(SIGKILL);
  EXPECT_EQ(bridge->Wait(Patience), std::optional<int>(128 + SIGKILL));
  EXPECT_EQ(ReadBridgeRegistration(BridgeRegistrationPath(Presence)), expected);
}

TEST_F(BridgeClose, ASecondBridgeEndsAtOnceWhileTheFirstAnswers) {
  Control("value NAME \"first\"");
  auto first = StartedBridge();
  auto second = StartBridge("second.out");
  EXPECT_EQ(second->Wait(Patience), std::optional<int>(BridgeExitFailed));
  EXPECT_EQ(GpibReadFile(Dir.Path("second.out")), "KvezoGpib: a bridge runs already\n");
  GpibCoreClient client(CorePort());
  const std::int32_t lid = client.CreateLink();
  EXPECT_EQ(client.Ask(lid, "*IDN?\n"), "first");
  EXPECT_TRUE(Registered());
  first->Signal(SIGTERM);
  EXPECT_EQ(first->Wait(Patience), std::optional<int>(0));
}

TEST_F(BridgeClose, WithoutAPortmapperTheBridgeSaysSoOnceAndAnnouncesNothing) {
  std::map<std::string, std::string> env = BridgeEnvironment();
  env["GPIB_PORTMAP_ABSENT"] = "1";
  TChildProgram bridge(KVEZO_GPIB_LOOPBACK, {"-1"}, env, Dir.Path("absent.out"));
  EXPECT_EQ(bridge.Wait(Patience), std::optional<int>(BridgeExitFailed));
  EXPECT_EQ(GpibReadFile(Dir.Path("absent.out")), std::string("KvezoGpib: ") + NoPortmapperMessage + "\n");
  EXPECT_FALSE(PresenceExists());
  EXPECT_EQ(GpibReadFile(Portmap), "asked\n");
}

class BridgeNotifications : public GpibProcessFixture {
 protected:
  // Sends a status summary after what was sent before and waits until the bridge shows it:
  // the notifications reach the bridge in order, so it has handled those before by then.
  // The status byte is left at `stb`, 0 or 128.
  void SettleNotifications(GpibCoreClient& client, std::int32_t lid, int stb) {
    if (stb == 0) {
      Control("notify status 0 0");
      Control("notify status 0 1");
    } else {
      Control("notify status 1 0");
    }
    EXPECT_TRUE(GpibWaitUntil([&] { return client.ReadStb(lid) == stb; }, GpibPatienceMs)) << stb;
  }
};

TEST_F(BridgeNotifications, StatusSummariesReachTheStatusByte) {
  auto bridge = StartedBridge();
  GpibCoreClient client(CorePort());
  const std::int32_t lid = client.CreateLink();
  struct Row {
    std::vector<std::pair<std::int32_t, std::int32_t>> Sent;
    int Stb;
  };
  const std::vector<Row> rows = {
      {{{1, 0}}, 128},
      {{{1, 1}, {0, 1}}, 0},
      {{{1, 5}}, 8},
      {{{-2147483648, 0}}, 128},
      {{{1, 0}, {1, -1}, {0, 0}}, 8},
  };
  for (const Row& row : rows) {
    Control("notify status 0 0");
    Control("notify status 0 1");
    ASSERT_TRUE(GpibWaitUntil([&] { return client.ReadStb(lid) == 0; }, GpibPatienceMs));
    for (const auto& [a, b] : row.Sent) Control("notify status " + std::to_string(a) + " " + std::to_string(b));
    // Settled, not passing through: a go-to-local sent after the row comes back as the
    // bridge's call once it has handled everything before it.
    const int locals = ServerLogCount("call SYSTem.LOCal");
    Control("notify local");
    ASSERT_TRUE(GpibWaitUntil([&] { return ServerLogCount("call SYSTem.LOCal") == locals + 1; }, GpibPatienceMs));
    EXPECT_EQ(client.ReadStb(lid), row.Stb);
  }
}

TEST_F(BridgeNotifications, NotificationsDuringAHeldCallAreServedAndGoToLocalFollowsTheCall) {
  Control("hold TRIGger.SEQuence.SINGle");
  auto bridge = StartedBridge();
  GpibCoreClient caller(CorePort());
  const std::int32_t lid = caller.CreateLink();
  GpibCoreClient watcher(CorePort());
  const std::int32_t other = watcher.CreateLink();
  ASSERT_EQ(caller.Write(lid, "TRIG:SING\n"), 0);
  ASSERT_TRUE(GpibWaitUntil([&] { return ServerLogCount("call TRIGger.SEQuence.SINGle") == 1; }, GpibPatienceMs));
  Control("notify status 1 0");
  EXPECT_TRUE(GpibWaitUntil([&] { return watcher.ReadStb(other) == 128; }, GpibPatienceMs));
  Control("notify local");
  // Held until the call is done: the bridge has handled the go-to-local once it shows the
  // status sent after it.
  SettleNotifications(watcher, other, 0);
  EXPECT_EQ(ServerLogCount("done TRIGger.SEQuence.SINGle"), 0);
  EXPECT_EQ(ServerLogCount("call SYSTem.LOCal"), 0);
  Control("release");
  ASSERT_TRUE(GpibWaitUntil([&] { return ServerLogCount("call SYSTem.LOCal") == 1; }, GpibPatienceMs));
  const std::vector<std::string> log = GpibLines(GpibReadFile(ServerLog));
  const auto done = std::find(log.begin(), log.end(), "done TRIGger.SEQuence.SINGle");
  const auto local = std::find(log.begin(), log.end(), "call SYSTem.LOCal");
  EXPECT_LT(done, local);

  // Between calls: once.
  Control("notify local");
  EXPECT_TRUE(GpibWaitUntil([&] { return ServerLogCount("call SYSTem.LOCal") == 2; }, GpibPatienceMs));
  SettleNotifications(watcher, other, 128);
  EXPECT_EQ(ServerLogCount("call SYSTem.LOCal"), 2);
  bridge->Signal(SIGTERM);
  EXPECT_EQ(bridge->Wait(Patience), std::optional<int>(0));
}

}  // namespace

namespace {

TEST_F(BridgeClose, ACloseRequestInsideTheEnableEndsTheBridgeBeforeItIsAnnounced) {
  std::map<std::string, std::string> env = BridgeEnvironment();
  env["GPIB_PORTMAP_DELAY_MS"] = "300";
  TChildProgram bridge(KVEZO_GPIB_LOOPBACK, {"-1"}, env, Dir.Path("early.out"));
  // Inside the enable: the portmapper has been asked and has not answered yet.
  ASSERT_TRUE(GpibWaitUntil([&] { return GpibReadFile(Portmap).find("asked") != std::string::npos; }, GpibPatienceMs));
  bridge.Signal(SIGTERM);
  EXPECT_EQ(bridge.Wait(Patience), std::optional<int>(0));
  EXPECT_FALSE(PresenceExists());
  // The enable only asked; nothing was registered.
  EXPECT_EQ(GpibReadFile(Portmap), "asked\n");
  EXPECT_EQ(ServerLogCount("hello bridge KvezoGpib"), 0);
}

// With no instrument, no identification comes: the bus opens a while after the session.
TEST_F(BridgeClose, WithoutAnIdentificationTheBusOpensAWhileAfterTheSession) {
  std::map<std::string, std::string> env = BridgeEnvironment();
  env.erase("GPIB_IDENTITY_WAIT_MS");
  Control("value NAME \"Mervak, Kvezo-716, , 0.1/02\"");
  TChildProgram bridge(KVEZO_GPIB_LOOPBACK, {"-1"}, env, Dir.Path("alone.out"));
  ASSERT_TRUE(GpibWaitUntil([&] { return PresenceExists() || !bridge.Running(); }, GpibPatienceMs));
  EXPECT_EQ(CorePort(), 0);
  ASSERT_TRUE(GpibWaitUntil([&] { return CorePort() != 0 || !bridge.Running(); }, GpibPatienceMs));
  EXPECT_EQ(ServerLogCount("hello bridge KvezoGpib"), 1);
  GpibCoreClient client(CorePort());
  const std::int32_t lid = client.CreateLink();
  EXPECT_EQ(client.Ask(lid, "*IDN?\n"), "Mervak, Kvezo-716, , 0.1/02");
  bridge.Signal(SIGTERM);
  EXPECT_EQ(bridge.Wait(Patience), std::optional<int>(0));
}

// Without the main program nothing could be answered: the bridge runs on, its bus closed,
// until it is asked to close.
TEST_F(BridgeClose, WithNoAutomationServerTheBusStaysClosed) {
  std::map<std::string, std::string> env = BridgeEnvironment();
  env["KVEZO_AUTOMATION_SOCKET"] = Runtime + "/nothing-here";
  env["GPIB_IDENTITY_WAIT_MS"] = "0";
  TChildProgram bridge(KVEZO_GPIB_LOOPBACK, {"-1"}, env, Dir.Path("alone.out"));
  ASSERT_TRUE(GpibWaitUntil([&] { return PresenceExists(); }, GpibPatienceMs));
  EXPECT_TRUE(bridge.Running());
  bridge.Signal(SIGTERM);
  EXPECT_EQ(bridge.Wait(Patience), std::optional<int>(0));
  EXPECT_EQ(GpibReadFile(Portmap), "asked\n");
}

// The data root the main program hands over is where files are sent from.
TEST_F(BridgeClose, FilesAreSentFromTheDataRootHandedOver) {
  std::filesystem::create_directories(Dir.Path("data"));
  WriteBytes(Dir.Path("data/five.bin"), "hello");
  auto bridge = StartedBridge();
  GpibCoreClient client(CorePort());
  const std::int32_t lid = client.CreateLink();
  EXPECT_EQ(client.Ask(lid, "MMEM:TRAN? 'five.bin'"), "#800000005hello");
  bridge->Signal(SIGTERM);
  EXPECT_EQ(bridge->Wait(Patience), std::optional<int>(0));
}

}  // namespace
