#include "core/ComplexMath.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "core/Errors.h"
#include "core/FileIO.h"
#include "core/FloatText.h"
#include "core/Lang.h"
#include "core/Lanes.h"

namespace {

constexpr TComplex ZeroDivisorSubstitute{1e-9, 0.0};

// The dB value written for a zero S value: a finite floor that readers can parse.
constexpr double ZeroDb = -200.0;

}  // namespace

TMatrix2x2 MatrixMultiply2x2(const TMatrix2x2& a, const TMatrix2x2& b) {
  TMatrix2x2 c;
  for (int i = 0; i < 2; ++i)
    for (int k = 0; k < 2; ++k) c(i, k) = a(i, 0) * b(0, k) + a(i, 1) * b(1, k);
  return c;
}

TMatrix2x2 MatrixSubtract2x2(const TMatrix2x2& a, const TMatrix2x2& b) {
  TMatrix2x2 c;
  for (int i = 0; i < 4; ++i) c.E[i] = a.E[i] - b.E[i];
  return c;
}

TMatrix2x2 MatrixInverse2x2(const TMatrix2x2& a) {
  const TComplex r = Reciprocal(a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0));
  TMatrix2x2 c;
  c(0, 0) = a(1, 1) * r;
  c(0, 1) = -a(0, 1) * r;
  c(1, 0) = -a(1, 0) * r;
  c(1, 1) = a(0, 0) * r;
  return c;
}

TMatrix2x2 SToT(const TMatrix2x2& s) {
  const TComplex& s11 = s(0, 0);
  const TComplex& s12 = s(0, 1);
  const TComplex s21 = s(1, 0).IsZero() ? ZeroDivisorSubstitute : s(1, 0);
  const TComplex& s22 = s(1, 1);
  TMatrix2x2 t;
  t(0, 0) = Reciprocal(s21);
  t(0, 1) = -s22 / s21;
  t(1, 0) = s11 / s21;
  t(1, 1) = s12 - s11 * s22 / s21;
  return t;
}

TMatrix2x2 TToS(const TMatrix2x2& t) {
  const TComplex t11 = t(0, 0).IsZero() ? ZeroDivisorSubstitute : t(0, 0);
  const TComplex& t12 = t(0, 1);
  const TComplex& t21 = t(1, 0);
  const TComplex& t22 = t(1, 1);
  TMatrix2x2 s;
  s(0, 0) = t21 / t11;
  s(0, 1) = t22 - t21 * t12 / t11;
  s(1, 0) = Reciprocal(t11);
  s(1, 1) = -t12 / t11;
  return s;
}

TComplex InterpolateComplex(const TComplex& a, const TComplex& b, double fraction) {
  if (a.IsZero() || b.IsZero()) return a + fraction * (b - a);
  constexpr double pi = std::numbers::pi;
  double d = b.Arg() - a.Arg();
  // Both arguments lie in [-pi, pi], so one step each way is enough.
  if (d > pi) d -= 2 * pi;
  if (d < -pi) d += 2 * pi;
  const double magnitude = a.Abs() + fraction * (b.Abs() - a.Abs());
  return TComplex::Polar(magnitude, a.Arg() + fraction * d);
}

void ComplexSqrtUnwrapped(std::span<TComplex> v) {
  constexpr double pi = std::numbers::pi;
  // The phase steps from the last element that had one: across a zero element the phase
  // carries on from before it, and the first non-zero element starts at its own angle,
  // so every root squares back to its element.
  double phase = 0.0;
  bool started = false;
  double lastArg = 0.0;
  for (TComplex& z : v) {
    if (!z.IsZero()) {
      const double arg = z.Arg();
      if (!started) {
        phase = arg;
        started = true;
      } else {
        double d = arg - lastArg;
        if (d > pi) d -= 2 * pi;
        if (d < -pi) d += 2 * pi;
        phase += d;
      }
      lastArg = arg;
    }
    z = TComplex::Polar(std::sqrt(z.Abs()), phase / 2);
  }
}

bool WriteS2PFile(const std::string& fileName, double z0, const TDoubles& freq,
                  const TComplexes& s11, const TComplexes& s21, const TComplexes& s12,
                  const TComplexes& s22, std::string* error) {
  const std::size_t n = freq.size();
  if (s11.size() != n || s21.size() != n || s12.size() != n || s22.size() != n) {
    if (error)
      *error = LangText("The S-parameter data do not match the frequency list",
                        "Данные S-параметров не соответствуют списку частот");
    return false;
  }
  // Nine significant digits in exponent form: "1.00000000E+09".
  auto number = [](double x) { return FormatExponent(x, 8); };
  std::string text = "# Hz S DB R " + FormatGeneral(z0, 6) + "\r\n";
  text.reserve(text.size() + n * 150);
  const TComplexes* columns[] = {&s11, &s21, &s12, &s22};
  for (std::size_t i = 0; i < n; ++i) {
    text += number(freq[i]);
    for (const TComplexes* column : columns) {
      const TComplex z = (*column)[i];
      const double db = z.IsZero() ? ZeroDb : 20.0 * std::log10(z.Abs());
      text += '\t';
      text += number(db);
      text += '\t';
      text += number(z.Arg() * 180.0 / std::numbers::pi);
    }
    text += "\r\n";
  }
  try {
    SaveFileBytes(fileName, text);
  } catch (const EFileError& e) {
    if (error) *error = e.what();
    return false;
  }
  return true;
}

double VectorMean(std::span<const double> v) {
  if (v.empty()) return std::numeric_limits<double>::quiet_NaN();
  double sum = 0.0;
  for (double x : v) sum += x;
  return sum / static_cast<double>(v.size());
}

void VectorMinMax(std::span<const double> v, double& min, double& max) {
  if (v.empty()) {
    min = max = std::numeric_limits<double>::quiet_NaN();
    return;
  }
  min = max = v[0];
  for (double x : v) {
    if (x < min) min = x;
    if (x > max) max = x;
  }
}

void VectorSubtract(std::span<double> a, std::span<const double> b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) a[i] -= b[i];
}

double PhaseStep(const TComplex& b, const TComplex& a) {
  const TComplex p = b * a.Conj();
  const double size = std::fabs(p.Re) + std::fabs(p.Im);
  // A product on the real axis is left to the two angles: there the sign of a zero part
  // decides between -pi and pi, and the product's zero need not have the same sign.
  if (size >= 0x1p-960 && size <= 0x1p1000 && p.Im != 0) return std::atan2(p.Im, p.Re);
  double d = b.Arg() - a.Arg();
  if (d > std::numbers::pi) d -= 2 * std::numbers::pi;
  else if (d < -std::numbers::pi) d += 2 * std::numbers::pi;
  return d;
}

// --- Angles of blocks -------------------------------------------------------------------

namespace {

// Where the packed approximation is taken: the ratio of the smaller to the larger part
// then stays a normal number, and neither part is zero, subnormal or beyond range.
constexpr double FastAngleLow = 1e-150;
constexpr double FastAngleHigh = 1e150;

[[gnu::always_inline]] inline TLanes Select(TLanes mask, TLanes yes, TLanes no) {
  return (TLanes)(((TLaneBits)mask & (TLaneBits)yes) | (~(TLaneBits)mask & (TLaneBits)no));
}

// atan2 on both lanes for parts within the bounds above: atan of the smaller part over the
// larger on [0, 1], by the rational form of Cephes' atan (below 0.66 directly, above it
// around pi/4), then moved to the octant and quadrant of (x, y).
[[gnu::always_inline]] inline TLanes PackedAtan2(TLanes y, TLanes x) {
  const TLanes ax = Magnitudes(x), ay = Magnitudes(y);
  const TLanes steep = (TLanes)(ay > ax);  // the angle lies nearer the imaginary axis
  const TLanes big = Select(steep, ay, ax);
  const TLanes small = Select(steep, ax, ay);
  const TLanes t = small / big;
  const TLanes one{1.0, 1.0};
  const TLanes upper = (TLanes)(t > TLanes{0.66, 0.66});
  const TLanes u = Select(upper, (t - one) / (t + one), t);
  const TLanes z = u * u;
  TLanes p = TLanes{-8.750608600031904122785E-1, -8.750608600031904122785E-1} * z +
             TLanes{-1.615753718733365076637E1, -1.615753718733365076637E1};
  p = p * z + TLanes{-7.500855792314704667340E1, -7.500855792314704667340E1};
  p = p * z + TLanes{-1.228866684490136173410E2, -1.228866684490136173410E2};
  p = p * z + TLanes{-6.485021904942025371773E1, -6.485021904942025371773E1};
  TLanes q = z + TLanes{2.485846490142306297962E1, 2.485846490142306297962E1};
  q = q * z + TLanes{1.650270098316988542046E2, 1.650270098316988542046E2};
  q = q * z + TLanes{4.328810604912902668951E2, 4.328810604912902668951E2};
  q = q * z + TLanes{4.853903996359136964868E2, 4.853903996359136964868E2};
  q = q * z + TLanes{1.945506571482613964425E2, 1.945506571482613964425E2};
  // pi/4 as a double plus the part of pi/4 the double misses.
  constexpr double quarter = 7.85398163397448309616E-1, quarterRest = 3.061616997868382943065E-17;
  const TLanes zero{0.0, 0.0};
  TLanes a = u * (z * p / q) + u;
  a = Select(upper, TLanes{quarter, quarter} + (a + TLanes{quarterRest, quarterRest}), a);
  constexpr double half = 1.57079632679489661923, halfRest = 6.123233995736765886130E-17;
  a = Select(steep, TLanes{half, half} - (a - TLanes{halfRest, halfRest}), a);
  constexpr double pi = 3.14159265358979323846, piRest = 1.2246467991473531772E-16;
  a = Select((TLanes)(x < zero), TLanes{pi, pi} - (a - TLanes{piRest, piRest}), a);
  return Select((TLanes)(y < zero), -a, a);
}

// Both parts of each lane within the bounds (false for NaN).
[[gnu::always_inline]] inline TLanes InFastRange(TLanes y, TLanes x) {
  const TLanes low{FastAngleLow, FastAngleLow}, high{FastAngleHigh, FastAngleHigh};
  const TLanes ax = Magnitudes(x), ay = Magnitudes(y);
  return BothSet(BothSet(AtMost(low, ax), AtMost(ax, high)), BothSet(AtMost(low, ay), AtMost(ay, high)));
}

}  // namespace

void Atan2Block(const double* y, const double* x, double* out, std::size_t n) {
  std::size_t i = 0;
  for (; i + 1 < n; i += 2) {
    const TLanes ys{y[i], y[i + 1]}, xs{x[i], x[i + 1]};
    const TLanes fast = InFastRange(ys, xs);
    const TLanes a = PackedAtan2(ys, xs);
    const TLaneBits bits = (TLaneBits)fast;
    out[i] = bits[0] ? a[0] : std::atan2(y[i], x[i]);
    out[i + 1] = bits[1] ? a[1] : std::atan2(y[i + 1], x[i + 1]);
  }
  if (i < n) {
    const TLanes ys{y[i], 1.0}, xs{x[i], 1.0};
    out[i] = ((TLaneBits)InFastRange(ys, xs))[0] ? PackedAtan2(ys, xs)[0] : std::atan2(y[i], x[i]);
  }
}

void PhaseStepBlock(const TComplex* b, const TComplex* a, double* out, std::size_t n) {
  for (std::size_t i = 0; i < n; i += 2) {
    const std::size_t j = i + 1 < n ? i + 1 : i;
    const TComplex p0 = b[i] * a[i].Conj(), p1 = b[j] * a[j].Conj();
    const TLanes ys{p0.Im, p1.Im}, xs{p0.Re, p1.Re};
    // Within these bounds PhaseStep takes the atan2 of the product too.
    const TLaneBits fast = (TLaneBits)InFastRange(ys, xs);
    const TLanes angle = PackedAtan2(ys, xs);
    out[i] = fast[0] ? angle[0] : PhaseStep(b[i], a[i]);
    if (j != i) out[j] = fast[1] ? angle[1] : PhaseStep(b[j], a[j]);
  }
}
