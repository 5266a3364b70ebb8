// The lookups a sweep plan makes per point: a power code for each port from the factory
// tables (grid of 487 points, 62 attenuator steps), and a correction range interpolated at
// every sweep point.
#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/power/EepromTables.h"
#include "engine/power/PowerModule.h"
#include "engine/ranges/CorrRange.h"

namespace {

constexpr int SweepPoints = 10001;

// Fills by hand the tables that GetPowerCode is timed on. The grid is built first because its
// length n sizes the tables below, giving them one value per grid frequency.
void FillTables(TPowerModule& m) {
  m.MaxCalFrequency = 8.5e9;
  BuildFrequencyGrid(9, m.PowerGrid, m.MaxCalFrequency);
  const std::size_t n = m.PowerGrid.size();
  m.StepCount = 62;
  m.GainSteps = {0, 1, 3, 6, 10, 15, 21};
  m.GainStepCount = 7;
  m.HardwareType = 4;
  m.DacOffset = 2048;
  m.MaxCalPower = 10;
  for (int p = 0; p < 2; ++p) {
    m.LevelTable[p].clear();
    // The level falls by 1 per step and is flat over frequency: 8 at step 0, -53 at step 61.
    for (int s = 0; s < m.StepCount; ++s) m.LevelTable[p].emplace_back(n, 8.0 - s);
    m.GainTableA[p].assign(7, TDoubles(n, 1.0));
    m.GainTableB[p].assign(7, TDoubles(n, 2.0));
    m.ZeroCodeTable[p].assign(n, -25.0);
    m.CodeA0[p] = m.CodeA[p] = 400;
    m.CodeB0[p] = m.CodeB[p] = 800;
    m.PowerCalPresent[p] = 1;
  }
}

void BM_GetPowerCodeSweep(benchmark::State& state) {
  TPowerModule m;
  FillTables(m);
  for (auto _ : state) {
    unsigned sum = 0;
    for (int i = 0; i < SweepPoints; ++i) {
      const double f = 1e5 + i * (8.5e9 - 1e5) / (SweepPoints - 1);
      const double power = -40 + 50.0 * i / SweepPoints;
      // Dividing by SweepPoints, not by one less as for the frequency, keeps the power below
      // MaxCalPower: the last point asks for about 9.995, not 10.
      for (int port = 0; port < 2; ++port) sum += m.GetPowerCode(port, f, power).Dac;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * SweepPoints * 2);
}
BENCHMARK(BM_GetPowerCodeSweep)->Unit(benchmark::kMillisecond);

struct TLinearSweep : ISweepView {
  int GetPointCount() const override { return SweepPoints; }
  bool IsPowerSweep() const override { return false; }
  // Ascending by 1e6 per point, from 1e6 at point 0 to 1.0001e10 at point 10000.
  double GetPointFrequency(int i) const override { return 1e6 + 1e6 * i; }
  double GetPointPower(int) const override { return 0; }
  double GetPortFrequency(int i, int) const override { return GetPointFrequency(i); }
};

void BM_InterpolateCorrRange(benchmark::State& state) {
  TLinearSweep sweep;
  auto range = MakeOwned<TCorrRange>(TCalType::FullTwoPort, sweep);
  // Neighbouring points differ in magnitude and angle; point 1000 gets 0.99 at 1 rad.
  for (int i = 0; i < range->Count(); ++i)
    range->Point(i).Term1 = TComplex::Polar(1 - 1e-5 * i, 1e-3 * i);
  for (auto _ : state) {
    TComplex a, b, c;
    for (int i = 0; i < SweepPoints; ++i) {
      // The step is slightly shorter than the range's 1e6, so the place between two points drifts:
      // halfway at i = 0, exactly on point 500 at i = 500. The last x, 9.9915e9, is still inside
      // the range.
      double x = 1.5e6 + 0.999e6 * i;
      range->Interpolate(x, a, b, c);
    }
    benchmark::DoNotOptimize(a);
  }
  state.SetItemsProcessed(state.iterations() * SweepPoints);
}
BENCHMARK(BM_InterpolateCorrRange)->Unit(benchmark::kMillisecond);

}  // namespace
