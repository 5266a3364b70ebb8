// The bridge's start as the program lives it, on the headless demo model with its
// automation host and a fake launcher on the model's clock: the loop keeps answering
// automation calls while a slow bridge comes up, and a bridge session is told where the
// instrument stands the moment it opens, so the bridge's gate serves its bus at once or
// waits for an arriving instrument.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "automation/Gpib.h"
#include "automation/Host.h"
#include "gpib/ServeGate.h"
#include "remote/AutomationClient.h"
#include "tests/support/FakeBridge.h"
#include "tests/support/HeadlessModel.h"

namespace {

class BridgeStartWatch : public ::testing::Test {
 protected:
  explicit BridgeStartWatch(bool demo = true) : Program(demo) {
    Launcher.Clock = &Program.Clock;
    EXPECT_TRUE(Host.Server().Claim(Program.Dir.Path("run"))) << Host.Server().Error();
    EXPECT_TRUE(Host.Server().Listen()) << Host.Server().Error();
  }
  ~BridgeStartWatch() override {
    if (Gpib) {
      Gpib->SaveSettingsAndStopBridge();
      TAppContext::Instance().Attach<TGPIBBase>(Startup);
      Gpib.reset();
    }
    Host.Server().Stop();
  }
  TGPIB& Make(std::function<TInstrumentState()> state = {}) {
    TGPIBSetup setup;
    setup.Sink = &Host.BridgeSink();
    setup.Launcher = &Launcher;
    setup.Program = "/opt/kvezo/bin/KvezoGpib";
    setup.InstrumentState = std::move(state);
    Gpib = std::make_unique<TGPIB>(setup);
    TAppContext::Instance().Attach<TGPIBBase>(Gpib.get());
    return *Gpib;
  }
  std::int64_t NowMs() const { return Program.Clock.NowNs() / 1'000'000; }
  bool Greet(TAutomationClient& client, TPeerRole role) {
    if (client.Start(Host.Server().socketPath(), role, "test") != 0) return false;
    return Program.PumpUntil([&] {
      client.processIncoming();
      return client.Welcomed() || !client.Connected();
    }) && client.Welcomed();
  }

  THeadlessModel Program;
  TGPIBBase* Startup = GPIB.get();
  TAutomationHost Host{Program.Loop, false, nullptr};
  TFakeLauncher Launcher;
  std::unique_ptr<TGPIB> Gpib;
};

// A bridge that shows its presence only after 8 s: the switch returns at once, calls over
// the socket are answered all the while, and the bridge counts as started when it appears.
TEST_F(BridgeStartWatch, CallsAreAnsweredWhileASlowBridgeComesUp) {
  ASSERT_TRUE(Program.PumpUntilReady());
  Launcher.BindAfterMs = 8'000;
  TGPIB& g = Make();
  int changes = 0;
  g.OnChange = [&](TObject*) { ++changes; };
  TAutomationClient client;
  ASSERT_TRUE(Greet(client, TPeerRole::Client));
  TPathCall name;
  name.Member = "NAME";
  int answered = 0;
  client.OnReply = [&](TReplyFrame& reply) {
    if (reply.Status == 0) ++answered;
  };

  const std::int64_t start = NowMs();
  g.SetVXI11Enabled(true);
  // The demo instrument's threads sleep on the same fake clock, so a few of their
  // milliseconds may pass meanwhile; a switch that waited for the bridge would pass 8 s.
  EXPECT_LT(NowMs() - start, Launcher.BindAfterMs) << "the switch waits for nothing";
  EXPECT_TRUE(g.StartPending(false));
  std::int64_t upAt = -1;
  int answeredBefore = 0;
  while (upAt < 0 && NowMs() - start < 20'000) {
    const int before = answered;
    ASSERT_NE(client.send(name), 0u);
    ASSERT_TRUE(Program.PumpUntil([&] {
      client.processIncoming();
      return answered > before;
    }));
    if (!g.VXI11Enabled) answeredBefore = answered;
    // Half a second of the loop's time, its timers included.
    const std::int64_t until = NowMs() + 500;
    Program.Loop.pumpUntil([&] { return NowMs() >= until || g.VXI11Enabled; }, 500);
    if (g.VXI11Enabled) upAt = NowMs() - start;
  }
  EXPECT_GE(upAt, 8'000);
  EXPECT_LE(upAt, 8'000 + TGPIB::StartWatchMs);
  EXPECT_GE(answeredBefore, 14) << "answered through the whole wait";
  EXPECT_FALSE(g.StartPending(false));
  EXPECT_EQ(changes, 2) << "the switch's own, and the bridge coming up";
  EXPECT_TRUE(Program.Notifier.Notices.empty());
}

// The bridge's gate over the socket: a bridge-role session (our child's pid) is told where
// the instrument stands as it opens.
struct TGateOnSocket {
  TGateOnSocket(IEventLoop& loop) : Gate(loop, [this] { ++Serves; }) {}
  TServeGate Gate;
  int Serves = 0;
  TAutomationClient Client;
};

TEST_F(BridgeStartWatch, ABridgeSessionIsToldWhereTheInstrumentStandsAsItOpens) {
  ASSERT_TRUE(Program.PumpUntilReady());
  TInstrumentState state = TInstrumentState::Known;
  bool real = true;
  TGPIB& g = Make([&] { return real ? ProgramInstrumentState() : state; });
  g.SetVXI11Enabled(true);
  ASSERT_TRUE(Program.PumpUntil([&] { return g.VXI11Enabled; }));
  Host.Server().ReadCredentials = [&g](int, TPeerCredentials& peer) {
    peer.Uid = ::geteuid();
    peer.Pid = static_cast<pid_t>(g.ChildPid());
    return true;
  };

  const struct {
    const char* Name;
    bool Real;
    TInstrumentState State;
    bool ServesAtOnce;
  } cases[] = {
      {"the demo instrument, known", true, TInstrumentState::Known, true},
      {"no instrument", false, TInstrumentState::None, true},
      {"an instrument arriving", false, TInstrumentState::Arriving, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    real = c.Real;
    state = c.State;
    TGateOnSocket bridge(Program.Loop);
    bridge.Client.OnNotify = [&](const TNotifyFrame& note) {
      if (note.Kind == TNotifyKind::Identity) bridge.Gate.Told(static_cast<TInstrumentState>(note.A));
    };
    ASSERT_TRUE(Greet(bridge.Client, TPeerRole::Bridge));
    const std::int64_t opened = NowMs();
    bridge.Gate.SessionOpened();
    if (c.ServesAtOnce) {
      ASSERT_TRUE(Program.PumpUntil([&] {
        bridge.Client.processIncoming();
        return bridge.Serves > 0;
      }));
      EXPECT_LT(NowMs() - opened, IdentityWaitMs) << "served before the fallback could fire";
      continue;
    }
    // Arriving: past the short wait it still waits; the instrument's identity serves it.
    const std::int64_t past = opened + IdentityWaitMs + 1'000;
    Program.Loop.pumpUntil([&] {
      bridge.Client.processIncoming();
      return NowMs() >= past;
    }, IdentityWaitMs + 1'000);
    EXPECT_EQ(bridge.Serves, 0);
    EXPECT_EQ(bridge.Gate.Waiting(), TServeGate::TWait::Arrival);
    state = TInstrumentState::Known;
    g.SendInstrumentState();
    ASSERT_TRUE(Program.PumpUntil([&] {
      bridge.Client.processIncoming();
      return bridge.Serves > 0;
    }));
    EXPECT_LT(NowMs() - opened, ArrivalWaitMs);
  }
}

}  // namespace
