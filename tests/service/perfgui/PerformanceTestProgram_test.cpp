// The verification form in the whole program: made at its place in the start-up order in
// the protocol form's slot, its kind shown on the "Type" key.

#include <gtest/gtest.h>

#include "core/Lang.h"
#include "service/PerformanceTest.h"
#include "tests/support/gui/ProgramFixture.h"
#include "ui/MainForm.h"
#include "ui/model/ServiceFormSlots.h"
#include "ui/model/SoftKeyTable.h"
#include "ui/model/SoftKeys.h"

namespace {

using PerformanceTestProgram = ProgramTest;

TEST_F(PerformanceTestProgram, TheProgramMakesTheFormInItsSlotAndTheTypeKeyFollowsIt) {
  Start();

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
