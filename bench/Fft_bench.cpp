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

// A repeated transform of one length, as after every sweep: the tables stay cached. Each
// pass starts again from the same data.
template <class TTransform>
void TimeRepeatedTransform(benchmark::State& state, std::size_t n, TTransform transform) {
  TFftEngine engine;
  const TComplexes input = RandomData(n);
  TComplexes data = input;
  for (auto _ : state) {
    data = input;
    transform(engine, data);
    benchmark::DoNotOptimize(data.data());
  }
}

void BM_FftRadix2_16384(benchmark::State& state) {
  TimeRepeatedTransform(state, 16384, [](TFftEngine& engine, TComplexes& data) {
    engine.FftRadix2(data.data(), 14, false);
  });
}
BENCHMARK(BM_FftRadix2_16384);

void BM_DftBluestein_10001(benchmark::State& state) {
  TimeRepeatedTransform(state, 10001, [](TFftEngine& engine, TComplexes& data) {
    engine.DftBluestein(data.data(), data.size(), false);
  });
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
