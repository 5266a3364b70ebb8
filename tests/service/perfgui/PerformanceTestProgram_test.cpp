// The verification form in the whole program: its slot filled at its place in the start-up
// order, the form made by the first use, its kind shown on the "Type" key before and after.

#include <gtest/gtest.h>

#include "core/Lang.h"
#include "service/DeferredForms.h"
#include "tests/support/gui/ProgramFixture.h"
#include "ui/MainForm.h"
#include "ui/model/ServiceFormSlots.h"
#include "ui/model/softkeys/SoftKeyTable.h"
#include "ui/model/softkeys/SoftKeys.h"

namespace {

using PerformanceTestProgram = ProgramTest;

TEST_F(PerformanceTestProgram, TheSlotHoldsTheKindUntilTheFormIsMadeAndTheTypeKeyFollowsBoth) {
  Start();

  auto* slot = dynamic_cast<TDeferredPerformanceTest*>(PerformanceTest.get());
  ASSERT_NE(slot, nullptr);
  EXPECT_TRUE(Trace.Has("Made PerformanceTest"));
  // The main window's start-up timer installs the key's follower.
  ASSERT_TRUE(PumpUntil([slot] { return static_cast<bool>(slot->OnChange); }));
  const auto follow = slot->OnChange;
  int changes = 0;
  slot->OnChange = [&](TObject* sender) {
    ++changes;
    EXPECT_EQ(sender, slot);
    follow(sender);
  };
  ISoftKeys& keys = *MainForm->Keys();
  EXPECT_EQ(slot->Made(), nullptr);
  EXPECT_TRUE(slot->Primary());
  slot->SetPrimary(false);
  slot->SetPrimary(false);
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(slot->Primary());
  EXPECT_EQ(keys.SubCaption(KeyId::btPerfType), Lang->Translate("Periodic"));
  EXPECT_EQ(slot->Made(), nullptr);

  // Made, the form takes the kind held without telling a change; then its own changes,
  // and the slot's, reach the key.
  TPerformanceTest& form = slot->Form();
  EXPECT_EQ(&slot->Form(), &form);
  EXPECT_FALSE(form.Primary());
  EXPECT_EQ(changes, 1);
  form.Report->SetPrimary(true);
  EXPECT_EQ(changes, 2);
  EXPECT_TRUE(slot->Primary());
  EXPECT_EQ(keys.SubCaption(KeyId::btPerfType), Lang->Translate("Primary"));
  slot->SetPrimary(false);
  EXPECT_EQ(changes, 3);
  EXPECT_FALSE(form.Primary());
  EXPECT_EQ(keys.SubCaption(KeyId::btPerfType), Lang->Translate("Periodic"));
}

}  // namespace
