// Whole channel-window redraws on the offscreen platform, as after new measured data: the
// model's immediate redraw (UpdateNow) followed by the paint of the window into an image:
// its borders, footer and every shown graph panel, with the graticules cached. A window of
// about 660 x 530 (a full channel window in the 800 x 600 main window) holds sixteen Log
// Mag traces of 10001 points, on layout 0 (one panel) and layout 15 (sixteen panels).
// Single-threaded. The figure to reach is 60 redraws per second on both.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <cmath>
#include <memory>

#include "bench/OffscreenApp.h"
#include "core/AppContext.h"
#include "display/ViewFrame.h"
#include "display/model/DisplayProperties.h"
#include "engine/CalDataBase.h"
#include "engine/ranges/ScanRange.h"
#include "tests/support/ScanRangeModules.h"
#include "traces/Channel.h"
#include "traces/Trace.h"

namespace {

class TNoCalData : public TCalDataBase {
 public:
  void ClearAll() override {}
  void SaveToIni(TCustomIniFile*, const std::string&) const override {}
  void LoadFromIni(const TCustomIniFile*, const std::string&) override {}
};

void EnsureApp() {
  if (MakeOffscreenApp<QApplication>("kvezo_view_bench")) AddBenchFonts(KVEZO_BENCH_FONT_DIR);
}

void BM_ChannelWindowRedraw(benchmark::State& state) {
  const int layout = static_cast<int>(state.range(0));
  EnsureApp();
  TAppContext& context = TAppContext::Instance();
  context.Reset();
  InstallScanRangeModules();
  auto factory = std::make_unique<TCalDataFactory>();
  factory->Create = [] { return std::make_unique<TNoCalData>(); };
  context.Install(std::move(factory));
  context.Install(std::make_unique<TDisplayProperties>(800));
  {
    constexpr int W = 660, H = 530;
    TViewFrame window(0);
    window.resize(W, H);
    TView& view = window.Model();
    TChannel& channel = *view.Channel;
    channel.Range->SetPoints(10001);
    channel.SetTraceCount(16);
    const int n = channel.Range->GetScanPointCount();
    for (int t = 0; t < 16; ++t) {
      TTrace* trace = channel.Trace(t);
      trace->SetFormatType(TFormatType::LogMag);
      trace->DisplayData.resize(static_cast<std::size_t>(n));
      for (int i = 0; i < n; ++i)
        trace->DisplayData[static_cast<std::size_t>(i)] =
            TComplex(-30 + 20 * std::sin(0.003 * i + t) + 2 * std::sin(0.7 * i) - t);
    }
    view.SetActive(true);
    view.SetTraceLayout(layout);
    view.UpdateLayout();
    QImage image(W, H, QImage::Format_RGB32);
    window.render(&image);  // lays out and renders the label layers once
    for (auto _ : state) {
      view.UpdateNow();
      window.render(&image);
      benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["redraws/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  }
  context.Reset();
}
BENCHMARK(BM_ChannelWindowRedraw)->ArgName("layout")->Arg(0)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
