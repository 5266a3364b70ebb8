#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/CalKitsBase.h"
#include "engine/ScanRange.h"
#include "traces/Trace.h"

int TTrace::FindPointIndex(double x) const {
  const int p = static_cast<int>(DisplayData.size());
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
  int n = std::clamp(SaturatingCast<int>(estimate), 0, p);
  while (n > 0 && x <= GetPointStimulus(n - 1)) --n;
  for (; n < p; ++n)
    if (x <= GetPointStimulus(n)) return n;
  return p;
}

TComplex TTrace::GetPointReadout(int i) const { return ToReadout(DisplayData[static_cast<std::size_t>(i)]); }

TComplex TTrace::ToReadout(const TComplex& v) const {
  constexpr double radToDeg = 180 / std::numbers::pi;
  switch (FormatType) {
    case TFormatType::SmithLog:
    case TFormatType::PolarLog:
      if (v.IsZero()) return {};
      return {20 * std::log10(v.Abs()), v.Arg() * radToDeg};
    case TFormatType::SmithLin:
    case TFormatType::PolarLin:
      if (v.IsZero()) return {};
      return {v.Abs(), v.Arg() * radToDeg};
    case TFormatType::SmithRX:
    case TFormatType::SmithGB: {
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

bool TTrace::ExecuteMarkerSearch(TMarker*, double, double) { return false; }
