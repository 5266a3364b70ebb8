// A full two-port calibration solved and installed from a channel's collected standards
// on 10001 points with a factory kit's models (offsets with loss, polynomials), and the
// kit models alone as the solve evaluates them (per point three reflection standards on
// each port and the thru's transmission and reflection), so the models' share of the
// solve can be read off. bench/calibration_solve_vs_skrf.py compares the same solve with
// Debian's scikit-rf.
#include <benchmark/benchmark.h>

#include "bench/CalibrationBench.h"
#include "calibration/Calibrator.h"

namespace {

constexpr int Points = 10001;

void BM_ApplyFullTwoPortCalibration(benchmark::State& state) {
  TCalibrationBench bench(Points, 10e6, 6e9);
  const auto readings = bench.PlausibleReadings();
  TCalibrator calibrator;
  for (auto _ : state) {
    state.PauseTiming();
    bench.Fill(readings);  // applying discards the standards
    state.ResumeTiming();
    calibrator.ApplyCalibration(bench.Channel.get(), TCalType::FullTwoPort, 2);
  }
  state.SetItemsProcessed(state.iterations() * bench.Points());
}
BENCHMARK(BM_ApplyFullTwoPortCalibration)->Unit(benchmark::kMillisecond);

void BM_KitModelsOfTheSolve(benchmark::State& state) {
  TCalibrationBench bench(Points, 10e6, 6e9);
  const TCalKit& kit = bench.Kit();
  // Kept apart from CalKitModels_bench's sweep: timed here on this bench's own channel
  // frequencies, so the share of the solve above can be read off.
  for (auto _ : state) {
    for (int i = 0; i < bench.Points(); ++i) {
      const double f = bench.Range->ScanPoint(i)->Frequency;
      for (int port = 0; port < 2; ++port) {
        benchmark::DoNotOptimize(kit.GetShortGamma(port, f));
        benchmark::DoNotOptimize(kit.GetOpenGamma(port, f));
        benchmark::DoNotOptimize(kit.GetLoadGamma(port, f));
      }
      benchmark::DoNotOptimize(kit.GetThruSParams(f));
      benchmark::DoNotOptimize(kit.GetThruReflection(f));
    }
  }
  state.SetItemsProcessed(state.iterations() * bench.Points());
}
BENCHMARK(BM_KitModelsOfTheSolve)->Unit(benchmark::kMillisecond);

}  // namespace
