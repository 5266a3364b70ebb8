// The time domain of one trace on a 10001-point range: each transform type and the gate,
// with the trace's window and kernel already built as they are from the second sweep on.
// The goal is at least 100 transforms per second of each type; BM_Fft32768 is one radix-2
// FFT of the size the band-pass transform works at, and the transforms should cost about
// 3 to 8 of it (three FFTs of 32768 or 65536 points and the chirp factors).

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "core/AppContext.h"
#include "core/FObject.h"
#include "core/Fft.h"
#include "engine/ranges/ScanRange.h"
#include "tests/support/BareTraceChannel.h"
#include "tests/support/ScanRangeModules.h"
#include "traces/Trace.h"

namespace {

// range(0): 0..2 a transform type, 3 the gate.
void BM_TimeDomain10001(benchmark::State& state) {
  TAppContext& context = TAppContext::Instance();
  context.Reset();
  InstallScanRangeModules();
  TOwned<TScanRange> range(CreateFObject<TScanRange>(nullptr));
  range->BeginUpdate();
  range->SetPoints(10001);
  range->SetStartFrequency(1e8);
  range->SetStopFrequency(2.9e9);
  range->EndUpdate();
  TOwned<TBareTraceChannel> channel(CreateFObject<TBareTraceChannel>(range.get()));
  TTrace* trace = CreateFObject<TTrace>(channel.get(), MeasParam::S11);
  TComplexes data(10001);
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = TComplex::Polar(0.5, -2 * std::numbers::pi * std::fmod(range->GetPointFrequency(static_cast<int>(i)) * 3e-9, 1.0));
  const int kind = static_cast<int>(state.range(0));
  TComplexes result;
  if (kind < 3) trace->SetTransformType(static_cast<TTransformType>(kind));
  trace->SetGatingStart(-1e-9);
  trace->SetGatingStop(6e-9);
  for (auto _ : state) {
    if (kind < 3) trace->ApplyTransform(data, result);
    else trace->ApplyGating(data, result);
    benchmark::DoNotOptimize(result.data());
  }
  state.counters["per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  channel.Reset();
  range.Reset();
  context.Reset();
}
BENCHMARK(BM_TimeDomain10001)->ArgName("type_or_gate")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_Fft32768(benchmark::State& state) {
  TFftEngine engine;
  TComplexes data(32768);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = TComplex(std::sin(0.1 * i), std::cos(0.3 * i));
  for (auto _ : state) {
    engine.FftRadix2(data.data(), 15, false);
    benchmark::DoNotOptimize(data.data());
  }
}
BENCHMARK(BM_Fft32768)->Unit(benchmark::kMillisecond);

}  // namespace
