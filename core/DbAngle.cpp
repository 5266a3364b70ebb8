/*
 * Runs the lane kernel on single doubles, with the library as fallback.
 */
#include "core/DbAngle.h"

#include <cmath>

#include "core/AngleLanes.h"

double Angle(double y, double x) {
  bool fast;
  AngleLanes::InFastRange(fast, y, x);
  if (!fast) return std::atan2(y, x);
  double a;
  AngleLanes::PackedAtan2(a, y, x);
  return a;
}
