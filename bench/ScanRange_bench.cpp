// Storing a full two-port sweep into a channel's scan range under a full two-port
// calibration: both replies of every point, each with its factory correction, the user's
// twelve-term correction on the port-2 reply and the update lists. The figure to compare
// with is what the instrument's link delivers, about 0.6 million two-port points/s. Beside
// it the twelve-term correction alone, point by point and in blocks.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "bench/FullTwoPortTerms.h"
#include "core/AppContext.h"
#include "core/ComplexMath.h"
#include "core/FObject.h"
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
