// Storing a full two-port sweep into a channel's scan range under a full two-port
// calibration: both replies of every point, each with its factory correction, the user's
// twelve-term correction on the port-2 reply and the update lists. The figure to compare
// with is what the instrument's link delivers, about 0.6 million two-port points/s.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/AppContext.h"
#include "core/FObject.h"
#include "engine/ranges/ScanRange.h"
#include "tests/support/ScanRangeModules.h"

namespace {

struct TReply {
  TComplex A, B, R;
};

void BM_FullTwoPortSweep(benchmark::State& state) {
  TAppContext& context = TAppContext::Instance();
  context.Reset();
  InstallScanRangeModules();
  TOwned<TScanRange> range(CreateFObject<TScanRange>(nullptr));
  range->SetPoints(10001);
  range->SetMeasureMask(Measure::S11 | Measure::S21 | Measure::S12 | Measure::S22);
  const int n = range->Count();
  for (int k = 0; k < 4; ++k) {
    TOwned<TCorrRange> terms = MakeOwned<TCorrRange>(TCalType::FullTwoPort, range->SweepView());
    for (int i = 0; i < n; ++i) {
      const double phase = 1e-3 * i + k;
      terms->Point(i).Term1 = TComplex::Polar(0.9, phase);
      terms->Point(i).Term2 = TComplex::Polar(0.05, -phase);
      terms->Point(i).Term3 = TComplex::Polar(0.1, 2 * phase);
    }
    range->SetCorrRange(k, std::move(terms));
  }
  std::vector<TReply> port1(static_cast<std::size_t>(n)), port2(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    port1[i] = {TComplex::Polar(0.3, 0.01 * i), TComplex::Polar(0.6, -0.02 * i), TComplex::Polar(1.1, 0.3)};
    port2[i] = {TComplex::Polar(0.6, -0.021 * i), TComplex::Polar(0.25, 0.013 * i), TComplex::Polar(1.05, -0.2)};
  }
  bool redraw = false;
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) {
      range->StoreMeasuredPoint(0, i, port1[i].A, port1[i].B, port1[i].R);
      range->StoreMeasuredPoint(1, i, port2[i].A, port2[i].B, port2[i].R);
    }
    range->NotifyPointsUpdated(redraw);
    benchmark::DoNotOptimize(range->ScanPoint(n - 1)->S21);
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["points/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * n), benchmark::Counter::kIsRate);
  range.Reset();
  context.Reset();
}
BENCHMARK(BM_FullTwoPortSweep)->Unit(benchmark::kMillisecond);

}  // namespace
