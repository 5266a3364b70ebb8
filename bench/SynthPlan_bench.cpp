// Planning the synthesizer settings of a full sweep: a source record, then a
// local-oscillator record for the source's frequency plus the IF, as a channel does for
// every point when its sweep changes.

#include <benchmark/benchmark.h>

#include "engine/Synthez716.h"

namespace {

void BM_PlanSweep(benchmark::State& state) {
  const int row = static_cast<int>(state.range(0));
  const double ifFrequency = 10.7e6;
  const double maxFrequency = row == SecondModelRow ? 8e9 : 3.2e9;
  const int points = 10001;
  TSynt716 synt({row, ifFrequency});
  synt.SourceChain.TolAbove = synt.SourceChain.TolBelow = synt.IFAccuracy;
  int unplanned = 0;
  for (auto _ : state) {
    for (int i = 0; i < points; ++i) {
      const double f = 300e3 + (maxFrequency - 300e3) * i / (points - 1);
      TSynthRecord source, lo;
      bool ok = synt.FirstSourceSetting(source, f + ifFrequency, f, f);
      for (int tries = 0; ok && tries <= 1002; ++tries) {
        const double fs = synt.GetRecordFrequency(source);
        if (synt.FirstLoSetting(lo, f + ifFrequency, f, fs + ifFrequency)) break;
        ok = synt.NextSourceSetting(source, f + ifFrequency, f, f);
      }
      if (!ok) ++unplanned;
      benchmark::DoNotOptimize(lo);
    }
  }
  state.SetItemsProcessed(state.iterations() * points);
  state.counters["unplanned"] = unplanned;
}
BENCHMARK(BM_PlanSweep)->Arg(3)->Arg(6)->Unit(benchmark::kMillisecond);

}  // namespace
