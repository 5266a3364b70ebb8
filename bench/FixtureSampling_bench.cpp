// Sampling a fixture network at every sweep point, as a scan range does each time its
// point count changes: the cost should be the file's lines once plus a few steps a point,
// not the file's lines at every point.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "engine/ranges/FixtParam.h"

namespace {

std::string MakeNetworkFile(int lines) {
  std::string path = "/tmp/kvezo-bench-fixture-" + std::to_string(getpid()) + "-" + std::to_string(lines) + ".s2p";
  std::ofstream out(path, std::ios::binary);
  out << "# Hz S RI R 50\n";
  for (int i = 0; i < lines; ++i)
    out << 1000000LL + 1000LL * i << " 0.5 0.1 0.9 -0.2 0.9 -0.2 0.4 " << (i % 100) * 1e-3 << "\n";
  return path;
}

void BM_FixtureSampleEveryPoint(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  const int points = static_cast<int>(state.range(1));
  const std::string path = MakeNetworkFile(lines);
  TFixtParam network;
  network.LoadFromFile(path);
  std::remove(path.c_str());
  if (network.Frequencies.size() != static_cast<std::size_t>(lines)) {
    state.SkipWithError("the network did not load");
    return;
  }
  const double first = network.Frequencies.front();
  const double step = (network.Frequencies.back() - first) / (points - 1);
  for (auto _ : state) {
    TComplex s11, s21, s12, s22;
    for (int p = 0; p < points; ++p) {
      network.Interpolate(first + step * p, s11, s21, s12, s22);
      benchmark::DoNotOptimize(s22);
    }
  }
  state.SetItemsProcessed(state.iterations() * points);
}
BENCHMARK(BM_FixtureSampleEveryPoint)->Args({1000, 201})->Args({1000000, 10001})->Unit(benchmark::kMillisecond);

}  // namespace
