// Building the request batch of a two-port range of 1601 and of 10001 points, as the
// scanner does at every change of a sweep setting. Counted in requests per second.

#include <benchmark/benchmark.h>

#include <vector>

#include "engine/link/UsbProtocol.h"
#include "engine/sweep/ScanBatch.h"
#include "tests/support/PlainScanTarget.h"

namespace {

class TBenchWords : public IPowerWords {
 public:
  std::uint16_t GetAttenuatorWord(int step) const override { return static_cast<std::uint16_t>(step); }
  std::uint16_t GetModelAttenuatorWord(int step) const override { return static_cast<std::uint16_t>(step); }
  std::uint16_t GetDacWord(int code) const override { return MakeLevelDacWord(code); }
};

// Both ports swept once, the synthesizer's settling flags changing every few points as a
// real plan's do.
TPlainScanTarget<false> MakeBenchRange(int n) {
  TPlainScanTarget<false> range;
  range.Passes = {Pass::Ordinary, Pass::Ordinary};
  range.Points.resize(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    TPlainScanPoint& p = range.Points[static_cast<std::size_t>(i)];
    p.Frequency = 300e3 + i * 800e3;
    p.Delay = 0;
    p.IFBW = 1000;
    p.Synth.Source = {static_cast<std::uint64_t>(i) * 977, 10, static_cast<std::uint16_t>(1000 + i % 7), 14,
                      static_cast<std::uint8_t>((i / 5) & 3), 3};
    p.Synth.Lo = p.Synth.Source;
    for (auto& row : p.FOM) row.fill(p.Synth);
    p.Power = {TPowerCode{static_cast<std::uint16_t>(i % 20), 2000}, TPowerCode{3, 1500}};
  }
  return range;
}

void BM_BuildTwoPortBatch(benchmark::State& state) {
  const TPlainScanTarget<false> range = MakeBenchRange(static_cast<int>(state.range(0)));
  TBenchWords words;
  TBatchSettings settings;
  settings.Words = &words;
  settings.PortSwitchTicks = 2000;
  std::size_t requests = 0;
  for (auto _ : state) {
    TRequestBatch batch = BuildScanBatch(range, settings);
    requests = batch.size();
    benchmark::DoNotOptimize(batch.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(requests));
  state.counters["requests"] = static_cast<double>(requests);
}
BENCHMARK(BM_BuildTwoPortBatch)->Arg(1601)->Arg(10001)->Unit(benchmark::kMillisecond);

}  // namespace
