#pragma once
// Basic value types shared by every layer: complex samples, vectors of doubles,
// 2 x 2 complex matrices, the tolerance rules of settings and safe number conversion.

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

// A complex sample: real part, then imaginary part.
struct TComplex {
  double Re = 0.0;
  double Im = 0.0;

  constexpr TComplex() = default;
  constexpr TComplex(double re, double im = 0.0) : Re(re), Im(im) {}

  // Below this magnitude in both parts a value counts as zero.
  static constexpr double ZeroTolerance = 1e-12;
  bool IsZero() const { return std::fabs(Re) <= ZeroTolerance && std::fabs(Im) <= ZeroTolerance; }

  double Abs() const { return std::hypot(Re, Im); }
  double Arg() const { return std::atan2(Im, Re); }
  double Norm() const { return Re * Re + Im * Im; }
  constexpr TComplex Conj() const { return {Re, -Im}; }

  static TComplex Polar(double magnitude, double phase) {
    return {magnitude * std::cos(phase), magnitude * std::sin(phase)};
  }

  constexpr TComplex operator-() const { return {-Re, -Im}; }
  constexpr TComplex& operator+=(const TComplex& b) { Re += b.Re; Im += b.Im; return *this; }
  constexpr TComplex& operator-=(const TComplex& b) { Re -= b.Re; Im -= b.Im; return *this; }
  constexpr TComplex& operator*=(const TComplex& b) {
    const double re = Re * b.Re - Im * b.Im;
    Im = Re * b.Im + Im * b.Re;
    Re = re;
    return *this;
  }
  constexpr TComplex& operator*=(double k) { Re *= k; Im *= k; return *this; }
  constexpr TComplex& operator/=(double k) { Re /= k; Im /= k; return *this; }
  TComplex& operator/=(const TComplex& b);

  friend constexpr TComplex operator+(TComplex a, const TComplex& b) { return a += b; }
  friend constexpr TComplex operator-(TComplex a, const TComplex& b) { return a -= b; }
  friend constexpr TComplex operator*(TComplex a, const TComplex& b) { return a *= b; }
  friend constexpr TComplex operator*(TComplex a, double k) { return a *= k; }
  friend constexpr TComplex operator*(double k, TComplex a) { return a *= k; }
  friend constexpr TComplex operator/(TComplex a, double k) { return a /= k; }
  friend TComplex operator/(TComplex a, const TComplex& b) { return a /= b; }
  friend constexpr bool operator==(const TComplex& a, const TComplex& b) = default;
};

// Complex division scaled by the larger part of the divisor (Smith's method), so that
// large and small divisors neither overflow nor underflow needlessly.
inline TComplex& TComplex::operator/=(const TComplex& b) {
  if (std::fabs(b.Re) >= std::fabs(b.Im)) {
    const double r = b.Im / b.Re;
    const double d = b.Re + r * b.Im;
    const double re = (Re + Im * r) / d;
    Im = (Im - Re * r) / d;
    Re = re;
  } else {
    const double r = b.Re / b.Im;
    const double d = b.Im + r * b.Re;
    const double re = (Re * r + Im) / d;
    Im = (Im * r - Re) / d;
    Re = re;
  }
  return *this;
}

inline TComplex Reciprocal(const TComplex& z) { return TComplex(1.0) / z; }

// The hot paths divide by the same value more than once, or by a term fixed when a
// calibration is installed: they take its reciprocal once and multiply. Without Smith's
// scaling that reciprocal is only exact enough while |z|^2 stays far inside the double
// range, so it is made only there; elsewhere the divisor keeps today's division.
struct TDivisor {
  TComplex Value;
  TComplex Inverse;
  bool Fast = false;

  TDivisor() = default;
  [[gnu::always_inline]] explicit TDivisor(const TComplex& z) : Value(z) {
    const double n = z.Re * z.Re + z.Im * z.Im;
    // Also false for NaN: the bounds keep 1 / n and its products normal.
    Fast = n >= 0x1p-1000 && n <= 0x1p1000;
    if (Fast) {
      const double k = 1.0 / n;
      Inverse = {z.Re * k, -z.Im * k};
    }
  }
};

// a / d. The product is taken when the dividend and the quotient are finite and the
// quotient is neither zero nor near the subnormals or the overflow; anything else is made
// by the scaled division, so that zeros keep their signs and NaN and infinities come out
// exactly as the division gives them.
[[gnu::always_inline]] inline TComplex Divide(const TComplex& a, const TDivisor& d) {
  if (d.Fast && std::fabs(a.Re) + std::fabs(a.Im) <= 0x1p1000) {
    const TComplex q = a * d.Inverse;
    const double size = std::fabs(q.Re) + std::fabs(q.Im);
    if (size >= 0x1p-960 && size <= 0x1p1000) return q;
  }
  return a / d.Value;
}
[[gnu::always_inline]] inline TComplex Divide(const TComplex& a, const TComplex& b) { return Divide(a, TDivisor(b)); }

using TDoubles = std::vector<double>;
using TComplexes = std::vector<TComplex>;

// A 2 x 2 complex matrix in row-major order: (1,1), (1,2), (2,1), (2,2). For an S matrix
// that is S11, S12, S21, S22.
struct TMatrix2x2 {
  TComplex E[4];

  TComplex& operator()(int row, int col) { return E[row * 2 + col]; }
  const TComplex& operator()(int row, int col) const { return E[row * 2 + col]; }
  friend bool operator==(const TMatrix2x2&, const TMatrix2x2&) = default;
};

// Settings compare with a relative tolerance: a stored 0 equals only 0.
inline bool SameValue(double a, double b) {
  return std::fabs(a - b) <= std::fmin(std::fabs(a), std::fabs(b)) * 1e-12;
}

// A setter's store: value goes into field; false when the field held it already (the
// setter then notifies and repaints nothing).
template <class T>
bool StoreChanged(T& field, const T& value) {
  if (field == value) return false;
  field = value;
  return true;
}

// A value counts as zero when its magnitude is at most 1e-12.
inline bool IsZeroValue(double x) { return std::fabs(x) <= 1e-12; }

// Converts a double that may come from a user, a file or a remote command to an integer
// type without undefined behaviour: truncates toward zero, saturates at the type's limits,
// and gives 0 for NaN.
template <class I>
constexpr I SaturatingCast(double x) {
  static_assert(std::is_integral_v<I>);
  if (std::isnan(x)) return 0;
  constexpr double lo = static_cast<double>(std::numeric_limits<I>::min());
  // The maximum of a 64-bit type is not exact in a double; compare against 2^bits instead.
  constexpr double hiExclusive =
      2.0 * static_cast<double>(std::numeric_limits<I>::max() / 2 + 1);
  if (x <= lo) return std::numeric_limits<I>::min();
  if (x >= hiExclusive) return std::numeric_limits<I>::max();
  return static_cast<I>(x);
}

// The same, rounding halves away from zero first.
template <class I>
I SaturatingRound(double x) {
  return SaturatingCast<I>(std::round(x));
}
