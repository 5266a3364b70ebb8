#pragma once
// The largest state the program writes (sixteen channels of sixteen traces at 10001
// points, a full two-port calibration on every channel, every trace memorised and given a
// three-row limit table, save type CDST), made in a model, and what its benchmarks measure
// with: the bytes allocated through new, the resident set's peak and the page faults.
//
// Included by one source per benchmark program: it replaces the global operator new and
// delete of that program, to count the bytes allocated through them.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>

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
inline std::int64_t StatusKiB(const std::string& field) {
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

// The largest state in the model: every channel shown and filled: measured data at every point, a full two-port
// calibration, every trace memorised with a limit table of three rows.
inline void FillLargestState(TMain& main) {
  main.SetChannelLayout(15);
  main.SetSaveType(3);
  for (int c = 0; c < main.ChannelCount; ++c) {
    TChannel& channel = *main.GetChannel(c);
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

// A limit table of `rows` rows with all their digits.
inline void FillLimitTable(TLimitLine& limit, int rows) {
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

// Page faults of the process so far (minor and major).
inline std::int64_t PageFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

// The first corrected sweep after a recall, as far as the model takes part: every channel's
// points corrected once, which builds what the recall left to the first sweep (the
// interpolated correction copies and their tables).
inline void CorrectEveryChannel(TMain& main) {
  for (int c = 0; c < main.ChannelCount; ++c) {
    TScanRange& range = *main.GetChannel(c)->Range;
    range.ApplyErrorCorrection(1, 0, range.Count());
  }
}

}  // namespace
