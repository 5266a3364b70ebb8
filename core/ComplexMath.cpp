#include "core/ComplexMath.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "core/AngleLanes.h"
#include "core/DbAngle.h"
#include "core/Lanes.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr TComplex ZeroDivisorSubstitute{1e-9, 0.0};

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

TMatrix2x2 RenormalizeS2x2(const TMatrix2x2& s, const double from[2], const double to[2]) {
  TMatrix2x2 gamma, scale, identity;
  for (int port = 0; port < 2; ++port) {
    gamma(port, port) = TComplex((to[port] - from[port]) / (to[port] + from[port]));
    scale(port, port) = TComplex(2.0 * std::sqrt(from[port] * to[port]) / (from[port] + to[port]));
    identity(port, port) = TComplex(1.0);
  }
  const TMatrix2x2 reflected = MatrixInverse2x2(MatrixSubtract2x2(identity, MatrixMultiply2x2(gamma, s)));
  TMatrix2x2 n = MatrixMultiply2x2(MatrixInverse2x2(scale), MatrixSubtract2x2(s, gamma));
  return MatrixMultiply2x2(MatrixMultiply2x2(n, reflected), scale);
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
  if (size >= 0x1p-960 && size <= 0x1p1000 && p.Im != 0) return Angle(p.Im, p.Re);
  double d = Angle(b) - Angle(a);
  if (d > std::numbers::pi) d -= 2 * std::numbers::pi;
  else if (d < -std::numbers::pi) d += 2 * std::numbers::pi;
  return d;
}

// --- Angles of blocks -------------------------------------------------------------------

namespace {

using namespace AngleLanes;

// Four lanes for the AVX2 form of the blocks; the kernels of AngleLanes.h serve two lanes and
// four alike, so both forms round every lane as the scalar Angle() does and give its bits.
typedef double TLanes4 __attribute__((vector_size(32)));

void Atan2BlockBaseline(const double* y, const double* x, double* out, std::size_t n) {
  std::size_t i = 0;
  for (; i + 1 < n; i += 2) {
    const TLanes ys{y[i], y[i + 1]}, xs{x[i], x[i + 1]};
    decltype(ys < xs) fast;
    InFastRange(fast, ys, xs);
    TLanes a;
    PackedAtan2(a, ys, xs);
    out[i] = fast[0] ? a[0] : std::atan2(y[i], x[i]);
    out[i + 1] = fast[1] ? a[1] : std::atan2(y[i + 1], x[i + 1]);
  }
  if (i < n) {
    const TLanes ys{y[i], 1.0}, xs{x[i], 1.0};
    decltype(ys < xs) fast;
    InFastRange(fast, ys, xs);
    TLanes a;
    PackedAtan2(a, ys, xs);
    out[i] = fast[0] ? a[0] : std::atan2(y[i], x[i]);
  }
}

void PhaseStepBlockBaseline(const TComplex* b, const TComplex* a, double* out, std::size_t n) {
  for (std::size_t i = 0; i < n; i += 2) {
    const std::size_t j = i + 1 < n ? i + 1 : i;
    const TComplex p0 = b[i] * a[i].Conj(), p1 = b[j] * a[j].Conj();
    const TLanes ys{p0.Im, p1.Im}, xs{p0.Re, p1.Re};
    // Within these bounds PhaseStep takes the same angle of the product.
    decltype(ys < xs) fast;
    InFastRange(fast, ys, xs);
    TLanes angle;
    PackedAtan2(angle, ys, xs);
    out[i] = fast[0] ? angle[0] : PhaseStep(b[i], a[i]);
    if (j != i) out[j] = fast[1] ? angle[1] : PhaseStep(b[j], a[j]);
  }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KVEZO_AVX2_BLOCKS 1

[[gnu::target("avx2")]] void Atan2BlockAvx2(const double* y, const double* x, double* out, std::size_t n) {
  std::size_t i = 0;
  for (; i + 3 < n; i += 4) {
    TLanes4 ys, xs;
    std::memcpy(&ys, y + i, sizeof ys);
    std::memcpy(&xs, x + i, sizeof xs);
    decltype(ys < xs) fast;
    InFastRange(fast, ys, xs);
    TLanes4 a;
    PackedAtan2(a, ys, xs);
    std::memcpy(out + i, &a, sizeof a);
    const int packed = _mm256_movemask_pd((TLanes4)fast);
    if (packed != 0xF)
      for (int k = 0; k < 4; ++k)
        if (!(packed >> k & 1)) out[i + k] = std::atan2(y[i + k], x[i + k]);
  }
  Atan2BlockBaseline(y + i, x + i, out + i, n - i);
}

[[gnu::target("avx2")]] void PhaseStepBlockAvx2(const TComplex* b, const TComplex* a, double* out, std::size_t n) {
  static_assert(sizeof(TComplex) == 2 * sizeof(double));
  std::size_t i = 0;
  for (; i + 3 < n; i += 4) {
    // Two points per vector, real and imaginary parts interleaved; the parts are gathered
    // as points i, i+2, i+1, i+3 and the angles put back in order at the end.
    TLanes4 b01, b23, a01, a23;
    std::memcpy(&b01, &b[i], sizeof b01);
    std::memcpy(&b23, &b[i + 2], sizeof b23);
    std::memcpy(&a01, &a[i], sizeof a01);
    std::memcpy(&a23, &a[i + 2], sizeof a23);
    const TLanes4 bRe = _mm256_unpacklo_pd(b01, b23), bIm = _mm256_unpackhi_pd(b01, b23);
    const TLanes4 aRe = _mm256_unpacklo_pd(a01, a23), aIm = _mm256_unpackhi_pd(a01, a23);
    // b * conj(a) as TComplex computes it, term for term.
    const TLanes4 re = bRe * aRe - bIm * -aIm;
    const TLanes4 im = bRe * -aIm + bIm * aRe;
    decltype(im < re) fast;
    InFastRange(fast, im, re);
    TLanes4 angle;
    PackedAtan2(angle, im, re);
    angle = _mm256_permute4x64_pd(angle, 0xD8);
    std::memcpy(out + i, &angle, sizeof angle);
    const int packed = _mm256_movemask_pd(_mm256_permute4x64_pd((TLanes4)fast, 0xD8));
    if (packed != 0xF)
      for (int k = 0; k < 4; ++k)
        if (!(packed >> k & 1)) out[i + k] = PhaseStep(b[i + k], a[i + k]);
  }
  PhaseStepBlockBaseline(b + i, a + i, out + i, n - i);
}

bool ProcessorHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
#else
bool ProcessorHasAvx2() { return false; }
#endif

std::atomic<bool> TakeAvx2{ProcessorHasAvx2()};

}  // namespace

bool BlockPathAvailable(TBlockPath path) {
  static const bool avx2 = ProcessorHasAvx2();
  return path == TBlockPath::Baseline || avx2;
}

bool UseBlockPath(TBlockPath path) {
  if (!BlockPathAvailable(path)) return false;
  TakeAvx2.store(path == TBlockPath::Avx2, std::memory_order_relaxed);
  return true;
}

TBlockPath ChosenBlockPath() {
  return TakeAvx2.load(std::memory_order_relaxed) ? TBlockPath::Avx2 : TBlockPath::Baseline;
}

void Atan2Block(const double* y, const double* x, double* out, std::size_t n) {
#ifdef KVEZO_AVX2_BLOCKS
  if (TakeAvx2.load(std::memory_order_relaxed)) return Atan2BlockAvx2(y, x, out, n);
#endif
  Atan2BlockBaseline(y, x, out, n);
}

void PhaseStepBlock(const TComplex* b, const TComplex* a, double* out, std::size_t n) {
#ifdef KVEZO_AVX2_BLOCKS
  if (TakeAvx2.load(std::memory_order_relaxed)) return PhaseStepBlockAvx2(b, a, out, n);
#endif
  PhaseStepBlockBaseline(b, a, out, n);
}
