// The calibration kit keys over the program's own kit store (factory kits, data root in
// a temporary folder): kit choice, system impedance, the kit editor and the selected
// standard's values, with what the kit synchroniser then shows.

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "calibration/CalKit.h"
#include "calibration/CalKitsDM.h"
#include "calibration/CalStd.h"
#include "core/AppContext.h"
#include "core/DataFolders.h"
#include "core/Errors.h"
#include "core/FileIO.h"
#include "core/Lang.h"
#include "tests/ui/keys/KeyFixture.h"
#include "ui/model/keys/CalKitKeys.h"
#include "ui/model/keys/KeyBindings.h"

namespace {

// Presses the calibration kit keys and checks what reaches the active kit of the program's kit
// store. Typed values go through the bindings into the selected standard, while clicks choose the
// kit, the standard, its type and its ports. The key captions, check marks and enabled states
// follow only after the synchroniser has run, so tests call it before reading them. Later tests
// cover the refusals: selections outside the kit, a kit that is full, and a kit folder that cannot
// be written.
class CalKitKeysTest : public KeysTest {
 protected:
  // The store, the kit and the standard are looked up afresh on each call, so these helpers follow
  // a change of the active kit or selection.
  TCalKitsDM& Kits() { return *GetCalKitStore(); }
  TCalKit& Kit() { return *Kits().GetActiveKit(); }
  // Dereferences the result directly, so use it only while the selection is a standard the kit
  // holds.
  TCalStd& Selected() { return *Kit().GetStd(Kit().SelectedStd); }
  void SyncKits() { Model->SyncCalKitKeys(nullptr); }
  void Type(KeyId key, double value) { Bindings.SetValue(*Context, key, value); }
  double Shown(KeyId key) { return Bindings.GetValue(*Context, key); }
  // Selects the standard of `index` through its key on "Edit Cal Kit".
  void Select(int index) { Click(static_cast<KeyId>(Index(KeyId::btCalStd1) + index)); }
};

TEST_F(CalKitKeysTest, AKitKeyMakesItsSlotActiveAndGoesBackToCalibration) {
  Keys.SetTopmost(PageId::bbCalKits, true);
  Click(KeyId::btCalKit7);
  // Slots count from 0 in the store and from 1 on the keys.
  EXPECT_EQ(Kits().ActiveKitIndex, 6);
  EXPECT_EQ(Keys.TopmostPage(), PageId::bbCalibration);
  Click(KeyId::btCalKit1);
  EXPECT_EQ(Kits().ActiveKitIndex, 0);
  SyncKits();
  EXPECT_TRUE(Keys.Checked(KeyId::btCalKit1));
  EXPECT_FALSE(Keys.Checked(KeyId::btCalKit7));
  // A key of another page selects nothing.
  btCalKit1Click(*Context, KeyId::btStdOpen);
  EXPECT_EQ(Kits().ActiveKitIndex, 0);
}

TEST_F(CalKitKeysTest, SystemZ0StepsBetweenFiftyAndSeventyFiveAndTakesAnyTypedValue) {
  // Neither the direction nor the rate matters: a value at 50 goes to 75, and the other values
  // here go to 50. The last row shows that "at 50" has a tolerance, since 50 * (1 + 1e-13) is not
  // exactly 50 and still goes to 75.
  const struct {
    double Value;
    int Rate;
    double Proposed;
  } rows[] = {{75, 1, 50}, {50, 10, 75}, {49.9, -1, 50}, {50, -1, 75}, {60, 1, 50}, {50 * (1 + 1e-13), 1, 75}};
  for (const auto& r : rows) {
    double value = r.Value;
    Bindings.Increment(*Context, KeyId::btSystemZ0, value, r.Rate);
    EXPECT_EQ(value, r.Proposed) << r.Value << " " << r.Rate;
  }
  Type(KeyId::btSystemZ0, 62.5);
  EXPECT_EQ(Kits().SystemZ0, 62.5);
  EXPECT_EQ(Shown(KeyId::btSystemZ0), 62.5);
  Type(KeyId::btSystemZ0, std::numeric_limits<double>::infinity());
  // Infinity is refused without an error and the 62.5 typed before it stays.
  EXPECT_EQ(Kits().SystemZ0, 62.5);
}

TEST_F(CalKitKeysTest, EachCoefficientKeyStoresTheTypedValueTimesItsScaleAndShowsItAgain) {
  Select(0);
  // Pairs each key with the member it must write, so a key wired to a neighbouring coefficient
  // fails on its own row.
  const struct {
    KeyId Key;
    double TCalStd::*Field;
    double Scale;
  } rows[] = {
      {KeyId::btStdC0, &TCalStd::C0, 1e-15}, {KeyId::btStdC1, &TCalStd::C1, 1e-27},
      {KeyId::btStdC2, &TCalStd::C2, 1e-36}, {KeyId::btStdC3, &TCalStd::C3, 1e-45},
      {KeyId::btStdL0, &TCalStd::L0, 1e-12}, {KeyId::btStdL1, &TCalStd::L1, 1e-24},
      {KeyId::btStdL2, &TCalStd::L2, 1e-33}, {KeyId::btStdL3, &TCalStd::L3, 1e-42},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(KeyInfo(r.Key).Name);
    EXPECT_EQ(CoefficientScale(r.Key), r.Scale);
    Type(r.Key, 4);
    EXPECT_DOUBLE_EQ(Selected().*(r.Field), 4 * r.Scale);
    // Scaling down on entry and back up for display can lose the last bits, so the readout is
    // compared with a tolerance rather than exactly.
    EXPECT_NEAR(Shown(r.Key), 4, 4e-12);
    SyncKits();
    EXPECT_EQ(Keys.SubCaption(r.Key), "4");
    // No step, and what is not a finite number commits nothing.
    EXPECT_EQ(Bindings.Of(r.Key).Value.Increment, nullptr);
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) Type(r.Key, bad);
    EXPECT_DOUBLE_EQ(Selected().*(r.Field), 4 * r.Scale);
    // A value too small for a double is stored as the product comes: zero.
    Type(r.Key, 1e-300);
    // The product is the rule, whatever it comes to: 1e-300 times 1e-15 is still a tiny nonzero
    // double, while 1e-300 times 1e-27 underflows to 0.
    EXPECT_EQ(Selected().*(r.Field), 1e-300 * r.Scale);
  }
  // A key that is not one of the coefficients answers with scale 0.
  EXPECT_EQ(CoefficientScale(KeyId::btOffsetZ0), 0.0);
}

TEST_F(CalKitKeysTest, NumberSaturatesAndClampsAndTheOffsetKeysStoreAsTyped) {
  Select(1);
  // The number is held within 1 to 99 and its fraction is cut off, so 12.9 becomes 12. The limit
  // has to apply before the conversion to int, because converting 1e30 directly is undefined.
  const struct {
    double Typed;
    int Stored;
  } rows[] = {{1e30, 99}, {-7, 1}, {12.9, 12}, {-1e30, 1}, {42, 42}};
  for (const auto& r : rows) {
    Type(KeyId::btSdtNo, r.Typed);
    EXPECT_EQ(Selected().No, r.Stored) << r.Typed;
    EXPECT_EQ(Shown(KeyId::btSdtNo), r.Stored);
  }
  Type(KeyId::btSdtNo, std::nan(""));
  // NaN has no place in the range to clamp to, so the last stored number, 42, is kept.
  EXPECT_EQ(Selected().No, 42);
  double value = 42;
  Bindings.Increment(*Context, KeyId::btSdtNo, value, -10);
  EXPECT_EQ(value, 32);

  // These four values carry no scale, which is why they are compared exactly, both in the standard
  // and, for two of them, in the readout.
  Type(KeyId::btOffsetDelay, 31.5e-12);
  Type(KeyId::btOffsetZ0, 75);
  Type(KeyId::btOffsetLoss, 2.2e9);
  Type(KeyId::btArbImpedance, 49.5);
  EXPECT_EQ(Selected().OffsetDelay, 31.5e-12);
  EXPECT_EQ(Selected().OffsetZ0, 75);
  EXPECT_EQ(Selected().OffsetLoss, 2.2e9);
  EXPECT_EQ(Selected().ArbImpedance, 49.5);
  EXPECT_EQ(Shown(KeyId::btOffsetDelay), 31.5e-12);
  EXPECT_EQ(Shown(KeyId::btArbImpedance), 49.5);
}

TEST_F(CalKitKeysTest, TypeAndConnectionKeysSetTheSelectedStandardAndGoBack) {
  Select(2);
  Keys.SetTopmost(PageId::bbStdType, true);
  Click(KeyId::btStdThru);
  EXPECT_EQ(Selected().StdType, stThru);
  EXPECT_EQ(Keys.TopmostPage(), PageId::bbEditStd);
  Click(KeyId::btStdDataBased);
  EXPECT_EQ(Selected().StdType, stUndefined);

  // A short that serves port 2 only.
  Click(KeyId::btStdShort);
  // The port checks below ask the kit for its shorts, so they mean something only if the standard
  // really became one.
  ASSERT_EQ(Selected().StdType, stShort);
  Keys.SetTopmost(PageId::bbUsedPorts, true);
  Click(KeyId::btStdPort2);
  // The argument is the port counted from 0 and the result is the index of the standard, here the
  // 2 selected at the start. Port 1 must not name it as its short.
  EXPECT_EQ(Kit().GetShortIndex(1), 2);
  EXPECT_NE(Kit().GetShortIndex(0), 2);
  EXPECT_EQ(Kit().GetSelectedStdPorts(), 2);
  EXPECT_EQ(Keys.TopmostPage(), PageId::bbEditStd);
  Click(KeyId::btStdPort12);
  // The ports of a standard are coded 0 for both and 2 for port 2 alone.
  EXPECT_EQ(Kit().GetSelectedStdPorts(), 0);
  SyncKits();
  EXPECT_TRUE(Keys.Checked(KeyId::btStdPort12));
  EXPECT_TRUE(Keys.Checked(KeyId::btStdShort));
}

TEST_F(CalKitKeysTest, DeleteStdRemovesTheSelectedStandardOnOkAndCancelGoesBack) {
  const int count = Kit().GetStdCount();
  Select(3);
  // Copied before the deletion, because the standard at index 4 moves down to index 3 and its
  // label then proves which one was removed.
  const std::string next = Kit().GetStd(4)->Label;
  Keys.SetTopmost(PageId::bbDeleteStd, true);
  Click(KeyId::btDeleteStdNo);
  EXPECT_EQ(Keys.TopmostPage(), PageId::bbEditStd);
  EXPECT_EQ(Kit().GetStdCount(), count);

  // Cancel has left the delete page, so it is shown again before OK is pressed.
  Keys.SetTopmost(PageId::bbDeleteStd, true);
  Click(KeyId::btDeleteStdOk);
  EXPECT_EQ(Kit().GetStdCount(), count - 1);
  EXPECT_EQ(Kit().GetStd(3)->Label, next);
  EXPECT_EQ(Keys.TopmostPage(), PageId::bbEditKit);
}

TEST_F(CalKitKeysTest, AddStdAppendsUpToWhatAKitFileHoldsAndRestoreBringsTheFactoryKitBack) {
  const std::string factory = Kit().Label;
  const int count = Kit().GetStdCount();
  Click(KeyId::btAddStd);
  EXPECT_EQ(Kit().GetStdCount(), count + 1);
  // The new standard goes to the end, at index count, and gets number count + 1.
  EXPECT_EQ(Kit().GetStd(count)->No, count + 1);
  while (Kit().GetStdCount() < TCalKit::MaxFileStds) Click(KeyId::btAddStd);
  // One press more than the kit has room for adds nothing and raises no error, even though the key
  // is still pressed directly.
  Click(KeyId::btAddStd);
  EXPECT_EQ(Kit().GetStdCount(), TCalKit::MaxFileStds);
  SyncKits();
  EXPECT_FALSE(Keys.Enabled(KeyId::btAddStd));
  EXPECT_TRUE(Keys.Enabled(KeyId::btRestoreKit));

  Click(KeyId::btRestoreKit);
  EXPECT_EQ(Kit().GetStdCount(), count);
  EXPECT_EQ(Kit().Label, factory);
  EXPECT_FALSE(Kit().Modified);
}

TEST_F(CalKitKeysTest, LabelsComeFromTheTextKeysAndLeavingALabelPageClosesTheKeyboard) {
  Bindings.SetText(*Context, KeyId::btKitLabel, "Bench kit\r\n7");
  // The line break inside the label is kept as typed.
  EXPECT_EQ(Kit().Label, "Bench kit\r\n7");
  Select(1);
  Bindings.SetText(*Context, KeyId::btStdLabel, "Open 3.5 mm");
  EXPECT_EQ(Selected().Label, "Open 3.5 mm");
  SyncKits();
  EXPECT_EQ(Keys.SubCaption(KeyId::btEditSTDLabel), "Open 3.5 mm");

  Click(KeyId::btEditKitLabelOSK);
  Bindings.Hide(*Context, PageId::bbEditKitLabel);
  Click(KeyId::btEditSTDLabelOSK);
  Bindings.Hide(*Context, PageId::bbEditSTDLabel);
  // The order of the calls is part of the check: opening a label page toggles the keyboard, and
  // hiding that page closes it before the next one opens.
  EXPECT_EQ(Services.Keyboard.Calls, (std::vector<std::string>{"Toggle", "Close", "Toggle", "Close"}));
}

TEST_F(CalKitKeysTest, SlotsAndKitsOutsideTheirRangesAreTheStoresCommandErrorSilentAtTheKeys) {
  const int count = Kit().GetStdCount();
  ASSERT_LT(count, TCalKit::MaxFileStds);
  // The key just after the last standard the kit holds. The assertion above keeps the count below
  // the most a kit file holds.
  const KeyId beyond = static_cast<KeyId>(Index(KeyId::btCalStd1) + count);
  Select(1);
  try {
    Click(beyond);
    ADD_FAILURE() << "no error";
  } catch (const ECommandError& e) {
    EXPECT_EQ(e.Code, 222);
  }
  EXPECT_EQ(Kit().SelectedStd, 1);
  // The same press that throws for a direct caller only reports false here, and no message box
  // appears.
  EXPECT_FALSE(RunKeyAction([&] { Click(beyond); }));
  EXPECT_TRUE(Notifier.Boxes.empty());

  // Written directly into the store to put the active slot out of range. It must go back to 0
  // before the kit is used again below.
  Kits().ActiveKitIndex = 11;
  try {
    Click(KeyId::btAddStd);
    ADD_FAILURE() << "no error";
  } catch (const ECommandError& e) {
    EXPECT_EQ(e.Code, 222);
  }
  Kits().ActiveKitIndex = 0;

  // A selection the kit no longer holds: the standard's keys do nothing.
  Kit().SelectedStd = count + 3;
  Type(KeyId::btStdC0, 9);
  EXPECT_EQ(Shown(KeyId::btStdC0), 0);
  EXPECT_NO_THROW(Click(KeyId::btDeleteStdOk));
  EXPECT_EQ(Kit().GetStdCount(), count);
}

// With the kit folder read-only (a fault: root writes anywhere) every key that changes
// what a kit file or "CalKits.dat" holds is refused at the key with the file and why in
// the "Save Refused" box, and the kit and the choice stay as they were.
TEST_F(CalKitKeysTest, AKitThatCannotBeWrittenIsRefusedAtTheKeyInTheSaveRefusedBox) {
  Select(1);
  const std::string folder = GetCalKitFolder(false);
  TFileFaults faults;
  // The hook returns an errno value, or 0 to let the step go ahead. The rfind from position 0 is a
  // prefix test, so only writes to paths that begin with the kit folder fail.
  faults.Inject = [&folder](TFileStep step, const std::string& path) {
    return step == TFileStep::Write && path.rfind(folder, 0) == 0 ? EACCES : 0;
  };
  TAppContext::Instance().Attach<TFileFaults>(&faults);
  // Detaches the faults on any way out of the test, including the early return of a failed ASSERT.
  // It is declared after the faults and so runs before they are destroyed.
  const std::unique_ptr<TFileFaults, void (*)(TFileFaults*)> detach(
      &faults, [](TFileFaults*) { TAppContext::Instance().Attach<TFileFaults>(nullptr); });
  const struct {
    const char* What;
    std::function<void()> Press;
    const char* File;
  } keys[] = {
      {"C0", [this] { Type(KeyId::btStdC0, 7); }, "CalKit01.ckd"},
      {"kit label", [this] { Bindings.SetText(*Context, KeyId::btKitLabel, "Mine"); }, "CalKit01.ckd"},
      {"add standard", [this] { Click(KeyId::btAddStd); }, "CalKit01.ckd"},
      {"kit 3", [this] {
         Keys.SetTopmost(PageId::bbCalKits, true);
         Click(KeyId::btCalKit3);
       }, "CalKits.dat"},
  };
  // Taken once before the loop: each refused key must leave the kit equal to this state, so no row
  // can build on the change of an earlier one.
  const TCalKit::TState kitBefore = Kit().Snapshot();
  for (const auto& key : keys) {
    SCOPED_TRACE(key.What);
    // Boxes from the row before would spoil the count of exactly one.
    Notifier.Boxes.clear();
    EXPECT_FALSE(RunKeyAction(key.Press));
    ASSERT_EQ(Notifier.Boxes.size(), 1u);
    EXPECT_EQ(Notifier.Boxes[0].Caption, LangText("Save Refused", "Сохранение отклонено"));
    EXPECT_NE(Notifier.Boxes[0].Text.find("\"" + folder + key.File + "\": Permission denied"), std::string::npos)
        << Notifier.Boxes[0].Text;
    EXPECT_TRUE(Kit().Snapshot().SameContent(kitBefore));
    EXPECT_EQ(Kit().SelectedStd, 1);
    EXPECT_FALSE(Kit().Modified);
    EXPECT_EQ(Kits().ActiveKitIndex, 0);
    EXPECT_EQ(Kits().SystemZ0, 50.0);
  }
}

}  // namespace
