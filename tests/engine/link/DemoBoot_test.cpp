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

}  // namespace
