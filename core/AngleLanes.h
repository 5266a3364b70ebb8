#pragma once
// The arithmetic of the angle kernel, written once for a single double and for packed
// lanes (two or four doubles): the scalar Angle() and the blocks of ComplexMath.cpp
// instantiate the same templates, so a lane rounds every step exactly as the scalar kernel
// does and the two give the same bits. Only core's own sources include this.
//
// Nothing here may be contracted into fused multiply-adds in one form and not the other:
// neither the baseline nor the AVX2 target has FMA, and contraction must stay off should a
// target gain it.

#include <cmath>
#include <type_traits>

namespace AngleLanes {

// Where the rational approximation is taken: the ratio of the smaller to the larger part
// then stays a normal number, and neither part is zero, subnormal or beyond range. Every
// other pair is the library's atan2 itself.
inline constexpr double FastAngleLow = 1e-150;
inline constexpr double FastAngleHigh = 1e150;

// The helpers take their vectors by reference and hand results back through one: a
// four-lane vector passed by value would need AVX in the helper's own calling convention.
// They are always inlined into their callers, whose instruction set they then use.

// |v| of each lane.
template <class V>
[[gnu::always_inline]] inline void LaneAbs(V& into, const V& v) {
  if constexpr (std::is_same_v<V, double>) {
    into = std::fabs(v);
  } else {
    using B = decltype(v < v);
    into = (V)((B)v & 0x7FFFFFFFFFFFFFFFLL);
  }
}

// into = yes in the lanes where mask is set.
template <class V, class B>
[[gnu::always_inline]] inline void Choose(V& into, const B& mask, const V& yes) {
  if constexpr (std::is_same_v<V, double>) {
    into = mask ? yes : into;
  } else {
    into = (V)((mask & (B)yes) | (~mask & (B)into));
  }
}

// atan2 on every lane for parts within the bounds above: atan of the smaller part over the
// larger on [0, 1], by the rational form of Cephes' atan (below 0.66 directly, above it
// around pi/4), then moved to the octant and quadrant of (x, y).
template <class V>
[[gnu::always_inline]] inline void PackedAtan2(V& a, const V& y, const V& x) {
  V ax, ay;
  LaneAbs(ax, x);
  LaneAbs(ay, y);
  const auto steep = ay > ax;  // the angle lies nearer the imaginary axis
  V big = ax, small = ay;
  Choose(big, steep, ay);
  Choose(small, steep, ax);
  const V t = small / big;
  const auto upper = t > 0.66;
  V u = t;
  Choose(u, upper, (V)((t - 1.0) / (t + 1.0)));
  const V z = u * u;
  V p = -8.750608600031904122785E-1 * z + -1.615753718733365076637E1;
  p = p * z + -7.500855792314704667340E1;
  p = p * z + -1.228866684490136173410E2;
  p = p * z + -6.485021904942025371773E1;
  V q = z + 2.485846490142306297962E1;
  q = q * z + 1.650270098316988542046E2;
  q = q * z + 4.328810604912902668951E2;
  q = q * z + 4.853903996359136964868E2;
  q = q * z + 1.945506571482613964425E2;
  // pi/4 as a double plus the part of pi/4 the double misses.
  constexpr double quarter = 7.85398163397448309616E-1, quarterRest = 3.061616997868382943065E-17;
  a = u * (z * p / q) + u;
  Choose(a, upper, (V)(quarter + (a + quarterRest)));
  constexpr double half = 1.57079632679489661923, halfRest = 6.123233995736765886130E-17;
  Choose(a, steep, (V)(half - (a - halfRest)));
  constexpr double pi = 3.14159265358979323846, piRest = 1.2246467991473531772E-16;
  Choose(a, x < 0.0, (V)(pi - (a - piRest)));
  Choose(a, y < 0.0, (V)-a);
}

// Both parts of each lane within the bounds (clear for NaN).
template <class V>
[[gnu::always_inline]] inline void InFastRange(decltype(V{} < V{})& in, const V& y, const V& x) {
  V ax, ay;
  LaneAbs(ax, x);
  LaneAbs(ay, y);
  in = (FastAngleLow <= ax) & (ax <= FastAngleHigh) & (FastAngleLow <= ay) & (ay <= FastAngleHigh);
}

}  // namespace AngleLanes
