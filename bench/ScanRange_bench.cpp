// Storing a full two-port sweep into a channel's scan range under a full two-port
// calibration: both replies of every point, each with its factory correction, the user's
// twelve-term correction on the port-2 reply and the update lists. The figure to compare
// with is what the instrument's link delivers, about 0.6 million two-port points/s. Beside
// it the twelve-term correction alone, point by point and in blocks.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/FullTwoPortTerms.h"
#include "core/AppContext.h"
#include "core/ComplexMath.h"
#include "core/FObject.h"
#include "engine/ranges/FixtParam.h"
#include "engine/ranges/ScanRange.h"
#include "tests/support/ScanRangeModules.h"

namespace {

// A range of 10001 points under a full two-port calibration.
TOwned<TScanRange> CalibratedRange() {
  TOwned<TScanRange> range(CreateFObject<TScanRange>(nullptr));
  range->SetPoints(10001);
  range->SetMeasureMask(Measure::S11 | Measure::S21 | Measure::S12 | Measure::S22);
  InstallFullTwoPortTerms(*range);
  return range;
}

std::vector<TReceiverReadings> Replies(int n, int port) {
  std::vector<TReceiverReadings> replies(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    replies[i] = port == 0 ? TReceiverReadings{TComplex::Polar(0.3, 0.01 * i), TComplex::Polar(0.6, -0.02 * i),
                                               TComplex::Polar(1.1, 0.3)}
                           : TReceiverReadings{TComplex::Polar(0.6, -0.021 * i), TComplex::Polar(0.25, 0.013 * i),
                                               TComplex::Polar(1.05, -0.2)};
  return replies;
}

// A calibrated range in a fresh context and a sweep's replies for each port; the context
// is emptied again when done.
struct TCalibratedSweep {
  TCalibratedSweep() {
    TAppContext::Instance().Reset();
    InstallScanRangeModules();
    Range = CalibratedRange();
    N = Range->Count();
    Port1 = Replies(N, 0);
    Port2 = Replies(N, 1);
  }
  ~TCalibratedSweep() {
    Range.Reset();
    TAppContext::Instance().Reset();
  }
  TOwned<TScanRange> Range;
  int N = 0;
  std::vector<TReceiverReadings> Port1, Port2;
};

// The replies one at a time, each point's two in turn; or in runs of 64 per port, as the
// scanner hands over a sweep that measures one port's points, then the other's.
void FullTwoPortSweep(benchmark::State& state, bool runs) {
  TCalibratedSweep sweep;
  TOwned<TScanRange>& range = sweep.Range;
  const int n = sweep.N;
  const std::vector<TReceiverReadings>& port1 = sweep.Port1, &port2 = sweep.Port2;
  constexpr int RunLength = 64;
  bool redraw = false;
  for (auto _ : state) {
    if (runs) {
      for (int port = 0; port < 2; ++port)
        for (int i = 0; i < n; i += RunLength)
          range->StoreMeasuredRun(port, i, (port ? port2 : port1).data() + i, std::min(RunLength, n - i));
    } else {
      for (int i = 0; i < n; ++i) {
        range->StoreMeasuredPoint(0, i, port1[i].A, port1[i].B, port1[i].R);
        range->StoreMeasuredPoint(1, i, port2[i].A, port2[i].B, port2[i].R);
      }
    }
    range->NotifyPointsUpdated(redraw);
    benchmark::DoNotOptimize(range->ScanPoint(n - 1)->S21);
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["points/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * n), benchmark::Counter::kIsRate);
}
void BM_FullTwoPortSweep(benchmark::State& state) { FullTwoPortSweep(state, false); }
BENCHMARK(BM_FullTwoPortSweep)->Unit(benchmark::kMillisecond);
void BM_FullTwoPortSweepInRuns(benchmark::State& state) { FullTwoPortSweep(state, true); }
BENCHMARK(BM_FullTwoPortSweepInRuns)->Unit(benchmark::kMillisecond);

// A sweep stored as the scanner stores it, in runs of 64 points of one source port, then
// the other's, with the update lists handed on: without a calibration, with no fixture step
// (all four S-parameters, both ports swept one after the other) or with port 1 de-embedded,
// in mode 1 (S11 alone, port 1 swept) or mode 3 (all four, each point's port-2 reply
// processing it whole). Arguments: the de-embedding mode (0 none), the points.
void BM_SweepInRuns(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  const int n = static_cast<int>(state.range(1));
  TAppContext::Instance().Reset();
  InstallScanRangeModules();
  {
    TOwned<TScanRange> range(CreateFObject<TScanRange>(nullptr));
    range->SetPoints(n);
    range->SetMeasureMask(mode == 1 ? Measure::S11 : Measure::SParameters);
    if (mode != 0) {
      // A lossy, slightly mismatched line over every frequency the range may sweep.
      TFixtParam network;
      const std::string_view file =
          "# Hz S RI R 50\n"
          "1 0.05 0.02 0.9 -0.1 0.9 -0.1 0.04 -0.03\n"
          "1e11 -0.02 0.06 0.2 0.8 0.2 0.8 0.03 0.05\n";
      network.LoadFromBytes(file, "bench.s2p");
      range->TakeDeembNetwork(0, std::move(network), "bench.s2p");
      range->SetDeembEnabled(0, true);
    }
    if (range->DeembMode != mode) {
      state.SkipWithError("the de-embedding is not in the mode asked");
    } else {
      const std::vector<TReceiverReadings> port1 = Replies(n, 0), port2 = Replies(n, 1);
      const int ports = mode == 1 ? 1 : 2;
      constexpr int RunLength = 64;
      bool redraw = false;
      for (auto _ : state) {
        for (int port = 0; port < ports; ++port)
          for (int i = 0; i < n; i += RunLength)
            range->StoreMeasuredRun(port, i, (port ? port2 : port1).data() + i, std::min(RunLength, n - i));
        range->NotifyPointsUpdated(redraw);
        benchmark::DoNotOptimize(range->ScanPoint(n - 1)->S11);
      }
      state.SetItemsProcessed(state.iterations() * n);
    }
  }
  TAppContext::Instance().Reset();
}
BENCHMARK(BM_SweepInRuns)
    ->ArgNames({"mode", "points"})
    ->ArgsProduct({{0, 1, 3}, {1601, 10001}})
    ->Unit(benchmark::kMicrosecond);

// The twelve-term correction of a sweep's stored replies alone. Argument 0: point by point;
// 1: one run, SSE2 blocks; 2: one run, AVX2 blocks (skipped where the processor lacks it).
void BM_TwelveTermCorrection(benchmark::State& state) {
  const int form = static_cast<int>(state.range(0));
  if (form > 0 && !UseBlockPath(form == 2 ? TBlockPath::Avx2 : TBlockPath::Baseline)) {
    state.SkipWithError("the processor lacks AVX2");
    return;
  }
  TCalibratedSweep sweep;
  TOwned<TScanRange>& range = sweep.Range;
  const int n = sweep.N;
  const std::vector<TReceiverReadings>& port1 = sweep.Port1, &port2 = sweep.Port2;
  range->StoreMeasuredRun(0, 0, port1.data(), n);
  range->StoreMeasuredRun(1, 0, port2.data(), n);
  for (auto _ : state) {
    if (form == 0) {
      for (int i = 0; i < n; ++i) range->ApplyErrorCorrection(1, i);
    } else {
      range->ApplyErrorCorrection(1, 0, n);
    }
    benchmark::DoNotOptimize(range->ScanPoint(n - 1)->S21);
  }
  state.counters["points/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * n), benchmark::Counter::kIsRate);
  UseBlockPath(BlockPathAvailable(TBlockPath::Avx2) ? TBlockPath::Avx2 : TBlockPath::Baseline);
}
BENCHMARK(BM_TwelveTermCorrection)->ArgName("form")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace
