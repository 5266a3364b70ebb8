/*
 * Runs the limit and ripple tests over the points a trace offers. Both clear the fail list, take
 * each active row's points from CoveredPoints, list the failures and update the result last, since
 * the beep depends on the finished list. The ripple test also stores each band's extremes.
 */
#include "traces/LimitTest.h"

#include <algorithm>
#include <cmath>

#include "traces/LimitLine.h"
#include "traces/RippleLimit.h"

TCoveredPoints CoveredPoints(const ILimitTestSource& trace, double begin, double end) {
  const int count = trace.GetPointCount();
  if (count <= 0) return {};
  const int last = count - 1;
  // FindPointIndex may return the point count, one past the last point, hence the clamp.
  const int first = std::clamp(trace.FindPointIndex(begin), 0, last);
  int stop = std::clamp(trace.FindPointIndex(end), 0, last);
  const double lastX = trace.GetPointStimulus(last);
  // With 101 points at X 0 to 100, a span of 50 to 100 would stop before point 100; this raises
  // the stop to 101.
  if (begin < end && begin <= lastX && lastX <= end) stop = count;
  return {first, stop};
}

double LimitAt(const TLimitLine& line, int s, double x) {
  const long double sb = line.GetStimulusBegOfs(s);
  const long double se = line.GetStimulusEndOfs(s);
  const long double rb = line.GetResponseBegOfs(s);
  const long double re = line.GetResponseEndOfs(s);
  // Equal ends would divide by zero, but such a segment covers no points, so RunLimitTest does not
  // get here with one.
  return static_cast<double>(rb + (re - rb) * (x - sb) / (se - sb));
}

bool PassesLimit(TLimitType type, double value, double limit) {
  // The sign turns a MAX test into a MIN test: value 3 under limit 5 gives (3 - 5) * -1 = 2, a
  // pass.
  const double sign = type == TLimitType::Max ? -1.0 : 1.0;
  return (value - limit) * sign >= 0;
}

void RunLimitTest(TLimitLine& line, const ILimitTestSource& trace) {
  line.ClearFailPoints();
  const int count = trace.GetPointCount();
  for (int s = 0; s < line.Count() && count > 0; ++s) {
    const TLimitType type = line.GetType(s);
    if (type == TLimitType::Off) continue;
    const TCoveredPoints span = CoveredPoints(trace, line.GetStimulusBegOfs(s), line.GetStimulusEndOfs(s));
    for (int j = span.First; j < span.Stop; ++j) {
      const double limit = LimitAt(line, s, trace.GetPointStimulus(j));
      if (!PassesLimit(type, trace.GetPointValue(j), limit)) line.AddFailPoint(j);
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
    const TCoveredPoints span = CoveredPoints(trace, ripple.GetStimulusBeg(i), ripple.GetStimulusEnd(i));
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
      // The first point may be NaN, so the first real number replaces it whatever its size.
      if (std::isnan(high) || v > high) high = v;
      if (std::isnan(low) || v < low) low = v;
    }
    ripple.SetBandMax(i, high);
    ripple.SetBandMin(i, low);

    const double limit = ripple.GetValue(i);
    // A spread equal to the limit passes. A value that is not a number cannot be shown to
    // lie within the limit.
    if (!(high - low > limit) && !holdsNaN) continue;
    // Extremes 1 and 4 with limit 2 give centre 2.5, so values outside 1.5 to 3.5 are listed.
    const double centre = (high + low) * 0.5;
    const double upper = centre + limit * 0.5;
    const double lower = centre - limit * 0.5;
    for (int j = span.First; j < span.Stop; ++j) {
      const double v = trace.GetPointValue(j);
      // Written as a negated comparison so that a NaN value is listed too.
      if (v > upper || !(v >= lower)) ripple.AddFailPoint(j);
    }
  }
  ripple.UpdateFail();
}
