// The time domain of a trace: the settings of the transform and the gate, and their
// processing of the whole sweep vector.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "core/Fft.h"
#include "core/NumberText.h"
#include "core/Types.h"
#include "engine/ranges/ScanRange.h"
#include "traces/Trace.h"

namespace {

constexpr std::array<double, 14> KaiserBetaTable = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
// Impulse width and step rise time, s, at each beta of KaiserBetaTable for the reference
// span below.
constexpr double ReferenceSpan = 9.997e8;
constexpr std::array<double, 14> ImpulseWidthTable = {
    1.203813144e-9, 1.247120136e-9, 1.358985696e-9, 1.50466740e-9,  1.658551565e-9, 1.808806642e-9, 1.951707512e-9,
    2.086808042e-9, 2.214696409e-9, 2.336168851e-9, 2.451991597e-9, 2.562810843e-9, 2.66919876e-9,  2.771617485e-9};
constexpr std::array<double, 14> StepRiseTable = {
    4.48134440e-10, 4.89146744e-10, 5.88176453e-10, 7.00210063e-10, 8.05241572e-10, 8.99269781e-10, 9.86295889e-10,
    1.074322297e-9, 1.141342403e-9, 1.213364009e-9, 1.283385016e-9, 1.344403321e-9, 1.404421326e-9, 1.466439932e-9};

// e^(j 2 pi x) for x in cycles, reduced to [0, 1) first: large exponents keep the accuracy
// of their fractional part, and no branch of a logarithm is ever chosen.
TComplex Turn(double x) { return TComplex::Polar(1.0, 2 * std::numbers::pi * (x - std::floor(x))); }
double Fraction(double x) { return x - std::floor(x); }

double Round6(double x) { return RoundToDigits(6, x); }
// Times read back from a saved state keep every digit they were saved with: the rounding
// is for values entered, and a sweep change clamps the limits without rounding.
double AsSaved(double x) { return x; }

// Linear interpolation in a rising table pair chosen by the leading entries not above x,
// so that values outside the table extrapolate from its first or last pair.
double Interpolate(const std::array<double, 14>& xs, const std::array<double, 14>& ys, double x) {
  std::size_t i = 0;
  while (i < xs.size() && xs[i] <= x) ++i;
  i = std::clamp<std::size_t>(i, 1, 13);
  return ys[i - 1] + (x - xs[i - 1]) * (ys[i] - ys[i - 1]) / (xs[i] - xs[i - 1]);
}

// A pair of time limits (transform or gate) moved by start, stop, center or span within
// lo..hi; false when nothing changes.
template <double (*Round)(double)>
bool MoveStart(double& start, double& stop, double x, double lo, double hi) {
  const double v = Round(std::clamp(x, lo, hi));
  if (SameValue(v, start)) return false;
  start = v;
  stop = std::clamp(stop, v, hi);
  return true;
}

template <double (*Round)(double)>
bool MoveStop(double& start, double& stop, double x, double lo, double hi) {
  const double v = Round(std::clamp(x, lo, hi));
  if (SameValue(v, stop)) return false;
  stop = v;
  start = std::clamp(start, lo, v);
  return true;
}

bool MoveCenter(double& start, double& stop, double x, double lo, double hi) {
  const double c = std::clamp(x, lo, hi);
  if (SameValue(c, (start + stop) / 2)) return false;
  const double s = std::min({stop - start, 2 * (hi - c), 2 * (c - lo)});
  start = Round6(c - s / 2);
  stop = Round6(c + s / 2);
  return true;
}

bool MoveSpan(double& start, double& stop, double x, double lo, double hi) {
  const double s = std::clamp(x, 0.0, hi - lo);
  if (SameValue(s, stop - start)) return false;
  const double c = std::clamp((start + stop) / 2, lo + s / 2, hi - s / 2);
  start = Round6(c - s / 2);
  stop = Round6(c + s / 2);
  return true;
}

}  // namespace

// --- Switches ----------------------------------------------------------------------------

void TTrace::SetTransform(bool on) {
  if (on && (!Range->IsLinearFrequencySweep() || Range->GetFrequencySpan() == 0)) on = false;
  if (on == Transform) return;
  Transform = on;
  if (on) SetAxis(AxisKind::Time, TransformStart, TransformStop);
  else SetAxis(static_cast<std::uint8_t>(Range->SweepType), Range->GetAxisStart(), Range->GetAxisStop());
  Recalculate();
  NotifyChanged();
}

void TTrace::SetGating(bool on) {
  if (on && (!Range->IsLinearFrequencySweep() || Range->GetFrequencySpan() == 0)) on = false;
  if (on == Gating) return;
  Gating = on;
  Recalculate();
  NotifyChanged();
}

// --- Transform settings ------------------------------------------------------------------

void TTrace::SetTransformType(TTransformType type) {
  if (static_cast<int>(type) > 2 || type == TransformType) return;
  TransformType = type;
  if (Transform || Gating) Recalculate();
  NotifyChanged();
}

void TTrace::SetTransformKiser(double beta) {
  if (!std::isfinite(beta)) return;
  beta = std::clamp(beta, 0.0, 13.0);
  if (SameValue(beta, TransformKiser)) return;
  TransformKiser = beta;
  if (Transform || Gating) Recalculate();
  NotifyChanged();
}

double TTrace::GetTransformWidthAt(double beta) const {
  const double span = Range->GetFrequencySpan();
  if (span == 0) return 0;
  const bool step = TransformType == TTransformType::LowPassStep;
  double width = Interpolate(KaiserBetaTable, step ? StepRiseTable : ImpulseWidthTable, beta) * ReferenceSpan / span;
  if (TransformType == TTransformType::LowPassImpulse) width /= 2;
  return RoundToDigits(4, width);
}

double TTrace::GetTransformWidth() const { return GetTransformWidthAt(TransformKiser); }
double TTrace::GetMinTransformWidth() const { return GetTransformWidthAt(0); }
double TTrace::GetMaxTransformWidth() const { return GetTransformWidthAt(13); }

double TTrace::GetKaiserBetaForWidth(double seconds) const {
  double d = seconds * Range->GetFrequencySpan() / ReferenceSpan;
  if (TransformType == TTransformType::LowPassImpulse) d *= 2;
  const bool step = TransformType == TTransformType::LowPassStep;
  return RoundToDigits(4, Interpolate(step ? StepRiseTable : ImpulseWidthTable, KaiserBetaTable, d));
}

void TTrace::SetTransformWidth(double seconds) {
  if (!std::isfinite(seconds)) return;
  SetTransformKiser(GetKaiserBetaForWidth(seconds));
}

// --- Time limits -------------------------------------------------------------------------

namespace {

using TMove = bool (*)(double& start, double& stop, double x, double lo, double hi);

// The transform's limits also set the time axis while the transform is shown.
void MoveTransformLimits(TTrace& trace, TMove move, double seconds) {
  if (!std::isfinite(seconds)) return;
  if (!move(trace.TransformStart, trace.TransformStop, seconds, trace.GetTimeMinLimit(), trace.GetTimeMaxLimit()))
    return;
  if (trace.Transform) trace.SetAxis(AxisKind::Time, trace.TransformStart, trace.TransformStop);
  if (trace.Transform || trace.Gating) trace.Recalculate();
  trace.NotifyChanged();
}

void MoveGatingLimits(TTrace& trace, TMove move, double seconds) {
  if (!std::isfinite(seconds)) return;
  if (!move(trace.GatingStart, trace.GatingStop, seconds, trace.GetTimeMinLimit(), trace.GetTimeMaxLimit())) return;
  if (trace.Gating) trace.Recalculate();
  trace.NotifyChanged();
}

}  // namespace

void TTrace::SetTransformStart(double seconds) { MoveTransformLimits(*this, MoveStart<Round6>, seconds); }
void TTrace::SetTransformStop(double seconds) { MoveTransformLimits(*this, MoveStop<Round6>, seconds); }
void TTrace::SetTransformCenter(double seconds) { MoveTransformLimits(*this, MoveCenter, seconds); }
void TTrace::SetTransformSpan(double seconds) { MoveTransformLimits(*this, MoveSpan, seconds); }
void TTrace::SetGatingStart(double seconds) { MoveGatingLimits(*this, MoveStart<Round6>, seconds); }
void TTrace::SetGatingStop(double seconds) { MoveGatingLimits(*this, MoveStop<Round6>, seconds); }
void TTrace::SetGatingCenter(double seconds) { MoveGatingLimits(*this, MoveCenter, seconds); }
void TTrace::SetGatingSpan(double seconds) { MoveGatingLimits(*this, MoveSpan, seconds); }

void TTrace::RestoreTransformLimits(double start, double stop) {
  MoveTransformLimits(*this, MoveStart<AsSaved>, start);
  MoveTransformLimits(*this, MoveStop<AsSaved>, stop);
}

void TTrace::RestoreGatingLimits(double start, double stop) {
  MoveGatingLimits(*this, MoveStart<AsSaved>, start);
  MoveGatingLimits(*this, MoveStop<AsSaved>, stop);
}

// --- Gate settings -----------------------------------------------------------------------

void TTrace::SetGatingType(TGatingType type) {
  if (!StoreChanged(GatingType, type)) return;
  if (Gating) Recalculate();
  NotifyChanged();
}

void TTrace::SetGatingShape(TGatingShape shape) {
  if (static_cast<int>(shape) > 3 || shape == GatingShape) return;
  GatingShape = shape;
  if (Gating) Recalculate();
  NotifyChanged();
}

// --- Processing --------------------------------------------------------------------------

const TComplexes& TTrace::ApplyTimeDomain() {
  if (Gating && Transform) {
    ApplyGating(WorkData, TimeData);
    ApplyTransform(TimeData, TimeData);
  } else if (Gating) {
    ApplyGating(WorkData, TimeData);
  } else if (Transform) {
    ApplyTransform(WorkData, TimeData);
  } else {
    // Without either the result is WorkData itself: no copy is kept.
    TComplexes().swap(TimeData);
    return WorkData;
  }
  return TimeData;
}

void TTrace::ApplyGating(const TComplexes& source, TComplexes& target) {
  const std::size_t n = source.size();
  const double span = Range->GetFrequencySpan();
  // Without a span or a second point there is no time range to gate in.
  if (n < 2 || !(span > 0)) {
    target = source;
    return;
  }
  const double range = static_cast<double>(n - 1) / span;
  double rel = (GatingStop - GatingStart) / range;
  double centre = (GatingStart + GatingStop) / 2;
  if (GatingType == TGatingType::Notch) {
    rel = 1 - rel;
    centre += range / 2;
  }
  // The gate centre moves to time 0, and the data are mirrored to 2N points so that the
  // ends of the band do not wrap into each other.
  TComplexes& u = ScratchData1;
  u.resize(2 * n);
  for (std::size_t i = 0; i < n; ++i) u[i] = source[i] * Turn(Range->GetPointFrequency(static_cast<int>(i)) * centre);
  for (std::size_t k = 0; k < n; ++k) u[n + k] = u[n - 1 - k];
  TFftEngine& fft = GuiFftEngine();
  fft.DftBluestein(u.data(), 2 * n, true);
  TimeGate.Build(static_cast<int>(2 * n), GatingShape, rel);
  for (std::size_t k = 0; k < 2 * n; ++k) u[k] *= TimeGate.Kernel[k];
  fft.DftBluestein(u.data(), 2 * n, false);
  target.resize(n);
  const double scale = 1.0 / static_cast<double>(2 * n);
  for (std::size_t i = 0; i < n; ++i) target[i] = u[i] * Turn(-Range->GetPointFrequency(static_cast<int>(i)) * centre) * scale;
}

void TTrace::ApplyTransform(const TComplexes& source, TComplexes& target) {
  const std::size_t n = source.size();
  const double f1 = Range->FrequencyStart, f2 = Range->FrequencyStop, span = f2 - f1;
  // Without a span, a positive stop or a second point the time scale is undefined.
  if (n < 2 || !(span > 0) || !(f2 > 0)) {
    target.assign(n, TComplex());
    return;
  }
  const double dn = static_cast<double>(n);
  // Read before the target, which may be the source, is written.
  const double dc = source[0].Re;
  TComplexes& b = TransformBuffer;
  double range, h0;
  const bool bandPass = TransformType != TTransformType::LowPassStep && TransformType != TTransformType::LowPassImpulse;
  if (bandPass) {
    TransformWindow.Build(static_cast<int>(n), TransformKiser);
    b.resize(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = source[i] * (TransformWindow.Coefficients[i] / TransformWindow.Sum);
    range = (dn - 1) / span;
    h0 = dn * (f2 / span - 1);
  } else {
    TransformWindow.Build(static_cast<int>(2 * n + 1), TransformKiser);
    const std::vector<double>& w = TransformWindow.Coefficients;
    b.resize(2 * n + 1);
    if (TransformType == TTransformType::LowPassImpulse) {
      const double sum = TransformWindow.Sum;
      for (std::size_t i = 0; i < n; ++i) b[i] = source[n - 1 - i].Conj() * (w[i] / sum);
      b[n] = TComplex(dc * w[n] / sum, 0);
      for (std::size_t k = 0; k < n; ++k) b[n + 1 + k] = source[k] * (w[n + 1 + k] / sum);
    } else {
      // Each harmonic divided by j 2 pi times its number integrates the impulse response.
      const double twoPi = 2 * std::numbers::pi;
      const TComplex j(0, 1);
      for (std::size_t i = 0; i < n; ++i)
        b[i] = source[n - 1 - i].Conj() * j * (w[i] / (twoPi * static_cast<double>(n - i)));
      b[n] = TComplex(w[n] * dc / 2, 0);
      for (std::size_t k = 0; k < n; ++k)
        b[n + 1 + k] = source[k] * -j * (w[n + 1 + k] / (twoPi * static_cast<double>(k + 1)));
    }
    range = dn / f2;
    h0 = -dn;
  }
  const double dt = (TransformStop - TransformStart) / (dn - 1);
  target.resize(n);
  TransformCore(b, target, -dt / range, TransformStart / range, h0);
  if (TransformType == TTransformType::LowPassStep)
    for (std::size_t k = 0; k < n; ++k) target[k].Re += (TransformStart + static_cast<double>(k) * dt) * f1 * dc;
}

void TTrace::TransformCore(const TComplexes& x, TComplexes& target, double w, double a, double h0) {
  const std::size_t m = x.size(), count = target.size();
  if (m == 0 || count == 0) {
    target.assign(count, TComplex());
    return;
  }
  const std::size_t length = m + count - 1;
  std::uint8_t log2p = 0;
  while ((std::size_t{1} << log2p) < length) ++log2p;
  const std::size_t p = std::size_t{1} << log2p;
  TComplexes& ax = ScratchData1;
  TFftEngine& fft = GuiFftEngine();
  // n k = (n^2 + k^2 - (k - n)^2) / 2 turns the sum into a convolution with the chirp c.
  // Every power comes from its own exponent: a recurrence would lose accuracy with k^2.
  auto half = [w](double q) { return Fraction(w * q * q / 2); };
  const std::array<std::uint64_t, 3> exponents = {std::bit_cast<std::uint64_t>(w), std::bit_cast<std::uint64_t>(a),
                                                  std::bit_cast<std::uint64_t>(h0)};
  TChirpFactors& factors = ChirpFactors;
  if (factors.Exponents != exponents || factors.Inputs != m || factors.Outputs != count ||
      factors.Spectrum.size() != p) {
    TComplexes& c = factors.Spectrum;
    c.assign(p, TComplex());
    for (std::size_t k = 0; k < count; ++k) c[k] = Turn(half(static_cast<double>(k)));
    for (std::size_t i = 1; i < m; ++i) c[p - i] = Turn(half(static_cast<double>(i)));
    fft.FftRadix2(c.data(), log2p, false);
    factors.Before.resize(m);
    for (std::size_t i = 0; i < m; ++i) {
      const double di = static_cast<double>(i);
      factors.Before[i] = Turn(Fraction(a * di) - half(di));
    }
    factors.After.resize(count);
    const double start = Fraction(a * h0);
    for (std::size_t k = 0; k < count; ++k) {
      const double dk = static_cast<double>(k);
      factors.After[k] = Turn(start - Fraction(w * h0 * dk) - half(dk));
    }
    factors.Exponents = exponents;
    factors.Inputs = m;
    factors.Outputs = count;
  }
  ax.assign(p, TComplex());
  for (std::size_t i = 0; i < m; ++i) ax[i] = x[i] * factors.Before[i];
  fft.FftRadix2(ax.data(), log2p, false);
  const double scale = 1.0 / static_cast<double>(p);
  const TComplexes& c = factors.Spectrum;
  for (std::size_t k = 0; k < p; ++k) ax[k] *= c[k] * scale;
  fft.FftRadix2(ax.data(), log2p, true);
  for (std::size_t k = 0; k < count; ++k) target[k] = ax[k] * factors.After[k];
}
