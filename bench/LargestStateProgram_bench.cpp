// The largest state (bench/LargestState.h) recalled into the whole program, offscreen: the
// demo program started as the program starts, its window's model included (layouts,
// footer texts and badges; the window itself is not shown, so nothing paints). Each run
// presets first, so that the model is built anew as in a freshly started program.
//
//   build/bench/kvezo_largest_state_program_bench
//
// The figures: the rate through the file, the memory taken above what the program held
// before (as in kvezo_largest_state_bench), the page faults, what the model grew by per
// trace recalled, and apart from the recall's time, the first corrected sweep after it
// (every channel's points corrected once), which builds what the recall left for it.
//
// BM_LargestStateProgramMemory follows the resident size through one recall and what
// comes after it: the freshly started program's, after the recall, after a preset 1 s and
// 120 s later, and after a malloc_trim 1 s and 120 s later (the program idles meanwhile).
// It takes four minutes: --benchmark_filter=Recall runs the recall alone.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "bench/LargestState.h"
#include "bench/OffscreenApp.h"
#include "core/AppContext.h"
#include "core/DataFolders.h"
#include "core/FileIO.h"
#include "platform/base/EventLoop.h"
#include "platform/base/StartupHeap.h"
#include "program/Program.h"
#include "tests/support/DemoProgramSetup.h"
#include "tests/support/SweepContext.h"

namespace {

constexpr const char* StateName = "Largest";

class TBenchProgram : public TSweepContext {
 public:
  TBenchProgram() {
    TAppContext::Instance().Attach<TFileFaults>(&Faults);
    WriteDemoSettings(Dir);
    TProgramSetup setup = DemoProgramSetup(*this);
    setup.ShowMainWindow = false;
    Program = std::make_unique<TProgram>(setup);
    Program->Start();
    // As the program does after its first sweep.
    SettleHeapAfterStartup();
    Settle();
    FreshKiB = StatusKiB("VmRSS");
    FillLargestState(*Main);
    Faults.SkipSync = true;
    if (!Main->SaveStateFile(StateName, false)) throw std::runtime_error("the largest state was not saved");
    Settle();
  }

  // What the program owes once a change is made (the window model's layouts and texts),
  // done: the loop turned until nothing is left to do at once.
  static void Settle() { EventLoop->pumpUntil([] { return false; }, 0); }

  TFileFaults Faults{nullptr, false};
  std::unique_ptr<TProgram> Program;
  std::int64_t FreshKiB = 0;  // resident once started, before the state was made
};

// The application and the program live until the process ends: their order among the
// other statics at exit is not ours to choose.
TBenchProgram* Bench = nullptr;

TBenchProgram& EnsureProgram() {
  // As the program's main does first thing: the heap's settings a recall builds on.
  static const bool heap = ReserveStartupHeap(std::size_t{64} << 20);
  (void)heap;
  if (MakeOffscreenApp<QApplication>("kvezo_largest_state_program_bench")) Bench = new TBenchProgram();
  return *Bench;
}

void BM_LargestStateProgramRecall(benchmark::State& state) {
  EnsureProgram();
  TPeakMeter meter;
  std::int64_t faults = 0;
  double growthMB = 0;
  double sweepSeconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Main->Preset();
    TBenchProgram::Settle();
    malloc_trim(0);
    state.ResumeTiming();
    const std::int64_t faultsBefore = PageFaults();
    const std::int64_t heapBefore = HeapNow.load();
    meter.Start();
    if (!Main->RecallStateFile(StateName)) state.SkipWithError("the recall failed");
    TBenchProgram::Settle();
    meter.Stop();
    faults += PageFaults() - faultsBefore;
    growthMB = static_cast<double>(HeapNow.load() - heapBefore) / 1e6;
    state.PauseTiming();
    const auto sweepStart = std::chrono::steady_clock::now();
    CorrectEveryChannel(*Main);
    sweepSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - sweepStart).count();
    state.ResumeTiming();
  }
  meter.Report(state, static_cast<double>(std::filesystem::file_size(MakeStatePath(StateName, false))));
  const auto runs = static_cast<double>(state.iterations());
  state.counters["page_faults"] = static_cast<double>(faults) / runs;
  state.counters["growth_per_trace_MB"] = growthMB / (Channels * Traces);
  state.counters["first_sweep_ms"] = sweepSeconds / runs * 1e3;
}
BENCHMARK(BM_LargestStateProgramRecall)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_LargestStateProgramMemory(benchmark::State& state) {
  TBenchProgram& program = EnsureProgram();
  const auto residentMB = [] { return static_cast<double>(StatusKiB("VmRSS")) * 1024 / 1e6; };
  // The program left alone on its loop, as it idles between an operator's actions.
  const auto idle = [](std::chrono::seconds time) {
    const auto until = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < until) EventLoop->pumpUntil([] { return false; }, 100);
  };
  for (auto _ : state) {
    state.PauseTiming();
    Main->Preset();
    TBenchProgram::Settle();
    malloc_trim(0);
    state.counters["before_recall_MB"] = residentMB();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    if (!Main->RecallStateFile(StateName)) state.SkipWithError("the recall failed");
    TBenchProgram::Settle();
    state.counters["recall_ms"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    state.counters["after_recall_MB"] = residentMB();
    Main->Preset();
    TBenchProgram::Settle();
    idle(std::chrono::seconds(1));
    state.counters["preset_1s_MB"] = residentMB();
    idle(std::chrono::seconds(119));
    state.counters["preset_120s_MB"] = residentMB();
    malloc_trim(0);
    idle(std::chrono::seconds(1));
    state.counters["trim_1s_MB"] = residentMB();
    idle(std::chrono::seconds(119));
    state.counters["trim_120s_MB"] = residentMB();
    state.ResumeTiming();
  }
  state.counters["fresh_MB"] = static_cast<double>(program.FreshKiB) * 1024 / 1e6;
}
BENCHMARK(BM_LargestStateProgramMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
