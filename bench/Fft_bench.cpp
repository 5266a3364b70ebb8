#include <benchmark/benchmark.h>

#include <random>

#include "core/Fft.h"

namespace {

TComplexes RandomData(std::size_t n) {
  std::mt19937 gen(1);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  TComplexes v(n);
  for (TComplex& z : v) z = {dist(gen), dist(gen)};
  return v;
}

// A repeated transform of one length, as after every sweep: the tables stay cached.
void BM_FftRadix2_16384(benchmark::State& state) {
  TFftEngine engine;
  const TComplexes input = RandomData(16384);
  TComplexes data = input;
  for (auto _ : state) {
    data = input;
    engine.FftRadix2(data.data(), 14, false);
    benchmark::DoNotOptimize(data.data());
  }
}
BENCHMARK(BM_FftRadix2_16384);

void BM_DftBluestein_10001(benchmark::State& state) {
  TFftEngine engine;
  const TComplexes input = RandomData(10001);
  TComplexes data = input;
  for (auto _ : state) {
    data = input;
    engine.DftBluestein(data.data(), data.size(), false);
    benchmark::DoNotOptimize(data.data());
  }
}
BENCHMARK(BM_DftBluestein_10001);

// A transform and its inverse alternating, as the time gate does.
void BM_DftBluestein_10001_ForwardInverse(benchmark::State& state) {
  TFftEngine engine;
  TComplexes data = RandomData(10001);
  for (auto _ : state) {
    engine.DftBluestein(data.data(), data.size(), false);
    engine.DftBluestein(data.data(), data.size(), true);
    for (TComplex& z : data) z /= 10001.0;
    benchmark::DoNotOptimize(data.data());
  }
}
BENCHMARK(BM_DftBluestein_10001_ForwardInverse);

}  // namespace
