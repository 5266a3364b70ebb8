/*
 * Relates X values, axis fractions and point numbers to one another and reads the trace between
 * its points. FindPointIndex is the base: the interpolation and the segment axis find their
 * neighbours through it, and it needs Range to be set. Complex data are interpolated first and
 * then turned into the current format's number pair, so a value between points is not a mean of
 * two readouts.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/DbAngle.h"
#include "core/Lang.h"
#include "engine/CalKitsBase.h"
#include "engine/ranges/ScanRange.h"
#include "traces/Trace.h"

namespace {
bool ShowsSegmentsByPoint(const TTrace& trace, const TTraceOwner* channel) {
  return trace.AxisKind == AxisKind::Segment && channel && channel->GetShowSegmBaseOrder();
}
}  // namespace

double TTrace::AxisFractionToValue(double fraction) const {
  const int n = static_cast<int>(DisplayData.size()) - 1;
  if (AxisKind == AxisKind::Log) {
    if (fraction < -308) return 0;
    return AxisStart * std::pow(AxisStop / AxisStart, std::min(fraction, 308.0));
  }
  if (ShowsSegmentsByPoint(*this, Channel()) && n > 0) {
    // With five points n is 4, so fraction 0.375 gives a = 1.5, halfway from point 1 to point 2.
    // Below 0 the first interval is extrapolated; from 1 on c and d are both n and the last X is
    // returned.
    const double a = fraction * n;
    const int c = std::clamp(SaturatingCast<int>(std::trunc(a)), 0, n);
    const int d = std::clamp(c + 1, 0, n);
    const double xc = GetPointStimulus(c);
    return xc + (a - c) * (GetPointStimulus(d) - xc);
  }
  return AxisStart + fraction * (AxisStop - AxisStart);
}

double TTrace::AxisValueToFraction(double x) const {
  if (SameValue(AxisStart, AxisStop)) return 0;
  if (AxisKind == AxisKind::Log) return std::log10(x / AxisStart) / std::log10(AxisStop / AxisStart);
  const int n = static_cast<int>(DisplayData.size()) - 1;
  if (ShowsSegmentsByPoint(*this, Channel()) && n > 0) {
    const int e = std::clamp(FindPointIndex(x) - 1, 0, n);
    const int g = std::clamp(e + 1, 0, n);
    const double xe = GetPointStimulus(e), xg = GetPointStimulus(g);
    const double fe = static_cast<double>(e) / n, fg = static_cast<double>(g) / n;
    // Two points at one X give the middle of their interval. Past the axis stop e and g are both
    // n, which gives 2n / 2n = 1.
    if (SameValue(xe, xg)) return (e + g) / (2.0 * n);
    return fe + (fg - fe) * (x - xe) / (xg - xe);
  }
  return (x - AxisStart) / (AxisStop - AxisStart);
}

int TTrace::FindPointFraction(double& x) const {
  const int p = static_cast<int>(DisplayData.size());
  if (p < 2) {
    x = 0;
    return 1;
  }
  // The argument is replaced by the place between points i - 1 and i: with points at 10, 20 and
  // 30, x = 25 returns 2 and leaves 0.5. Beyond the ends the fraction leaves 0 to 1 and so
  // extrapolates.
  const int i = std::clamp(FindPointIndex(x), 1, p - 1);
  const double lo = GetPointStimulus(i - 1), d = GetPointStimulus(i) - lo;
  x = d == 0 ? 0 : (x - lo) / d;
  return i;
}

namespace {
// Linear between the neighbouring points, extrapolated from the end pairs; a single point
// reads everywhere, no point reads zero.
TComplex Interpolate(const TTrace& trace, const TComplexes& data, double x) {
  // The index below belongs to the displayed points, so data of another length cannot be read with
  // it.
  if (data.size() < 2 || data.size() != trace.DisplayData.size()) return data.size() == 1 ? data[0] : TComplex();
  const auto i = static_cast<std::size_t>(trace.FindPointFraction(x));
  const TComplex& a = data[i - 1];
  const TComplex& b = data[i];
  return {a.Re + (b.Re - a.Re) * x, a.Im + (b.Im - a.Im) * x};
}
}  // namespace

TComplex TTrace::GetDataAt(double x) const { return Interpolate(*this, DisplayData, x); }
TComplex TTrace::GetMemoryAt(double x) const { return Interpolate(*this, GetDisplayMemory(), x); }
TComplex TTrace::GetDataReadoutAt(double x) const { return ToReadout(GetDataAt(x)); }
TComplex TTrace::GetMemoryReadoutAt(double x) const { return ToReadout(GetMemoryAt(x)); }

namespace {
// A reactance or a susceptance as the element that has it at the frequency: a positive one
// as its own kind (X / w henries, B / w farads), a negative one as the other (-1 / (w X)
// farads, -1 / (w B) henries).
void ImmittanceToLC(double x, double frequency, const char* ownUnit, const char* otherUnit, double& value,
                    std::string& unit) {
  const double w = 2 * std::numbers::pi * frequency;
  // At 1 MHz a reactance of 50 ohms reads about 7.96 uH and one of -50 ohms about 3.18 nF.
  if (x >= 0) {
    value = x / w;
    unit = ownUnit;
  } else {
    value = -1 / (w * x);
    unit = otherUnit;
  }
}
}  // namespace

void TTrace::ReactanceToLC(double reactance, double frequency, double& value, std::string& unit) const {
  ImmittanceToLC(reactance, frequency, LangText("H", "Гн"), LangText("F", "Ф"), value, unit);
}

void TTrace::SusceptanceToLC(double susceptance, double frequency, double& value, std::string& unit) const {
  ImmittanceToLC(susceptance, frequency, LangText("F", "Ф"), LangText("H", "Гн"), value, unit);
}

int TTrace::FindPointIndex(double x) const {
  const int p = static_cast<int>(DisplayData.size());
  // The negated test also sends NaN here.
  if (!(x > AxisStart)) return 0;
  if (x > AxisStop) return p;
  // An estimate from the sweep's spacing, then an exact walk to the first point at or
  // above x: a few steps on regular axes, correct for any spacing.
  double estimate = 0;
  switch (Range->SweepType) {
    case TSweepType::Log:
      estimate = std::log10(x / AxisStart) / std::log10(AxisStop / AxisStart) * (p - 1) + 0.999999;
      break;
    case TSweepType::Segment: {
      int count = 0;
      for (int s = 0; s < Range->GetSegmentCount(); ++s) {
        const double start = Range->GetSegmentStart(s), stop = Range->GetSegmentStop(s);
        const int points = Range->GetSegmentPoints(s);
        // An x in the gap before this segment keeps count as its estimate, the index of the
        // segment's first point.
        if (start >= x) break;
        if (stop >= x) {
          estimate = (x - start) / (stop - start) * (points - 1) + 0.999999;
          break;
        }
        count += points;
      }
      estimate += count;
      break;
    }
    case TSweepType::Linear:
    case TSweepType::Power:
      estimate = (x - AxisStart) / (AxisStop - AxisStart) * (p - 1) + 0.999999;
      break;
  }
  // Walking down and then up corrects the estimate in either direction and gives the lowest index
  // among points of equal X. It needs X values that do not fall from point to point.
  int n = std::clamp(SaturatingCast<int>(estimate), 0, p);
  while (n > 0 && x <= GetPointStimulus(n - 1)) --n;
  for (; n < p; ++n)
    if (x <= GetPointStimulus(n)) return n;
  return p;
}

TComplex TTrace::GetPointReadout(int i) const { return ToReadout(DisplayData[static_cast<std::size_t>(i)]); }

TComplex TTrace::ToReadout(const TComplex& v) const {
  switch (FormatType) {
    case TFormatType::SmithLog:
    case TFormatType::PolarLog:
      if (v.IsZero()) return {};
      return {DbOf(v), Degrees(v)};
    case TFormatType::SmithLin:
    case TFormatType::PolarLin:
      if (v.IsZero()) return {};
      return {v.Abs(), Degrees(v)};
    case TFormatType::SmithRX:
    case TFormatType::SmithGB: {
      // Here v is a reflection: with a system impedance of 50, v = 1/3 gives 50 * (4/3) / (2/3) =
      // 100. At v = 1 the divisor is zero, so the default pair is returned.
      const TComplex d = TComplex(1.0) - v;
      if (d.IsZero()) return {};
      const TComplex z = GetSystemZ0() * (TComplex(1.0) + v) / d;
      if (FormatType == TFormatType::SmithRX) return z;
      if (z.IsZero()) return {};
      return Reciprocal(z);
    }
    default: return v;
  }
}
