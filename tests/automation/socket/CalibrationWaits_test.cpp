// Calibration acquisitions as clients make them: the headless program on the Qt event
// loop and the real clock with the demo instrument, its automation server on a socket of
// the test's own, and two clients. While one client's acquisition waits, the loop serves
// the other client; what that client does, or what happens to the link or the program
// meanwhile, decides how the wait ends. Everything the test does during a wait runs from
// the loop's own callbacks, inside the server's nested pump.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "automation/Host.h"
#include "calibration/CalData.h"
#include "calibration/Calibrator.h"
#include "core/FastIni.h"
#include "engine/ranges/ScanRange.h"
#include "platform/AutomationClient.h"
#include "platform/Clock.h"
#include "platform/QtEventLoop.h"
#include "tests/platform/QtApplication.h"
#include "tests/support/HeadlessModel.h"

namespace {

const auto* const QtApplication = ::testing::AddGlobalTestEnvironment(new TQtApplicationEnvironment);

// Only keeps a broken build from hanging; nothing measures time with it.
constexpr std::int64_t Patience = 120'000;

// A client driven from the loop: its descriptor is watched, its replies recorded.
class TLoopClient {
 public:
  TLoopClient(IEventLoop& loop, const std::string& path, const char* name) : Loop(loop) {
    Client.OnReply = [this](const TReplyFrame& reply) {
      Replies.push_back(reply);
      if (OnReply) OnReply(reply);
    };
    EXPECT_EQ(Client.Start(path, TPeerRole::Client, name), 0u);
    Watch = Loop.watchDescriptor(Client.fd(), TWatchMode::Read, [this] { Client.processIncoming(); });
    Loop.pumpUntil([this] { return Client.Welcomed(); }, Patience);
  }
  ~TLoopClient() { Loop.unwatchDescriptor(Watch); }

  // Sends the call in the path text form.
  void Send(const std::string& text) {
    TPathCall call;
    std::string error;
    ASSERT_TRUE(ParsePathCall(text, call, error)) << error;
    Kinds.push_back(call.Kind);
    Client.send(call);
    Client.processIncoming();
  }
  std::string Reply(std::size_t i) const {
    return i < Replies.size() ? FormatReplyText(Replies[i], Kinds[i]) : std::string("(none)");
  }

  std::vector<TReplyFrame> Replies;
  std::function<void(const TReplyFrame&)> OnReply;

 private:
  IEventLoop& Loop;
  TAutomationClient Client;
  std::vector<TMemberKind> Kinds;
  TWatchId Watch = 0;
};

class CalibrationWaitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDataRoot(Dir.Path("data"));
    std::filesystem::create_directories(Dir.Path("locks"));
    std::filesystem::permissions(Dir.Path("locks"), std::filesystem::perms::owner_all);
    TAppContext& context = TAppContext::Instance();
    context.Attach<IOperatorNotifier>(&Notifier);
    Loop = MakeQtEventLoop(MonotonicClock());
    TProgramOptions options;
    options.Loop = Loop.get();
    options.Clock = &MonotonicClock();
    options.Notifier = &Notifier;
    options.English = true;
    options.Demo = true;
    options.LockFolder = Dir.Path("locks");
    options.InstallMain = [this, &context] {
      Model = context.Install(std::make_unique<TMain>());
      context.Attach<ICalibratorHost>(Model);
      context.Attach<IAdjustProgress>(Model);
      context.Attach<IShownChannels>(Model);
      Model->SetFrame(&Frame);
      Model->FormCreate();
    };
    options.InstallRest = [this, &context] {
      auto service = std::make_unique<TService>();
      TService* form = service.get();
      context.Install<TServiceSettings>(std::move(service));
      context.Attach<TService>(form);
      context.Install(std::make_unique<TPerformanceTest>());
      Model->InitViews(&AboutOnDestroy);
    };
    Scanner = &InstallProgram(options);
    Host = std::make_unique<TAutomationHost>(*Loop, false, [] {});
    ASSERT_TRUE(Host->Server().Claim(Dir.Path("run"))) << Host->Server().Error();
    ASSERT_TRUE(Host->Server().Listen()) << Host->Server().Error();
    ASSERT_EQ(Loop->pumpUntil([this] { return Scanner->Active != 0 && Model->Panel(TStatusPanel::Ready).Text == "Ready"; },
                              Patience),
              TPumpResult::ConditionMet);
    A = std::make_unique<TLoopClient>(*Loop, Host->Server().socketPath(), "first");
    B = std::make_unique<TLoopClient>(*Loop, Host->Server().socketPath(), "second");
  }
  void TearDown() override {
    A.reset();
    B.reset();
    Host.reset();
    if (AboutOnDestroy) AboutOnDestroy(nullptr);
    TAppContext::Instance().Reset();
    Loop.reset();
  }

  TChannel& Channel() const { return *Model->GetChannel(0); }
  TCalData& Data() const { return CalDataOf(*Channel().CalData); }
  bool Measuring() const { return Model->Calibrator && Model->Calibrator->State == 1; }

  // Runs `act` once, from a timer of the loop, as soon as the calibrator measures. The
  // demo instrument paces its points by the delay before each: a sweep of a couple of
  // seconds is still running when the timer looks.
  void WhenMeasuring(std::function<void()> act) {
    Channel().Range->SetDelay(0.01);
    auto timer = std::make_shared<TTimerId>(0);
    *timer = Loop->startTimer(5, true, [this, timer, act = std::move(act)] {
      if (!Measuring()) return;
      Loop->stopTimer(*timer);
      act();
    });
  }

  bool PumpUntilReplied(TLoopClient& client, std::size_t count) {
    return Loop->pumpUntil([&] { return client.Replies.size() >= count; }, Patience) == TPumpResult::ConditionMet;
  }

  TStrings Settings() const {
    TFastIni ini("");
    Channel().SaveToIni(&ini, "Channel0", 1);
    return ini.GetStrings();
  }
  // The settings once they have been through a store and back, as the calibrator's
  // restore puts them: a reload writes the time-domain limits back with fewer digits,
  // which changes no setting.
  TStrings Reloaded() const {
    TFastIni ini("");
    Channel().SaveToIni(&ini, "Snapshot", 3);
    Channel().LoadFromIni(&ini, "Snapshot", 3);
    return Settings();
  }

  TTempDir Dir;
  TRecordingNotifier Notifier;
  std::unique_ptr<IEventLoop> Loop;
  THeadlessFrame Frame;
  TMain* Model = nullptr;
  TScanner* Scanner = nullptr;
  std::function<void(TObject*)> AboutOnDestroy;
  std::unique_ptr<TAutomationHost> Host;
  std::unique_ptr<TLoopClient> A;
  std::unique_ptr<TLoopClient> B;
};

TEST_F(CalibrationWaitsTest, TheThruOfAFullTwoPortFillsBothDirectionsInOneCall) {
  A->Send("SENSe(1).CORRection.COLLect.METHod.SOLT2 = [1, 2]");
  A->Send("SENSe(1).CORRection.COLLect.ACQuire.THRU = [2, 1]");
  ASSERT_TRUE(PumpUntilReplied(*A, 2));
  EXPECT_EQ(A->Reply(1), "ok");
  const std::size_t n = static_cast<std::size_t>(Channel().Range->Count());
  for (int source : {0, 1}) {
    EXPECT_EQ(Data().ThruTransData[source].size(), n) << source;
    EXPECT_EQ(Data().ThruMatchData[source].size(), n) << source;
  }
}

// The other client is served inside the wait; its ABORt starts a new sweep cycle, which
// makes the calibrator give the standard up: the acquisition succeeds with nothing stored.
TEST_F(CalibrationWaitsTest, TheOtherClientIsServedAndItsRestartEndsTheWait) {
  std::string during;
  WhenMeasuring([this] { B->Send("SENSe(1).CORRection.COLLect.METHod.TYPE ?"); });
  B->OnReply = [&](const TReplyFrame&) {
    if (B->Replies.size() != 1) return;
    during = B->Reply(0) + (Measuring() && A->Replies.empty() ? " while waiting" : " after");
    B->Send("ABORt()");
  };
  A->Send("SENSe(1).CORRection.COLLect.ACQuire.OPEN = 1");
  ASSERT_TRUE(PumpUntilReplied(*A, 1));
  EXPECT_EQ(A->Reply(0), "ok");
  EXPECT_EQ(during, "\"RESPT\" while waiting");
  EXPECT_TRUE(PumpUntilReplied(*B, 2));
  EXPECT_EQ(B->Reply(1), "ok");
  EXPECT_FALSE(Measuring());
  EXPECT_TRUE(Data().OpenData[0].empty());
}

TEST_F(CalibrationWaitsTest, AClosedSessionFailsTheCallAndRestoresTheChannel) {
  Channel().SetTraceCount(3);
  WhenMeasuring([this] { Scanner->CloseSession(); });
  const TStrings before = Reloaded();
  A->Send("SENSe(1).CORRection.COLLect.ACQuire.SHORt = 2");
  ASSERT_TRUE(PumpUntilReplied(*A, 1));
  EXPECT_EQ(A->Reply(0), "error 0x800402C8 \"Execution error\" [ISCPI_SENSe_CORRection_COLLect_ACQuire]");
  EXPECT_FALSE(Measuring());
  EXPECT_EQ(Settings(), before);
  EXPECT_TRUE(Data().ShortData[1].empty());
  // The acquisition after it is refused at once.
  A->Send("SENSe(1).CORRection.COLLect.ACQuire.SHORt = 2");
  ASSERT_TRUE(PumpUntilReplied(*A, 2));
  EXPECT_EQ(A->Reply(1), A->Reply(0));
  EXPECT_EQ(Settings(), before);
}

// The program shuts down inside the wait: the main window frees its channels and the
// calibrator there, and the waiting call ends without touching them.
TEST_F(CalibrationWaitsTest, AShutdownInsideTheWaitEndsTheCall) {
  WhenMeasuring([this] {
    Model->Shutdown();
    Loop->requestShutdown();
  });
  A->Send("SENSe(1).CORRection.COLLect.ACQuire.LOAD = 1");
  EXPECT_EQ(Loop->pumpUntil([] { return false; }, Patience), TPumpResult::ShuttingDown);
  EXPECT_TRUE(Model->ShutdownDone());
  EXPECT_FALSE(Model->Calibrator);
}

}  // namespace
