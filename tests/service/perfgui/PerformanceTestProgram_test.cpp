// The verification form in the whole program: made at its place in the start-up order in
// the protocol form's slot, its kind shown on the "Type" key.

#include <gtest/gtest.h>

#include "core/Lang.h"
#include "service/PerformanceTest.h"
#include "ui/Modal.h"
#include "tests/support/SweepContext.h"
#include "tests/support/TempDir.h"
#include "ui/MainForm.h"
#include "ui/Program.h"
#include "ui/model/StartupTrace.h"
#include "ui/model/SoftKeyTable.h"
#include "ui/model/SoftKeys.h"
#include "ui/model/StandIns.h"

namespace {

class PerformanceTestProgram : public ::testing::Test, protected TSweepContext {
 protected:
  void SetUp() override {
    WriteBytes(Dir.Path("settings.ini"), "[Kvezo]\r\nDemoMode=Yes\r\n");
    TAppContext::Instance().Attach<TStartupTrace>(&Trace);
  }
  void TearDown() override { Program.reset(); }

  TStartupTrace Trace;
  std::unique_ptr<TProgram> Program;
};

TEST_F(PerformanceTestProgram, TheProgramMakesTheFormInItsSlotAndTheTypeKeyFollowsIt) {
  TProgramSetup setup;
  setup.Loop = &Loop;
  setup.Clock = &Clock;
  setup.SettingsFile = Dir.Path("settings.ini");
  setup.MachineSettingsFile = Dir.Path("no-machine-settings.ini");
  setup.LockFolder = LockFolder();
  setup.Notifier = &Notifier;
  setup.Tones = false;
  setup.WatchSignals = false;
  setup.MakePerformanceTest = [] { return std::make_unique<TPerformanceTest>(nullptr, runModal); };
  Program = std::make_unique<TProgram>(setup);
  Program->Start();

  auto* form = dynamic_cast<TPerformanceTest*>(PerformanceTest.get());
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(Trace.Has("Made PerformanceTest"));
  // The main window's start-up timer installs the key's follower.
  ASSERT_TRUE(PumpUntil([form] { return static_cast<bool>(form->OnChange); }));
  ISoftKeys& keys = *MainForm->Keys();
  form->SetPrimary(false);
  EXPECT_EQ(keys.SubCaption(KeyId::btPerfType), Lang->Translate("Periodic"));
  form->SetPrimary(true);
  EXPECT_EQ(keys.SubCaption(KeyId::btPerfType), Lang->Translate("Primary"));
}

}  // namespace
