// The graph panel's clicks that open something: the curve pick of a press, the lists and
// editors of the title lines and the marker stimulus editor.

#include <functional>
#include <memory>
#include <string_view>

#include "controls/model/EditRequest.h"
#include "core/NumberText.h"
#include "display/model/MarkerProperties.h"
#include "display/model/SubView.h"
#include "display/model/SubViewDraw.h"
#include "platform/base/Clock.h"
#include "traces/Channel.h"
#include "traces/Format.h"
#include "traces/Marker.h"
#include "traces/Trace.h"

using namespace SubViewDraw;

bool TSubView::TraceAlive(const TTrace* trace) const {
  if (trace == nullptr) return false;
  for (int i = 0; i < Channel->Count(); ++i)
    if (Channel->Trace(i) == trace) return true;
  return false;
}

int TSubView::PickCurve(int x, int y) const {
  if (!PixelSource) return -1;
  int best = -1, bestCount = 0;
  for (int e = 0; e < EntryCount(); ++e) {
    const TColor colour = TraceColour(GetTrace(e));
    int count = 0;
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) {
        const std::optional<TColor> pixel = PixelSource(x + dx, y + dy);
        if (pixel && *pixel == colour) ++count;
      }
    if (count > bestCount) {
      best = e;
      bestCount = count;
    }
  }
  return best;
}

namespace {

TListRequest TitleList(const TSubView& panel, const TTrace* trace, int item) {
  const TTraceDesc& desc = panel.Traces[static_cast<std::size_t>(panel.ActiveEntry)];
  TListRequest r;
  r.Window = &panel;
  r.Left = desc.ItemLeft[static_cast<std::size_t>(item)] - 3;
  r.Top = (panel.ActiveEntry + 1) * panel.LineHeight + panel.TitleRect.Top - 1;
  r.Color = InvertIfSet(ColorToRGB(Props().BkgndColor));
  r.FontColor = TraceColour(trace);
  return r;
}

TEditRequest TitleEditor(const TSubView& panel, const TTrace* trace, int item) {
  const TTraceDesc& desc = panel.Traces[static_cast<std::size_t>(panel.ActiveEntry)];
  const int left = desc.ItemLeft[static_cast<std::size_t>(item)];
  const int top = panel.ActiveEntry * panel.LineHeight + panel.TitleRect.Top;
  TEditRequest r;
  r.Window = &panel;
  r.Rect = {left, top, left + std::max(desc.ItemRight[static_cast<std::size_t>(item)] - left - 8, 0),
            top + panel.LineHeight};
  r.Color = TraceColour(trace);
  r.Growth = edCenter;
  r.UseSufficses = true;
  r.DelayedIncrement = false;
  r.BigValueKeys = false;
  return r;
}

// What a list or an editor calls back holds this: true while both the panel that opened it
// and the trace it works on are still there.
struct TTraceGuard {
  const TSubView* Panel;
  std::weak_ptr<int> Life;
  const TTrace* Trace;
  bool operator()() const { return !Life.expired() && Panel->TraceAlive(Trace); }
};

// What a number or choice of the trace means: the trace of its channel's set-up, in its
// format and domain. A trace gone means nothing it meant before.
std::function<TEditMeaning()> TraceMeaning(const TTraceGuard& alive, const TTrace* trace) {
  return [alive, trace] {
    if (!alive()) return TEditMeaning() << std::string_view("gone");
    return TEditMeaning() << trace << trace->SetUpGeneration() << trace->FormatType << trace->Transform;
  };
}

// An editor of one value of the trace's current format: read as 0 and written nowhere
// once the guard fails.
void BindFormatValue(TEditRequest& r, const TTraceGuard& alive, TTrace* trace, double TFormat::*value,
                     void (TTrace::*set)(double)) {
  r.Meaning = TraceMeaning(alive, trace);
  r.GetValue = [alive, trace, value] { return alive() ? trace->GetCurrentFormat().*value : 0.0; };
  r.SetValue = [alive, trace, set](double v) {
    if (alive()) (trace->*set)(v);
  };
}

}  // namespace

// The list items are padded with blanks above and below; item i + 1 stands for choice i.
void TSubView::ShowParameterList() {
  TTrace* trace = EntryTrace(ActiveEntry);
  if (trace == nullptr) return;
  TListRequest r = TitleList(*this, trace, 0);
  r.Items.emplace_back("");
  for (TMeasParam code = 0; code < 4; ++code) r.Items.push_back(trace->GetParameterName(code));
  r.Items.resize(r.Items.size() + 5);
  r.Selected = trace->Parameter >= 0 && trace->Parameter < 4 ? trace->Parameter + 1 : -1;
  const TTraceGuard alive{this, LifeToken, trace};
  r.OnSelect = [alive, trace](int index) {
    if (!alive() || index < 1 || index > 4) return;
    trace->SetParameter(index - 1);
  };
  r.Meaning = TraceMeaning(alive, trace);
  RequestList(r);
}

void TSubView::ShowFormatList() {
  TTrace* trace = EntryTrace(ActiveEntry);
  if (trace == nullptr) return;
  TListRequest r = TitleList(*this, trace, 1);
  r.Items.emplace_back("");
  for (int f = 0; f < FormatCount; ++f) r.Items.push_back(trace->GetFormat(static_cast<TFormatType>(f)).Name);
  r.Items.resize(r.Items.size() + 8);
  r.Selected = static_cast<int>(trace->FormatType) + 1;
  const TTraceGuard alive{this, LifeToken, trace};
  r.OnSelect = [alive, trace](int index) {
    if (!alive() || index < 1 || index > FormatCount) return;
    trace->SetFormatType(static_cast<TFormatType>(index - 1));
  };
  r.Meaning = TraceMeaning(alive, trace);
  RequestList(r);
}

void TSubView::EditScale() {
  TTrace* trace = EntryTrace(ActiveEntry);
  if (trace == nullptr) return;
  TEditRequest r = TitleEditor(*this, trace, 2);
  const TTraceGuard alive{this, LifeToken, trace};
  BindFormatValue(r, alive, trace, &TFormat::ScaleDiv, &TTrace::SetScaleDiv);
  r.Increment = [](double& v, int rate) { v = NextSeriesValue(rate > 0, 2, v); };
  RequestTitleEdit(r, trace);
}

void TSubView::EditRefValue() {
  TTrace* trace = EntryTrace(ActiveEntry);
  if (trace == nullptr) return;
  TEditRequest r = TitleEditor(*this, trace, 3);
  const TTraceGuard alive{this, LifeToken, trace};
  BindFormatValue(r, alive, trace, &TFormat::ReferenceValue, &TTrace::SetRefValue);
  r.Increment = [this, alive, trace](double& v, int rate) {
    if (!alive() || rate == 0) return;
    const TTrace* scale = ScaleTrace() != nullptr ? ScaleTrace() : trace;
    const double step = scale->GetCurrentFormat().ScaleDiv;
    v = RoundToDigits(4, rate > 0 ? v + step : v - step);
  };
  RequestTitleEdit(r, trace);
}

void TSubView::RequestTitleEdit(TEditRequest& r, const TTrace* trace) {
  std::weak_ptr<int> life = LifeToken;
  r.OnExit = [this, life, trace] {
    if (!life.expired() && EditedTrace == trace && !EditingMarker) EditedTrace = nullptr;
  };
  // Taken before the request: it ends the panel's editor open before it, whose end clears
  // what that one was bound to.
  RequestEdit(r);
  if (InplacedEditors) {
    EditedTrace = trace;
    EditingMarker = false;
  }
}

void TSubView::EditActiveMarker() {
  if (ActiveEntry == -1) return;
  if (!Channel->MarkerActiveOnly && Channel->MarkerAlign == TMarkerAlign::Hor)
    ActivateKeepingEntries(EntryTrace(0));
  TTrace* trace = EntryTrace(ActiveEntry);
  if (trace == nullptr || !TMarkers::IsValidIndex(trace->Markers->ActiveMarkerIndex)) return;
  TMarker* marker = trace->Markers->Marker(trace->Markers->ActiveMarkerIndex);
  if (!marker->Enabled || EditorOpen) return;
  const auto now = static_cast<std::uint32_t>(MonotonicClock().NowMs());
  // The click that closes an editor does not reopen it.
  if (EditedMarker == marker && now - EditorClosedTick <= 500) return;

  TEditRequest r;
  r.Window = this;
  const TScreenRect& s = marker->StimulusRect();
  r.Rect = {s.Left, s.Top, std::max(s.Right - 8, s.Left), s.Bottom};
  r.Color = TraceColour(trace);
  r.Growth = edCenter;
  r.UseSufficses = true;
  r.DelayedIncrement = false;
  r.BigValueKeys = trace->AxisKind != AxisKind::Time;
  std::weak_ptr<int> life = LifeToken;
  const TTraceGuard alive{this, life, trace};
  const std::function<TEditMeaning()> traceMeaning = TraceMeaning(alive, trace);
  r.Meaning = [traceMeaning, marker] { return traceMeaning() << marker; };
  const TMarkerProperties* props = GetMarkerProperties();
  const int precision = props != nullptr ? props->StimulusPrecision : TMarkerProperties::DefaultStimulusPrecision;
  r.GetValue = [alive, trace, marker, precision] {
    if (!alive()) return 0.0;
    return RoundToDigits(trace->IsAxisFrequencyOrTime() ? precision : 4, marker->GetX());
  };
  r.SetValue = [this, alive, marker](double v) {
    if (!alive()) return;
    // The editor commits right after a step; the step moved the marker already.
    if (SkipMarkerSet) {
      SkipMarkerSet = false;
      return;
    }
    marker->SetX(v);
  };
  r.Increment = [this, alive, marker](double& v, int rate) {
    if (!alive()) return;
    marker->SetPosition(marker->Position + rate * 0.001);
    SkipMarkerSet = true;
    v = marker->GetX();
  };
  r.OnExit = [this, life] {
    if (!life.expired()) EditorClosed();
  };
  EditedMarker = marker;
  SkipMarkerSet = false;
  EditorOpen = static_cast<bool>(InplacedEditors);
  RequestEdit(r);
  if (EditorOpen) {
    EditedTrace = trace;
    EditingMarker = true;
  }
}

void TSubView::EditorClosed() {
  EditorOpen = false;
  EditorClosedTick = static_cast<std::uint32_t>(MonotonicClock().NowMs());
  if (EditingMarker) {
    EditedTrace = nullptr;
    EditingMarker = false;
  }
}

void TSubView::DropEditorOfLostTarget() {
  if (EditedTrace == nullptr) return;
  bool kept = false;
  for (int e = 0; e < EntryCount() && !kept; ++e) kept = GetTrace(e) == EditedTrace;
  kept = kept && TraceAlive(EditedTrace);
  if (kept && EditingMarker) {
    // The stimulus editor stands over the readout of the active entry's active marker.
    const TTrace* active = EntryTrace(ActiveEntry);
    const TMarkers& markers = *EditedTrace->Markers;
    kept = active == EditedTrace && EditedMarker != nullptr && EditedMarker->Enabled &&
           TMarkers::IsValidIndex(markers.ActiveMarkerIndex) &&
           markers.Marker(markers.ActiveMarkerIndex) == EditedMarker;
  }
  if (kept) return;
  EditedTrace = nullptr;
  EditingMarker = false;
  CancelEdit(this);
}
