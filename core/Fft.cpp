/*
 * Computes discrete Fourier transforms in place, by radix-2 butterflies for powers of two and by a
 * chirp convolution, itself three radix-2 transforms on a padded array, for other lengths. Neither
 * direction is scaled, so forward then inverse multiplies the data by its length. An engine keeps
 * its tables between calls and rebuilds them when the length changes; the free functions share one
 * engine per thread, so they need no lock.
 */
#include "core/Fft.h"

#include <array>
#include <cmath>
#include <numbers>
#include <utility>

namespace {

// root[k] = e^(-i pi / 2^k). The twiddles are products of these along a binary tree.
const std::array<TComplex, 32>& Roots() {
  static const std::array<TComplex, 32> roots = [] {
    std::array<TComplex, 32> r{};
    // Set by hand to be exact: a sine or cosine of rounded pi would leave a tiny residue where
    // zero belongs.
    r[0] = {-1.0, 0.0};
    r[1] = {0.0, -1.0};
    for (int k = 2; k < 32; ++k) {
      const long double angle = std::numbers::pi_v<long double> / std::ldexp(1.0L, k);
      r[k] = {static_cast<double>(std::cos(angle)), static_cast<double>(-std::sin(angle))};
    }
    return r;
  }();
  return roots;
}

constexpr std::array<std::uint8_t, 256> MakeBitReverse() {
  std::array<std::uint8_t, 256> t{};
  for (unsigned b = 0; b < 256; ++b) {
    unsigned r = 0;
    for (int bit = 0; bit < 8; ++bit)
      if (b & (1u << bit)) r |= 0x80u >> bit;
    t[b] = static_cast<std::uint8_t>(r);
  }
  return t;
}

constexpr std::array<std::uint8_t, 256> BitReverse = MakeBitReverse();

std::uint32_t Reverse32(std::uint32_t i) {
  return (std::uint32_t{BitReverse[i & 0xFF]} << 24) | (std::uint32_t{BitReverse[(i >> 8) & 0xFF]} << 16) |
         (std::uint32_t{BitReverse[(i >> 16) & 0xFF]} << 8) | std::uint32_t{BitReverse[i >> 24]};
}

}  // namespace

void TFftEngine::FftPrepareTwiddles(std::size_t half) {
  const auto& root = Roots();
  Twiddles.assign(half, TComplex{});
  if (half == 0) return;
  Twiddles[0] = {1.0, 0.0};
  int k = 1;
  // Each pass fills the entries midway between those already set, giving Twiddles[j] = e^(-i pi j
  // / half) for a power of two. With half = 4, entry 2 is root[1], then entries 1 and 3 are
  // entries 0 and 2 times root[2].
  for (std::size_t c = half; c > 1 && k < 32; c /= 2, ++k) {
    const std::size_t b = c / 2;
    for (std::size_t d = 0; d + b < half; d += c) Twiddles[d + b] = Twiddles[d] * root[k];
  }
}

void TFftEngine::FftRadix2(TComplex* data, std::uint8_t log2n, bool inverse) {
  // Data stays unchanged here; a zero would also make the shift by 32 - log2n below undefined.
  if (log2n == 0 || log2n > 31) return;
  const std::size_t n = std::size_t{1} << log2n;
  if (Twiddles.size() != n / 2) FftPrepareTwiddles(n / 2);

  // The first and last index reverse to themselves, and i < j swaps each pair once: for n = 8, 1
  // trades with 4.
  for (std::uint32_t i = 1; i + 1 < n; ++i) {
    const std::uint32_t j = Reverse32(i) >> (32 - log2n);
    if (i < j) std::swap(data[i], data[j]);
  }

  // Block by block, each block's butterflies in address order: every stage then walks the
  // data once, instead of once per twiddle, which long transforms pay for in cache misses.
  // The butterflies and their twiddles are the same, so is the result, bit for bit.
  std::size_t stride = n / 2;
  for (std::size_t e = 2; e <= n; e *= 2, stride /= 2) {
    const std::size_t h = e / 2;
    for (std::size_t block = 0; block < n; block += e) {
      TComplex* lower = data + block;
      TComplex* upper = lower + h;
      for (std::size_t j = 0; j < h; ++j) {
        const TComplex& twiddle = Twiddles[j * stride];
        const TComplex w = inverse ? twiddle.Conj() : twiddle;
        const TComplex t = w * upper[j];
        upper[j] = lower[j] - t;
        lower[j] += t;
      }
    }
  }
}

void TFftEngine::DftBluestein(TComplex* data, std::size_t count, bool inverse) {
  if (count == 0) return;
  const std::size_t l = count;
  std::size_t m = 1;
  std::uint8_t r = 0;
  while (m < 2 * l) {
    m *= 2;
    ++r;
  }

  if (Chirp.size() != 2 * l) {
    // k^2 taken modulo 2L first: the chirp's period, and far more accurate for long
    // vectors than the sine of a huge angle.
    Chirp.resize(2 * l);
    const long double step = std::numbers::pi_v<long double> / static_cast<long double>(l);
    for (std::size_t k = 0; k < 2 * l; ++k) {
      const auto q = static_cast<std::uint64_t>(k) * k % (2 * l);
      const long double angle = step * static_cast<long double>(q);
      Chirp[k] = {static_cast<double>(std::cos(angle)), static_cast<double>(std::sin(angle))};
    }
  }
  auto chirp = [&](std::size_t k) { return inverse ? Chirp[k].Conj() : Chirp[k]; };

  Work.resize(m);
  for (std::size_t i = 0; i < l; ++i) Work[i] = data[i] * chirp(i);
  for (std::size_t i = l; i < m; ++i) Work[i] = TComplex{};
  FftRadix2(Work.data(), r, false);

  TKernel& kernel = inverse ? InverseKernel : ForwardKernel;
  // The padded size alone does not identify a kernel: lengths 5 to 8 all pad to 16.
  if (kernel.Spectrum.size() != m || kernel.Length != l) {
    kernel.Spectrum.resize(m);
    // Centring the kernel here makes output k land at 2l - 2 - k, with no wrap-around among the
    // entries read. For l = 5, m is 16 and the centre 8, so distances stay within the chirp's 10
    // entries.
    const std::size_t centre = 2 * l - 2;
    for (std::size_t i = 0; i < m; ++i)
      kernel.Spectrum[i] = chirp(i > centre ? i - centre : centre - i).Conj();
    FftRadix2(kernel.Spectrum.data(), r, false);
    kernel.Length = l;
  }

  for (std::size_t i = 0; i < m; ++i) Work[i] *= kernel.Spectrum[i];
  FftRadix2(Work.data(), r, true);

  // Undoes the factor m left by the unscaled forward and inverse pair, not a factor of count.
  const double scale = 1.0 / static_cast<double>(m);
  for (std::size_t k = 0; k < l; ++k) data[k] = Work[2 * l - 2 - k] * chirp(k) * scale;
}

namespace {

TFftEngine& ThreadEngine() {
  thread_local TFftEngine engine;
  return engine;
}

}  // namespace

void FftRadix2(TComplex* data, std::uint8_t log2n, bool inverse) {
  ThreadEngine().FftRadix2(data, log2n, inverse);
}

void DftBluestein(TComplex* data, int count, bool inverse) {
  // Tested before the cast, which would turn a negative count into a huge length.
  if (count < 1) return;
  ThreadEngine().DftBluestein(data, static_cast<std::size_t>(count), inverse);
}

void FftPrepareTwiddles(unsigned half) { ThreadEngine().FftPrepareTwiddles(half); }
