// Whole repaints of graph panels through the QPainter canvas into an image on the offscreen
// platform, with the graticule cached, as between two data updates: one panel the size of
// a full channel window in the 800 x 600 main window (about 660 x 530), and sixteen
// panels of layout 15 sharing that area; sixteen Log Mag traces of 10001 points either
// way; one panel of sixteen Smith or polar traces; and one rectangular panel whose sixteen
// traces show 15 markers each with their readouts and statistics. The figure to reach is
// 60 redraws per second for each.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <memory>
#include <vector>

#include "bench/OffscreenApp.h"
#include "controls/QPainterCanvas.h"
#include "core/AppContext.h"
#include "core/FObject.h"
#include "core/ScreenUtils.h"
#include "display/model/DisplayProperties.h"
#include "display/model/SubView.h"
#include "engine/ranges/ScanRange.h"
#include "tests/support/BareTraceChannel.h"
#include "tests/support/ScanRangeModules.h"
#include "traces/Marker.h"
#include "traces/Trace.h"

namespace {

class TBenchOwner : public ISubViewOwner {
 public:
  virtual ~TBenchOwner() = default;
  int Divisions() const override { return 10; }
  bool Active() const override { return true; }
  bool PrintMode() const override { return false; }
  bool ShowSegmBaseOrder() const override { return false; }
  bool ShowFailSign() const override { return false; }
  void RepaintPanel(TSubView&) override {}
};

void EnsureGui() {
  if (MakeOffscreenApp<QGuiApplication>("kvezo_bench")) AddBenchFonts(KVEZO_BENCH_FONT_DIR);
}

enum class TPanelKind { Rectangular, Smith, Polar, Markers };

// kind: what the traces show; panels: 1 for one full-window panel, 16 for layout 15.
void RunRepaint(benchmark::State& state, TPanelKind kind, int panels) {
  EnsureGui();
  TAppContext& context = TAppContext::Instance();
  context.Reset();
  InstallScanRangeModules();
  context.Install(std::make_unique<TDisplayProperties>(800));
  TOwned<TScanRange> range(CreateFObject<TScanRange>(nullptr));
  range->SetPoints(10001);
  const int n = range->Count();
  TOwned<TBareTraceChannel> channel(CreateFObject<TBareTraceChannel>(range.get()));
  std::vector<TTrace*> traces;
  for (int t = 0; t < 16; ++t) {
    TTrace* trace = CreateFObject<TTrace>(channel.get(), MeasParam::S21);
    trace->Index = t;
    const bool chart = kind == TPanelKind::Smith || kind == TPanelKind::Polar;
    trace->SetFormatType(kind == TPanelKind::Smith   ? TFormatType::SmithRX
                         : kind == TPanelKind::Polar ? TFormatType::PolarLin
                                                     : TFormatType::LogMag);
    if (chart) trace->SetScaleDiv(1 + 0.25 * t);
    trace->DisplayData.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      const double a = 0.003 * i + t;
      trace->DisplayData[static_cast<std::size_t>(i)] =
          chart ? TComplex(0.8 * std::cos(a) * std::sin(0.0007 * i), 0.8 * std::sin(a) * std::sin(0.0007 * i))
                : TComplex(-30 + 20 * std::sin(a) + 2 * std::sin(0.7 * i) - t);
    }
    if (kind == TPanelKind::Markers) {
      TMarkers& markers = *trace->Markers;
      for (int m = 0; m < TMarkers::ReferenceMarker; ++m) {
        markers.Marker(m)->Enabled = true;
        markers.Marker(m)->Position = (m + 0.5) / TMarkers::ReferenceMarker;
      }
      markers.Statistics = true;
    }
    traces.push_back(trace);
  }
  TBenchOwner owner;
  constexpr int W = 660, H = 530;
  TPanelRects rects{};
  LayoutPanelRects(panels == 1 ? 0 : 15, rects, {0, 0, W, H});
  std::vector<std::unique_ptr<TSubView>> views;
  for (int p = 0; p < panels; ++p) {
    auto view = std::make_unique<TSubView>(&owner, nullptr);
    view->Range = range.get();
    if (panels == 1) {
      for (TTrace* t : traces) view->AddTrace(t);
    } else {
      view->AddTrace(traces[static_cast<std::size_t>(p)]);
    }
    view->ValidateEntries();
    const TRect& r = rects[static_cast<std::size_t>(p)];
    view->Resize(r.Right - r.Left, r.Bottom - r.Top);
    views.push_back(std::move(view));
  }
  QImage image(W, H, QImage::Format_RGB32);
  const auto paint = [&] {
    QPainter painter(&image);
    TQPainterCanvas canvas(painter);
    for (int p = 0; p < panels; ++p) {
      const TRect& r = rects[static_cast<std::size_t>(p)];
      canvas.SetOrigin(r.Left, r.Top);
      painter.setClipRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
      views[static_cast<std::size_t>(p)]->Paint(canvas);
    }
  };
  paint();  // lays out and renders the label layers once
  for (auto _ : state) {
    paint();
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["redraws/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  views.clear();
  channel.Reset();
  range.Reset();
  context.Reset();
}

void BM_GraphRepaint(benchmark::State& state) {
  RunRepaint(state, TPanelKind::Rectangular, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_GraphRepaint)->ArgName("panels")->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

// One panel of sixteen chart traces, each with its own full scale and so its own grid.
void BM_SmithRepaint(benchmark::State& state) { RunRepaint(state, TPanelKind::Smith, 1); }
BENCHMARK(BM_SmithRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_PolarRepaint(benchmark::State& state) { RunRepaint(state, TPanelKind::Polar, 1); }
BENCHMARK(BM_PolarRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

// One rectangular panel of sixteen traces, each with 15 markers, their readouts and a
// statistics block.
void BM_MarkerRepaint(benchmark::State& state) { RunRepaint(state, TPanelKind::Markers, 1); }
BENCHMARK(BM_MarkerRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
