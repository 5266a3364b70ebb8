// Corrected scan data to displayed values: four traces of one channel (S11 Log Mag, S21
// Phase, S12 Smith, S22 group delay) on a 10001-point range, every point through the
// newly-measured-points processing of all four, in blocks as the reply handler reports
// them; without smoothing and with smoothing at the default aperture (1 %, 101 points
// per window). The figure to compare with is what the instrument's link delivers, about
// 0.6 million two-port points/s.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/AppContext.h"
#include "core/FObject.h"
#include "engine/ranges/ScanRange.h"
#include "tests/support/BareTraceChannel.h"
#include "tests/support/ScanRangeModules.h"
#include "traces/Trace.h"

namespace {

// A 10001-point range on fresh modules and a channel whose traces take up its newly measured
// points as the range reports them; all gone again, the modules too, at the end.
struct TTraceBench {
  TTraceBench() {
    TAppContext::Instance().Reset();
    InstallScanRangeModules();
    Range = TOwned<TScanRange>(CreateFObject<TScanRange>(nullptr));
    Range->SetPoints(10001);
  }
  ~TTraceBench() {
    Channel.Reset();
    Range.Reset();
    TAppContext::Instance().Reset();
  }
  TTraceBench(const TTraceBench&) = delete;
  TTraceBench& operator=(const TTraceBench&) = delete;

  TBareTraceChannel* AddChannel() {
    Channel = TOwned<TBareTraceChannel>(CreateFObject<TBareTraceChannel>(Range.get()));
    TBareTraceChannel* owner = Channel.get();
    Range->OnPointsUpdated = [owner](bool& redraw) {
      for (int i = 0; i < owner->Count(); ++i)
        redraw |= static_cast<TTrace*>(owner->Child(i))->UpdateNewPoints();
    };
    return owner;
  }

  // Smooth two-port data on every point. `s11Swing` gives S11 a slow swing in magnitude;
  // with `gapEvery` above 0 every so many S22 points stay unmeasured (zero).
  void FillPoints(double s11Swing, int gapEvery) {
    const int n = Range->Count();
    for (int i = 0; i < n; ++i) {
      TScanPoint& p = *Range->ScanPoint(i);
      p.S11 = TComplex::Polar(0.3 + s11Swing * std::sin(0.001 * i), 0.01 * i);
      p.S21 = TComplex::Polar(0.6, -0.02 * i);
      p.S12 = TComplex::Polar(0.6, -0.021 * i);
      p.S22 = gapEvery > 0 && i % gapEvery == 0 ? TComplex() : TComplex::Polar(0.25, 0.013 * i);
    }
  }

  TOwned<TScanRange> Range;
  TOwned<TBareTraceChannel> Channel;
};

// One sweep's points reported as the reply handler does: about a thousand per block.
void FeedOneSweep(TScanRange& range) {
  constexpr int block = 1000;
  const int n = range.Count();
  bool redraw = false;
  for (int first = 0; first < n; first += block) {
    const int last = std::min(first + block, n);
    for (int i = first; i < last; ++i)
      for (auto* list : {&range.UpdatedS11, &range.UpdatedS21, &range.UpdatedS12, &range.UpdatedS22})
        list->push_back(i);
    range.NotifyPointsUpdated(redraw);
  }
}

void BM_FourTracesPerPoint(benchmark::State& state) {
  const bool smoothing = state.range(0) != 0;
  TTraceBench bench;
  TScanRange* range = bench.Range.get();
  const int n = range->Count();
  bench.FillPoints(0, 0);
  TBareTraceChannel* channel = bench.AddChannel();
  const struct {
    TMeasParam Parameter;
    TFormatType Format;
  } traces[] = {{MeasParam::S11, TFormatType::LogMag},
                {MeasParam::S21, TFormatType::Phase},
                {MeasParam::S12, TFormatType::SmithLog},
                {MeasParam::S22, TFormatType::Delay}};
  for (const auto& t : traces) {
    TTrace* trace = CreateFObject<TTrace>(channel, t.Parameter);
    trace->SetFormatType(t.Format);
    trace->SetSmoothing(smoothing);
  }
  for (auto _ : state) {
    FeedOneSweep(*range);
    benchmark::DoNotOptimize(static_cast<TTrace*>(channel->Child(3))->DisplayData[n - 1]);
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["points/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * n), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FourTracesPerPoint)->ArgName("smoothing")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Sixteen traces (the four S-parameters in Log Mag, Phase, Smith and group delay) on one
// 10001-point range, every point of a sweep through the newly-measured-points processing in
// blocks of a thousand: one displayed frame. Without smoothing and with the default 1 %
// (a 101-point window). The goal is 60 frames/s with smoothing on one core.
void BM_SixteenTracesFrame(benchmark::State& state) {
  const bool smoothing = state.range(0) != 0;
  TTraceBench bench;
  TScanRange* range = bench.Range.get();
  const int n = range->Count();
  bench.FillPoints(0.1, 997);  // a few unmeasured points
  TBareTraceChannel* channel = bench.AddChannel();
  const TMeasParam parameters[] = {MeasParam::S11, MeasParam::S21, MeasParam::S12, MeasParam::S22};
  const TFormatType formats[] = {TFormatType::LogMag, TFormatType::Phase, TFormatType::SmithLog, TFormatType::Delay};
  for (TMeasParam parameter : parameters) {
    for (TFormatType format : formats) {
      TTrace* trace = CreateFObject<TTrace>(channel, parameter);
      trace->SetFormatType(format);
      trace->SetSmoothing(smoothing);
    }
  }
  for (auto _ : state) {
    FeedOneSweep(*range);
    benchmark::DoNotOptimize(static_cast<TTrace*>(channel->Child(15))->DisplayData[n - 1]);
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SixteenTracesFrame)->ArgName("smoothing")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);


// One 10001-point trace recalculated whole, as a changed setting does: every point formatted
// one by one by the scalar kernels, in Log Mag, Phase and group delay. Beside the live
// figures above, whose blocks take the same kernels on packed lanes.
void BM_RecalculateTrace(benchmark::State& state) {
  const auto format = static_cast<TFormatType>(state.range(0));
  TTraceBench bench;
  TScanRange* range = bench.Range.get();
  const int n = range->Count();
  for (int i = 0; i < n; ++i) range->ScanPoint(i)->S21 = TComplex::Polar(0.6 + 0.1 * std::sin(0.001 * i), -0.02 * i);
  TBareTraceChannel* channel = bench.AddChannel();
  TTrace* trace = CreateFObject<TTrace>(channel, MeasParam::S21);
  trace->SetFormatType(format);
  for (auto _ : state) {
    trace->Recalculate();
    benchmark::DoNotOptimize(trace->DisplayData[n - 1]);
  }
  state.counters["points/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * n), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RecalculateTrace)
    ->ArgName("format")
    ->Arg(static_cast<int>(TFormatType::LogMag))
    ->Arg(static_cast<int>(TFormatType::Phase))
    ->Arg(static_cast<int>(TFormatType::Delay))
    ->Unit(benchmark::kMicrosecond);

}  // namespace
