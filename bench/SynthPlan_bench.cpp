// Planning the synthesizer settings of a full sweep: a source record, then a
// local-oscillator record for the source's frequency plus the IF, as a channel does for
// every point when its sweep changes.

#include <benchmark/benchmark.h>

#include <memory>

#include "core/AppContext.h"
#include "engine/link/Device.h"
#include "engine/power/Synthez716.h"

namespace {

void BM_PlanSweep(benchmark::State& state) {
  const int row = static_cast<int>(state.range(0));

  const int points = 10001;
  auto device = std::make_unique<TDevice>();
  device->ModelIndex = static_cast<std::uint8_t>(row);
  device->CopyModelRow();
  TAppContext::Instance().Attach(device.get());
  TSynt716 synt;
  const double ifFrequency = device->IFFrequency;
  const double maxFrequency = device->MaxFrequency;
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
  TAppContext::Instance().Reset();
}
BENCHMARK(BM_PlanSweep)->Arg(3)->Arg(6)->Unit(benchmark::kMillisecond);

}  // namespace
