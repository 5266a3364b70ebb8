#include "traces/LimitTest.h"

#include <algorithm>
#include <cmath>

#include "traces/LimitLine.h"
#include "traces/RippleLimit.h"

namespace {

// The points a segment or band from `begin` to `end` covers: [first, stop).
struct TPointSpan {
  int First;
  int Stop;
};

// [FindPointIndex(begin), FindPointIndex(end)), each clamped to the sweep, so a segment
// never reaches past its end point; but the sweep's last point, which no index lies
// beyond, belongs to every segment of positive width whose closed range holds it.
TPointSpan CoveredPoints(const ILimitTestSource& trace, int count, double begin, double end) {
  const int last = count - 1;
  const int first = std::clamp(trace.FindPointIndex(begin), 0, last);
  int stop = std::clamp(trace.FindPointIndex(end), 0, last);
  const double lastX = trace.GetPointStimulus(last);
  if (begin < end && begin <= lastX && lastX <= end) stop = count;
  return {first, stop};
}

}  // namespace

void RunLimitTest(TLimitLine& line, const ILimitTestSource& trace) {
  line.ClearFailPoints();
  const int count = trace.GetPointCount();
  for (int s = 0; s < line.Count() && count > 0; ++s) {
    const TLimitType type = line.GetType(s);
    if (type == TLimitType::Off) continue;
    const double sb = line.GetStimulusBegOfs(s);
    const double se = line.GetStimulusEndOfs(s);
    const long double rb = line.GetResponseBegOfs(s);
    const long double re = line.GetResponseEndOfs(s);
    const double sign = type == TLimitType::Max ? -1.0 : 1.0;
    const TPointSpan span = CoveredPoints(trace, count, sb, se);
    for (int j = span.First; j < span.Stop; ++j) {
      const long double x = trace.GetPointStimulus(j);
      // In extended precision, so that a point lying on the line reads as on it.
      const double limit = static_cast<double>(rb + (re - rb) * (x - sb) / (se - static_cast<long double>(sb)));
      const double v = trace.GetPointValue(j);
      if (!((v - limit) * sign >= 0)) line.AddFailPoint(j);
    }
  }
  line.UpdateFail();
}

void RunRippleTest(TRippleLimit& ripple, const ILimitTestSource& trace) {
  ripple.ClearFailPoints();
  const int count = trace.GetPointCount();
  for (int i = 0; i < ripple.Count(); ++i) {
    if (ripple.GetType(i) == TRippleLimitType::Off || count <= 0) {
      ripple.SetBandMax(i, 0);
      ripple.SetBandMin(i, 0);
      continue;
    }
    const TPointSpan span = CoveredPoints(trace, count, ripple.GetStimulusBeg(i), ripple.GetStimulusEnd(i));
    // A band that covers no point reports the value at its begin and never fails.
    double high = trace.GetPointValue(span.First);
    double low = high;
    bool holdsNaN = false;
    for (int j = span.First; j < span.Stop; ++j) {
      const double v = trace.GetPointValue(j);
      if (std::isnan(v)) {
        holdsNaN = true;
        continue;
      }
      if (std::isnan(high) || v > high) high = v;
      if (std::isnan(low) || v < low) low = v;
    }
    ripple.SetBandMax(i, high);
    ripple.SetBandMin(i, low);

    const double limit = ripple.GetValue(i);
    // A spread equal to the limit passes. A value that is not a number cannot be shown to
    // lie within the limit.
    if (!(high - low > limit) && !holdsNaN) continue;
    const double centre = (high + low) * 0.5;
    const double upper = centre + limit * 0.5;
    const double lower = centre - limit * 0.5;
    for (int j = span.First; j < span.Stop; ++j) {
      const double v = trace.GetPointValue(j);
      if (v > upper || !(v >= lower)) ripple.AddFailPoint(j);
    }
  }
  ripple.UpdateFail();
}
