// The format keys and the "Scale" page on the main window's model: the format of the
// key's tag and the way back, and each value key's getter, step and setter with the
// setters' clamps.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "display/model/View.h"
#include "tests/ui/keys/KeyFixture.h"
#include "traces/Format.h"
#include "ui/model/keys/FormatScaleKeys.h"

namespace {

// Drives the format keys and the scale value keys through the full binding table and the main
// window's model, so each expectation covers table, handler and model together. The scale cases go
// through small helpers that read, commit or step a value. Values persist within a test, so the
// order of calls matters: the divisions limit the reference position, and the scale per division
// sets the step of the reference value.
TEST_F(KeysTest, FormatKeysSetTheirTagAndReturnAboveFormat) {
  const struct {
    KeyId Key;
    TFormatType Format;
  } cases[] = {{KeyId::btSmithGjB, TFormatType(12)}, {KeyId::btPloarCpx, TFormatType(15)},
               {KeyId::btSmithRiX, TFormatType(11)}, {KeyId::btSWR, TFormatType(1)},
               {KeyId::btLogMag, TFormatType::LogMag}};
  for (const auto& c : cases) {
    SCOPED_TRACE(KeyInfo(c.Key).Name);
    Keys.SetTopmost(KeyInfo(c.Key).Page, true);
    Click(c.Key);
    EXPECT_EQ(Trace().FormatType, c.Format);
    EXPECT_EQ(Keys.TopmostPage(), PageId::bbMain);
  }
  // A key of another page does nothing.
  btLogMagClick(*Context, KeyId::btNumTraces3);
  EXPECT_EQ(Trace().FormatType, TFormatType::LogMag);
}

class ScaleKeysTest : public KeysTest {
 protected:
  double Get(KeyId key) { return Bindings.GetValue(*Context, key); }
  void Set(KeyId key, double value) { Bindings.SetValue(*Context, key, value); }
  // One step as the editor makes it without DelayedIncrement: proposed, committed, read.
  double Step(KeyId key, int rate) {
    double value = Get(key);
    Bindings.Increment(*Context, key, value, rate);
    Set(key, value);
    return Get(key);
  }
  // Leaves the step uncommitted, so two calls in a row start from the same value: 10 gives 12.5
  // and then 7.5.
  double Proposed(KeyId key, int rate) {
    double value = Get(key);
    Bindings.Increment(*Context, key, value, rate);
    return value;
  }
};

TEST_F(ScaleKeysTest, StepsProposeAndSettersClamp) {
  TView& view = *Model->GetView(Model->ActiveViewIndex);
  Set(KeyId::btScaleDiv, 2);
  EXPECT_EQ(Step(KeyId::btScaleDiv, 1), 2.5);
  Set(KeyId::btScaleDiv, 2);
  // Only the sign of the rate counts for this key: -10 moves 2 down by the same 0.5 that a rate of
  // 1 moves it up.
  EXPECT_EQ(Step(KeyId::btScaleDiv, -10), 1.5);
  Set(KeyId::btScaleDiv, 10);
  EXPECT_EQ(Proposed(KeyId::btScaleDiv, 1), 12.5);
  EXPECT_EQ(Proposed(KeyId::btScaleDiv, -1), 7.5);

  Set(KeyId::btScaleDiv, 5);
  Set(KeyId::btRefValue, 0);
  // One step is one scale division whatever the size of the rate: with 5 per division, 0 goes to
  // -5.
  EXPECT_EQ(Step(KeyId::btRefValue, -10), -5);
  EXPECT_EQ(Step(KeyId::btRefValue, 10), 0);

  Set(KeyId::btDivisions, 10);
  Set(KeyId::btRefPosition, 3);
  // Here the rate is the distance, 3 + 10 = 13. The proposal may pass the limit because the clamp
  // sits in the setter.
  EXPECT_EQ(Proposed(KeyId::btRefPosition, 10), 13);
  EXPECT_EQ(Step(KeyId::btRefPosition, 10), 10);  // clamped to the divisions

  EXPECT_EQ(Step(KeyId::btDivisions, -1), 8);
  EXPECT_EQ(Proposed(KeyId::btDivisions, 1), 10);
  // The count is kept even by rounding down: 13 becomes 12, and 11 becomes 10.
  Set(KeyId::btDivisions, 13);
  EXPECT_EQ(view.Divisions, 12);
  Set(KeyId::btDivisions, 11);
  EXPECT_EQ(Get(KeyId::btDivisions), 10);

  Set(KeyId::btEDelay, 1e-9);
  EXPECT_NEAR(Step(KeyId::btEDelay, 1), 1.01e-9, 1e-21);
  Set(KeyId::btPhaseOffset, -500);
  EXPECT_EQ(Get(KeyId::btPhaseOffset), -360);
  Set(KeyId::btPhaseOffset, 400);
  EXPECT_EQ(Get(KeyId::btPhaseOffset), 360);
  EXPECT_EQ(Step(KeyId::btPhaseOffset, -10), 350);
}

TEST_F(ScaleKeysTest, HugeAndNonFiniteEntriesSaturateOrCommitNothing) {
  Set(KeyId::btDivisions, 10);
  Set(KeyId::btRefPosition, 4);
  const double inf = std::numeric_limits<double>::infinity();
  for (KeyId key : {KeyId::btScaleDiv, KeyId::btRefValue, KeyId::btRefPosition, KeyId::btDivisions,
                    KeyId::btEDelay, KeyId::btPhaseOffset}) {
    SCOPED_TRACE(KeyInfo(key).Name);
    const double before = Get(key);
    // The table drops non-finite values before the setter runs, so the old value must survive all
    // three.
    for (double bad : {std::nan(""), inf, -inf}) Set(key, bad);
    EXPECT_EQ(Get(key), before);
  }
  Set(KeyId::btRefPosition, 1e30);
  EXPECT_EQ(Get(KeyId::btRefPosition), 10);
  Set(KeyId::btRefPosition, -1e30);
  EXPECT_EQ(Get(KeyId::btRefPosition), 0);
  // Finite but huge entries do reach the setter and must end at its limits, 30 and 4 divisions.
  Set(KeyId::btDivisions, 1e30);
  EXPECT_EQ(Get(KeyId::btDivisions), 30);
  Set(KeyId::btDivisions, -1e30);
  EXPECT_EQ(Get(KeyId::btDivisions), 4);
}

TEST_F(ScaleKeysTest, TheScaleBelongsToTheFormatAndTheAutoKeysRun) {
  Trace().SetFormatType(TFormatType::LogMag);
  Set(KeyId::btScaleDiv, 3);
  Trace().SetFormatType(TFormatType::Phase);
  Set(KeyId::btScaleDiv, 45);
  Trace().SetFormatType(TFormatType::LogMag);
  // The 45 written under Phase must not replace the 3 stored for LogMag.
  EXPECT_EQ(Get(KeyId::btScaleDiv), 3);
  // The value keys carry the value key's defaults.
  for (KeyId key : {KeyId::btScaleDiv, KeyId::btEDelay}) {
    const TValueBinding& value = Bindings.Of(key).Value;
    EXPECT_TRUE(value.UseSufficses);
    EXPECT_FALSE(value.DelayedIncrement);
    EXPECT_FALSE(value.BigValue);
  }
  EXPECT_NO_THROW(Click(KeyId::btAutoScale));
  EXPECT_NO_THROW(Click(KeyId::btAutoRef));
}

}  // namespace
