#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "core/AppContext.h"
#include "core/ComplexMath.h"
#include "core/Lang.h"
#include "tests/traces/TraceFixture.h"

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double Nan = std::numeric_limits<double>::quiet_NaN();
constexpr double Pi = std::numbers::pi;

class TraceFormatTest : public TraceTest {
 protected:
  // The displayed value of one measured point in a format.
  double Shown(TTrace* trace, TFormatType format, TMeasParam parameter, const TComplex& v, int point = 4) {
    trace->SetFormatType(format);
    Measure(parameter, trace->SPort, {point}, v);
    Notify();
    return trace->DisplayData[static_cast<std::size_t>(point)].Re;
  }
};

TEST_F(TraceFormatTest, RectangularFormatsOfOnePoint) {
  struct TCase {
    const char* Name;
    TFormatType Format;
    TMeasParam Parameter;
    TComplex Value;
    double Expected;
  };
  const TCase cases[] = {
      {"log mag", TFormatType::LogMag, MeasParam::S21, 0.1, -20},
      {"log mag of zero", TFormatType::LogMag, MeasParam::S21, 0, -200},
      {"log mag below the zero tolerance", TFormatType::LogMag, MeasParam::S21, TComplex(1e-13, -1e-13), -200},
      {"log mag of a receiver in dB of amplitude", TFormatType::LogMag, MeasParam::A, 0.1, -20},
      {"1 mW sensor reading is 0 dBm", TFormatType::LogMag, MeasParam::PowerSensor, 0.001, 0},
      {"SWR of 0.5", TFormatType::SWR, MeasParam::S11, 0.5, 3},
      {"SWR of 0", TFormatType::SWR, MeasParam::S11, 0, 1},
      {"SWR of 2 mirrored", TFormatType::SWR, MeasParam::S11, TComplex(0, -2), 3},
      {"SWR of 1", TFormatType::SWR, MeasParam::S11, 1, Inf},
      {"phase", TFormatType::Phase, MeasParam::S11, TComplex(0, -1), -90},
      {"phase of zero", TFormatType::Phase, MeasParam::S11, 0, 0},
      {"phase of -1", TFormatType::Phase, MeasParam::S11, -1, 180},
      {"lin mag", TFormatType::LinMag, MeasParam::S11, TComplex(0.3, 0.4), 0.5},
      {"lin mag of the sensor in W", TFormatType::LinMag, MeasParam::PowerSensor, 0.002, 0.002},
      {"lin mag of a receiver amplitude 1 is 1 mW", TFormatType::LinMag, MeasParam::R1, 1, 0.001},
      {"real of a receiver as power", TFormatType::Real, MeasParam::B, 2, 0.004},
      {"real", TFormatType::Real, MeasParam::S11, TComplex(-0.3, 0.4), -0.3},
      {"imag", TFormatType::Imag, MeasParam::S11, TComplex(-0.3, 0.4), 0.4},
      {"group delay of a lone point", TFormatType::Delay, MeasParam::S11, 1, 0},
  };
  TTrace* trace = NewTrace();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    trace->SetParameter(c.Parameter);
    const double shown = Shown(trace, c.Format, c.Parameter, c.Value);
    if (std::isinf(c.Expected)) EXPECT_EQ(shown, c.Expected);
    else EXPECT_NEAR(shown, c.Expected, 1e-12);
    EXPECT_EQ(trace->DisplayData[4].Im, 0);
  }
}

TEST_F(TraceFormatTest, SmithAndPolarKeepTheComplexValue) {
  TTrace* trace = NewTrace();
  for (int f = 8; f < FormatCount; ++f) {
    SCOPED_TRACE(f);
    Shown(trace, static_cast<TFormatType>(f), MeasParam::S11, TComplex(0.25, -0.5));
    EXPECT_EQ(trace->DisplayData[4], TComplex(0.25, -0.5));
  }
}

TEST_F(TraceFormatTest, NonFiniteValuesFormatToIeeeResults) {
  TTrace* trace = NewTrace();
  EXPECT_TRUE(std::isnan(Shown(trace, TFormatType::LogMag, MeasParam::S11, TComplex(Nan, 0))));
  EXPECT_EQ(Shown(trace, TFormatType::LogMag, MeasParam::S11, TComplex(Inf, 0)), Inf);
  EXPECT_TRUE(std::isnan(Shown(trace, TFormatType::SWR, MeasParam::S11, TComplex(Nan, 1))));
  EXPECT_TRUE(std::isnan(Shown(trace, TFormatType::Phase, MeasParam::S11, TComplex(Nan, Nan))));
  Shown(trace, TFormatType::ExPhase, MeasParam::S11, TComplex(Nan, 1));
  Shown(trace, TFormatType::Delay, MeasParam::S11, TComplex(Inf, 1));
  trace->SetSmoothing(true);
  Shown(trace, TFormatType::LinMag, MeasParam::S11, TComplex(Nan, 1));
}

// Where the interface shows dBm and W instead of the format's own units, in both
// languages; a quotient or product of powers keeps the ratio units.
TEST_F(TraceFormatTest, PowerReadingsShowPowerUnits) {
  struct TCase {
    TMeasParam Parameter;
    TDataMath Math;
    TFormatType Format;
    bool English;
    const char *Value, *Scale, *ScaleValue, *RefValue;
  };
  const TCase cases[] = {
      {MeasParam::PowerSensor, TDataMath::Norm, TFormatType::LogMag, true, "dBm", "dB/Div", "dB", "dBm"},
      {MeasParam::PowerSensor, TDataMath::Norm, TFormatType::LogMag, false, "дБм", "дБ/дел", "дБ", "дБм"},
      {MeasParam::A, TDataMath::Norm, TFormatType::LinMag, true, "W", "W/Div", "W", "W"},
      {MeasParam::A, TDataMath::Norm, TFormatType::Real, false, "Вт", "Вт/дел", "Вт", "Вт"},
      {MeasParam::R2, TDataMath::Subt, TFormatType::LinMag, true, "W", "W/Div", "W", "W"},
      {MeasParam::A, TDataMath::Div, TFormatType::LinMag, true, "U", "U/Div", "U", "U"},
      {MeasParam::A, TDataMath::Mult, TFormatType::LogMag, false, "дБ", "дБ/дел", "дБ", "дБ"},
      {MeasParam::A, TDataMath::Norm, TFormatType::Imag, true, "U", "U/Div", "U", "U"},
      {MeasParam::A, TDataMath::Norm, TFormatType::Phase, false, "`", "`/дел", "`", "`"},
      {MeasParam::S21, TDataMath::Norm, TFormatType::LogMag, true, "dB", "dB/Div", "dB", "dB"},
      {MeasParam::S21, TDataMath::Norm, TFormatType::LinMag, false, "", "/дел", "", ""},
  };
  auto* lang = TAppContext::Instance().Install(std::make_unique<TLang>());
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Value) + " " + c.Scale);
    lang->UsesEnglish = c.English;
    TTrace* trace = NewTrace(c.Parameter);
    trace->StoreDataToMemory();
    trace->SetDataMath(c.Math);
    trace->SetFormatType(c.Format);
    EXPECT_EQ(trace->GetValueUnitText(), c.Value);
    EXPECT_EQ(trace->GetScaleUnitText(), c.Scale);
    EXPECT_EQ(trace->GetScaleValueUnitText(), c.ScaleValue);
    EXPECT_EQ(trace->GetRefValueUnitText(), c.RefValue);
    FreeFObject(trace);
  }
}

TEST_F(TraceFormatTest, PowerReadingsDividedByMemoryBecomeRatios) {
  TTrace* sensor = NewTrace(MeasParam::PowerSensor);
  TTrace* receiver = NewTrace(MeasParam::A);
  receiver->SetFormatType(TFormatType::LinMag);
  MeasureSweep(MeasParam::PowerSensor, 0, [](int) { return TComplex(0.001); });
  MeasureSweep(MeasParam::A, 0, [](int) { return TComplex(1); });
  EXPECT_NEAR(sensor->DisplayData[0].Re, 0, 1e-12);
  EXPECT_EQ(receiver->DisplayData[0].Re, 0.001);
  for (TTrace* trace : {sensor, receiver}) {
    trace->StoreDataToMemory();
    trace->SetDataMath(TDataMath::Div);
  }
  EXPECT_NEAR(sensor->DisplayData[0].Re, 0, 1e-12);  // dB of an equal ratio
  EXPECT_EQ(receiver->DisplayData[0].Re, 1);
  sensor->SetDataMath(TDataMath::Mult);
  EXPECT_NEAR(sensor->DisplayData[0].Re, -60, 1e-12);  // 10 log of 1e-6
}

TEST_F(TraceFormatTest, ExpandedPhaseContinuesWherePhaseWraps) {
  TTrace* phase = NewTrace();
  TTrace* expanded = NewTrace();
  phase->SetFormatType(TFormatType::Phase);
  expanded->SetFormatType(TFormatType::ExPhase);
  // -90 degrees per point, starting at -90; one point unmeasured.
  MeasureSweep(MeasParam::S11, 0, [](int i) { return i == 6 ? TComplex() : TComplex::Polar(1, -(i + 1) * Pi / 2); });
  const double expectedPhase[] = {-90, 180, 90, 0, -90};
  const double expectedExpanded[] = {-90, -180, -270, -360, -450};
  for (int i = 0; i < 5; ++i) {
    // Half a turn reads as 180 or -180, as rounding puts it.
    EXPECT_NEAR(i == 1 ? std::fabs(phase->DisplayData[i].Re) : phase->DisplayData[i].Re, expectedPhase[i], 1e-9) << i;
    EXPECT_NEAR(expanded->DisplayData[i].Re, expectedExpanded[i], 1e-9) << i;
  }
  // A zero value holds the phase over both its steps, which are lost.
  EXPECT_NEAR(expanded->DisplayData[6].Re, expanded->DisplayData[5].Re, 1e-9);
  EXPECT_NEAR(expanded->DisplayData[7].Re, expanded->DisplayData[5].Re, 1e-9);
  EXPECT_NEAR(expanded->DisplayData[8].Re, expanded->DisplayData[5].Re - 90, 1e-9);
}

TEST_F(TraceFormatTest, GroupDelayIsZeroWhereAPhaseStepIsUndefined) {
  TTrace* trace = NewTrace();
  trace->SetFormatType(TFormatType::Delay);
  // 1 ns over 10 MHz steps, with a zero at point 10.
  MeasureSweep(MeasParam::S11, 0, [this](int i) {
    return i == 10 ? TComplex() : TComplex::Polar(0.5, -2 * Pi * Range->ScanPoint(i)->Frequency * 1e-9);
  });
  trace->Recalculate();  // the whole sweep: during it later neighbours are a sweep old
  EXPECT_NEAR(trace->DisplayData[0].Re, 1e-9, 1e-18);
  EXPECT_EQ(trace->DisplayData[0].Re, trace->DisplayData[1].Re);
  EXPECT_EQ(trace->DisplayData[10].Re, 0);
  EXPECT_EQ(trace->DisplayData[11].Re, 0);
  EXPECT_NEAR(trace->DisplayData[12].Re, 1e-9, 1e-18);
}

// A block of newly measured points is formatted in one pass: every value must be the one
// the direct forms give it, over the values where a faster form goes wrong first. The
// group delay is checked on a second block after the first, which it then continues.
TEST_F(TraceFormatTest, ABlockOfPointsFormatsAsTheDirectForms) {
  const double Max = std::numeric_limits<double>::max();
  const TComplex values[] = {{0.5, -0.25}, {0, 0},      {1e-12, -1e-12}, {Nan, 1},      {1, Nan},
                             {Inf, 0},     {-Inf, -Inf}, {1e-320, 1},    {Max, Max},    {-Max, 1e-300},
                             {1e-150, 0},  {1e150, -1},  {1e151, 1e151}, {-1, 0},       {-1, -0.0},
                             {0, -2},      {1e-140, 1e-141}, {-3, 4},    {0.7, 0.7000000000001}, {2e-12, -1e-13}};
  const int n = static_cast<int>(std::size(values));
  Replan(1e9, 2e9, n);
  auto value = [&](int i) { return values[i % n]; };
  auto deg = [](double rad) { return rad * 180 / Pi; };
  // Relative, with an absolute floor where the value may lie near zero.
  auto near = [](double got, double want, double floor) {
    if (std::isnan(want)) return std::isnan(got);
    if (std::isinf(want)) return got == want;
    return std::fabs(got - want) <= 1e-13 * std::fabs(want) + floor;
  };
  TTrace* logMag = NewTrace();
  TTrace* phase = NewTrace();
  TTrace* delay = NewTrace();
  logMag->SetFormatType(TFormatType::LogMag);
  phase->SetFormatType(TFormatType::Phase);
  delay->SetFormatType(TFormatType::Delay);
  MeasureSweep(MeasParam::S11, 0, value);
  // The second block: every point but the first, each step now from this sweep's values.
  std::vector<int> rest;
  for (int i = 1; i < n; ++i) rest.push_back(i);
  for (int i : rest) Measure(MeasParam::S11, 0, {i}, value(i));
  Notify();
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    const TComplex v = value(i);
    const double db = v.IsZero() ? -200 : 20 * std::log10(v.Abs());
    EXPECT_PRED3(near, logMag->DisplayData[i].Re, db, 1e-14);
    EXPECT_PRED3(near, phase->DisplayData[i].Re, v.IsZero() ? 0 : deg(v.Arg()), 0.0);
    const int a = std::max(i, 1);
    const TComplex va = value(a), vb = value(a - 1);
    const double df = Range->ScanPoint(a)->Frequency - Range->ScanPoint(a - 1)->Frequency;
    const double tau = va.IsZero() || vb.IsZero() ? 0 : PhaseStep(vb, va) / df / (2 * Pi);
    EXPECT_PRED3(near, delay->DisplayData[i].Re, tau, 0.0);
  }
}

// However a point arrives (in a block of a live sweep, alone, or when the whole trace is
// recalculated) it is formatted by the same kernels and shows the same bits, over the
// values where a fast form parts from the library first, on every block form the
// processor can take. The sweep is measured twice with the same values, so the group
// delay's point 0, formatted before point 1 comes, reads the same neighbour as afterwards.
TEST_F(TraceFormatTest, LiveAndRecalculatedPointsShowTheSameBits) {
  const double Max = std::numeric_limits<double>::max();
  const double Min = std::numeric_limits<double>::min();
  const double Tiny = std::numeric_limits<double>::denorm_min();
  std::vector<TComplex> values = {
      // Zero, and values below the zero tolerance.
      {0, 0}, {-0.0, -0.0}, {1e-13, -1e-13},
      // Subnormal and the smallest normal parts beside ordinary ones.
      {1, Tiny}, {Tiny, -1}, {1e-300, 1}, {Min, 0.5}, {1e-151, 1e-13},
      // The largest values, and the bounds of the fast forms.
      {Max, Max}, {Max, 1}, {-Max, 1e-300}, {1e150, 1e150}, {1e151, -1e-151}, {1e-150, 1}, {0.99e-150, 1},
      {1e-140, 1e-141}, {1e151, 1}, {1.1e150, -1.1e150},
      // NaN and infinities.
      {Nan, 1}, {1, Nan}, {Nan, Nan}, {Inf, 0}, {-Inf, Inf}, {Inf, Nan}, {0, -Inf},
      // Near +-180 degrees, on both sides of the branch cut.
      {-1, 0}, {-1, -0.0}, {-1, Tiny}, {-1, -Tiny}, {-1, 1e-140}, {-1, -1e-140}, {-1, 1e-16}, {-1, -1e-16},
      {-0.5, 1e-150}, {-2, -0.99e-150}, {-1e150, 1}, {-1e150, -1},
      // Ordinary values, some near 0 dB and on the axes.
      {0.5, -0.25}, {-3, 4}, {0.7, 0.7000000000001}, {1 + 1e-12, 0}, {0.999999, 1e-7}, {0, 2}, {0, -0.1}};
  std::mt19937_64 random(97);
  std::uniform_real_distribution<double> angle(-Pi, Pi);
  std::uniform_real_distribution<double> decade(-8, 2);
  while (values.size() < 201) values.push_back(TComplex::Polar(std::pow(10.0, decade(random)), angle(random)));
  const int n = static_cast<int>(values.size());
  Replan(1e9, 2e9, n);
  auto value = [&](int i) { return values[static_cast<std::size_t>(i)]; };
  auto same = [](double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
  };
  const TFormatType formats[] = {TFormatType::LogMag, TFormatType::Phase, TFormatType::ExPhase, TFormatType::Delay,
                                 TFormatType::LinMag, TFormatType::SWR};
  const TBlockPath chosen = BlockPathAvailable(TBlockPath::Avx2) ? TBlockPath::Avx2 : TBlockPath::Baseline;
  for (TBlockPath path : {TBlockPath::Baseline, TBlockPath::Avx2}) {
    if (!UseBlockPath(path)) continue;
    for (TFormatType format : formats) {
      SCOPED_TRACE("block path " + std::to_string(static_cast<int>(path)) + ", format " +
                   std::to_string(static_cast<int>(format)));
      TTrace* trace = NewTrace();
      trace->SetFormatType(format);
      MeasureSweep(MeasParam::S11, 0, value);
      // The second sweep in blocks of every length from 1 up, so each packed step and each
      // remainder after one is taken.
      for (int first = 0, length = 1; first < n; first += length++) {
        std::vector<int> block;
        for (int i = first; i < std::min(first + length, n); ++i) block.push_back(i);
        for (int i : block) Measure(MeasParam::S11, 0, {i}, value(i));
        Notify();
      }
      const TComplexes live = trace->DisplayData;
      trace->Recalculate();
      for (int i = 0; i < n; ++i) {
        const TComplex& got = live[static_cast<std::size_t>(i)];
        const TComplex& want = trace->DisplayData[static_cast<std::size_t>(i)];
        EXPECT_TRUE(same(got.Re, want.Re) && same(got.Im, want.Im))
            << "point " << i << " (" << value(i).Re << ", " << value(i).Im << "): live " << got.Re << ", recalculated "
            << want.Re;
      }
      FreeFObject(trace);
    }
  }
  UseBlockPath(chosen);
}

// Where a trace's processing is a plain copy of the measured value, a block of new points
// is copied in one pass: every setting that changes the value must still act, on every
// parameter, in the block formats and in those taken point by point.
TEST_F(TraceFormatTest, NewPointsShowWhatTheWholeTraceShowsUnderEverySetting) {
  struct TSetting {
    const char* Name;
    TMeasParam Parameter;
    std::function<void(TTrace&)> Apply;
  };
  const TSetting settings[] = {
      {"plain S11", MeasParam::S11, [](TTrace&) {}},
      {"plain S21", MeasParam::S21, [](TTrace&) {}},
      {"plain S12", MeasParam::S12, [](TTrace&) {}},
      {"plain S22", MeasParam::S22, [](TTrace&) {}},
      {"phase offset", MeasParam::S21, [](TTrace& t) { t.SetPhaseOffset(30); }},
      {"electrical delay", MeasParam::S12, [](TTrace& t) { t.SetElectricalDelay(1e-9); }},
      {"memory, no math", MeasParam::S11, [](TTrace& t) { t.StoreDataToMemory(); }},
      {"memory divides", MeasParam::S22,
       [](TTrace& t) {
         t.StoreDataToMemory();
         t.SetDataMath(TDataMath::Div);
       }},
      {"conversion", MeasParam::S11,
       [](TTrace& t) {
         t.SetConversion(true);
         t.SetConvFunction(TConvFunction::ZRef);
       }},
  };
  const TFormatType formats[] = {TFormatType::LogMag, TFormatType::Phase, TFormatType::Delay,
                                 TFormatType::ExPhase, TFormatType::SmithLin, TFormatType::Real};
  const int n = Range->Count();
  auto first = [](int i) { return TComplex::Polar(0.2 + 0.003 * i, 0.07 * i); };
  auto second = [](int i) { return TComplex::Polar(0.9 - 0.002 * i, -0.05 * i + 1); };
  for (const TSetting& setting : settings) {
    for (TFormatType format : formats) {
      SCOPED_TRACE(std::string(setting.Name) + ", format " + std::to_string(static_cast<int>(format)));
      TTrace* trace = NewTrace(setting.Parameter);
      trace->SetFormatType(format);
      const int port = setting.Parameter == MeasParam::S12 || setting.Parameter == MeasParam::S22 ? 1 : 0;
      MeasureSweep(setting.Parameter, port, first);
      setting.Apply(*trace);
      // New values at every point but the first, as one block in index order.
      std::vector<int> rest;
      for (int i = 1; i < n; ++i) rest.push_back(i);
      for (int i : rest) Measure(setting.Parameter, port, {i}, second(i));
      Notify();
      const std::vector<TComplex> shown = trace->DisplayData;
      trace->Recalculate();
      for (int i = 1; i < n; ++i) {
        const TComplex& want = trace->DisplayData[static_cast<std::size_t>(i)];
        const TComplex& got = shown[static_cast<std::size_t>(i)];
        // The block formats agree with the direct forms within rounding.
        EXPECT_NEAR(got.Re, want.Re, 1e-12 * (1 + std::fabs(want.Re))) << i;
        EXPECT_NEAR(got.Im, want.Im, 1e-12 * (1 + std::fabs(want.Im))) << i;
      }
      FreeFObject(trace);
    }
  }
}

TEST_F(TraceFormatTest, SmoothingWeighsTheApertureAndSkipsUnmeasuredPoints) {
  TTrace* trace = NewTrace();
  trace->SetFormatType(TFormatType::Real);
  trace->SetSmoothing(true);
  trace->SetSmoAperture(20);  // 41 points of 201
  // A constant with gaps keeps its value: the gaps are not averaged in.
  MeasureSweep(MeasParam::S11, 0, [](int i) { return i % 3 == 0 ? TComplex() : TComplex(2); });
  trace->Recalculate();  // the whole sweep: during it later neighbours are a sweep old
  for (int i : {0, 1, 3, 100, 200}) EXPECT_NEAR(trace->DisplayData[i].Re, 2, 1e-12) << i;
  // A line stays a line away from the ends, the window being symmetric.
  MeasureSweep(MeasParam::S11, 0, [](int i) { return TComplex(1 + i); });
  trace->Recalculate();  // the whole sweep: during it later neighbours are a sweep old
  EXPECT_NEAR(trace->DisplayData[100].Re, 101, 1e-9);
  EXPECT_GT(trace->DisplayData[0].Re, 1);  // the window is cut at the ends
  // A step 20 points away reaches the point; 21 points away it does not.
  MeasureSweep(MeasParam::S11, 0, [](int i) { return TComplex(i >= 120 ? 2 : 1); });
  trace->Recalculate();  // the whole sweep: during it later neighbours are a sweep old
  EXPECT_GT(trace->DisplayData[100].Re, 1);
  EXPECT_EQ(trace->DisplayData[99].Re, 1);
  // Default aperture, 1 % of 201: one neighbour on each side.
  trace->SetSmoAperture(1);
  EXPECT_GT(trace->DisplayData[119].Re, 1);
  EXPECT_EQ(trace->DisplayData[118].Re, 1);
  // All zero: the point's own value.
  MeasureSweep(MeasParam::S11, 0, [](int) { return TComplex(); });
  trace->Recalculate();  // the whole sweep: during it later neighbours are a sweep old
  EXPECT_EQ(trace->DisplayData[50].Re, 0);
  trace->SetSmoothing(false);
}

TEST_F(TraceFormatTest, SmoothingTakesComplexValuesOnSmithCharts) {
  TTrace* trace = NewTrace();
  trace->SetFormatType(TFormatType::SmithReIm);
  trace->SetSmoothing(true);
  MeasureSweep(MeasParam::S11, 0, [](int i) { return TComplex(0.5, i % 2 ? 0.25 : -0.25); });
  trace->Recalculate();  // the whole sweep: during it later neighbours are a sweep old
  EXPECT_NEAR(trace->DisplayData[100].Re, 0.5, 1e-12);
  // One neighbour each side at weight 1/2, the point itself at 1.
  EXPECT_NEAR(trace->DisplayData[100].Im, (-0.25 + 0.5 * 0.25 * 2) / 2, 1e-12);
}

// The direct form of the smoothing's mean: one weight after the other, as it was first
// written. The fast form adds in another order; it must stay within 1e-12 of the size of
// the weighted terms, and agree exactly on what is not a number.
TComplex DirectSmoothedSum(const TComplex* data, const double* weights, int count, const TComplex& alone) {
  double sum = 0, re = 0, im = 0;
  for (int j = 0; j < count; ++j) {
    const double w = data[j].IsZero() ? 0.0 : weights[j];
    sum += w;
    re += w * data[j].Re;
    im += w * data[j].Im;
  }
  return IsZeroValue(sum) ? alone : TComplex(re / sum, im / sum);
}

TEST(SmoothedSum, MatchesTheDirectSumForEveryApertureEdgeAndGap) {
  std::mt19937_64 random(82);
  std::uniform_real_distribution<double> value(-300, 300);
  for (int h : {0, 1, 2, 3, 5, 50, 100, 250}) {
    std::vector<double> weights(static_cast<std::size_t>(2 * h + 1));
    for (int j = -h; j <= h; ++j) weights[static_cast<std::size_t>(j + h)] = (1 + std::cos(j * Pi / (h + 1))) / 2;
    constexpr int n = 601;
    std::vector<TComplex> data(n);
    for (int i = 0; i < n; ++i) data[static_cast<std::size_t>(i)] = {value(random), i % 2 ? value(random) : 0.0};
    // Unmeasured points: single ones, a run longer than the window, values just below the
    // zero tolerance, and a live point with one tiny part.
    for (int i = 7; i < n; i += 13) data[static_cast<std::size_t>(i)] = TComplex();
    for (int i = 300; i < 300 + 2 * h + 3 && i < n; ++i) data[static_cast<std::size_t>(i)] = TComplex(1e-13, -1e-12);
    data[40] = TComplex(1e-13, 5);
    std::vector<double> re(n), im(n), keep(n);
    for (std::size_t i = 0; i < n; ++i) {
      re[i] = data[i].Re;
      im[i] = data[i].Im;
      keep[i] = data[i].IsZero() ? 0.0 : 1.0;
    }
    for (int i = 0; i < n; ++i) {
      SCOPED_TRACE(testing::Message() << "h " << h << " point " << i);
      // The window cut at both ends of the data, as the trace cuts it.
      const int from = std::max(i - h, 0), to = std::min(i + h, n - 1), count = to - from + 1;
      const TComplex* d = data.data() + from;
      const double* w = weights.data() + (from - i + h);
      const TComplex fast = SmoothedSum(d, w, count, data[static_cast<std::size_t>(i)]);
      const TComplex direct = DirectSmoothedSum(d, w, count, data[static_cast<std::size_t>(i)]);
      double size = 0, total = 0;
      for (int j = 0; j < count; ++j) {
        if (d[j].IsZero()) continue;
        size += w[j] * d[j].Abs();
        total += w[j];
      }
      const double tolerance = 1e-12 * (total > 0 ? size / total : direct.Abs());
      ASSERT_NEAR(fast.Re, direct.Re, tolerance);
      ASSERT_NEAR(fast.Im, direct.Im, tolerance);
      // The trace's form, from the parts apart.
      const TComplex parts = SmoothedSumOfParts(re.data() + from, im.data() + from, keep.data() + from, w, count,
                                                data[static_cast<std::size_t>(i)]);
      ASSERT_NEAR(parts.Re, direct.Re, tolerance);
      ASSERT_NEAR(parts.Im, direct.Im, tolerance);
    }
  }
  // NaN and infinities weigh in and come out as the direct sum gives them.
  const double weights[5] = {0.25, 0.75, 1, 0.75, 0.25};
  const TComplex cases[][5] = {{{1, 0}, {Nan, 0}, {2, 0}, {3, 0}, {4, 0}},
                               {{1, 0}, {Inf, 0}, {2, 0}, {3, 0}, {4, 0}},
                               {{1, 0}, {Inf, 0}, {-Inf, 0}, {3, 0}, {4, 0}},
                               {{0, Inf}, {1, 1}, {2, 0}, {3, 0}, {4, 0}}};
  // Equal to the letter, NaN where the direct sum has NaN.
  const auto expectAsDirect = [](const char* form, const TComplex& got, const TComplex& direct) {
    SCOPED_TRACE(form);
    EXPECT_EQ(std::isnan(got.Re), std::isnan(direct.Re));
    EXPECT_EQ(std::isnan(got.Im), std::isnan(direct.Im));
    if (!std::isnan(direct.Re)) {
      EXPECT_EQ(got.Re, direct.Re);
    }
    if (!std::isnan(direct.Im)) {
      EXPECT_EQ(got.Im, direct.Im);
    }
  };
  for (const auto& data : cases) {
    const TComplex fast = SmoothedSum(data, weights, 5, data[2]);
    expectAsDirect("the trace's sum", fast, DirectSmoothedSum(data, weights, 5, data[2]));
    // The parts form, over all five and over the four that take its four-sum loop.
    for (int first : {0, 1}) {
      double re[5], im[5], keep[5];
      for (int j = 0; j < 5; ++j) {
        re[j] = data[j].Re;
        im[j] = data[j].Im;
        keep[j] = data[j].IsZero() ? 0.0 : 1.0;
      }
      const int count = 5 - first;
      const TComplex parts = SmoothedSumOfParts(re + first, im + first, keep + first, weights + first, count, data[2]);
      expectAsDirect(first == 0 ? "the parts form over five" : "the parts form over four", parts,
                     DirectSmoothedSum(data + first, weights + first, count, data[2]));
    }
  }
}

TEST_F(TraceFormatTest, LiveSmoothingSeesTheSweepAsFarAsItCame) {
  TTrace* trace = NewTrace();
  trace->SetFormatType(TFormatType::SmithReIm);
  trace->SetSmoothing(true);
  trace->SetSmoAperture(10);  // 21 points of 201
  const int n = static_cast<int>(trace->DisplayData.size());
  auto at = [](int i) { return TComplex::Polar(0.5 + 0.001 * i, 0.07 * i); };
  // The first sweep in blocks: each point is smoothed when it arrives, with the points
  // after it not measured yet.
  for (int first = 0; first < n; first += 37) {
    std::vector<int> block;
    for (int i = first; i < std::min(first + 37, n); ++i) block.push_back(i);
    Measure(MeasParam::S11, 0, block, TComplex());
    for (int i : block) Range->ScanPoint(i)->S11 = at(i);
    Notify();
  }
  const int h = 10;
  std::vector<double> weights(2 * h + 1);
  for (int j = -h; j <= h; ++j) weights[static_cast<std::size_t>(j + h)] = (1 + std::cos(j * Pi / (h + 1))) / 2;
  for (int i = 0; i < n; ++i) {
    std::vector<TComplex> window;
    std::vector<double> w;
    for (int j = -h; j <= h; ++j) {
      if (i + j < 0 || i + j >= n) continue;
      window.push_back(i + j <= i ? at(i + j) : TComplex());
      w.push_back(weights[static_cast<std::size_t>(j + h)]);
    }
    const TComplex want = DirectSmoothedSum(window.data(), w.data(), static_cast<int>(window.size()), at(i));
    EXPECT_NEAR(trace->DisplayData[static_cast<std::size_t>(i)].Re, want.Re, 1e-12) << i;
    EXPECT_NEAR(trace->DisplayData[static_cast<std::size_t>(i)].Im, want.Im, 1e-12) << i;
  }
}

// --- Scale and reference --------------------------------------------------------------------

TEST_F(TraceFormatTest, ScaleAndReferenceClampStoreAndNotifyWithoutRecalculating) {
  TTrace* trace = NewTrace();
  struct TCase {
    const char* Name;
    void (*Act)(TTrace*);
    double Scale, RefValue;
    int RefPosition;
    bool Notifies;
  };
  const TCase cases[] = {
      {"scale 0", [](TTrace* t) { t->SetScaleDiv(0); }, 1e-17, 0, 5, true},
      {"scale huge", [](TTrace* t) { t->SetScaleDiv(1e30); }, 1e20, 0, 5, true},
      {"scale NaN", [](TTrace* t) { t->SetScaleDiv(Nan); }, 1e20, 0, 5, false},
      {"scale", [](TTrace* t) { t->SetScaleDiv(2); }, 2, 0, 5, true},
      {"reference value unclamped", [](TTrace* t) { t->SetRefValue(-1e30); }, 2, -1e30, 5, true},
      {"reference value infinite", [](TTrace* t) { t->SetRefValue(Inf); }, 2, -1e30, 5, false},
      {"reference position above", [](TTrace* t) { t->SetRefPosition(12); }, 2, -1e30, 10, true},
      {"reference position below", [](TTrace* t) { t->SetRefPosition(-3); }, 2, -1e30, 0, true},
      {"reference position same", [](TTrace* t) { t->SetRefPosition(0); }, 2, -1e30, 0, false},
  };
  MeasureSweep(MeasParam::S11, 0, [](int) { return TComplex(0.5); });
  const TComplexes shown = trace->DisplayData;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Channel->Changes.clear();
    c.Act(trace);
    const TFormat& format = trace->GetCurrentFormat();
    EXPECT_EQ(format.ScaleDiv, c.Scale);
    EXPECT_EQ(format.ReferenceValue, c.RefValue);
    EXPECT_EQ(format.ReferencePosition, c.RefPosition);
    EXPECT_EQ(Channel->Changes.size(), c.Notifies ? 1u : 0u);
  }
  EXPECT_EQ(trace->DisplayData, shown);
}

TEST_F(TraceFormatTest, EachFormatKeepsItsOwnScaleAndReference) {
  TTrace* trace = NewTrace();
  trace->SetScaleDiv(3);
  trace->SetRefValue(-40);
  trace->SetFormatType(TFormatType::SWR);
  EXPECT_EQ(trace->GetCurrentFormat().ScaleDiv, 1);
  EXPECT_EQ(trace->GetCurrentFormat().ReferenceValue, 1);
  EXPECT_EQ(trace->GetCurrentFormat().ReferencePosition, 0);
  trace->SetFormatType(TFormatType::LogMag);
  EXPECT_EQ(trace->GetCurrentFormat().ScaleDiv, 3);
  EXPECT_EQ(trace->GetCurrentFormat().ReferenceValue, -40);
  // Switching in clamps the format's reference position to the window's divisions.
  Channel->Divisions = 4;
  trace->SetFormatType(TFormatType::Phase);
  EXPECT_EQ(trace->GetCurrentFormat().ReferencePosition, 4);
  EXPECT_EQ(trace->GetFormat(TFormatType::LogMag).ReferencePosition, 5);
  // A code outside the 16 formats is ignored.
  Channel->Changes.clear();
  trace->SetFormatType(static_cast<TFormatType>(16));
  trace->SetFormatType(static_cast<TFormatType>(255));
  EXPECT_EQ(trace->FormatType, TFormatType::Phase);
  EXPECT_TRUE(Channel->Changes.empty());
}

TEST_F(TraceFormatTest, AutomaticScaleAndReference) {
  struct TCase {
    const char* Name;
    TFormatType Format;
    double Low, High;  // first and last displayed value (magnitude on charts)
    double StartScale, Scale, Reference;
  };
  const TCase cases[] = {
      {"log mag 2.0 to 9.5 dB", TFormatType::LogMag, 2.0, 9.5, 10, 1, 6},
      {"log mag -43.2 to -3.1 dB", TFormatType::LogMag, -43.2, -3.1, 10, 5, -25},
      {"nice value at exactly 2", TFormatType::LinMag, 0, 0.2, 1, 0.02, 0.1},
      {"flat data keep the scale", TFormatType::LinMag, 0.3, 0.3, 0.5, 0.5, 0.5},
      {"smith lin 0.8", TFormatType::SmithLin, 0.1, 0.8, 2, 1, 0},
      {"polar 2.5", TFormatType::PolarReIm, 0.1, 2.5, 1, 5, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTrace* trace = NewTrace();
    trace->SetFormatType(c.Format);
    trace->SetScaleDiv(c.StartScale);
    const int n = Range->Count();
    MeasureSweep(MeasParam::S11, 0, [&](int i) {
      const double value = c.Low + (c.High - c.Low) * i / (n - 1);
      // Log Mag and Lin Mag both show what the magnitude gives.
      return TComplex(c.Format == TFormatType::LogMag ? std::pow(10, value / 20) : value);
    });
    trace->AutoScale();
    EXPECT_NEAR(trace->GetCurrentFormat().ScaleDiv, c.Scale, 1e-12 * c.Scale);
    EXPECT_NEAR(trace->GetCurrentFormat().ReferenceValue, c.Reference, 1e-9);
    FreeFObject(trace);
  }
}

TEST_F(TraceFormatTest, AutomaticScaleLeavesScaleAndReferenceOnNonFiniteData) {
  TTrace* trace = NewTrace();
  trace->SetFormatType(TFormatType::SWR);
  MeasureSweep(MeasParam::S11, 0, [](int i) { return TComplex(i == 7 ? 1 : 0.5); });
  ASSERT_EQ(trace->DisplayData[7].Re, Inf);
  Channel->Changes.clear();
  trace->AutoScale();
  trace->AutoReference();
  EXPECT_EQ(trace->GetCurrentFormat().ScaleDiv, 1);
  EXPECT_EQ(trace->GetCurrentFormat().ReferenceValue, 1);
  EXPECT_TRUE(Channel->Changes.empty());
  trace->SetFormatType(TFormatType::SmithLin);
  MeasureSweep(MeasParam::S11, 0, [](int i) { return TComplex(i == 0 ? Nan : 0.5); });
  trace->AutoScale();
  EXPECT_EQ(trace->GetCurrentFormat().ScaleDiv, 1);
}

TEST_F(TraceFormatTest, StepValueMovesToTheNextStepOfTheFormat) {
  struct TCase {
    TFormatType Format;
    double Value;
    int Steps;
    double Expected;
  };
  const TCase cases[] = {
      {TFormatType::LogMag, 3.2, 1, 4},     {TFormatType::LogMag, 3.2, -1, 3},
      {TFormatType::LogMag, 4, 1, 5},       {TFormatType::LogMag, 4, -1, 3},
      {TFormatType::SWR, 1.25, 1, 1.3},     {TFormatType::Delay, 3.3e-9, 1, 3.4e-9},
      {TFormatType::LinMag, 50, 1, 51},     {TFormatType::LinMag, 50, -1, 49},
      {TFormatType::LinMag, 0, 1, 1e-15},   {TFormatType::LogMag, 3.2, 0, 3.2},
      {TFormatType::LinMag, Nan, 1, Nan},
  };
  TTrace* trace = NewTrace();
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Value) + " " + std::to_string(c.Steps));
    trace->SetFormatType(c.Format);
    double x = c.Value;
    trace->StepValue(x, c.Steps);
    if (std::isnan(c.Expected)) EXPECT_TRUE(std::isnan(x));
    else EXPECT_NEAR(x, c.Expected, 1e-9 * std::fabs(c.Expected));
  }
}

}  // namespace
