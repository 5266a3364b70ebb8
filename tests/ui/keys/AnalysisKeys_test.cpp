// The time-domain, gating and conversion keys of the active trace: the steps within the
// time limits, the 5-digit readouts, the radio pages, the toggles a sweep refuses, and the
// harmonic frequency grid.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/NumberText.h"
#include "engine/link/Device.h"
#include "tests/ui/keys/AnalysisKeysFixture.h"
#include "ui/model/keys/AnalysisKeys.h"
#include "ui/model/keys/StepRules.h"

namespace {

// Drives the analysis keys through their bindings and reads the result back from the active trace
// or the sweep range. The fixture first fixes a linear sweep, because the time limits follow from
// its points and span and the transform is refused on other sweeps. Step tests ask a key for its
// proposed value and compare it with the limits. Typed values and clicks are then followed into
// the trace's fields, and the last test follows one key into the start and stop frequencies.
class TimeKeysTest : public AnalysisKeysTest {
 protected:
  void SetUp() override {
    AnalysisKeysTest::SetUp();
    Range().SetSweepType(TSweepType::Linear);
    Range().SetPoints(101);
    Range().SetStartFrequency(10e6);
    Range().SetStopFrequency(1.01e9);
  }
};

TEST_F(TimeKeysTest, TheTimeLimitsComeFromThePointsAndTheSpan) {
  // 101 points leave 100 intervals over 1 GHz, so neighbouring points lie 10 MHz apart and the
  // limit is 1 / 10 MHz = 100 ns on either side of zero.
  EXPECT_NEAR(Trace().GetTimeMinLimit(), -100e-9, 1e-18);
  EXPECT_NEAR(Trace().GetTimeMaxLimit(), 100e-9, 1e-18);
}

TEST_F(TimeKeysTest, StepsStayWithinTheTimeLimits) {
  // Rows named for a limit would pass it without the clamp: a stop of 99.9 ns plus its step ends
  // at 100 ns, not beyond. The span may reach 200 ns, the distance between the two time limits,
  // and goes no lower than 0. Beta stays within 0 to 13, so 11 with ten steps up gives 13.
  const TStepCase cases[] = {
      {"Start up", KeyId::btTransformStart, -20e-9, 1, -19.8e-9},
      {"Start down", KeyId::btTransformStart, -20e-9, -1, -20.2e-9},
      {"Start ten up", KeyId::btTransformStart, 5e-9, 10, 6e-9},
      {"Stop at the limit", KeyId::btTransformStop, 99.9e-9, 1, 100e-9},
      {"Center below the limit", KeyId::btTransformCenter, -99.9e-9, -10, -100e-9},
      {"Span at the limit span", KeyId::btTransformSpan, 200e-9, 1, 200e-9},
      {"Span down to zero", KeyId::btTransformSpan, 0.2e-9, -1, 0},
      {"Gate start up", KeyId::btGatingStart, -20e-9, 1, -19.8e-9},
      {"Gate stop at the limit", KeyId::btGatingStop, 99.9e-9, 1, 100e-9},
      {"Gate center down", KeyId::btGatingCenter, -20e-9, -1, -20.2e-9},
      {"Gate span at the limit span", KeyId::btGatingSpan, 200e-9, 10, 200e-9},
      {"Gate span never below 0", KeyId::btGatingSpan, 0, -1, 0},
      {"Beta ten up", KeyId::btKaiserBeta, 11, 10, 13},
      {"Beta ten down", KeyId::btKaiserBeta, 2, -10, 0},
      {"Beta three up from 12", KeyId::btKaiserBeta, 12, 3, 13},
  };
  for (const TStepCase& c : cases) EXPECT_NEAR(Step(c.Key, c.From, c.Rate), c.Proposed, 1e-15) << c.Name;

  // The width: the shared time step within the widths at beta 0 and 13.
  const double low = Trace().GetMinTransformWidth(), high = Trace().GetMaxTransformWidth();
  // std::clamp below is undefined when its low bound exceeds the high one, so the widths must be
  // in order before the steps are checked.
  ASSERT_LT(low, high);
  const double from = (low + high) / 2;
  EXPECT_DOUBLE_EQ(Step(KeyId::btTransformWidth, from, 1), std::clamp(KindStep(from, 1, 4, false), low, high));
  EXPECT_DOUBLE_EQ(Step(KeyId::btTransformWidth, high, 10), high);
  EXPECT_DOUBLE_EQ(Step(KeyId::btTransformWidth, low, -10), low);
  // The bare step rule without a clamp: one step up from 1 ns adds 0.01 ns.
  EXPECT_NEAR(KindStep(1e-9, 1, 4, false), 1.01e-9, 1e-21);
}

TEST_F(TimeKeysTest, AZeroSpanGivesTheWideLimitsAndFiniteSteps) {
  Range().SetStopFrequency(Range().FrequencyStart);
  // The zero span has to survive the setter for this test to mean anything; where the range moves
  // the stop away from the start, the case cannot be set up and is skipped.
  if (Range().FrequencyStop != Range().FrequencyStart) GTEST_SKIP() << "the range keeps a span";
  for (KeyId key : {KeyId::btTransformStart, KeyId::btTransformSpan, KeyId::btGatingStop}) {
    // Starting from 0 with ten steps, a limit worked out by dividing by the zero span would show
    // up here as infinity or NaN.
    const double proposed = Step(key, 0, 10);
    EXPECT_TRUE(std::isfinite(proposed));
    EXPECT_LE(std::abs(proposed), 2e5);
  }
}

TEST_F(TimeKeysTest, ReadoutsShowFiveDigitsAndTypedValuesReachTheTrace) {
  // The fields are written directly, past the keys, so they hold more digits than the readout
  // shows: -12.3457 ns reads as -12.346 ns.
  Trace().TransformStart = -12.3457e-9;
  Trace().TransformStop = 20.00004e-9;
  EXPECT_DOUBLE_EQ(Get(KeyId::btTransformStart), -1.2346e-8);
  EXPECT_DOUBLE_EQ(Get(KeyId::btTransformStop), 2e-8);
  // Rounding comes after the arithmetic. The unrounded limits give a center of 3.82717 ns, shown
  // as 3.8272 ns, while the two rounded readouts would give 3.8270 ns.
  EXPECT_DOUBLE_EQ(Get(KeyId::btTransformCenter), RoundToDigits(5, (-12.3457e-9 + 20.00004e-9) / 2));
  EXPECT_DOUBLE_EQ(Get(KeyId::btTransformSpan), RoundToDigits(5, 20.00004e-9 + 12.3457e-9));

  Set(KeyId::btTransformStart, -30e-9);
  Set(KeyId::btTransformStop, 40e-9);
  EXPECT_NEAR(Trace().TransformStart, -30e-9, 1e-18);
  EXPECT_NEAR(Trace().TransformStop, 40e-9, 1e-18);
  Set(KeyId::btTransformCenter, 0);
  EXPECT_NEAR(Trace().GetTransformCenter(), 0, 1e-18);
  Set(KeyId::btTransformSpan, 10e-9);
  EXPECT_NEAR(Trace().GetTransformSpan(), 10e-9, 1e-18);

  Set(KeyId::btGatingStart, -5e-9);
  Set(KeyId::btGatingStop, 5e-9);
  EXPECT_NEAR(Get(KeyId::btGatingSpan), 10e-9, 1e-18);
  EXPECT_NEAR(Get(KeyId::btGatingCenter), 0, 1e-18);

  Set(KeyId::btKaiserBeta, 9);
  EXPECT_DOUBLE_EQ(Get(KeyId::btKaiserBeta), 9);
  EXPECT_DOUBLE_EQ(Get(KeyId::btTransformWidth), Trace().GetTransformWidth());
}

TEST_F(TimeKeysTest, RadioPagesPassTheirValuesByPosition) {
  const std::pair<KeyId, double> windows[] = {
      {KeyId::btWindowMax, 13}, {KeyId::btWindowNorm, 6}, {KeyId::btWindowMin, 0}};
  for (const auto& [key, beta] : windows) {
    Click(key);
    EXPECT_DOUBLE_EQ(Trace().TransformKiser, beta) << KeyInfo(key).Name;
  }
  const std::pair<KeyId, TGatingShape> shapes[] = {{KeyId::btShapeMax, TGatingShape::Max},
                                                   {KeyId::btShapeWide, TGatingShape::Wide},
                                                   {KeyId::btShapeNormal, TGatingShape::Norm},
                                                   {KeyId::btShapeMin, TGatingShape::Min}};
  for (const auto& [key, shape] : shapes) {
    Click(key);
    EXPECT_EQ(Trace().GatingShape, shape) << KeyInfo(key).Name;
  }
  const std::pair<KeyId, TTransformType> types[] = {{KeyId::btTransLowPassStep, TTransformType::LowPassStep},
                                                    {KeyId::btTransLowPassImp, TTransformType::LowPassImpulse},
                                                    {KeyId::btTransBandPass, TTransformType::BandPassImpulse}};
  for (const auto& [key, type] : types) {
    Click(key);
    EXPECT_EQ(Trace().TransformType, type) << KeyInfo(key).Name;
  }
  // The order matters: the position of a key in this array is the number its function must have in
  // the enum.
  const KeyId functions[] = {KeyId::btZReflection, KeyId::btZTransmission, KeyId::btYReflection,
                             KeyId::btYTransmission, KeyId::btSInverse, KeyId::btZTransShunt,
                             KeyId::btYTransShunt, KeyId::btConjugation};
  // Runs downwards so that the loop ends on function 0, the value checked again after the handler
  // of another page has run. The page is put back each time because a click leaves for the
  // conversion page.
  for (int i = 7; i >= 0; --i) {
    Keys.Topmost = PageId::bbConvFunction;
    Click(functions[i]);
    EXPECT_EQ(static_cast<int>(Trace().ConvFunction), i);
    EXPECT_EQ(Keys.TopmostPage(), PageId::bbConversion);
  }
  // A shared handler run for a key of another page does nothing.
  btZReflectionClick(Context(), KeyId::btWindowMax);
  // The window loop left beta at 0, so a handler that took this key's position on its own page for
  // a window could change it.
  btWindowMaxClick(Context(), KeyId::btShapeMin);
  EXPECT_EQ(Trace().ConvFunction, TConvFunction::ZRef);
  EXPECT_DOUBLE_EQ(Trace().TransformKiser, 0);
}

TEST_F(TimeKeysTest, TogglesFollowTheirFlagAndANonLinearSweepRefusesTheTransform) {
  Click(KeyId::btTransformOn);
  EXPECT_TRUE(Trace().Transform);
  Click(KeyId::btGatingOn);
  EXPECT_TRUE(Trace().Gating);
  Click(KeyId::btGatingOn);
  Click(KeyId::btTransformOn);
  EXPECT_FALSE(Trace().Transform || Trace().Gating);
  Click(KeyId::btGatingType);
  EXPECT_EQ(Trace().GatingType, TGatingType::Notch);
  Click(KeyId::btGatingType);
  EXPECT_EQ(Trace().GatingType, TGatingType::BandPass);
  Click(KeyId::btConversionOn);
  EXPECT_TRUE(Trace().Conversion);

  // Both flags are off at this point, so a click that was not refused would turn them on and fail
  // the checks.
  for (TSweepType sweep : {TSweepType::Power, TSweepType::Log}) {
    Range().SetSweepType(sweep);
    Click(KeyId::btTransformOn);
    Click(KeyId::btGatingOn);
    EXPECT_FALSE(Trace().Transform) << static_cast<int>(sweep);
    EXPECT_FALSE(Trace().Gating) << static_cast<int>(sweep);
  }
}

// One press of the low-pass key: the sweep before it and the start and stop expected after it.
struct TGridCase {
  int Points;
  double Start, Stop;
  double NewStart, NewStop;
};

TEST_F(TimeKeysTest, LowPassPutsThePointsOnTheHarmonicsOfTheStart) {
  Device->MinFrequency = 3e5;
  // The new start is the stop divided by the points, cut to whole hertz: 2 GHz / 401 = 4987531.
  // Where that falls below the 300 kHz minimum, as with 100 MHz / 401 = 249 kHz, the expected
  // start is the 1 MHz the sweep already had. Point k then lies at k times the start, so the stop
  // becomes points times start and may exceed the old one.
  const TGridCase cases[] = {
      {401, 1e6, 2e9, 4987531, 401.0 * 4987531},
      {401, 1e6, 100e6, 1e6, 401e6},
      {201, 1e6, 3e9, 14925373, 201.0 * 14925373},
      {201, 1e6, 50e6, 1e6, 201e6},
  };
  for (const TGridCase& c : cases) {
    Range().SetPoints(c.Points);
    Range().SetStartFrequency(c.Start);
    Range().SetStopFrequency(c.Stop);
    Click(KeyId::btFreqLowPass);
    EXPECT_DOUBLE_EQ(Range().FrequencyStart, c.NewStart) << c.Stop;
    EXPECT_DOUBLE_EQ(Range().FrequencyStop, c.NewStop) << c.Stop;
  }
}

}  // namespace
