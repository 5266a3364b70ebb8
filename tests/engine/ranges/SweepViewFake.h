#pragma once
// A sweep as the correction ranges read it: point frequencies, powers and the two ports'
// source frequencies, given as plain vectors.

#include <vector>

#include "engine/ranges/CorrRange.h"

struct TFakeSweep : ISweepView {
  std::vector<double> Frequency, Power, Port1, Port2;
  bool PowerSweep = false;

  int GetPointCount() const override { return static_cast<int>(Frequency.size()); }
  bool IsPowerSweep() const override { return PowerSweep; }
  double GetPointFrequency(int i) const override { return Frequency[static_cast<std::size_t>(i)]; }
  double GetPointPower(int i) const override { return Power[static_cast<std::size_t>(i)]; }
  double GetPortFrequency(int i, int port) const override {
    return (port == 0 ? Port1 : Port2)[static_cast<std::size_t>(i)];
  }
};

// Three points whose port frequencies differ from the point frequency, as in
// frequency-offset mode.
inline TFakeSweep ThreePointSweep(bool powerSweep = false) {
  TFakeSweep s;
  s.Frequency = {1e6, 2e6, 3e6};
  s.Power = {-10, -5, 0};
  s.Port1 = {1.1e6, 2.1e6, 3.1e6};
  s.Port2 = {0.9e6, 1.9e6, 2.9e6};
  s.PowerSweep = powerSweep;
  return s;
}
