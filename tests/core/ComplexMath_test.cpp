#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "core/ComplexMath.h"
#include "core/DbAngle.h"

namespace {

constexpr double Deg = std::numbers::pi / 180.0;

TComplex C(double re, double im) { return {re, im}; }

TMatrix2x2 M(TComplex a, TComplex b, TComplex c, TComplex d) { return {{a, b, c, d}}; }

// Element-wise closeness relative to the larger element of the expected matrix.
testing::AssertionResult Near(const TMatrix2x2& got, const TMatrix2x2& want, double rel) {
  double scale = 0;
  for (const TComplex& z : want.E) scale = std::max(scale, z.Abs());
  for (int i = 0; i < 4; ++i) {
    if (!((got.E[i] - want.E[i]).Abs() <= rel * scale))
      return testing::AssertionFailure()
             << "element " << i << ": got (" << got.E[i].Re << ", " << got.E[i].Im
             << ") want (" << want.E[i].Re << ", " << want.E[i].Im << ")";
  }
  return testing::AssertionSuccess();
}

TMatrix2x2 RandomMatrix(std::mt19937& gen, double scale = 1.0) {
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  TMatrix2x2 m;
  for (TComplex& z : m.E) z = C(dist(gen) * scale, dist(gen) * scale);
  return m;
}

const TMatrix2x2 Identity = M(C(1, 0), C(0, 0), C(0, 0), C(1, 0));

// The textbook cascade of two S matrices (port 2 of a to port 1 of b), independent of T.
TMatrix2x2 CascadeS(const TMatrix2x2& a, const TMatrix2x2& b) {
  const TComplex den = TComplex(1) - a(1, 1) * b(0, 0);
  TMatrix2x2 s;
  s(0, 0) = a(0, 0) + a(0, 1) * b(0, 0) * a(1, 0) / den;
  s(0, 1) = a(0, 1) * b(0, 1) / den;
  s(1, 0) = a(1, 0) * b(1, 0) / den;
  s(1, 1) = b(1, 1) + b(1, 0) * a(1, 1) * b(0, 1) / den;
  return s;
}

TEST(Matrix2x2, ProductDifferenceAndInverse) {
  const TMatrix2x2 a = M(C(1, 1), C(2, 0), C(0, 0), C(0, -1));
  const TMatrix2x2 b = M(C(1, 0), C(0, 1), C(3, 0), C(1, -1));
  EXPECT_EQ(MatrixMultiply2x2(a, b), M(C(7, 1), C(1, -1), C(0, -3), C(-1, -1)));
  EXPECT_EQ(MatrixSubtract2x2(a, b), M(C(0, 1), C(2, -1), C(-3, 0), C(-1, 0)));

  // The inverse holds also where |det|^2 leaves the range of a double.
  std::mt19937 gen(1);
  for (double scale : {1.0, 1e-150, 1e150}) {
    for (int i = 0; i < 20; ++i) {
      const TMatrix2x2 m = RandomMatrix(gen, scale);
      const TMatrix2x2 inv = MatrixInverse2x2(m);
      EXPECT_TRUE(Near(MatrixMultiply2x2(m, inv), Identity, 1e-9)) << "scale " << scale;
      EXPECT_TRUE(Near(MatrixMultiply2x2(inv, m), Identity, 1e-9)) << "scale " << scale;
    }
  }

  const TMatrix2x2 singular = MatrixInverse2x2(M(C(1, 0), C(2, 0), C(2, 0), C(4, 0)));
  for (const TComplex& z : singular.E) EXPECT_FALSE(std::isfinite(z.Re) && std::isfinite(z.Im));
}

TEST(SToT, FollowsTheWaveConvention) {
  // (a1, b1) = T (b2, a2) for any incident waves, with b = S a.
  std::mt19937 gen(2);
  for (int i = 0; i < 20; ++i) {
    const TMatrix2x2 s = RandomMatrix(gen);
    const TMatrix2x2 waves = RandomMatrix(gen);
    const TComplex a1 = waves.E[0], a2 = waves.E[1];
    const TComplex b1 = s(0, 0) * a1 + s(0, 1) * a2;
    const TComplex b2 = s(1, 0) * a1 + s(1, 1) * a2;
    const TMatrix2x2 t = SToT(s);
    EXPECT_LT((t(0, 0) * b2 + t(0, 1) * a2 - a1).Abs(), 1e-9 * (1 + a1.Abs() / s(1, 0).Abs()));
    EXPECT_LT((t(1, 0) * b2 + t(1, 1) * a2 - b1).Abs(), 1e-9 * (1 + b1.Abs() / s(1, 0).Abs()));
  }
}

TEST(SToT, RoundTripsAndSubstitutesAZeroDivisor) {
  std::mt19937 gen(3);
  for (int i = 0; i < 50; ++i) {
    const TMatrix2x2 s = RandomMatrix(gen);
    EXPECT_TRUE(Near(TToS(SToT(s)), s, 1e-12));
    const TMatrix2x2 t = RandomMatrix(gen);
    EXPECT_TRUE(Near(SToT(TToS(t)), t, 1e-12));
  }

  // A network that does not transmit comes back transmitting 1e-9; the rest is kept
  // (S12 only to the precision left after passing through terms of size 1e9).
  const TMatrix2x2 open = M(C(0.9, 0.1), C(0, 0), C(0, 0), C(-0.5, 0.5));
  const TMatrix2x2 back = TToS(SToT(open));
  EXPECT_TRUE(Near(back, M(C(0.9, 0.1), C(0, 0), C(1e-9, 0), C(-0.5, 0.5)), 1e-6));
  EXPECT_NEAR(back(1, 0).Re, 1e-9, 1e-24);
  EXPECT_EQ(back(1, 0).Im, 0);
  // Below the zero threshold counts as zero too.
  EXPECT_EQ(SToT(M(C(0.9, 0.1), C(0, 0), C(1e-13, -1e-13), C(-0.5, 0.5))), SToT(open));
  const TMatrix2x2 fromZeroT11 = TToS(M(C(0, 0), C(1, 0), C(2, 0), C(3, 0)));
  EXPECT_NEAR(fromZeroT11(1, 0).Re, 1e9, 1e-6);
  EXPECT_NEAR(fromZeroT11(0, 0).Re, 2e9, 1e-6);
}

TEST(SToT, ProductOfTMatricesIsTheCascade) {
  const TMatrix2x2 thru = M(C(0, 0), C(1, 0), C(1, 0), C(0, 0));
  std::mt19937 gen(4);
  for (int i = 0; i < 50; ++i) {
    const TMatrix2x2 a = RandomMatrix(gen, 0.7);
    const TMatrix2x2 b = RandomMatrix(gen, 0.7);
    const TMatrix2x2 ta = SToT(a), tb = SToT(b);
    const TMatrix2x2 cascade = TToS(MatrixMultiply2x2(ta, tb));
    EXPECT_TRUE(Near(cascade, CascadeS(a, b), 1e-9));
    // A zero-length thru on either side changes nothing.
    EXPECT_TRUE(Near(TToS(MatrixMultiply2x2(SToT(thru), ta)), a, 1e-12));
    EXPECT_TRUE(Near(TToS(MatrixMultiply2x2(ta, SToT(thru))), a, 1e-12));
    // Removing a known network from either side gives back the other.
    const TMatrix2x2 tc = SToT(cascade);
    EXPECT_TRUE(Near(TToS(MatrixMultiply2x2(MatrixInverse2x2(ta), tc)), b, 1e-8));
    EXPECT_TRUE(Near(TToS(MatrixMultiply2x2(tc, MatrixInverse2x2(tb))), a, 1e-8));
  }
}

TEST(InterpolateComplex, MagnitudeAndShortPhaseOrLinearAtZero) {
  struct Row {
    TComplex a, b;
    double t;
    TComplex want;
  } rows[] = {
      {TComplex::Polar(1, 170 * Deg), TComplex::Polar(1, -170 * Deg), 0.5, C(-1, 0)},
      {TComplex::Polar(1, -170 * Deg), TComplex::Polar(1, 170 * Deg), 0.25,
       TComplex::Polar(1, -175 * Deg)},
      {TComplex::Polar(2, 10 * Deg), TComplex::Polar(4, 50 * Deg), 0.5,
       TComplex::Polar(3, 30 * Deg)},
      {TComplex::Polar(2, 10 * Deg), TComplex::Polar(4, 50 * Deg), 0, TComplex::Polar(2, 10 * Deg)},
      {TComplex::Polar(2, 10 * Deg), TComplex::Polar(4, 50 * Deg), 1, TComplex::Polar(4, 50 * Deg)},
      {C(1, 0), C(-1, 0), 0.5, C(0, 1)},
      // A zero end: straight line in re and im.
      {C(0, 0), C(-2, 4), 0.25, C(-0.5, 1)},
      {C(-2, 4), C(1e-13, 0), 0.5, C(-1, 2)},
  };
  for (const Row& r : rows) {
    const TComplex got = InterpolateComplex(r.a, r.b, r.t);
    EXPECT_NEAR(got.Re, r.want.Re, 1e-12) << r.a.Re << "," << r.a.Im << " t=" << r.t;
    EXPECT_NEAR(got.Im, r.want.Im, 1e-12) << r.a.Re << "," << r.a.Im << " t=" << r.t;
  }
}

TEST(ComplexSqrtUnwrapped, RootsFollowTheUnwrappedPhase) {
  struct Row {
    std::vector<TComplex> in;
    std::vector<TComplex> want;
  } rows[] = {
      // One full turn: the roots keep turning instead of jumping back.
      {{TComplex::Polar(4, 0), TComplex::Polar(1, -120 * Deg), TComplex::Polar(9, 120 * Deg),
        TComplex::Polar(16, 0)},
       {TComplex::Polar(2, 0), TComplex::Polar(1, -60 * Deg), TComplex::Polar(3, -120 * Deg),
        TComplex::Polar(4, -180 * Deg)}},
      {{C(-1, 0)}, {C(0, 1)}},
      // Zeros: the first non-zero element starts at its own angle, and after a zero the
      // phase continues from the element before it.
      {{C(0, 0), C(-4, 0), C(0, 0), TComplex::Polar(4, -170 * Deg)},
       {C(0, 0), C(0, 2), C(0, 0), TComplex::Polar(2, 95 * Deg)}},
      {{}, {}},
  };
  for (const Row& r : rows) {
    std::vector<TComplex> v = r.in;
    ComplexSqrtUnwrapped(v);
    ASSERT_EQ(v.size(), r.want.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
      EXPECT_NEAR(v[i].Re, r.want[i].Re, 1e-12) << "element " << i;
      EXPECT_NEAR(v[i].Im, r.want[i].Im, 1e-12) << "element " << i;
      const TComplex square = v[i] * v[i];
      EXPECT_NEAR(square.Re, r.in[i].Re, 1e-12) << "element " << i;
      EXPECT_NEAR(square.Im, r.in[i].Im, 1e-12) << "element " << i;
    }
  }

  // A phase turning 7 degrees a step over many turns: the roots turn 3.5 degrees a step
  // and never jump to the other root.
  std::vector<TComplex> sweep;
  for (int i = 0; i < 400; ++i) sweep.push_back(TComplex::Polar(1 + i * 0.01, -i * 7 * Deg));
  ComplexSqrtUnwrapped(sweep);
  for (std::size_t i = 1; i < sweep.size(); ++i)
    EXPECT_NEAR((sweep[i] * sweep[i - 1].Conj()).Arg(), -3.5 * Deg, 1e-9) << "element " << i;
}

TEST(VectorHelpers, MeanMinMaxAndSubtract) {
  EXPECT_EQ(VectorMean(TDoubles{1, 2, 3}), 2);
  EXPECT_EQ(VectorMean(TDoubles{-4.5}), -4.5);
  EXPECT_TRUE(std::isnan(VectorMean(TDoubles{})));

  double lo = 0, hi = 0;
  VectorMinMax(TDoubles{3, -1, 7, 2}, lo, hi);
  EXPECT_EQ(lo, -1);
  EXPECT_EQ(hi, 7);
  VectorMinMax(TDoubles{5}, lo, hi);
  EXPECT_EQ(lo, 5);
  EXPECT_EQ(hi, 5);
  VectorMinMax(TDoubles{}, lo, hi);
  EXPECT_TRUE(std::isnan(lo) && std::isnan(hi));

  TDoubles a{10, 20, 30};
  VectorSubtract(a, TDoubles{1, 2, 3, 4});
  EXPECT_EQ(a, (TDoubles{9, 18, 27}));
  VectorSubtract(a, TDoubles{9});  // only the indexes both have
  EXPECT_EQ(a, (TDoubles{0, 18, 27}));
}

}  // namespace

// --- The hot paths' division by a reciprocal taken once, against the scaled division ----

namespace {

// Equal as today's division gives it where that is not a finite number (the same parts NaN,
// the same infinities); within 1e-12 of its magnitude where it is.
testing::AssertionResult SameAsDivision(const TComplex& got, const TComplex& want) {
  const bool finite = std::isfinite(want.Re) && std::isfinite(want.Im);
  if (!finite) {
    auto same = [](double x, double y) { return std::isnan(x) ? std::isnan(y) : x == y; };
    if (same(want.Re, got.Re) && same(want.Im, got.Im)) return testing::AssertionSuccess();
  } else {
    // A zero quotient keeps the signs the division gives it.
    const double scale = want.Abs();
    auto part = [&](double x, double y) {
      return scale == 0 ? x == 0 && std::signbit(x) == std::signbit(y) : std::fabs(x - y) <= 1e-12 * scale;
    };
    if (part(got.Re, want.Re) && part(got.Im, want.Im)) return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "(" << got.Re << ", " << got.Im << ") instead of (" << want.Re << ", "
                                     << want.Im << ")";
}

}  // namespace

TEST(FastDivision, MatchesTheScaledDivisionAcrossTheDoubleRange) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double tiny = std::numeric_limits<double>::denorm_min();
  const double big = std::numeric_limits<double>::max();
  const std::vector<TComplex> values = {
      C(0, 0),       C(-0.0, 0),       C(0, -0.0),     C(1, 0),         C(0, 1),        C(0.3, -0.7),
      C(-2.5, 1e-9), C(1e-300, 2e-300), C(tiny, 0),    C(tiny, -tiny),  C(3e-310, 1),   C(1e300, -1e300),
      C(big, big),   C(1e154, 1e154),  C(1e-154, 0),   C(inf, 0),       C(0, -inf),     C(inf, inf),
      C(nan, 0),     C(1, nan),        C(nan, nan),    C(-inf, 1),      C(5e-324, 1e308)};
  for (const TComplex& a : values) {
    for (const TComplex& b : values) {
      EXPECT_TRUE(SameAsDivision(Divide(a, b), a / b)) << "(" << a.Re << ", " << a.Im << ") / (" << b.Re << ", "
                                                       << b.Im << ")";
      const TDivisor kept(b);
      EXPECT_TRUE(SameAsDivision(Divide(a, kept), a / b));
    }
  }
  std::mt19937_64 random(80);
  std::uniform_real_distribution<double> part(-1, 1);
  std::uniform_int_distribution<int> decade(-200, 200);
  for (int k = 0; k < 20000; ++k) {
    const TComplex a(part(random) * std::pow(10.0, decade(random)), part(random) * std::pow(10.0, decade(random)));
    const TComplex b(part(random) * std::pow(10.0, decade(random)), part(random) * std::pow(10.0, decade(random)));
    ASSERT_TRUE(SameAsDivision(Divide(a, b), a / b)) << k;
  }
}

TEST(PhaseStep, MatchesTheDifferenceOfTheTwoAngles) {
  auto direct = [](const TComplex& b, const TComplex& a) {
    double d = b.Arg() - a.Arg();
    if (d > std::numbers::pi) d -= 2 * std::numbers::pi;
    if (d < -std::numbers::pi) d += 2 * std::numbers::pi;
    return d;
  };
  // Exact half turns, quarter turns, the axis signs, and values far apart in size.
  const std::vector<std::pair<TComplex, TComplex>> cases = {
      {C(-1, 0), C(1, 0)},       {C(1, 0), C(-1, 0)},       {C(-1, 0), C(-1, 0)},      {C(0, 1), C(1, 0)},
      {C(1, 0), C(0, 1)},        {C(-1, -0.0), C(1, 0)},    {C(-1, 1e-300), C(1, 0)},  {C(0.3, -0.4), C(-0.5, 0.2)},
      {C(1e150, 1e150), C(1e-150, -1e-150)}, {C(1e200, 1), C(1e200, -1)},   {C(1e-200, 1e-200), C(3e-170, 1)},
      {C(1e300, 0), C(1e300, 1e300)},        {C(5e-320, 1), C(1, 5e-320)}};
  for (const auto& [b, a] : cases)
    EXPECT_NEAR(PhaseStep(b, a), direct(b, a), 1e-15) << b.Re << " " << b.Im << " / " << a.Re << " " << a.Im;

  std::mt19937_64 random(81);
  std::uniform_real_distribution<double> angle(-std::numbers::pi, std::numbers::pi);
  std::uniform_real_distribution<double> size(1e-6, 10);
  for (int k = 0; k < 100000; ++k) {
    // One draw after the other: the order a call's arguments are evaluated in is the
    // compiler's, and the cases must not depend on it.
    const double aAngle = angle(random), aSize = size(random);
    const double bAngle = angle(random), bSize = size(random);
    const TComplex a = TComplex::Polar(aSize, aAngle);
    const TComplex b = TComplex::Polar(bSize, bAngle);
    const double want = direct(b, a);
    double got = PhaseStep(b, a);
    // Within a few ulps of a half turn, -pi and pi are the same step.
    if (std::fabs(std::fabs(want) - std::numbers::pi) < 1e-14 && got * want < 0) got = -got;
    ASSERT_NEAR(got, want, 1e-15) << k;
  }
}

namespace {

// The block forms this processor can take; the one chosen at start is back afterwards.
struct TBlockPathsUnderTest {
  std::vector<TBlockPath> Available;
  TBlockPath Chosen = BlockPathAvailable(TBlockPath::Avx2) ? TBlockPath::Avx2 : TBlockPath::Baseline;
  TBlockPathsUnderTest() {
    for (TBlockPath path : {TBlockPath::Baseline, TBlockPath::Avx2})
      if (BlockPathAvailable(path)) Available.push_back(path);
  }
  ~TBlockPathsUnderTest() { UseBlockPath(Chosen); }
};

bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Runs a block form, `run(out, n)`, on every path this processor can take and over every
// length given: the word past the end stays, every path gives the same bits over the full
// length, and `check(out, n)` judges each run's results. A fatal failure ends the walk.
template <class Run, class Check>
void OnEveryPathAndLength(std::initializer_list<std::size_t> lengths, std::size_t full, Run run, Check check) {
  TBlockPathsUnderTest paths;
  std::vector<double> first;
  for (TBlockPath path : paths.Available) {
    SCOPED_TRACE(static_cast<int>(path));
    UseBlockPath(path);
    for (std::size_t n : lengths) {
      std::vector<double> out(n + 1, 42.0);
      run(out.data(), n);
      EXPECT_EQ(out[n], 42.0) << "wrote past the end";
      if (n == full) {
        if (first.empty()) first = out;
        else ASSERT_TRUE(SameBits(out, first)) << "the forms disagree";
      }
      check(out, n);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

}  // namespace

// The packed angles against the library, over a table of the values where an
// approximation goes wrong first: both signed zeros on every side of the branch cut, the
// axes, subnormals, the bounds of the packed form, the largest values, infinities and NaN.
// Outside the packed form's bounds the result must be the library's bit for bit. Every
// form the processor can take is run, and each must give the scalar kernel's bits.
TEST(Atan2Block, EqualsTheLibrarysAtan2) {
  constexpr double Inf = std::numeric_limits<double>::infinity();
  constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
  const double Max = std::numeric_limits<double>::max();
  const double Tiny = std::numeric_limits<double>::denorm_min();
  const double Min = std::numeric_limits<double>::min();
  const double parts[] = {0.0,   -0.0,  1.0,   -1.0,   0.5,    -3.0,   1e-150, -1e-150, 0.99e-150, 1e150,
                          -1e150, 1.01e150, Tiny, -Tiny, Min,    -Min,   1e-300, Max,     -Max,      Inf,
                          -Inf,  NaN,   0.66,  1.0 / 0.66, 0.4142135623730950, 2.414213562373095, 1e-17, 7e16};
  std::vector<double> ys, xs;
  for (double y : parts)
    for (double x : parts) {
      ys.push_back(y);
      xs.push_back(x);
    }
  std::mt19937_64 random(86);
  std::uniform_real_distribution<double> unit(-1, 1);
  std::uniform_int_distribution<int> decade(-160, 160);
  for (int k = 0; k < 200000; ++k) {
    ys.push_back(unit(random) * std::pow(10.0, decade(random) / (k % 2 ? 1 : 40)));
    xs.push_back(unit(random) * std::pow(10.0, decade(random) / (k % 2 ? 1 : 40)));
  }
  // Every length, so the odd ones at the end are taken too.
  OnEveryPathAndLength(
      {ys.size(), ys.size() - 1, ys.size() - 2, ys.size() - 3, std::size_t{1}, std::size_t{0}}, ys.size(),
      [&](double* out, std::size_t n) { Atan2Block(ys.data(), xs.data(), out, n); },
      [&](const std::vector<double>& out, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
          const double kernel = Angle(ys[i], xs[i]);
          ASSERT_TRUE(std::memcmp(&out[i], &kernel, sizeof kernel) == 0 || (std::isnan(kernel) && std::isnan(out[i])))
              << ys[i] << " " << xs[i] << ": " << out[i] << " not the kernel's " << kernel;
          const double want = std::atan2(ys[i], xs[i]);
          const bool packed = std::fabs(xs[i]) >= 1e-150 && std::fabs(xs[i]) <= 1e150 &&
                              std::fabs(ys[i]) >= 1e-150 && std::fabs(ys[i]) <= 1e150;
          if (!packed) {
            ASSERT_TRUE(std::memcmp(&out[i], &want, sizeof want) == 0 || (std::isnan(want) && std::isnan(out[i])))
                << ys[i] << " " << xs[i] << ": " << out[i] << " not " << want;
          } else {
            ASSERT_LE(std::fabs(out[i] - want), 1e-15 * std::fabs(want)) << ys[i] << " " << xs[i];
          }
        }
      });
}

TEST(PhaseStepBlock, EqualsPhaseStep) {
  constexpr double Inf = std::numeric_limits<double>::infinity();
  constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
  std::vector<TComplex> bs = {C(-1, 0),   C(-1, -0.0), C(-1, 1e-300), C(0.3, -0.4), C(1e150, 1e150), C(1e200, 1),
                              C(5e-320, 1), C(0, 0),   C(NaN, 1),    C(Inf, 0),    C(1, 1e-160),     C(-2, 3)};
  std::vector<TComplex> as = {C(1, 0),     C(1, 0),     C(1, 0),       C(-0.5, 0.2), C(1e-150, -1e-150), C(1e200, -1),
                              C(1, 5e-320), C(1, 1),     C(1, 1),      C(1, 1),      C(1, 0),            C(-2, -3)};
  std::mt19937_64 random(8686);
  std::uniform_real_distribution<double> angle(-std::numbers::pi, std::numbers::pi);
  std::uniform_real_distribution<double> size(1e-6, 10);
  for (int k = 0; k < 100001; ++k) {
    bs.push_back(TComplex::Polar(size(random), angle(random)));
    as.push_back(TComplex::Polar(size(random), angle(random)));
  }
  // Lengths that leave every remainder after the packed steps.
  OnEveryPathAndLength(
      {bs.size(), bs.size() - 1, bs.size() - 2, bs.size() - 3}, bs.size(),
      [&](double* out, std::size_t n) { PhaseStepBlock(bs.data(), as.data(), out, n); },
      [&](const std::vector<double>& out, std::size_t n) {
        // The group delay of a live point and of a recalculated one rest on this equality.
        for (std::size_t i = 0; i < n; ++i) {
          const double want = PhaseStep(bs[i], as[i]);
          if (std::isnan(want)) {
            EXPECT_TRUE(std::isnan(out[i])) << i;
            continue;
          }
          ASSERT_TRUE(std::memcmp(&out[i], &want, sizeof want) == 0) << i << ": " << out[i] << " not " << want;
        }
      });
}
