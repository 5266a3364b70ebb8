#pragma once
// Decibels and angles of measured values: one kernel for each formula, taken by every
// readout, trace format and export, so the same value shows the same digits whichever
// path it came by. The block forms (Atan2Block, PhaseStepBlock in ComplexMath.h) are these
// kernels lane by lane and give the same bits.

#include <cmath>
#include <numbers>

#include "core/Types.h"

// Degrees in a radian, as every formatted angle takes it: one multiplication.
inline constexpr double RadToDeg = 180 / std::numbers::pi;

// 20 log10 m, the decibels of a real magnitude (a receiver reading, a gain).
inline double DbOfMagnitude(double magnitude) { return 20 * std::log10(magnitude); }

// 20 log10 |v|, the decibels of an amplitude: one natural logarithm of the squared
// magnitude where the square neither overflows nor loses precision to the subnormals (the
// library's log takes half the time of its log10 and hypot), 20 log10 of the magnitude
// elsewhere. Zero gives -inf, NaN NaN (+inf beside an infinite part); callers that show a
// floor for zero test IsZero() first. Inline: the live Log Mag blocks take it per point.
inline double DbOf(const TComplex& v) {
  // 10 log10(x) = ln(x) * 10 / ln 10; the scaling adds about an ulp. Within these bounds
  // the larger part's square is a normal number and the smaller part's rounding cannot
  // reach the sum.
  constexpr double dbPerLnPower = 10 / std::numbers::ln10;
  const double norm = v.Norm();
  if (norm >= 1e-300 && norm <= 1e300) return std::log(norm) * dbPerLnPower;
  return DbOfMagnitude(v.Abs());
}

// 10 log10 p, the decibels of a power ratio.
inline double DbOfPower(double ratio) { return 10 * std::log10(ratio); }

// A power in W as dBm: 10 log10 (1000 W).
inline double DbmOfWatts(double watts) { return 10 * std::log10(1000 * watts); }

// atan2(y, x). Where both |x| and |y| lie in 1e-150 .. 1e150 a rational approximation
// gives the angle within 1e-15 relative of the library's; every other pair (zeros of either
// sign, the axes, subnormals, the largest values, infinities, NaN) is the library's atan2
// itself, so the branch cut and the signed zeros come out as std::atan2 gives them.
double Angle(double y, double x);
inline double Angle(const TComplex& v) { return Angle(v.Im, v.Re); }

// The angle of v in degrees, -180 .. 180.
inline double Degrees(const TComplex& v) { return Angle(v) * RadToDeg; }
