#pragma once
// A trace's points as the limit and ripple tests read them: the X value of each point and
// the first number of its readout pair in the current format.

#include "traces/LimitTest.h"
#include "traces/Trace.h"

class TTracePoints final : public ILimitTestSource {
 public:
  explicit TTracePoints(const TTrace& trace) : Trace(trace) {}

  int GetPointCount() const override { return static_cast<int>(Trace.DisplayData.size()); }
  double GetPointStimulus(int i) const override { return Trace.GetPointStimulus(i); }
  double GetPointValue(int i) const override { return Trace.GetPointReadout(i).Re; }
  int FindPointIndex(double x) const override { return Trace.FindPointIndex(x); }

 private:
  const TTrace& Trace;
};
