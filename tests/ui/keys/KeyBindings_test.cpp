// What the table does between a key and its handler: only finite values reach a setter,
// unbound keys and keys of another kind do nothing, and a key's action reports a failure
// once, the command error not at all.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/AppContext.h"
#include "core/Errors.h"
#include "tests/support/FakeSoftKeys.h"
#include "tests/support/RecordingNotifier.h"
#include "ui/model/Main.h"
#include "ui/model/keys/KeyBindings.h"
#include "ui/model/keys/KeyContext.h"

namespace {

// Checks the binding table with handlers that only record what reaches them, so a call the table
// drops shows up as a missing entry. The handlers are free functions without state of their own,
// which is why they write to these two file-level vectors; SetUp clears both so that no test sees
// the entries of another. The remaining cases check how a key's action reports failures and how
// the context finds a key's position and tag.
std::vector<double> Committed;
std::vector<int> Clicks;

double GetSeven(KeyContext&, KeyId) { return 7; }
void Commit(KeyContext&, KeyId, double value) { Committed.push_back(value); }
void CountClick(KeyContext&, KeyId key) { Clicks.push_back(Index(key)); }

class KeyBindingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Committed.clear();
    Clicks.clear();
    TAppContext::Instance().Attach<IOperatorNotifier>(&Notifier);
  }
  // Runs before the fixture's members are destroyed, so the context is reset while Notifier still
  // exists.
  void TearDown() override { TAppContext::Instance().Reset(); }

  TRecordingNotifier Notifier;
  TMain Model;
  TFakeSoftKeys Keys;
  // Must stay declared after Model and Keys, because members are initialised in order of
  // declaration and this one takes both.
  KeyContext Context{Model, Keys, TServiceMode::Full};
};

TEST_F(KeyBindingsTest, OnlyFiniteValuesAreCommitted) {
  TKeyBindings bindings;
  bindings.BindValue(KeyId::btScaleDiv, {GetSeven, Commit});
  const double inf = std::numeric_limits<double>::infinity();
  // Six values go in and three come out, in order: -1e308 is huge but finite, and 0.0 is a value
  // like any other.
  for (double value : {2.5, std::nan(""), inf, -inf, -1e308, 0.0}) bindings.SetValue(Context, KeyId::btScaleDiv, value);
  EXPECT_EQ(Committed, (std::vector<double>{2.5, -1e308, 0.0}));
  EXPECT_EQ(bindings.GetValue(Context, KeyId::btScaleDiv), 7);
  // No increment bound: the value stays as proposed.
  double value = 3;
  bindings.Increment(Context, KeyId::btScaleDiv, value, 1);
  EXPECT_EQ(value, 3);
}

TEST_F(KeyBindingsTest, UnboundKeysAndOtherKindsDoNothing) {
  TKeyBindings bindings;
  bindings.BindClick(KeyId::btS22, CountClick);
  bindings.Click(Context, KeyId::btS11);
  bindings.SetValue(Context, KeyId::btS22, 1);
  // A key without a value binding reads as 0, even when it has a click binding.
  EXPECT_EQ(bindings.GetValue(Context, KeyId::btS22), 0);
  bindings.Show(Context, PageId::bbMeas);
  bindings.Hide(Context, PageId::bbMeas);
  EXPECT_TRUE(Clicks.empty());
  EXPECT_TRUE(Committed.empty());
  bindings.Click(Context, KeyId::btS22);
  EXPECT_EQ(Clicks, (std::vector<int>{Index(KeyId::btS22)}));
}

TEST_F(KeyBindingsTest, AKeysActionShowsAFailureOnceAndTheCommandErrorNever) {
  EXPECT_FALSE(RunKeyAction([] { RaiseCommandError(208, "Invalid measurement parameter specifier"); }));
  EXPECT_TRUE(Notifier.Boxes.empty());
  EXPECT_FALSE(RunKeyAction([] { throw std::runtime_error("disk full"); }));
  ASSERT_EQ(Notifier.Boxes.size(), 1u);
  EXPECT_EQ(Notifier.Boxes[0].Text, "disk full");
  EXPECT_EQ(Notifier.Boxes[0].Icon, TMessageIcon::Error);
  // Success returns true and adds no box, so the count stays at the one from the failure above.
  EXPECT_TRUE(RunKeyAction([] {}));
  EXPECT_EQ(Notifier.Boxes.size(), 1u);
}

TEST_F(KeyBindingsTest, PositionsComeFromTheCatalogueForTheKeysPageOnly) {
  // Positions count from 0 within the page, and -1 means the key is not on it.
  EXPECT_EQ(Context.PositionOn(PageId::bbMeas, KeyId::btS22), 3);
  EXPECT_EQ(Context.PositionOn(PageId::bbMeas, KeyId::btS11), 0);
  EXPECT_EQ(Context.PositionOn(PageId::bbFormat, KeyId::btS22), -1);
  EXPECT_EQ(Context.PositionOn(PageId::bbMeas, NoKey), -1);
  EXPECT_EQ(Context.TagOf(KeyId::btNumTraces7), 7);
}

}  // namespace
