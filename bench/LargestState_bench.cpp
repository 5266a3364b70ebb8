// The largest files the program writes through its ini store, saved and loaded whole: the
// largest state (bench/LargestState.h) and a limit table of 419,000 rows. Each figure
// reports its file's size, the rate through it, and the memory the operation took above
// what the program held before: the resident set's peak (the kernel's high-water mark,
// reset before each run) and the peak of the bytes allocated through new, which page reuse
// cannot hide. (The ini store takes its line blocks from malloc, which only the resident
// figure sees; the bound is held against the larger of the two.) The model here is the
// main window's without the window; kvezo_largest_state_program_bench recalls the same
// state into the whole program.
//
//   build/bench/kvezo_largest_state_bench [--benchmark_filter=...]
//
// Arg 1 keeps the two fsyncs of every save, as the program does; Arg 0 leaves them out, to
// time the rest apart from the disk.
//
// KVEZO_BENCH_STATE_COPY=<path> copies the largest state there once saved, so that its
// recall can be timed from outside, into a freshly started program.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/LargestState.h"
#include "bench/ModelBench.h"
#include "calibration/LossCompen.h"
#include "core/AppContext.h"
#include "core/DataFolders.h"
#include "core/FileIO.h"
#include "core/NumberText.h"

namespace {

struct TBenchProgram : TBenchModel {
  TBenchProgram() : TBenchModel("largest-state") {
    TAppContext::Instance().Attach<TFileFaults>(&Faults);
    Install();
    FillLargestState(*Main);
  }

  // The long table on a trace of its own: the first channel's last trace, its test off so
  // that only the table's file is timed.
  TLimitLine& LongTable() {
    TLimitLine& limit = *Main->GetChannel(0)->Trace(Traces - 1)->LimitLine;
    if (limit.Count() != LongTableRows) FillLimitTable(limit, LongTableRows);
    return limit;
  }

  TFileFaults Faults{nullptr, false};
};

TBenchProgram& Program() {
  static TBenchProgram* program = new TBenchProgram();
  return *program;
}

constexpr const char* StateName = "Largest";

double FileBytes(const std::string& path) { return static_cast<double>(std::filesystem::file_size(path)); }

void BM_LargestStateSave(benchmark::State& state) {
  TBenchProgram& program = Program();
  program.Faults.SkipSync = state.range(0) == 0;
  TPeakMeter meter;
  for (auto _ : state) {
    meter.Start();
    if (!program.Main->SaveStateFile(StateName, false)) state.SkipWithError("the save failed");
    meter.Stop();
  }
  meter.Report(state, FileBytes(MakeStatePath(StateName, false)));
  if (const char* copy = std::getenv("KVEZO_BENCH_STATE_COPY"))
    std::filesystem::copy_file(MakeStatePath(StateName, false), copy, std::filesystem::copy_options::overwrite_existing);
}
BENCHMARK(BM_LargestStateSave)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// Arg 0 loads over the same state, so that the model keeps its size and only the file's
// path is measured; Arg 1 loads after a preset (one channel, the default sweep), as a
// freshly started program would, and so counts what the model grows by too: its growth
// per trace is reported with the page faults. Arg 2 does the same and then the first
// corrected sweep, so that what the recall leaves to the sweep is seen in the figure.
void BM_LargestStateLoad(benchmark::State& state) {
  TBenchProgram& program = Program();
  program.Faults.SkipSync = true;
  if (!std::filesystem::exists(MakeStatePath(StateName, false))) program.Main->SaveStateFile(StateName, false);
  const bool afterPreset = state.range(0) != 0;
  const bool sweep = state.range(0) == 2;
  TPeakMeter meter;
  std::int64_t faults = 0;
  double growthMB = 0;
  for (auto _ : state) {
    if (afterPreset) {
      state.PauseTiming();
      program.Main->Preset();
      malloc_trim(0);
      state.ResumeTiming();
    }
    const std::int64_t faultsBefore = PageFaults();
    const std::int64_t heapBefore = HeapNow.load();
    meter.Start();
    if (!program.Main->RecallStateFile(StateName)) state.SkipWithError("the recall failed");
    if (sweep) CorrectEveryChannel(*program.Main);
    meter.Stop();
    faults += PageFaults() - faultsBefore;
    growthMB = static_cast<double>(HeapNow.load() - heapBefore) / 1e6;
  }
  meter.Report(state, FileBytes(MakeStatePath(StateName, false)));
  state.counters["page_faults"] = static_cast<double>(faults) / static_cast<double>(state.iterations());
  // What the model holds after the recall beyond what it held before, per trace recalled.
  if (afterPreset) state.counters["growth_per_trace_MB"] = growthMB / (Channels * Traces);
}
BENCHMARK(BM_LargestStateLoad)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// What one channel and one trace hold at the largest state's points: a channel of one
// trace made and filled as the recall would, then fifteen more traces.
void BM_ModelAtLargestPoints(benchmark::State& state) {
  TBenchProgram& program = Program();
  TMain& main = *program.Main;
  double channelMB = 0, traceMB = 0;
  for (auto _ : state) {
    main.Preset();
    malloc_trim(0);
    TChannel& channel = *main.GetChannel(0);
    const std::int64_t before = HeapNow.load();
    channel.Range->SetPoints(Points);
    channel.SetTraceCount(1);
    const std::int64_t oneTrace = HeapNow.load();
    channel.SetTraceCount(Traces);
    const std::int64_t all = HeapNow.load();
    traceMB = static_cast<double>(all - oneTrace) / (Traces - 1) / 1e6;
    channelMB = static_cast<double>(oneTrace - before) / 1e6 - traceMB;
  }
  state.counters["channel_without_traces_MB"] = channelMB;
  state.counters["trace_MB"] = traceMB;
}
BENCHMARK(BM_ModelAtLargestPoints)->Iterations(1)->Unit(benchmark::kMillisecond);

std::string LongTablePath() { return Program().Root + "Long.lim"; }

void BM_LongLimitTableSave(benchmark::State& state) {
  TBenchProgram& program = Program();
  program.Faults.SkipSync = state.range(0) == 0;
  TLimitLine& limit = program.LongTable();
  TPeakMeter meter;
  for (auto _ : state) {
    meter.Start();
    limit.SaveToFile(LongTablePath());
    meter.Stop();
  }
  meter.Report(state, FileBytes(LongTablePath()));
}
BENCHMARK(BM_LongLimitTableSave)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_LongLimitTableLoad(benchmark::State& state) {
  TBenchProgram& program = Program();
  TLimitLine& limit = program.LongTable();
  program.Faults.SkipSync = true;
  limit.SaveToFile(LongTablePath());
  TPeakMeter meter;
  for (auto _ : state) {
    meter.Start();
    limit.LoadFromFile(LongTablePath());
    meter.Stop();
    if (limit.Count() != LongTableRows) state.SkipWithError("the table did not load whole");
  }
  meter.Report(state, FileBytes(LongTablePath()));
}
BENCHMARK(BM_LongLimitTableLoad)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The longest loss table a file may hold, 100,000 points, loaded from its file.
void BM_LossTableLoad(benchmark::State& state) {
  TBenchProgram& program = Program();
  program.Faults.SkipSync = true;
  constexpr int points = 100000;
  TLossCompen table;
  TDoubles hz, db;
  for (int i = 0; i < points; ++i) {
    hz.push_back(RoundToDigits(6, 300e3 + 31.9971 * i));
    db.push_back(-0.123456789 * std::sin(1e-3 * i));
  }
  table.Assign(std::move(hz), std::move(db));
  const std::string path = program.Root + "Long.lct";
  table.SaveToFile(path);
  TPeakMeter meter;
  for (auto _ : state) {
    TLossCompen loaded;
    meter.Start();
    loaded.LoadFromFile(path);
    meter.Stop();
    if (loaded.Count() != points) state.SkipWithError("the table did not load whole");
  }
  meter.Report(state, FileBytes(path));
}
BENCHMARK(BM_LossTableLoad)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// A state near the bound made of limit tables: three tables of 419,000 rows and a fourth of
// 360,000 on the first channel's traces (with these values' digits, four of 419,000 would
// pass the bound). Last, as it replaces the model the figures above share.
// KVEZO_BENCH_LIMIT_STATE_COPY=<path> copies the saved state there.
void BM_LimitHeavyStateLoad(benchmark::State& state) {
  TBenchProgram& program = Program();
  program.Faults.SkipSync = true;
  constexpr const char* name = "LimitHeavy";
  static bool made = false;
  if (!made) {
    program.Main->Preset();
    TChannel& channel = *program.Main->GetChannel(0);
    channel.SetTraceCount(4);
    for (int t = 0; t < 4; ++t) FillLimitTable(*channel.Trace(t)->LimitLine, t < 3 ? LongTableRows : 360000);
    if (!program.Main->SaveStateFile(name, false)) return state.SkipWithError("the save failed");
    if (const char* copy = std::getenv("KVEZO_BENCH_LIMIT_STATE_COPY"))
      std::filesystem::copy_file(MakeStatePath(name, false), copy, std::filesystem::copy_options::overwrite_existing);
    made = true;
  }
  TPeakMeter meter;
  for (auto _ : state) {
    meter.Start();
    if (!program.Main->RecallStateFile(name)) state.SkipWithError("the recall failed");
    meter.Stop();
  }
  meter.Report(state, FileBytes(MakeStatePath(name, false)));
}
BENCHMARK(BM_LimitHeavyStateLoad)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
