#include "core/DbAngle.h"

#include <cmath>

#include "core/AngleLanes.h"

namespace {

// 10 log10(x) = ln(x) * 10 / ln 10: decibels of a power from its natural logarithm.
constexpr double DbPerLnPower = 10 / std::numbers::ln10;

}  // namespace

double DbOf(const TComplex& v) {
  // The scaling by 10/ln 10 adds about an ulp. Within these bounds the larger part's
  // square is a normal number and the smaller part's rounding cannot reach the sum.
  const double norm = v.Norm();
  if (norm >= 1e-300 && norm <= 1e300) return std::log(norm) * DbPerLnPower;
  return DbOfMagnitude(v.Abs());
}

double Angle(double y, double x) {
  bool fast;
  InFastRange(fast, y, x);
  if (!fast) return std::atan2(y, x);
  double a;
  PackedAtan2(a, y, x);
  return a;
}
