// The fixture reader alone on a network file already in memory, as a load by name gives
// it the file's bytes: the text walk and number reading, without the disk. The file is the
// program's own RI export of 100,001 points (about 11.8 MB), its numbers in nine
// significant digits behind tabs, every sign and decade among them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "engine/ranges/FixtParam.h"

namespace {

std::string ExportLikeFile(int points) {
  std::string text = "! Bench\r\n# Hz S RI R 50\r\n";
  text.reserve(static_cast<std::size_t>(points) * 130);
  char number[32];
  const auto column = [&](double x) {
    std::snprintf(number, sizeof number, x < 0 ? "\t%.8E" : "\t %.8E", x);
    text += number;
  };
  for (int i = 0; i < points; ++i) {
    std::snprintf(number, sizeof number, "%.8E", 1e6 + 8999.99 * i);
    text += number;
    for (int k = 0; k < 8; ++k) column(std::sin(0.37 * i + k) * std::pow(10.0, -(k % 4)));
    text += "\r\n";
  }
  return text;
}

void BM_FixtureReadRi(benchmark::State& state) {
  const int points = static_cast<int>(state.range(0));
  const std::string text = ExportLikeFile(points);
  for (auto _ : state) {
    TFixtParam network;
    network.LoadFromBytes(text, "bench.s2p");
    if (network.Frequencies.size() != static_cast<std::size_t>(points)) {
      state.SkipWithError("the network did not load");
      return;
    }
    benchmark::DoNotOptimize(network.S22.back());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  state.SetItemsProcessed(state.iterations() * points);
}
BENCHMARK(BM_FixtureReadRi)->Arg(100001)->Unit(benchmark::kMillisecond);

}  // namespace
