#pragma once
// The headless program as clients of the automation socket meet it: on the Qt event loop
// and the real clock with the demo instrument, its automation server on a socket of the
// test's own, and two clients driven from the loop. While one client's call waits in the
// server, the loop serves the other; whatever a test does during such a wait runs from
// the loop's own callbacks, inside the server's nested pump.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "automation/Host.h"
#include "calibration/Calibrator.h"
#include "engine/ranges/ScanRange.h"
#include "platform/QtEventLoop.h"
#include "platform/base/Clock.h"
#include "tests/support/HeadlessModel.h"
#include "tests/support/HeadlessStartup.h"
#include "tests/support/LoopClient.h"
#include "tests/support/QtApplication.h"

inline const auto* const SocketProgramQtApplication =
    ::testing::AddGlobalTestEnvironment(new TQtApplicationEnvironment);

// The program's data root and private locks folder below `dir`, and the notifier attached.
inline void PrepareProgramPlaces(const TTempDir& dir, IOperatorNotifier& notifier) {
  SetDataRoot(dir.Path("data"));
  std::filesystem::create_directories(dir.Path("locks"));
  std::filesystem::permissions(dir.Path("locks"), std::filesystem::perms::owner_all);
  TAppContext::Instance().Attach<IOperatorNotifier>(&notifier);
}

class SocketProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PrepareProgramPlaces(Dir, Notifier);
    Loop = MakeQtEventLoop(MonotonicClock());
    Scanner = &InstallProgram(HeadlessModelOptions(*Loop, MonotonicClock(), &Notifier, Dir.Path("locks"), Demo, Frame,
                                                   Model, &AboutOnDestroy));
    Host = std::make_unique<TAutomationHost>(*Loop, false, [] {});
    ASSERT_TRUE(Host->Server().Claim(Dir.Path("run"))) << Host->Server().Error();
    ASSERT_TRUE(Host->Server().Listen()) << Host->Server().Error();
    if (WaitForReady) {
      ASSERT_EQ(
          Loop->pumpUntil([this] { return Scanner->Active != 0 && Model->Panel(TStatusPanel::Ready).Text == "Ready"; },
                          SocketPatience),
          TPumpResult::ConditionMet);
    }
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
  bool Measuring() const { return Model->Calibrator && Model->Calibrator->State == 1; }

  // Runs `act` once, from a timer of the loop, as soon as `ready` holds.
  void WhenTrue(std::function<bool()> ready, std::function<void()> act) {
    RunWhenTrue(*Loop, 5, std::move(ready), std::move(act));
  }
  // Runs `act` once as soon as the calibrator measures. The demo instrument paces its
  // points by the delay before each: a sweep of a couple of seconds is still running when
  // the timer looks.
  void WhenMeasuring(std::function<void()> act) {
    Channel().Range->SetDelay(0.01);
    WhenTrue([this] { return Measuring(); }, std::move(act));
  }

  bool PumpUntilReplied(TLoopClient& client, std::size_t count) {
    return Loop->pumpUntil([&] { return client.Replies.size() >= count; }, SocketPatience) ==
           TPumpResult::ConditionMet;
  }

  // Set by a suite's constructor: the demo instrument on the link (else none), and the
  // set-up waiting until it is ready.
  bool Demo = true;
  bool WaitForReady = true;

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
