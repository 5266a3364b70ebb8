// The service procedures in the whole program: made right after the settings, started by
// the keys' interface, run in the real window over the main window's model, and ended by
// the program's end inside a wait without leaving anything behind.

#include <gtest/gtest.h>

#include <string>

#include "engine/power/PowerMeter.h"
#include "engine/sweep/ServiceSettings.h"
#include "service/ServiceForm.h"
#include "service/model/Service.h"
#include "service/model/ServiceHost.h"
#include "tests/support/FakePowerMeter.h"
#include "tests/support/gui/ProgramFixture.h"
#include "traces/Channel.h"
#include "ui/MainForm.h"
#include "ui/model/Main.h"
#include "ui/model/ServiceFormSlots.h"

namespace {

class ServiceProgramTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    WriteBytes(Dir.Path("settings.ini"), std::string("[Kvezo]\r\nDemoMode=Yes\r\nPowerSensorLibrary=") +
                                             FakeMeterPath + "\r\n");
  }
  TFakeMeter Library;
};

TEST_F(ServiceProgramTest, TheKeysReachTheProceduresWhichRunInTheWindowOnTheActiveChannel) {
  Start();
  ASSERT_TRUE(ServiceTools && Service);
  EXPECT_EQ(ServiceForm.get(), static_cast<IServiceProcedures*>(ServiceTools.get()));
  auto* window = dynamic_cast<TServiceForm*>(ServiceTools->Window());
  ASSERT_NE(window, nullptr);
  ASSERT_NE(ServiceTools->Host(), nullptr);
  bool shown = false;
  TChannel* channel = nullptr;
  ServiceTools->Steps[0] = [&](TService& tools) {
    shown = window->isVisible();
    channel = tools.Host()->ActiveChannel();
    tools.SetModalResult(ProcedureDone);
  };
  EXPECT_TRUE(ServiceForm->CalibrateTestLevel());
  EXPECT_TRUE(shown);
  EXPECT_EQ(channel, Main->ActiveChannel());
  EXPECT_EQ(window->Caption(), "Port 1 Test Power Level");
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(PowerMeter->IsConnected());
}

TEST_F(ServiceProgramTest, TheProgramsEndInAWaitEndsTheProcedureAsCancelledAndClosesTheWindow) {
  Start();
  auto* window = dynamic_cast<TServiceForm*>(ServiceTools->Window());
  ASSERT_NE(window, nullptr);
  bool waited = true;
  bool cleanedUp = false;
  ServiceTools->Steps[0] = [&](TService& tools) {
    Loop.post([] { MainForm->close(); });
    waited = tools.Wait(60'000);
    // The clean-up still finds the main window's model.
    cleanedUp = tools.Host()->ActiveChannel() != nullptr;
    if (waited) tools.SetModalResult(ProcedureDone);
  };
  EXPECT_FALSE(ServiceForm->CalibrateTestLevel());
  EXPECT_FALSE(waited);
  EXPECT_TRUE(cleanedUp);
  EXPECT_EQ(window->ModalResult(), ProcedureCancelled);
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(PowerMeter->IsConnected());
  EXPECT_TRUE(Loop.shuttingDown());
  // Nothing more starts once the program ends: no window, no meter session.
  const std::size_t calls = Library.Log().size();
  EXPECT_FALSE(ServiceForm->CalibrateTestLevel());
  EXPECT_EQ(Library.Log().size(), calls);
  Program->Finish();
  EXPECT_FALSE(ServiceTools);
}

}  // namespace
