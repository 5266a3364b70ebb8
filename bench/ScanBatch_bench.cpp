// Building the request batch of a 10001-point two-port range, as the scanner does at every
// change of a sweep setting. Counted in requests per second.

#include <benchmark/benchmark.h>

#include <vector>

#include "engine/link/UsbProtocol.h"
#include "engine/sweep/ScanBatch.h"

namespace {

class TBenchWords : public IPowerWords {
 public:
  std::uint16_t GetAttenuatorWord(int step) const override { return static_cast<std::uint16_t>(step); }
  std::uint16_t GetModelAttenuatorWord(int step) const override { return static_cast<std::uint16_t>(step); }
  std::uint16_t GetDacWord(int code) const override { return MakeLevelDacWord(code); }
};

struct TBenchPoint {
  double Frequency, Delay, IFBW;
  TSynthBlock Synth;
  std::array<std::array<TSynthBlock, 2>, 2> FOM;
  std::array<TPowerCode, 2> Power;
};

// Both ports swept once, the synthesizer's settling flags changing every few points as a
// real plan's do.
class TBenchRange : public IScanTarget {
 public:
  explicit TBenchRange(int n) : Points(static_cast<std::size_t>(n)) {
    for (int i = 0; i < n; ++i) {
      TBenchPoint& p = Points[static_cast<std::size_t>(i)];
      p.Frequency = 300e3 + i * 800e3;
      p.Delay = 0;
      p.IFBW = 1000;
      p.Synth.Source = {static_cast<std::uint64_t>(i) * 977, 10, static_cast<std::uint16_t>(1000 + i % 7), 14,
                        static_cast<std::uint8_t>((i / 5) & 3), 3};
      p.Synth.Lo = p.Synth.Source;
      for (auto& row : p.FOM) row.fill(p.Synth);
      p.Power = {TPowerCode{static_cast<std::uint16_t>(i % 20), 2000}, TPowerCode{3, 1500}};
    }
  }
  std::function<void(TObject*)>& ChangeNotification() override { return Hook; }
  std::uint32_t GetPortPasses(int) const override { return Pass::Ordinary; }
  TTriggerMode GetTriggerMode() const override { return TTriggerMode::Continuous; }
  void SetTriggerMode(TTriggerMode) override {}
  bool GetSinglePointMode() const override { return false; }
  int GetSinglePointPort() const override { return 0; }
  int GetSinglePointIndex() const override { return 0; }
  bool GetFOMState() const override { return false; }
  bool GetStoreSuppressed() const override { return false; }
  int GetScanPointCount() const override { return static_cast<int>(Points.size()); }
  double GetScanPointFrequency(int i) const override { return At(i).Frequency; }
  double GetScanPointDelay(int i) const override { return At(i).Delay; }
  double GetScanPointIFBW(int i) const override { return At(i).IFBW; }
  const TSynthBlock& GetSynthBlock(int i) const override { return At(i).Synth; }
  const TSynthBlock& GetFOMSynthBlock(int i, int s, int r) const override {
    return At(i).FOM[static_cast<std::size_t>(s)][static_cast<std::size_t>(r)];
  }
  TPowerCode GetPointPowerCode(int i, int port) const override { return At(i).Power[static_cast<std::size_t>(port)]; }
  void StoreMeasuredPoint(int, int, const TComplex&, const TComplex&, const TComplex&) override {}
  void StoreFOMReflection(int, int, const TComplex&, const TComplex&, const TComplex&) override {}
  void StoreFOMTransmission(int, int, const TComplex&, const TComplex&) override {}
  void NotifyPointsUpdated(bool&) override {}
  void NotifySweepDone(bool&) override {}
  bool GetAverageEnabled() const override { return false; }
  int GetAverageCount() const override { return 0; }
  int GetAverageFactor() const override { return 10; }
  void CountAveragedSweep() override {}
  void SweepFinished() override {}
  void UpdateAllPowerCodes() override {}
  void UpdateSystemCalTerms() override {}

 private:
  const TBenchPoint& At(int i) const { return Points[static_cast<std::size_t>(i)]; }
  std::vector<TBenchPoint> Points;
  std::function<void(TObject*)> Hook;
};

void BM_BuildTwoPortBatch(benchmark::State& state) {
  const TBenchRange range(static_cast<int>(state.range(0)));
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
BENCHMARK(BM_BuildTwoPortBatch)->Arg(10001)->Unit(benchmark::kMillisecond);

}  // namespace
