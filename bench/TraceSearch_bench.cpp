// Marker and analysis searches over a 10001-point trace of +/-1 dB noise: the highest-peak
// marker search and the APE function with an excursion of 3 dB (no peak qualifies, so
// both walk every extremum of the trace), and ATAR with the target at the noise mean
// (thousands of crossings). Each should manage well over a thousand runs per second,
// which it can only by walking from extremum to extremum.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "core/AppContext.h"
#include "core/FObject.h"
#include "engine/ranges/ScanRange.h"
#include "tests/support/BareTraceChannel.h"
#include "tests/support/ScanRangeModules.h"
#include "traces/Marker.h"
#include "traces/Trace.h"

namespace {

enum class TSearchKind { HighestPeak = 0, APE = 1, ATAR = 2 };

void BM_NoiseSearch(benchmark::State& state) {
  const auto kind = static_cast<TSearchKind>(state.range(0));
  TAppContext& context = TAppContext::Instance();
  context.Reset();
  InstallScanRangeModules();
  TOwned<TScanRange> range(CreateFObject<TScanRange>(nullptr));
  range->SetPoints(10001);
  TOwned<TBareTraceChannel> channel(CreateFObject<TBareTraceChannel>(range.get()));
  TTrace* trace = CreateFObject<TTrace>(channel.get(), MeasParam::S21);
  std::mt19937 generator(17);
  std::uniform_real_distribution<double> noise(-1, 1);
  for (TComplex& v : trace->DisplayData) v = TComplex(noise(generator));

  TMarker* marker = trace->Markers->Marker(0);
  marker->MarkerSearch = TMarkerSearchType::HighestPeak;
  marker->PeakExcursion = 3;
  trace->FunctionPeakExcursion = 3;
  trace->FunctionTarget = 0;
  trace->FunctionType = kind == TSearchKind::APE ? "APE" : "ATAR";
  for (auto _ : state) {
    if (kind == TSearchKind::HighestPeak) {
      benchmark::DoNotOptimize(trace->ExecuteMarkerSearch(marker, trace->AxisStart, trace->AxisStop));
    } else {
      trace->ExecuteFunction();
      benchmark::DoNotOptimize(trace->FunctionResults.data());
    }
  }
  state.counters["runs/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  channel.Reset();
  range.Reset();
  context.Reset();
}
BENCHMARK(BM_NoiseSearch)->ArgName("highest_ape_atar")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
