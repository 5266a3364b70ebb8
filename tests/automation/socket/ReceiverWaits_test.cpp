// The receiver measurement as clients make it: the headless program on the Qt event loop
// and the real clock with the demo instrument, its automation server on a socket of the
// test's own, and two clients. While one client's measurement waits for its sweep, the
// other client is served; a session that closes meanwhile fails the call.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "automation/Host.h"
#include "calibration/Calibrator.h"
#include "engine/ranges/ScanRange.h"
#include "platform/AutomationClient.h"
#include "platform/Clock.h"
#include "platform/QtEventLoop.h"
#include "tests/platform/QtApplication.h"
#include "tests/support/HeadlessModel.h"

namespace {

const auto* const ReceiverQtApplication = ::testing::AddGlobalTestEnvironment(new TQtApplicationEnvironment);

// Only keeps a broken build from hanging; nothing measures time with it.
constexpr std::int64_t ReceiverPatience = 120'000;

// A client driven from the loop: its descriptor is watched, its replies recorded.
class TReceiverClient {
 public:
  TReceiverClient(IEventLoop& loop, const std::string& path, const char* name) : Loop(loop) {
    Client.OnReply = [this](const TReplyFrame& reply) {
      Replies.push_back(reply);
      if (OnReply) OnReply(reply);
    };
    EXPECT_EQ(Client.Start(path, TPeerRole::Client, name), 0u);
    Watch = Loop.watchDescriptor(Client.fd(), TWatchMode::Read, [this] { Client.processIncoming(); });
    Loop.pumpUntil([this] { return Client.Welcomed(); }, ReceiverPatience);
  }
  ~TReceiverClient() { Loop.unwatchDescriptor(Watch); }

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

class ReceiverWaitsTest : public ::testing::Test {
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
                              ReceiverPatience),
              TPumpResult::ConditionMet);
    A = std::make_unique<TReceiverClient>(*Loop, Host->Server().socketPath(), "first");
    B = std::make_unique<TReceiverClient>(*Loop, Host->Server().socketPath(), "second");
  }
  void TearDown() override {
    A.reset();
    B.reset();
    Host.reset();
    if (AboutOnDestroy) AboutOnDestroy(nullptr);
    TAppContext::Instance().Reset();
    Loop.reset();
  }

  TScanRange& Range() const { return *Model->GetChannel(0)->Range; }
  bool Measuring() const { return Model->Calibrator && Model->Calibrator->State == 1; }

  // Runs `act` once, from a timer of the loop, as soon as the calibrator measures. The
  // demo instrument paces its points by the delay before each, so the sweep is still
  // running when the timer looks.
  void WhenMeasuring(std::function<void()> act) {
    Range().SetDelay(0.01);
    auto timer = std::make_shared<TTimerId>(0);
    *timer = Loop->startTimer(5, true, [this, timer, act = std::move(act)] {
      if (!Measuring()) return;
      Loop->stopTimer(*timer);
      act();
    });
  }

  bool PumpUntilReplied(TReceiverClient& client, std::size_t count) {
    return Loop->pumpUntil([&] { return client.Replies.size() >= count; }, ReceiverPatience) ==
           TPumpResult::ConditionMet;
  }

  TTempDir Dir;
  TRecordingNotifier Notifier;
  std::unique_ptr<IEventLoop> Loop;
  THeadlessFrame Frame;
  TMain* Model = nullptr;
  TScanner* Scanner = nullptr;
  std::function<void(TObject*)> AboutOnDestroy;
  std::unique_ptr<TAutomationHost> Host;
  std::unique_ptr<TReceiverClient> A;
  std::unique_ptr<TReceiverClient> B;
};

TEST_F(ReceiverWaitsTest, TheOtherClientIsAnsweredWhileTheReceiverIsMeasured) {
  std::string during;
  WhenMeasuring([this] { B->Send("SENSe(1).CORRection.EXTension.PORT(1).TIME ?"); });
  B->OnReply = [&](const TReplyFrame&) {
    during = B->Reply(0) + (Measuring() && A->Replies.empty() ? " while waiting" : " after");
  };
  A->Send("SENSe(1).CORRection.RECeiver(2).COLLect.ACQuire = 1");
  ASSERT_TRUE(PumpUntilReplied(*A, 1));
  EXPECT_EQ(A->Reply(0), "ok");
  EXPECT_EQ(during, "0 while waiting");
  EXPECT_FALSE(Measuring());
  A->Send("SENSe(1).CORRection.RECeiver(2).STATe ?");
  ASSERT_TRUE(PumpUntilReplied(*A, 2));
  EXPECT_EQ(A->Reply(1), "1");
  EXPECT_TRUE(Range().RcvCorrRange[1]);
}

TEST_F(ReceiverWaitsTest, ASessionClosedDuringTheWaitFailsTheCall) {
  WhenMeasuring([this] { Scanner->CloseSession(); });
  A->Send("SENSe(1).CORRection.RECeiver(1).COLLect.ACQuire = 2");
  ASSERT_TRUE(PumpUntilReplied(*A, 1));
  EXPECT_EQ(A->Reply(0), "error 0x800402C8 \"Execution error\" [ISCPI_SENSe_CORRection_RECeiver_COLLect]");
  EXPECT_FALSE(Measuring());
  EXPECT_EQ(Model->Calibrator->State, 0);
  EXPECT_FALSE(Range().RcvCorrRange[0]);
  EXPECT_EQ(Range().RcvCorrEnabled[0], 0);
}

}  // namespace
