// Saving and recalling the whole setup with everything in it (save type "All"): sixteen
// channels of four traces at 1601 points, each calibrated and with memory traces, and one
// such channel. The cost per channel should not grow with the number of channels.

#include <benchmark/benchmark.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/ModelBench.h"
#include "core/AppContext.h"
#include "core/DataFolders.h"
#include "core/FileIO.h"
#include "display/model/View.h"
#include "engine/ranges/CalType.h"
#include "engine/ranges/CorrRange.h"
#include "engine/ranges/ScanRange.h"
#include "traces/Channel.h"
#include "traces/Trace.h"
#include "ui/model/Main.h"

namespace {

constexpr int Points = 1601;
constexpr int Traces = 4;

// The program's modules with the main window's model, once per process.
struct TBenchProgram : TBenchModel {
  TBenchProgram() : TBenchModel("state") {
    TAppContext::Instance().Attach<TFileFaults>(&Faults);
    Install();
  }

  // The layout's shown channels filled: four traces with memory, data at every point and a
  // full two-port calibration each.
  void Fill(int layout) {
    Main->SetChannelLayout(layout);
    Main->SetSaveType(3);
    for (int c = 0; c < Main->ChannelCount; ++c) {
      TChannel& channel = *Main->GetChannel(c);
      TScanRange& range = *channel.Range;
      range.SetPoints(Points);
      range.SetTriggerMode(TTriggerMode::Hold);
      channel.SetTraceCount(Traces);
      for (int p = 0; p < range.Count(); ++p) {
        TScanPoint& point = *range.ScanPoint(p);
        point.S11 = {0.1 + 1e-5 * p, -0.3 + 2e-5 * c};
        point.S21 = {0.9 - 1e-5 * p, 0.05};
        point.S12 = {0.85, -0.07 + 1e-6 * p};
        point.S22 = {0.2, 0.1 * c};
      }
      for (int path = 0; path < 4; ++path) {
        TOwned<TCorrRange> terms = MakeOwned<TCorrRange>(TCalType::FullTwoPort, range.SweepView());
        for (int i = 0; i < terms->Count(); ++i) {
          terms->Point(i).Term1 = {1.0 + 1e-4 * i, 0.01 * path};
          terms->Point(i).Term2 = {0.02, -1e-5 * i};
          terms->Point(i).Term3 = {0.03 * path, 0.004};
        }
        range.SetCorrRange(path, std::move(terms));
      }
      for (int t = 0; t < Traces; ++t) channel.Trace(t)->StoreDataToMemory();
    }
  }

  TFileFaults Faults{nullptr, true};  // the disk's syncs left out
};

TBenchProgram& Program() {
  static TBenchProgram* program = new TBenchProgram();
  return *program;
}

// Layout 0 shows one channel, layout 15 all sixteen.
int LayoutOf(int channels) { return channels == 1 ? 0 : 15; }

void BM_SaveStateAll(benchmark::State& state) {
  TBenchProgram& program = Program();
  const int channels = static_cast<int>(state.range(0));
  program.Fill(LayoutOf(channels));
  const std::string name = "Bench" + std::to_string(channels);
  for (auto _ : state) benchmark::DoNotOptimize(program.Main->SaveStateFile(name, false));
  state.counters["per_channel"] =
      benchmark::Counter(channels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["MB"] = static_cast<double>(std::filesystem::file_size(MakeStatePath(name, false))) / 1e6;
}
BENCHMARK(BM_SaveStateAll)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_RecallStateAll(benchmark::State& state) {
  TBenchProgram& program = Program();
  const int channels = static_cast<int>(state.range(0));
  program.Fill(LayoutOf(channels));
  const std::string name = "Bench" + std::to_string(channels);
  program.Main->SaveStateFile(name, false);
  for (auto _ : state) benchmark::DoNotOptimize(program.Main->RecallStateFile(name));
  state.counters["per_channel"] =
      benchmark::Counter(channels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RecallStateAll)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace
