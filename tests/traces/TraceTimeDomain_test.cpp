// The time-domain settings of a trace: switches, window width and beta, and the time
// limits of transform and gate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <numbers>

#include "tests/traces/TraceFixture.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

using TimeDomainSettingsTest = TraceTest;

TEST_F(TimeDomainSettingsTest, SwitchesStayOffUnlessTheSweepIsLinearInFrequencyWithASpan) {
  TTrace* trace = NewTrace();
  struct Case {
    const char* name;
    TSweepType type;
    double start, stop;
  } cases[] = {{"log", TSweepType::Log, 1e9, 3e9}, {"zero span", TSweepType::Linear, 1e9, 1e9}};
  // The zero-span row has to stay last, because the checks after the loop read the range it leaves
  // behind.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Range->BeginUpdate();
    Range->SetSweepType(c.type);
    Range->SetStartFrequency(c.start);
    Range->SetStopFrequency(c.stop);
    Range->EndUpdate();
    trace->StimulusChanged();
    // Drops whatever the setup recorded, so that the check below sees only the two switch calls.
    Channel->Changes.clear();
    trace->SetTransform(true);
    trace->SetGating(true);
    EXPECT_FALSE(trace->Transform);
    EXPECT_FALSE(trace->Gating);
    EXPECT_TRUE(Channel->Changes.empty());
  }
  // A zero span gives no width and the widest limits.
  EXPECT_EQ(trace->GetTransformWidth(), 0);
  EXPECT_EQ(trace->GetTimeMinLimit(), -1e5);
  EXPECT_EQ(trace->GetTimeMaxLimit(), 1e5);
}

// While the transform is on, the trace's axis mirrors the transform limits, and a new limit shows
// in AxisStop at once. Switching it off must bring back exactly the sweep axis saved at the top.
TEST_F(TimeDomainSettingsTest, TransformSwitchSetsTheTimeAxisAndRestoresTheSweepAxis) {
  TTrace* trace = NewTrace();
  const double axisStart = trace->AxisStart, axisStop = trace->AxisStop;
  const std::uint8_t axisKind = trace->AxisKind;
  trace->SetTransform(true);
  EXPECT_TRUE(trace->Transform);
  EXPECT_EQ(trace->AxisKind, AxisKind::Time);
  EXPECT_EQ(trace->AxisStart, -1e-8);
  EXPECT_EQ(trace->AxisStop, 1e-8);
  trace->SetTransformStop(5e-9);
  EXPECT_EQ(trace->AxisStop, 5e-9);
  trace->SetTransform(false);
  EXPECT_EQ(trace->AxisKind, axisKind);
  EXPECT_EQ(trace->AxisStart, axisStart);
  EXPECT_EQ(trace->AxisStop, axisStop);
  trace->SetGating(true);
  EXPECT_TRUE(trace->Gating);
  // The four notifications come from transform on, the new stop, transform off and gating on.
  EXPECT_EQ(Channel->Changes.size(), 4u);
  // Unchanged switches notify nothing.
  trace->SetGating(true);
  trace->SetTransform(false);
  EXPECT_EQ(Channel->Changes.size(), 4u);
}

// Width and beta convert both ways, and the width depends on the transform type as well as on the
// sweep: at beta 3 the low-pass impulse is half as wide as the band-pass one, 1.505 ns against
// 3.009 ns. The expected widths are whole picoseconds.
TEST_F(TimeDomainSettingsTest, WidthAndBetaConvertThroughTheTables) {
  Replan(1e9, 1.49985e9, 201);
  TTrace* trace = NewTrace();
  struct Case {
    TTransformType type;
    double beta, width;
  } cases[] = {
      {TTransformType::BandPassImpulse, 3, 3.009e-9},  {TTransformType::LowPassStep, 3, 1.400e-9},
      {TTransformType::LowPassImpulse, 3, 1.505e-9},   {TTransformType::BandPassImpulse, 10.25, 4.959e-9},
      {TTransformType::BandPassImpulse, 0, 2.408e-9},  {TTransformType::BandPassImpulse, 13, 5.543e-9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.beta);
    trace->SetTransformType(c.type);
    EXPECT_DOUBLE_EQ(trace->GetTransformWidthAt(c.beta), c.width);
  }
  // Set again so that the checks below do not depend on which row of the table comes last.
  trace->SetTransformType(TTransformType::BandPassImpulse);
  EXPECT_DOUBLE_EQ(trace->GetMinTransformWidth(), 2.408e-9);
  EXPECT_DOUBLE_EQ(trace->GetMaxTransformWidth(), 5.543e-9);
  // The way back is not exact for every value: beta 3 gives 3.009 ns, which converts to 2.999,
  // while 10.25 survives the round trip.
  EXPECT_DOUBLE_EQ(trace->GetKaiserBetaForWidth(3.009e-9), 2.999);
  EXPECT_DOUBLE_EQ(trace->GetKaiserBetaForWidth(4.959e-9), 10.25);

  // Widths that no beta can reach are clamped: 1e-12 s is below the minimum of 2.408 ns and gives
  // beta 0, and 1e-6 s is above the maximum of 5.543 ns and gives beta 13.
  struct WidthCase {
    double width, beta;
  } widths[] = {{1e-12, 0}, {1e-6, 13}, {4.959e-9, 10.25}};
  for (const WidthCase& c : widths) {
    SCOPED_TRACE(c.width);
    trace->SetTransformWidth(c.width);
    EXPECT_DOUBLE_EQ(trace->TransformKiser, c.beta);
    // The trace keeps the beta, not the requested width, so after a request for 1e-12 s it reports
    // 2.408 ns.
    EXPECT_DOUBLE_EQ(trace->GetTransformWidth(), trace->GetTransformWidthAt(c.beta));
  }
  // Beta itself is clamped to the same range, 0 to 13.
  trace->SetTransformKiser(20);
  EXPECT_EQ(trace->TransformKiser, 13);
  trace->SetTransformKiser(-1);
  EXPECT_EQ(trace->TransformKiser, 0);
}

// The limits follow from the point spacing: 400 steps over 2 GHz give 400 / 2e9 = 2e-7 s to either
// side of zero. Each block continues from the limits the previous one left, so the order of the
// calls matters.
TEST_F(TimeDomainSettingsTest, TimeLimitsRoundClampAndKeepTheirOrder) {
  Replan(1e9, 3e9, 401);
  TTrace* trace = NewTrace();
  EXPECT_DOUBLE_EQ(trace->GetTimeMinLimit(), -2e-7);
  EXPECT_DOUBLE_EQ(trace->GetTimeMaxLimit(), 2e-7);

  trace->SetTransformStart(-1);
  EXPECT_DOUBLE_EQ(trace->TransformStart, -2e-7);
  // The value is rounded before it is stored. It lies above the stop, still at its default of
  // 1e-8, so the stop is pulled up to the rounded start.
  trace->SetTransformStart(1.23456789e-8);
  EXPECT_EQ(trace->TransformStart, 1.23457e-8);
  EXPECT_EQ(trace->TransformStop, 1.23457e-8);  // the stop follows the start up
  trace->SetTransformStop(-5e-9);
  EXPECT_EQ(trace->TransformStop, -5e-9);
  EXPECT_EQ(trace->TransformStart, -5e-9);  // and the start the stop down

  trace->SetTransformStart(-1e-8);
  trace->SetTransformStop(1e-8);
  // Half the 2e-8 span above 1.9e-7 ends exactly at the limit of 2e-7, so the whole span still
  // fits.
  trace->SetTransformCenter(1.9e-7);
  EXPECT_DOUBLE_EQ(trace->GetTransformSpan(), 2e-8);
  EXPECT_DOUBLE_EQ(trace->GetTransformCenter(), 1.9e-7);
  // Only 5e-9 s is left between this centre and the limit. The centre is kept and the span shrinks
  // to twice that, 1e-8.
  trace->SetTransformCenter(1.95e-7);
  EXPECT_NEAR(trace->GetTransformSpan(), 1e-8, 1e-20);
  EXPECT_DOUBLE_EQ(trace->TransformStop, 2e-7);

  // A span wider than the limits allow gives the full range from -2e-7 to 2e-7.
  trace->SetTransformSpan(1);
  EXPECT_DOUBLE_EQ(trace->TransformStart, -2e-7);
  EXPECT_DOUBLE_EQ(trace->TransformStop, 2e-7);
  // A negative span counts as zero; it does not swap start and stop.
  trace->SetTransformSpan(-1);
  EXPECT_EQ(trace->GetTransformSpan(), 0);

  // The gate moves its own pair by the same rules.
  trace->SetGatingStart(-1);
  // The start was clamped to -2e-7, which makes the gate far too wide for this centre, so it
  // narrows to 5e-9 s on either side of 1.95e-7.
  trace->SetGatingCenter(1.95e-7);
  EXPECT_DOUBLE_EQ(trace->GatingStart, 1.9e-7);
  EXPECT_DOUBLE_EQ(trace->GatingStop, 2e-7);
  // Here the start ends up a full 2e-8 s below the limit, at 1.8e-7. Half the span on each side of
  // the old centre would put it at 1.85e-7, so the centre gives way when the span is set.
  trace->SetGatingSpan(2e-8);
  EXPECT_DOUBLE_EQ(trace->GatingStart, 1.8e-7);
  // The stop is clamped to -2e-7 and takes the start down with it, leaving an empty gate at the
  // lower limit.
  trace->SetGatingStop(-1);
  EXPECT_DOUBLE_EQ(trace->GatingStop, -2e-7);
  EXPECT_DOUBLE_EQ(trace->GatingStart, -2e-7);
}

// Two kinds of call must be silent: values that are refused, and values equal to the current
// setting. The fields are compared as well, because a silent change would escape the check of the
// change list.
TEST_F(TimeDomainSettingsTest, BadValuesAndUnchangedSettingsNotifyNothing) {
  TTrace* trace = NewTrace();
  Channel->Changes.clear();
  for (double bad : {NaN, Inf, -Inf}) {
    trace->SetTransformKiser(bad);
    trace->SetTransformWidth(bad);
    trace->SetTransformStart(bad);
    trace->SetTransformStop(bad);
    trace->SetTransformCenter(bad);
    trace->SetTransformSpan(bad);
    trace->SetGatingStart(bad);
    trace->SetGatingStop(bad);
    trace->SetGatingCenter(bad);
    trace->SetGatingSpan(bad);
  }
  // The transform type and gating shape setters refuse numbers outside their enumerations and keep
  // the old value.
  trace->SetTransformType(static_cast<TTransformType>(3));
  trace->SetGatingShape(static_cast<TGatingShape>(4));
  // A relative difference of 1e-13 counts as unchanged, so the stored beta stays exactly 6.
  trace->SetTransformKiser(6 * (1 + 1e-13));
  trace->SetTransformStart(-1e-8);
  trace->SetGatingCenter(0);
  trace->SetGatingShape(TGatingShape::Norm);
  trace->SetGatingType(TGatingType::BandPass);
  EXPECT_TRUE(Channel->Changes.empty());
  EXPECT_EQ(trace->TransformKiser, 6);
  EXPECT_EQ(trace->TransformType, TTransformType::BandPassImpulse);
  EXPECT_EQ(trace->GatingShape, TGatingShape::Norm);
  EXPECT_EQ(trace->TransformStart, -1e-8);
  EXPECT_EQ(trace->GatingStop, 1e-8);

  // Any gating type byte is kept; all but notch act as band-pass.
  trace->SetGatingType(static_cast<TGatingType>(7));
  EXPECT_EQ(static_cast<int>(trace->GatingType), 7);
  trace->SetGatingShape(TGatingShape::Max);
  trace->SetTransformType(TTransformType::LowPassStep);
  // One notification for each of the three accepted settings: the type byte 7, the shape and the
  // transform type.
  EXPECT_EQ(Channel->Changes.size(), 3u);
}

// Transform and gate on physical responses.
class TimeDomainProcessingTest : public TraceTest {
 protected:
  // A sum of delayed reflections (amplitude, delay in s) at the range's frequencies.
  TComplexes Reflections(std::initializer_list<std::pair<double, double>> echoes) const {
    // Size and frequencies come from the range as it is at the time of the call, so Replan has to
    // run before this.
    TComplexes data(static_cast<std::size_t>(Range->Count()));
    for (std::size_t i = 0; i < data.size(); ++i) {
      const double f = Range->GetPointFrequency(static_cast<int>(i));
      // A delay turns the phase by -2 pi f t. Whole turns are dropped first, because f t gets
      // large: 3 GHz x 75 ns is 225 turns, and a sine of such an angle would lose digits.
      for (const auto& [amplitude, delay] : echoes)
        data[i] += TComplex::Polar(amplitude, -2 * std::numbers::pi * std::fmod(f * delay, 1.0));
    }
    return data;
  }
  // Compares the half-open index range from..to, so a caller can leave out the ends of the sweep;
  // both vectors must hold at least "to" values.
  static double MaxDistance(const TComplexes& a, const TComplexes& b, std::size_t from, std::size_t to) {
    double worst = 0;
    for (std::size_t i = from; i < to; ++i) worst = std::max(worst, (a[i] - b[i]).Abs());
    return worst;
  }
};

TEST_F(TimeDomainProcessingTest, BandPassImpulseOfADelayPeaksAtTheDelay) {
  Replan(1e9, 3e9, 401);
  TTrace* trace = NewTrace();
  trace->SetTransformStart(-2e-8);
  trace->SetTransformStop(2e-8);
  trace->SetTransform(true);
  // Through the sweep: the measured points, then the end of the sweep.
  const TComplexes delay = Reflections({{1, 3e-9}});
  MeasureSweep(MeasParam::S11, 0, [&](int i) { return delay[static_cast<std::size_t>(i)]; });
  ASSERT_TRUE(trace->FinishSweep());
  const TComplexes& y = trace->TimeData;
  // This has to stop the test, since the peak found below is dereferenced and an empty vector has
  // none.
  ASSERT_EQ(y.size(), 401u);
  const auto peak = std::max_element(y.begin(), y.end(), [](auto& a, auto& b) { return a.Abs() < b.Abs(); });
  EXPECT_EQ(peak - y.begin(), 230);  // t = -2e-8 + 230 x 1e-10 s
  // The transform is scaled so that a reflection of amplitude 1 gives a peak of height 1, whatever
  // the window takes away.
  EXPECT_NEAR(peak->Abs(), 1, 1e-12);
}

TEST_F(TimeDomainProcessingTest, LowPassImpulseAndStepOfAFlatSpectrum) {
  // The start equals the step, 2e9 / 200 = 1e7 Hz, so every point is a whole multiple of it, the
  // harmonic grid that a low-pass transform builds on.
  Replan(1e7, 2.01e9, 201);
  TTrace* trace = NewTrace();
  trace->SetTransformKiser(6);
  trace->SetTransformStart(-1e-7);
  trace->SetTransformStop(1e-7);
  const TComplexes flat(201, TComplex(1, 0));
  TComplexes y;
  trace->SetTransformType(TTransformType::LowPassImpulse);
  trace->ApplyTransform(flat, y);
  ASSERT_EQ(y.size(), 201u);
  EXPECT_NEAR(y[100].Re, 1, 1e-12);  // t = 0
  EXPECT_NEAR(y[100].Im, 0, 1e-12);
  // A flat spectrum is a reflection without delay, so no point may rise above the one at t = 0.
  for (const TComplex& v : y) EXPECT_LE(v.Abs(), y[100].Abs() + 1e-12);

  trace->SetTransformType(TTransformType::LowPassStep);
  trace->ApplyTransform(flat, y);
  // Points 20..180 lie outside the outer tenth of the range; 1 ns apart.
  for (int k = 20; k <= 180; ++k) {
    // Leaves out the rise of the step, up to 10 ns on either side of t = 0, where the value is
    // neither 0 nor 1.
    if (std::abs(k - 100) <= 10) continue;
    SCOPED_TRACE(k);
    // The step response is 0 before the reflection at t = 0 and 1 after it.
    EXPECT_NEAR(y[static_cast<std::size_t>(k)].Re, k < 100 ? 0 : 1, 1e-3);
  }
}

TEST_F(TimeDomainProcessingTest, GateOverTheWholeRangePassesOrRemovesEverything) {
  Replan(1e9, 3e9, 401);
  TTrace* trace = NewTrace();
  // All three delays, the longest being 75 ns, lie inside the gate of 100 ns to either side.
  const TComplexes data = Reflections({{1, 2e-9}, {0.5, 1.2e-8}, {0.2, 7.5e-8}});
  // The unambiguous range is 400 / 2e9 s = 2e-7 s.
  trace->SetGatingStart(-1e-7);
  trace->SetGatingStop(1e-7);
  for (TGatingShape shape : {TGatingShape::Min, TGatingShape::Norm, TGatingShape::Wide, TGatingShape::Max}) {
    SCOPED_TRACE(static_cast<int>(shape));
    trace->SetGatingShape(shape);
    TComplexes y;
    trace->SetGatingType(TGatingType::BandPass);
    trace->ApplyGating(data, y);
    EXPECT_LT(MaxDistance(y, data, 0, data.size()), 1e-12);
    trace->SetGatingType(TGatingType::Notch);
    trace->ApplyGating(data, y);
    // The notch is the complement of the band-pass, so over the whole range it must leave zeros.
    EXPECT_LT(MaxDistance(y, TComplexes(data.size()), 0, data.size()), 1e-12);
  }
}

TEST_F(TimeDomainProcessingTest, AGateWithoutTapsGivesZeros) {
  // 2 x 2 points with the MAX shape leave no tap.
  Replan(1e9, 3e9, 2);
  TTrace* trace = NewTrace();
  trace->SetGatingShape(TGatingShape::Max);
  TComplexes y;
  trace->ApplyGating(TComplexes{{1, 2}, {3, 4}}, y);
  // The output must be resized to the two input points and hold exact zeros, not the input passed
  // through.
  EXPECT_EQ(y, TComplexes(2));
}

TEST_F(TimeDomainProcessingTest, GateSeparatesTwoReflections) {
  Replan(1e9, 3e9, 401);
  TTrace* trace = NewTrace();
  const TComplexes first = Reflections({{1, 2e-9}}), second = Reflections({{0.5, 1.2e-8}});
  TComplexes both(first.size());
  for (std::size_t i = 0; i < both.size(); ++i) both[i] = first[i] + second[i];
  // The gate from -1 ns to 6 ns holds the reflection at 2 ns and excludes the one at 12 ns, so the
  // band-pass should return the first and the notch the second.
  trace->SetGatingStart(-1e-9);
  trace->SetGatingStop(6e-9);
  for (TGatingShape shape : {TGatingShape::Min, TGatingShape::Norm, TGatingShape::Wide, TGatingShape::Max}) {
    SCOPED_TRACE(static_cast<int>(shape));
    trace->SetGatingShape(shape);
    trace->SetGatingType(TGatingType::BandPass);
    TComplexes y;
    trace->ApplyGating(both, y);
    // Only points 40 to 360 of the 401 are compared, which leaves 40 out at each end of the sweep.
    EXPECT_LT(MaxDistance(y, first, 40, 361), 0.1);
    // The notch in place, as the trace may call it.
    trace->SetGatingType(TGatingType::Notch);
    y = both;
    trace->ApplyGating(y, y);
    EXPECT_LT(MaxDistance(y, second, 40, 361), 0.15);
  }
}

TEST_F(TimeDomainProcessingTest, GatingThenTransformAndTheKernelIsReused) {
  Replan(1e9, 3e9, 401);
  TTrace* trace = NewTrace();
  const TComplexes data = Reflections({{1, 2e-9}, {0.5, 1.2e-8}});
  MeasureSweep(MeasParam::S11, 0, [&](int i) { return data[static_cast<std::size_t>(i)]; });
  trace->Recalculate();
  // With both off the formats read WorkData itself: no time-domain copy is kept.
  EXPECT_TRUE(trace->TimeData.empty());

  // The limits are set before the switches, and no Recalculate follows: switching on gating and
  // transform must bring TimeData up to date by itself.
  trace->SetGatingStart(-1e-9);
  trace->SetGatingStop(6e-9);
  trace->SetGating(true);
  trace->SetTransform(true);
  TComplexes expected;
  // Rebuilds the result by hand in the order the trace must use, gate first and then transform,
  // the second call working in place on the gated data.
  trace->ApplyGating(trace->WorkData, expected);
  trace->ApplyTransform(expected, expected);
  EXPECT_LT(MaxDistance(trace->TimeData, expected, 0, data.size()), 1e-15);

  // An unchanged recalculation keeps the kernel built before.
  trace->TimeGate.Kernel[7] = TComplex(-9, 0);
  trace->Recalculate();
  EXPECT_EQ(trace->TimeGate.Kernel[7], TComplex(-9, 0));
  // A new shape makes the kernel stale, and the setter alone must lead to a rebuild that removes
  // the planted value.
  trace->SetGatingShape(TGatingShape::Wide);
  EXPECT_NE(trace->TimeGate.Kernel[7], TComplex(-9, 0));
}

// The transform keeps its chirp factors from one call to the next: after each change of
// limits, type and point list, a trace that has transformed before gives the bits of a
// new trace with the same settings, and so does its second call on the kept factors.
TEST_F(TimeDomainProcessingTest, KeptTransformFactorsGiveANewTracesBits) {
  struct TStep {
    const char* Name;
    void (*Set)(TTrace*);
  } steps[] = {
      {"defaults", [](TTrace*) {}},
      {"start", [](TTrace* t) { t->SetTransformStart(-4e-9); }},
      {"stop", [](TTrace* t) { t->SetTransformStop(9e-9); }},
      {"low-pass impulse", [](TTrace* t) { t->SetTransformType(TTransformType::LowPassImpulse); }},
      {"low-pass step", [](TTrace* t) { t->SetTransformType(TTransformType::LowPassStep); }},
      {"band-pass again", [](TTrace* t) { t->SetTransformType(TTransformType::BandPassImpulse); }},
  };
  for (int points : {401, 257}) {
    Replan(1e9, 3e9, points);
    TTrace* kept = NewTrace();
    const TComplexes data = Reflections({{1, 2e-9}, {0.5, 1.2e-8}});
    for (std::size_t s = 0; s < std::size(steps); ++s) {
      SCOPED_TRACE(testing::Message() << points << " points, " << steps[s].Name);
      steps[s].Set(kept);
      TTrace* fresh = NewTrace();
      // Replays all steps up to the current one, because the kept trace has gathered them one at a
      // time. The new trace ends with the same settings but has never transformed before.
      for (std::size_t k = 0; k <= s; ++k) steps[k].Set(fresh);
      TComplexes first, second, want;
      kept->ApplyTransform(data, first);
      // Same settings and data again, so this call runs on the factors that the first one left.
      kept->ApplyTransform(data, second);
      fresh->ApplyTransform(data, want);
      ASSERT_EQ(first.size(), want.size());
      for (std::size_t i = 0; i < want.size(); ++i) {
        // Compares without a tolerance: reused factors must be the very numbers a fresh
        // computation gives, not just close to them.
        ASSERT_EQ(first[i], want[i]) << i;
        ASSERT_EQ(second[i], want[i]) << i;
      }
    }
  }
}

}  // namespace
