#include <gtest/gtest.h>

#include <memory>

#include "engine/link/DemoMode.h"
#include "platform/DemoTransport.h"
#include "tests/support/BootFixture.h"

namespace {

// The boot bench with the demo instrument on the link in place of the fake one.
class DemoBootTest : public BootBench {
 protected:
  void AttachDemo(int row) {
    Device->ModelIndex = static_cast<std::uint8_t>(row);
    Device->CopyModelRow();
    Demo = std::make_unique<TDemoTransport>(Loop, Clock, MakeDemoSetup(*Device, nullptr));
    TAppContext::Instance().Attach<IUsbTransport>(Demo.get());
    StartSession();
  }

  // Probes the current session and lets the demo arrive: true once the session is up.
  bool ComesUp() {
    Session->Probe();
    Loop.pumpUntil([this] { return Session->Active != 0; }, 1500);
    Pump();
    return Session->Active != 0;
  }

  std::unique_ptr<TDemoTransport> Demo;
};

// Row 3 loads controller firmware at the first probe, row 6 its DSP boot stream; neither
// needs an image in demo mode, and the configured row is never "new hardware".
TEST_F(DemoBootTest, TheSessionComesUpOneSecondAfterTheFirstProbeWithoutFirmwareImages) {
  for (int row : {3, 6}) {
    SCOPED_TRACE(row);
    ThreadStarts = Ready = Detected = 0;
    AttachDemo(row);
    const std::int64_t opened = Clock.NowMs();
    Session->Probe();
    EXPECT_EQ(Session->ProbeState, 1);
    EXPECT_EQ(Detected, 1);
    EXPECT_FALSE(Session->Active);

    Loop.pumpUntil([] { return false; }, 999);
    Pump();
    EXPECT_FALSE(Session->Active);
    EXPECT_EQ(ThreadStarts, 0);

    Loop.pumpUntil([this] { return Session->Active != 0; }, 1);
    Pump();
    EXPECT_EQ(Clock.NowMs() - opened, 1000);
    EXPECT_TRUE(Session->Active);
    EXPECT_EQ(Session->ProbeState, 0);
    EXPECT_EQ(ThreadStarts, 1);
    EXPECT_EQ(Ready, 1);
    EXPECT_EQ(Device->ModelIndex, row);
    EXPECT_TRUE(Notifier.Messages.empty());
    EXPECT_TRUE(Notifier.Boxes.empty());
    EXPECT_EQ(Notifier.QuitRequests, 0);
    Session.reset();
  }
}

// A session closed and opened again finds the controller warm, loads the firmware once
// more and must see the instrument return, however often and whatever was under way.
TEST_F(DemoBootTest, EverySessionOpenedAgainComesUp) {
  for (int row : {3, 6}) {
    SCOPED_TRACE(row);
    ThreadStarts = Ready = 0;
    AttachDemo(row);
    ASSERT_TRUE(ComesUp());
    for (int reopen = 1; reopen <= 3; ++reopen) {
      SCOPED_TRACE(reopen);
      StartSession();
      ASSERT_TRUE(ComesUp());
      EXPECT_EQ(Session->ProbeState, 0);
      EXPECT_EQ(Ready, reopen + 1);
    }
    EXPECT_TRUE(Notifier.Boxes.empty());
    Session.reset();
  }
}

TEST_F(DemoBootTest, ASessionClosedWhileTheInstrumentReturnsLeavesTheNextOneToComeUp) {
  struct Case {
    const char* Name;
    std::int64_t WaitBeforeClose;  // how far the first return got before its session closed
  };
  for (const Case c : {Case{"at once", 0}, Case{"half way", 500}, Case{"after the return", 1500}}) {
    SCOPED_TRACE(c.Name);
    Ready = 0;
    AttachDemo(3);
    ASSERT_TRUE(ComesUp());
    StartSession();
    Session->Probe();
    EXPECT_EQ(Session->ProbeState, 1);
    Loop.pumpUntil([] { return false; }, c.WaitBeforeClose);
    Pump();
    StartSession();
    EXPECT_TRUE(ComesUp());
    Session.reset();
  }
}

// A session deleted only after its successor subscribed (closed from inside one of its own
// callbacks) leaves the successor's subscription in place.
TEST_F(DemoBootTest, APredecessorDeletedLateKeepsTheSuccessorListening) {
  AttachDemo(3);
  ASSERT_TRUE(ComesUp());
  std::unique_ptr<TScannerThreads> predecessor = std::move(Session);
  predecessor->Stop();
  StartSession();
  predecessor.reset();
  EXPECT_TRUE(ComesUp());
}

// Probing a session that is up changes nothing: no second device, no firmware load.
TEST_F(DemoBootTest, AProbeOfAnActiveSessionIsIgnored) {
  AttachDemo(3);
  ASSERT_TRUE(ComesUp());
  const std::string name = Session->DeviceName;
  const int detected = Detected;
  Session->Probe();
  EXPECT_TRUE(Session->Active);
  EXPECT_EQ(Session->ProbeState, 0);
  EXPECT_EQ(Session->DeviceName, name);
  EXPECT_EQ(Detected, detected);
  EXPECT_TRUE(LockFree(1));
}

}  // namespace
