#pragma once
// The two value rules every sweep-plan setter applies before it compares.

#include <cmath>

// x on the grid of 1/stepsPerUnit, halves going up. The grid is given by its steps per
// unit (20 for 0.05 dB) so that the result is the double nearest to k/stepsPerUnit, and a
// value stored and read back lands on the same step again.
inline double RoundToGrid(double x, double stepsPerUnit) {
  return std::floor(x * stepsPerUnit + 0.5) / stepsPerUnit;
}

// x raised to lo, then lowered to hi: when the bounds cross, hi wins.
inline double ClampTo(double x, double lo, double hi) {
  if (x < lo) x = lo;
  if (x > hi) x = hi;
  return x;
}
