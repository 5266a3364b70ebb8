#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "core/Fft.h"
#include "core/Types.h"

namespace {

using LComplex = std::complex<long double>;

TComplexes RandomData(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  TComplexes v(n);
  for (TComplex& z : v) z = {dist(gen), dist(gen)};
  return v;
}

// Bin k of the forward transform by the definition, in long double. The inverse transform
// of the same data is the forward one read at -k.
LComplex DirectBin(const TComplexes& x, std::size_t k, const std::vector<long double>& cosines,
                   const std::vector<long double>& sines) {
  const std::size_t n = x.size();
  // Plain real arithmetic: the library's complex product is slow without optimisation.
  long double re = 0, im = 0;
  std::size_t j = 0;  // k * i mod n, stepped
  for (std::size_t i = 0; i < n; ++i) {
    re += x[i].Re * cosines[j] - x[i].Im * sines[j];
    im += x[i].Re * sines[j] + x[i].Im * cosines[j];
    j += k;
    if (j >= n) j -= n;
  }
  return {re, im};
}

// Checks both directions against the direct transform, within 1e-9 of the largest bin.
// Up to 4096 points every bin is checked; above, the bins around 0, N/2 and N - 1 and
// every 61st, so that the quadratic reference stays quick under the sanitizers.
template <class Transform>
void ExpectMatchesDirect(std::size_t n, Transform transform) {
  const TComplexes x = RandomData(n, static_cast<unsigned>(n));
  std::vector<long double> cosines(n), sines(n);
  for (std::size_t j = 0; j < n; ++j) {
    const long double angle = -2 * std::numbers::pi_v<long double> * j / n;
    cosines[j] = std::cos(angle);
    sines[j] = std::sin(angle);
  }
  std::vector<std::size_t> bins;
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t fromHalf = k > n / 2 ? k - n / 2 : n / 2 - k;
    if (n <= 4096 || k < 8 || k + 8 >= n || fromHalf < 8 || k % 61 == 0) bins.push_back(k);
  }
  std::vector<LComplex> ref(n);
  std::vector<bool> known(n);
  long double peak = 0;
  for (std::size_t k : bins) {
    for (std::size_t b : {k, (n - k) % n}) {
      if (known[b]) continue;
      ref[b] = DirectBin(x, b, cosines, sines);
      known[b] = true;
      peak = std::max(peak, std::abs(ref[b]));
    }
  }
  const double tolerance = 1e-9 * static_cast<double>(peak);
  for (bool inverse : {false, true}) {
    TComplexes y = x;
    transform(y.data(), inverse);
    double worst = 0;
    for (std::size_t k : bins) {
      const LComplex want = ref[inverse ? (n - k) % n : k];
      worst = std::max(worst, static_cast<double>(std::abs(LComplex(y[k].Re, y[k].Im) - want)));
    }
    EXPECT_LE(worst, tolerance) << "N=" << n << (inverse ? " inverse" : " forward");
  }
}

TEST(Fft, Radix2MatchesDirectTransformForEveryPowerOfTwo) {
  for (std::uint8_t log2n = 1; log2n <= 14; ++log2n) {
    TFftEngine engine;
    ExpectMatchesDirect(std::size_t{1} << log2n,
                        [&](TComplex* d, bool inv) { engine.FftRadix2(d, log2n, inv); });
  }
}

TEST(Fft, BluesteinMatchesDirectTransformForAnyLength) {
  std::vector<std::size_t> lengths;
  for (std::size_t n = 1; n <= 64; ++n) lengths.push_back(n);
  lengths.insert(lengths.end(), {201, 401, 1601});
  TFftEngine engine;
  for (std::size_t n : lengths)
    ExpectMatchesDirect(n, [&](TComplex* d, bool inv) { engine.DftBluestein(d, n, inv); });
}

TEST(Fft, KnownTransformsAndUnscaledRoundTrip) {
  TFftEngine engine;
  // An impulse at 0 has a flat spectrum, exactly.
  TComplexes impulse(16);
  impulse[0] = {1, 0};
  engine.FftRadix2(impulse.data(), 4, false);
  for (const TComplex& z : impulse) EXPECT_EQ(z, TComplex(1, 0));

  // Forward then inverse multiplies by N, for both transforms.
  struct Row {
    std::size_t n;
    bool radix2;
  } rows[] = {{8, true}, {1024, true}, {1, false}, {8, false}, {201, false}, {1000, false}};
  for (const Row& row : rows) {
    const TComplexes x = RandomData(row.n, 7);
    TComplexes y = x;
    for (bool inverse : {false, true}) {
      if (row.radix2)
        engine.FftRadix2(y.data(), static_cast<std::uint8_t>(std::log2(row.n)), inverse);
      else
        engine.DftBluestein(y.data(), row.n, inverse);
    }
    for (std::size_t k = 0; k < row.n; ++k) {
      EXPECT_NEAR(y[k].Re, x[k].Re * row.n, 1e-10 * row.n) << row.n << " k=" << k;
      EXPECT_NEAR(y[k].Im, x[k].Im * row.n, 1e-10 * row.n) << row.n << " k=" << k;
    }
  }

  // One point: the data as it is.
  TComplexes one{{0.3, -0.7}};
  engine.DftBluestein(one.data(), 1, false);
  EXPECT_NEAR(one[0].Re, 0.3, 1e-15);
  EXPECT_NEAR(one[0].Im, -0.7, 1e-15);
}

TEST(Fft, SharedEngineGivesTheSameResultsAsFreshEngines) {
  // Lengths and directions alternate, so every cache must notice when it no longer fits.
  struct Step {
    std::size_t n;
    bool radix2;
    bool inverse;
  } steps[] = {{201, false, false}, {401, false, false}, {201, false, true},
               {201, false, false}, {256, true, false},  {201, false, true},
               {64, true, true},    {256, false, false}, {100, false, true},
               {401, false, true},  {1024, true, false}, {1, false, false}};
  TFftEngine shared;
  for (const Step& s : steps) {
    const TComplexes x = RandomData(s.n, 11);
    TComplexes a = x, b = x;
    TFftEngine fresh;
    if (s.radix2) {
      const auto log2n = static_cast<std::uint8_t>(std::log2(s.n));
      shared.FftRadix2(a.data(), log2n, s.inverse);
      fresh.FftRadix2(b.data(), log2n, s.inverse);
    } else {
      shared.DftBluestein(a.data(), s.n, s.inverse);
      fresh.DftBluestein(b.data(), s.n, s.inverse);
    }
    EXPECT_EQ(a, b) << "N=" << s.n << (s.radix2 ? " radix-2" : " Bluestein")
                    << (s.inverse ? " inverse" : " forward");
  }
}

TEST(Fft, ThreadEngineFunctionsMatchAnExplicitEngine) {
  const TComplexes x = RandomData(201, 3);
  TComplexes a = x, b = x;
  DftBluestein(a.data(), 201, true);
  TFftEngine engine;
  engine.DftBluestein(b.data(), 201, true);
  EXPECT_EQ(a, b);

  TComplexes c = RandomData(32, 4), d = c;
  FftRadix2(c.data(), 5, false);
  engine.FftRadix2(d.data(), 5, false);
  EXPECT_EQ(c, d);

  // Lengths the transforms do not take leave the data alone.
  TComplexes e = x;
  DftBluestein(e.data(), 0, false);
  DftBluestein(e.data(), -5, false);
  FftRadix2(e.data(), 0, false);
  EXPECT_EQ(e, x);
}

}  // namespace
