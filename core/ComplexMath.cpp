#include "core/ComplexMath.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "core/Errors.h"
#include "core/FileIO.h"
#include "core/FloatText.h"
#include "core/Lang.h"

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
