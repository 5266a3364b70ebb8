// The largest files the program writes through its ini store, saved and loaded whole: the
// largest state (sixteen channels of sixteen traces at 10001 points, a full two-port
// calibration on every channel, every trace memorised and given a three-row limit table,
// save type CDST) and a limit table of 419,000 rows. Each figure reports its file's size,
// the rate through it, and the memory the operation took above what the program held
// before: the resident set's peak (the kernel's high-water mark, reset before each run)
// and the peak of the bytes allocated through new, which page reuse cannot hide. (The ini
// store takes its line blocks from malloc, which only the resident figure sees; the bound
// is held against the larger of the two.)
//
//   build/bench/kvezo_largest_state_bench [--benchmark_filter=...]
//
// Arg 1 keeps the two fsyncs of every save, as the program does; Arg 0 leaves them out, to
// time the rest apart from the disk.
//
// KVEZO_BENCH_STATE_COPY=<path> copies the largest state there once saved, so that its
// recall can be timed from outside, into a freshly started program.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include "bench/ModelBench.h"
#include "calibration/LossCompen.h"
#include "core/AppContext.h"
#include "core/DataFolders.h"
#include "core/FileIO.h"
#include "core/NumberText.h"
#include "display/model/View.h"
#include "engine/ranges/CalType.h"
#include "engine/ranges/CorrRange.h"
#include "engine/ranges/ScanRange.h"
#include "traces/Channel.h"
#include "traces/LimitLine.h"
#include "traces/Trace.h"
#include "ui/model/Main.h"

// --- Bytes allocated through new: the current sum and its peak since the last reset.

namespace {
std::atomic<std::int64_t> HeapNow{0};
std::atomic<std::int64_t> HeapPeak{0};

void* Counted(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (!p) throw std::bad_alloc();
  const auto now = HeapNow.fetch_add(static_cast<std::int64_t>(malloc_usable_size(p))) +
                   static_cast<std::int64_t>(malloc_usable_size(p));
  std::int64_t peak = HeapPeak.load(std::memory_order_relaxed);
  while (now > peak && !HeapPeak.compare_exchange_weak(peak, now)) {
  }
  return p;
}

void Uncounted(void* p) {
  if (!p) return;
  HeapNow.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)));
  std::free(p);
}
}  // namespace

void* operator new(std::size_t size) { return Counted(size); }
void* operator new[](std::size_t size) { return Counted(size); }
void operator delete(void* p) noexcept { Uncounted(p); }
void operator delete[](void* p) noexcept { Uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { Uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { Uncounted(p); }

namespace {

constexpr int Channels = 16;
constexpr int Traces = 16;
constexpr int Points = 10001;
constexpr int LimitRows = 3;
constexpr int LongTableRows = 419000;

// A kibibyte figure of /proc/self/status ("VmRSS", "VmHWM").
std::int64_t StatusKiB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stoll(line.substr(field.size() + 1));
  }
  return 0;
}

// The memory one run takes above what the process held before it.
class TPeakMeter {
 public:
  // Freed memory goes back first, so that the run cannot hide its peak in pages the
  // allocator kept; then the high-water marks start from now.
  void Start() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    RssBefore = StatusKiB("VmRSS");
    HeapBefore = HeapNow.load();
    HeapPeak.store(HeapBefore);
  }
  void Stop() {
    RssPeakMB = std::max(RssPeakMB, static_cast<double>(StatusKiB("VmHWM") - RssBefore) * 1024 / 1e6);
    HeapPeakMB = std::max(HeapPeakMB, static_cast<double>(HeapPeak.load() - HeapBefore) / 1e6);
  }
  void Report(benchmark::State& state, double fileBytes) const {
    state.counters["MB"] = fileBytes / 1e6;
    state.counters["MB_per_s"] = benchmark::Counter(fileBytes / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_rss_MB"] = RssPeakMB;
    state.counters["peak_heap_MB"] = HeapPeakMB;
    // The bound the figures are held to: twice the file's size.
    state.counters["peak_per_file"] = std::max(RssPeakMB, HeapPeakMB) / (fileBytes / 1e6);
  }

 private:
  std::int64_t RssBefore = 0;
  std::int64_t HeapBefore = 0;
  double RssPeakMB = 0;
  double HeapPeakMB = 0;
};

struct TBenchProgram : TBenchModel {
  TBenchProgram() : TBenchModel("largest-state") {
    TAppContext::Instance().Attach<TFileFaults>(&Faults);
    Install();
    Fill();
  }

  // Every channel shown and filled: measured data at every point, a full two-port
  // calibration, every trace memorised with a limit table of three rows.
  void Fill() {
    Main->SetChannelLayout(15);
    Main->SetSaveType(3);
    for (int c = 0; c < Main->ChannelCount; ++c) {
      TChannel& channel = *Main->GetChannel(c);
      TScanRange& range = *channel.Range;
      range.SetPoints(Points);
      range.SetTriggerMode(TTriggerMode::Hold);
      channel.SetTraceCount(Traces);
      // Values with all their digits, as measured ones have.
      const auto wave = [c](int k, int p) { return 0.5 * std::cos(0.0123 * p + 0.7 * k + 0.31 * c); };
      for (int p = 0; p < range.Count(); ++p) {
        TScanPoint& point = *range.ScanPoint(p);
        point.S11 = {wave(0, p), wave(1, p)};
        point.S21 = {wave(2, p), wave(3, p)};
        point.S12 = {wave(4, p), wave(5, p)};
        point.S22 = {wave(6, p), wave(7, p)};
      }
      for (int path = 0; path < 4; ++path) {
        TOwned<TCorrRange> terms = MakeOwned<TCorrRange>(TCalType::FullTwoPort, range.SweepView());
        for (int i = 0; i < terms->Count(); ++i) {
          terms->Point(i).Term1 = {1.0 + wave(8 + path, i) * 1e-2, wave(9 + path, i) * 1e-2};
          terms->Point(i).Term2 = {wave(10 + path, i) * 1e-3, wave(11 + path, i) * 1e-3};
          terms->Point(i).Term3 = {wave(12 + path, i), wave(13 + path, i)};
        }
        range.SetCorrRange(path, std::move(terms));
      }
      range.SetCorrectionEnabled(true);
      for (int t = 0; t < Traces; ++t) {
        TTrace& trace = *channel.Trace(t);
        trace.StoreDataToMemory();
        TLimitLine& limit = *trace.LimitLine;
        for (int row = 0; row < LimitRows; ++row) {
          limit.InsertSegment(row);
          limit.SetType(row, row == 1 ? TLimitType::Max : TLimitType::Min);
          limit.SetStimulusEnd(row, 1e9 * (row + 1) + 1.25e6 * t);
          limit.SetStimulusBeg(row, 1e9 * row + 1.25e6 * t);
          limit.SetResponseBeg(row, -20.5 + row);
          limit.SetResponseEnd(row, -10.25 - row);
        }
      }
    }
  }

  // The long table on a trace of its own: the first channel's last trace, its test off so
  // that only the table's file is timed.
  TLimitLine& LongTable() {
    TLimitLine& limit = *Main->GetChannel(0)->Trace(Traces - 1)->LimitLine;
    if (limit.Count() != LongTableRows) FillTable(limit, LongTableRows);
    return limit;
  }

  static void FillTable(TLimitLine& limit, int rows) {
    limit.BeginUpdate();
    limit.Clear();
    limit.InsertSegment(0);
    for (int row = 1; row < rows; ++row) limit.InsertSegment(row - 1);
    for (int row = 0; row < rows; ++row) {
      limit.SetType(row, row % 3 == 0 ? TLimitType::Max : TLimitType::Min);
      limit.SetStimulusEnd(row, 300e3 + 21371.1 * (row + 1));
      limit.SetStimulusBeg(row, 300e3 + 21371.1 * row);
      limit.SetResponseBeg(row, -60.1234 + 1e-4 * row);
      limit.SetResponseEnd(row, -12.3456 - 1e-4 * row);
    }
    limit.EndUpdate();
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

// Page faults of the process so far (minor and major).
std::int64_t PageFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

// The first corrected sweep after a recall, as far as the model takes part: every channel's
// points corrected once, which builds what the recall left to the first sweep (the
// interpolated correction copies and their tables).
void CorrectEveryChannel(TMain& main) {
  for (int c = 0; c < main.ChannelCount; ++c) {
    TScanRange& range = *main.GetChannel(c)->Range;
    range.ApplyErrorCorrection(1, 0, range.Count());
  }
}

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
  for (int i = 0; i < points; ++i) {
    table.Frequency.push_back(RoundToDigits(6, 300e3 + 31.9971 * i));
    table.Loss.push_back(-0.123456789 * std::sin(1e-3 * i));
  }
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
    for (int t = 0; t < 4; ++t) TBenchProgram::FillTable(*channel.Trace(t)->LimitLine, t < 3 ? LongTableRows : 360000);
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
