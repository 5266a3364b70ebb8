// Building a channel's point list with the real synthesizer plan: a synthesizer search per
// distinct frequency, then powers, power codes, IF bandwidths, delays and factory terms.
// The engine's slowest operation, run on every change of the sweep frequencies.

#include <benchmark/benchmark.h>

#include "core/AppContext.h"
#include "core/FObject.h"
#include "tests/support/PlainRawRange.h"
#include "tests/support/ScanRangeModules.h"

namespace {

void BM_BuildLinearSweep(benchmark::State& state) {
  const int row = static_cast<int>(state.range(0));
  TAppContext& context = TAppContext::Instance();
  context.Reset();
  InstallScanRangeModules(row);
  TOwned<TPlainRawRange> range(CreateFObject<TPlainRawRange>());
  range->SetPoints(10001);
  for (auto _ : state) {
    range->Rebuild();
    benchmark::DoNotOptimize(range->Count());
  }
  state.SetItemsProcessed(state.iterations() * range->Count());
  state.counters["points/s"] = benchmark::Counter(static_cast<double>(state.iterations() * range->Count()),
                                                  benchmark::Counter::kIsRate);
  range.Reset();
  context.Reset();
}
BENCHMARK(BM_BuildLinearSweep)->Arg(3)->Arg(6)->Unit(benchmark::kMillisecond);

}  // namespace
