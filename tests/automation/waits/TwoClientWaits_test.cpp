// Two clients' calls that wait, each on a stack of its own, while the demo instrument's
// threads sweep: a waited sweep parked, another client's standard acquisition started
// inside it, parked and resumed at its measurement's end. The headless program on the
// manual event loop and its automation server on a socket of the test's own; nothing of Qt
// runs, so the case runs under ThreadSanitizer too, where it checks the stacks' switches
// against the instrument's threads.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "automation/Host.h"
#include "calibration/Calibrator.h"
#include "core/AppContext.h"
#include "core/DataFolders.h"
#include "engine/ranges/ScanRange.h"
#include "engine/sweep/Scanner.h"
#include "platform/base/Clock.h"
#include "tests/support/FakeClock.h"
#include "tests/support/HeadlessFrame.h"
#include "tests/support/HeadlessStartup.h"
#include "tests/support/LoopClient.h"
#include "tests/support/RecordingNotifier.h"
#include "tests/support/SweepContext.h"
#include "tests/support/TempDir.h"
#include "traces/Channel.h"
#include "ui/model/Main.h"

namespace two_client_waits {

class TwoClientWaitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDataRoot(Dir.Path("data"));
    std::filesystem::create_directories(Dir.Path("locks"));
    std::filesystem::permissions(Dir.Path("locks"), std::filesystem::perms::owner_all);
    TAppContext::Instance().Attach<IOperatorNotifier>(&Notifier);
    Host = std::make_unique<TAutomationHost>(Loop, false, [] {});
    ASSERT_TRUE(Host->Server().Claim(Dir.Path("run"))) << Host->Server().Error();
    ASSERT_TRUE(Host->Server().Listen()) << Host->Server().Error();
    Scanner = &InstallProgram(
        HeadlessModelOptions(Loop, Pace, &Notifier, Dir.Path("locks"), true, Frame, Model, &AboutOnDestroy));
    ASSERT_TRUE(
        PumpUntil([this] { return Scanner->Active != 0 && Model->Panel(TStatusPanel::Ready).Text == "Ready"; }));
    A = std::make_unique<TLoopClient>(Loop, Host->Server().socketPath(), "sweep");
    B = std::make_unique<TLoopClient>(Loop, Host->Server().socketPath(), "standard");
  }
  void TearDown() override {
    A.reset();
    B.reset();
    Host.reset();
    if (AboutOnDestroy) AboutOnDestroy(nullptr);
    TAppContext::Instance().Reset();
  }

  bool PumpUntil(const std::function<bool()>& done) { return PumpLoopUntil(Loop, done); }
  std::string Call(TLoopClient& client, const std::string& text) { return CallOnLoop(Loop, client, text); }
  bool Parked(const TLoopClient& client) const {
    return Host->Server().PhaseOf(client.Session()) == TSessionPhase::Parked;
  }

  TTempDir Dir;
  FakeClock Clock;
  TSocketAwareLoop Loop{Clock};
  // The instrument's pace on the real clock, held while a call is sent into a sweep, so
  // the call meets the sweep still running.
  TGatedSleeps<TSteadyClock> Pace;
  TRecordingNotifier Notifier;
  THeadlessFrame Frame;
  TMain* Model = nullptr;
  TScanner* Scanner = nullptr;
  std::function<void(TObject*)> AboutOnDestroy;
  std::unique_ptr<TAutomationHost> Host;
  std::unique_ptr<TLoopClient> A;
  std::unique_ptr<TLoopClient> B;
};

// A's sweep is started anew by B's acquisition and answered so at once; B's call parks
// until its standard is measured and is answered then.
TEST_F(TwoClientWaitsTest, AnAcquisitionInsideAWaitedSweepParksAndEachIsAnsweredAtItsOwnEnd) {
  TScanRange& range = *Model->GetChannel(0)->Range;
  range.SetPoints(11);
  range.SetDelay(0.02);
  ASSERT_EQ(Call(*A, "TRIGger.SEQuence.SOURce = \"BUS\""), "ok");
  ASSERT_TRUE(PumpUntil([this] { return Scanner->TriggerState == TTriggerState::Waiting; }));
  A->Send("TRIGger.SEQuence.SINGle()");
  ASSERT_TRUE(PumpUntil([this] { return Parked(*A) && Scanner->TriggerState == TTriggerState::Measuring; }));
  ASSERT_EQ(A->Replies.size(), 1u);
  {
    const auto held = Pace.Hold();
    B->Send("SENSe(1).CORRection.COLLect.ACQuire.OPEN = 1");
    ASSERT_TRUE(PumpUntil([this] { return Parked(*B) || !B->Replies.empty(); }));
    EXPECT_TRUE(Parked(*B)) << B->Reply(0);
  }
  ASSERT_TRUE(PumpUntil([this] { return A->Replies.size() == 2 && !B->Replies.empty(); }));
  EXPECT_EQ(A->Reply(1),
            "error 0x800402C8 \"Execution error: the sweep was started anew before it was measured\" "
            "[ISCPI_TRIGger_SEQuence]");
  EXPECT_EQ(B->Reply(0), "ok");
  EXPECT_EQ(Host->Server().PhaseOf(A->Session()), TSessionPhase::Idle);
  EXPECT_EQ(Host->Server().PhaseOf(B->Session()), TSessionPhase::Idle);
  // Back to the internal source, the calibrator idle.
  EXPECT_EQ(Call(*A, "TRIGger.SEQuence.SOURce = \"INT\""), "ok");
  EXPECT_TRUE(PumpUntil([this] { return Model->Calibrator->State == 0; }));
}

}  // namespace two_client_waits
