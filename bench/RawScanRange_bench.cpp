// Building a channel's point list with the real synthesizer plan: a synthesizer search per
// distinct frequency, then powers, power codes, IF bandwidths, delays and factory terms.
// The engine's slowest operation, run on every change of the sweep frequencies.

#include <benchmark/benchmark.h>

#include <memory>

#include "core/AppContext.h"
#include "core/FObject.h"
#include "engine/Device.h"
#include "engine/PowerModule.h"
#include "engine/RawScanRange.h"
#include "engine/Synthez716.h"

namespace {

class TBenchPoint : public TRawScanPoint {
 public:
  using TRawScanPoint::TRawScanPoint;
  void Init() override {}

 protected:
  ~TBenchPoint() override = default;
};

class TBenchRange : public TRawScanRange {
 public:
  TBenchRange() : TRawScanRange(nullptr) {}
  void Init() override {}
  void Rebuild() { BuildPoints(); }

  // What the full range adds for the scheduler; a raw range alone is never swept.
  std::uint32_t GetPortPasses(int) const override { return 0; }
  void StoreMeasuredPoint(int, int, const TComplex&, const TComplex&, const TComplex&) override {}
  void StoreFOMReflection(int, int, const TComplex&, const TComplex&, const TComplex&) override {}
  void StoreFOMTransmission(int, int, const TComplex&, const TComplex&) override {}
  void NotifyPointsUpdated(bool&) override {}
  void NotifySweepDone(bool&) override {}

 protected:
  ~TBenchRange() override = default;
  void BeforeAdd(TFObject*) override {}
  double GetPowerCorrection(int, int) override { return 0; }
  void ClearPowerCorrectionStatus() override {}
  TRawScanPoint* CreatePoint(const TPortFrequencies& ports, double frequency) override {
    return CreateFObject<TBenchPoint>(this, ports, frequency);
  }
};

void BM_BuildLinearSweep(benchmark::State& state) {
  const int row = static_cast<int>(state.range(0));
  TAppContext& context = TAppContext::Instance();
  context.Reset();
  TDevice* device = context.Install(std::make_unique<TDevice>());
  device->ModelIndex = static_cast<std::uint8_t>(row);
  device->CopyModelRow();
  context.Install(std::make_unique<TPowerModule>());
  context.Install(std::make_unique<TSynt716>());
  TOwned<TBenchRange> range(CreateFObject<TBenchRange>());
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
