#pragma once
// Stand-ins for what the limit and ripple tests reach: a trace's points (X values and
// displayed values) and the warning beeper.

#include <algorithm>
#include <utility>
#include <vector>

#include "traces/LimitTest.h"
#include "traces/WarningBeeper.h"

class TFakeTracePoints : public ILimitTestSource {
 public:
  TFakeTracePoints(std::vector<double> stimulus, std::vector<double> values)
      : Stimulus(std::move(stimulus)), Values(std::move(values)) {}

  int GetPointCount() const override { return static_cast<int>(Stimulus.size()); }
  double GetPointStimulus(int i) const override { return Stimulus.at(static_cast<std::size_t>(i)); }
  double GetPointValue(int i) const override { return Values.at(static_cast<std::size_t>(i)); }
  // The first point at or above x, as the trace finds it on an ascending axis.
  int FindPointIndex(double x) const override {
    return static_cast<int>(std::lower_bound(Stimulus.begin(), Stimulus.end(), x) - Stimulus.begin());
  }

  std::vector<double> Stimulus;
  std::vector<double> Values;
};

class TFakeBeeper : public IWarningBeeper {
 public:
  void BeepWarning() override { ++Beeps; }
  void BeepComplete() override { ++Completions; }
  int Beeps = 0;
  int Completions = 0;
};
