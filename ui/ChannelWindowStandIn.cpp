/*
 * Shows one channel in a framed widget whose single graph panel draws the channel's traces and
 * asks the window for display settings through a small owner object. UpdateLayout rebuilds the
 * panel's entries from the channel and then calls a hook, while the other updates only schedule a
 * repaint. The panel depends on both the owner and the channel, so construction and destruction
 * keep a fixed order.
 */
#include "ui/ChannelWindowStandIn.h"

#include <QMouseEvent>
#include <QPainter>

#include "controls/QPainterCanvas.h"
#include "display/SubViewWidget.h"
#include "traces/Channel.h"

namespace {
// The frame of the active window and of the others.
constexpr TColor ActiveFrameColor = RGBColor(255, 255, 255);
constexpr TColor FrameColor = RGBColor(130, 127, 120);
}  // namespace

class TChannelWindowStandIn::TPanelOwner final : public ISubViewOwner {
 public:
  explicit TPanelOwner(TChannelWindowStandIn& window) : Window(window) {}
  int Divisions() const override { return Window.TViewBase::Divisions; }
  bool Active() const override { return Window.FActive; }
  bool PrintMode() const override { return false; }
  bool ShowSegmBaseOrder() const override { return Window.TViewBase::ShowSegmBaseOrder != 0; }
  bool ShowFailSign() const override { return false; }
  void RepaintPanel(TSubView&) override {
    // FGraph is still null while the graph widget's own constructor runs.
    if (Window.FGraph) Window.FGraph->update();
  }

 private:
  TChannelWindowStandIn& Window;
};

TChannelWindowStandIn::TChannelWindowStandIn(QWidget* parent, int index, TViewHooks hooks)
    : QWidget(parent), Tag(index), Hooks(std::move(hooks)), Owner(std::make_unique<TPanelOwner>(*this)) {
  setObjectName(QStringLiteral("View%1").arg(index));
  // Qt no longer clears the background, so paintEvent has to fill the whole rectangle.
  setAttribute(Qt::WA_OpaquePaintEvent);
  hide();
  FChannel = MakeOwned<TChannel>(this);
  FGraph = new TSubViewWidget(Owner.get(), FChannel.get(), this);
  FGraph->setGeometry(FrameWidth, FrameWidth, 0, 0);
  // Runs OnChange before the constructor returns: the hook gets a window its creator does not hold
  // yet.
  UpdateLayout();
}

TChannelWindowStandIn::~TChannelWindowStandIn() {
  // The panel reads the channel's traces: it goes first.
  delete FGraph;
  // Calls that reach this view while the channel is released then find no panel and skip it.
  FGraph = nullptr;
  FChannel.Reset();
}

void TChannelWindowStandIn::SetActive(bool active) {
  if (active == FActive) return;
  FActive = active;
  update();
  if (FGraph) FGraph->update();
}

void TChannelWindowStandIn::DisplayPropertiesChanged() {
  if (!FGraph) return;
  FGraph->Panel().InvalidateGraticule();
  FGraph->update();
}

void TChannelWindowStandIn::UpdateLayout() {
  if (!FGraph || !FChannel) return;
  TSubView& panel = FGraph->Panel();
  panel.Traces.clear();
  for (int i = 0; i < FChannel->Count(); ++i) panel.AddTrace(FChannel->Trace(i));
  panel.ValidateEntries();
  // The channel's index may lie past the end: index 5 with 3 entries becomes 2, and an empty panel
  // gets 0.
  panel.SetActiveEntry(std::min(FChannel->ActiveTraceIndex, std::max(panel.EntryCount() - 1, 0)));
  panel.InvalidateGraticule();
  FGraph->update();
  if (Hooks.OnChange) Hooks.OnChange(static_cast<TViewBase*>(this));
}

void TChannelWindowStandIn::RequestUpdate() {
  if (FGraph) FGraph->update();
  // The hook runs at once, before the repaint that update() has merely queued.
  if (Hooks.OnSweepShown) Hooks.OnSweepShown(static_cast<TViewBase*>(this));
}

void TChannelWindowStandIn::InvalidatePanels() {
  if (FGraph) FGraph->update();
}

void TChannelWindowStandIn::SetMaximizeTrace(bool on) { MaximizeTrace = on ? 1 : 0; }

void TChannelWindowStandIn::SaveToIni(TCustomIniFile* ini, const std::string& section, int saveType) {
  if (FChannel) FChannel->SaveToIni(ini, section, saveType);
}

void TChannelWindowStandIn::LoadFromIni(TCustomIniFile* ini, const std::string& section, int saveType) {
  if (FChannel) FChannel->LoadFromIni(ini, section, saveType);
}

void TChannelWindowStandIn::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), ToQColor(FActive ? ActiveFrameColor : FrameColor));
}

void TChannelWindowStandIn::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (FGraph) {
    // The frame is the strip left uncovered on each side: a width of 100 gives the graph 98, and a
    // width of 1 gives 0 instead of -1.
    FGraph->setGeometry(FrameWidth, FrameWidth, std::max(width() - 2 * FrameWidth, 0),
                        std::max(height() - 2 * FrameWidth, 0));
  }
}

void TChannelWindowStandIn::mousePressEvent(QMouseEvent* event) {
  // The base class ignores the press, so it also travels on to the parent widget.
  QWidget::mousePressEvent(event);
  if (Hooks.OnMouseDown) Hooks.OnMouseDown(static_cast<TViewBase*>(this));
}

TChannelWindowWidget* CreateChannelWindow(QWidget* graphArea, int index, const TViewHooks& hooks) {
  return new TChannelWindowStandIn(graphArea, index, hooks);
}
