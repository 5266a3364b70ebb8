// The time domain of a trace: the settings of the transform and the gate, and their
// processing of the whole sweep vector.
#include <algorithm>
#include <array>
#include <cmath>

#include "core/NumberText.h"
#include "engine/ScanRange.h"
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

double Round6(double x) { return RoundToDigits(6, x); }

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
bool MoveStart(double& start, double& stop, double x, double lo, double hi) {
  const double v = Round6(std::clamp(x, lo, hi));
  if (SameValue(v, start)) return false;
  start = v;
  stop = std::clamp(stop, v, hi);
  return true;
}

bool MoveStop(double& start, double& stop, double x, double lo, double hi) {
  const double v = Round6(std::clamp(x, lo, hi));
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

void TTrace::SetTransformStart(double seconds) { MoveTransformLimits(*this, MoveStart, seconds); }
void TTrace::SetTransformStop(double seconds) { MoveTransformLimits(*this, MoveStop, seconds); }
void TTrace::SetTransformCenter(double seconds) { MoveTransformLimits(*this, MoveCenter, seconds); }
void TTrace::SetTransformSpan(double seconds) { MoveTransformLimits(*this, MoveSpan, seconds); }
void TTrace::SetGatingStart(double seconds) { MoveGatingLimits(*this, MoveStart, seconds); }
void TTrace::SetGatingStop(double seconds) { MoveGatingLimits(*this, MoveStop, seconds); }
void TTrace::SetGatingCenter(double seconds) { MoveGatingLimits(*this, MoveCenter, seconds); }
void TTrace::SetGatingSpan(double seconds) { MoveGatingLimits(*this, MoveSpan, seconds); }

// --- Gate settings -----------------------------------------------------------------------

void TTrace::SetGatingType(TGatingType type) {
  if (type == GatingType) return;
  GatingType = type;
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

void TTrace::ApplyTimeDomain() { TimeData = WorkData; }
