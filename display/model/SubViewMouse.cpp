// The graph panel's mouse: what lies under the pointer and the cursor that says so.

#include <array>
#include <cstdlib>

#include "display/model/SubView.h"
#include "display/model/SubViewDraw.h"
#include "core/NumberText.h"
#include "traces/Channel.h"
#include "traces/Format.h"
#include "traces/Marker.h"
#include "traces/Trace.h"

namespace {

// A point inside a rectangle, right and bottom edges excluded.
template <class R>
bool PtIn(const R& r, int x, int y) {
  return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
}

bool IsRectangular(const TTrace* trace) { return trace->GetChartKind() == TChartKind::Rectangular; }

}  // namespace

TCursor HitStateCursor(std::uint8_t state) {
  // The hit state is the index, so the order of the entries must follow the state numbers 0 to 20
  // that HoverHitTest assigns. A state past the end gets the default cursor.
  static constexpr std::array<TCursor, 21> Cursors = {
      crDefault,    crHandPoint, crHandPoint, crSizeWE,  crSizeWE,    crSizeNS,     crVScale,
      crVReference, crVScale,    crHandPoint, crVPosition, crLeftBound, crRightBound, crHCenter,
      crHSpan,      crSizeWE,    crSizeWE,    crHandPoint, crSizeWE,  crSizeWE,     crSizeWE};
  return state < Cursors.size() ? Cursors[state] : crDefault;
}

// Leaving state 9 clears the hover flags of every entry, so the repaint below drops the underline
// that DrawTitleLines draws from them. An unchanged state returns early and causes no repaint.
void TSubView::SetHitState(std::uint8_t state) {
  if (state == HitState) return;
  if (HitState == 9) {
    for (TTraceDesc& desc : Traces) desc.ItemHover = {};
  }
  HitState = state;
  Cursor = HitStateCursor(state);
  if (View != nullptr) View->RepaintPanel(*this);
}

void TSubView::HoverHitTest(int x, int y) {
  const int n = EntryCount();

  // Title lines. The rectangle is the last paint's while the list may have grown since
  // (a trace added by a remote command): the row height is kept at least 1 and the row
  // within the list.
  if (ActiveEntry != -1 && n > 0 && PtIn(TitleRect, x, y)) {
    SetHitState(9);
    // With three lines in a rectangle 60 high a row is 20, and a pointer 45 below the top gives
    // entry 2. If the rectangle is only 2 high, the division gives 0 and the row becomes 1.
    const int row = std::max((TitleRect.Bottom - TitleRect.Top) / n, 1);
    HitTrace = std::clamp((y - TitleRect.Top) / row, 0, n - 1);
    bool changed = false;
    for (int e = 0; e < n; ++e) {
      TTraceDesc& desc = Traces[static_cast<std::size_t>(e)];
      for (int i = 0; i < TTraceDesc::ItemCount; ++i) {
        // Both comparisons are strict, so an item whose two edges are equal matches no position.
        const bool hover = e == HitTrace && desc.ItemLeft[i] < x && x < desc.ItemRight[i];
        changed = changed || hover != desc.ItemHover[i];
        desc.ItemHover[i] = hover;
      }
    }
    // SetHitState repaints only when the state changes. A move from one item to another stays in
    // state 9 and needs this repaint to shift the underline.
    if (changed && View != nullptr) View->RepaintPanel(*this);
    return;
  }

  // What the traces drew: markers and their readouts, search and gate handles.
  if (PtIn(PlotRect, x, y) || PtIn(AxisRect, x, y)) {
    int counter = 0;
    // The first hit ends the walk, so where the handles of two traces overlap, the entry visited
    // earlier takes the pointer.
    for (int e = FirstEntryFrom(ActiveEntry, counter); e >= 0; e = NextEntry(e, counter)) {
      const TTrace* trace = GetTrace(e);
      const TMarkers& markers = *trace->Markers;
      for (int m = 0; m < TMarkers::MarkerCount; ++m) {
        const TMarker& marker = *markers.Marker(m);
        if (!marker.Enabled) continue;
        std::uint8_t state = 0;
        // The order of these tests is the priority between overlapping rectangles of one marker:
        // the stimulus text wins over the readout around it, and both win over the symbol and the
        // handles.
        if (PtIn(marker.StimulusRect(), x, y))
          state = 2;
        else if (PtIn(marker.ReadoutRect(), x, y))
          state = 1;
        else if (PtIn(marker.SymbolRect(), x, y))
          state = 3;
        else if (PtIn(marker.AxisHandleRect(), x, y))
          state = 4;
        else if (marker.TargetLine && PtIn(marker.TargetLineRect(), x, y))
          state = 5;
        if (state != 0) {
          HitTrace = e;
          HitItem = static_cast<std::uint32_t>(m);
          SetHitState(state);
          return;
        }
      }
      // Every hit below names its entry: a press activates the hit trace.
      const auto hit = [&](std::uint8_t state) {
        // HitTrace is set before the state, because SetHitState may repaint the panel at once.
        HitTrace = e;
        SetHitState(state);
      };
      const bool rectangular = IsRectangular(trace);
      if (markers.SearchRange && rectangular) {
        if (PtIn(markers.ReadoutRects[0], x, y)) return hit(15);
        if (PtIn(markers.ReadoutRects[1], x, y)) return hit(16);
      }
      if (rectangular && trace->Transform && trace->Gating) {
        if (PtIn(trace->GateHandleRects[0], x, y)) return hit(19);
        if (PtIn(trace->GateHandleRects[1], x, y)) return hit(20);
        if (PtIn(trace->GateHandleRects[2], x, y)) return hit(18);
      }
      if ((markers.Statistics && PtIn(markers.ReadoutRects[2], x, y)) ||
          (markers.BandwidthSearch && PtIn(markers.ReadoutRects[3], x, y)) ||
          (markers.Flatness && PtIn(markers.ReadoutRects[4], x, y)) ||
          (markers.RFFilterStats && PtIn(markers.ReadoutRects[5], x, y)))
        return hit(17);
    }
  }

  // Everything below depends on the scale entry. An index left over from a longer list counts as
  // no entry.
  if (ScaleEntry == -1 || ScaleEntry >= n) return SetHitState(0);

  if (PtIn(ScaleRect, x, y)) {
    // For a strip from 100 to 500, y up to 129 is the top zone, 130 to 470 the middle and 471
    // onwards the bottom zone. In a strip lower than 60 pixels the top zone wins where the two
    // overlap.
    if (y < ScaleRect.Top + 30) return SetHitState(6);
    if (y > ScaleRect.Bottom - 30) return SetHitState(8);
    return SetHitState(7);
  }

  if (PtIn(LeftRefRect, x, y) || PtIn(RightRefRect, x, y)) {
    int counter = 0;
    for (int e = FirstEntryFrom(ScaleEntry, counter); e >= 0; e = NextEntry(e, counter)) {
      const TTrace* trace = GetTrace(e);
      if (!IsRectangular(trace)) continue;
      const int y0 = ValueToY(trace, trace->GetCurrentFormat().ReferenceValue);
      // The first entry whose reference mark lies within 20 pixels is taken, not the nearest one.
      // The subtraction is done in long long so that a far off-screen row cannot overflow it.
      if (std::abs(static_cast<long long>(y) - y0) <= 20) {
        HitTrace = e;
        return SetHitState(10);
      }
    }
    return SetHitState(0);
  }

  if (PtIn(AxisRect, x, y)) {
    const int w = AxisRect.Right - AxisRect.Left;
    // For an axis from 0 to 1000, t is 100 and half is 50: x below 100 is the start zone, above
    // 900 the stop zone, 451 to 549 the center, and 201 to 299 or 701 to 799 the span. On an axis
    // narrower than 20 pixels half is 0 and the center and span zones vanish.
    const int t = w / 10;
    const long long half = t / 2;
    const auto near = [&](long long mark) { return std::llabs(x - mark) < half; };
    if (x < AxisRect.Left + t) return SetHitState(11);
    if (x > AxisRect.Right - t) return SetHitState(12);
    if (near(static_cast<long long>(AxisRect.Left) + w / 2)) return SetHitState(13);
    if (near(static_cast<long long>(AxisRect.Left) + w / 4) || near(static_cast<long long>(AxisRect.Right) - w / 4))
      return SetHitState(14);
  }
  SetHitState(0);
}

TTrace* TSubView::EntryTrace(int entry) const {
  return entry >= 0 && entry < EntryCount() ? GetTrace(entry) : nullptr;
}

// Whatever the activation does to the entry list is undone by putting the copy back, and only then
// is the entry of the trace looked up by its pointer. A null or already active trace leaves both
// the list and ActiveEntry as they are.
void TSubView::ActivateKeepingEntries(TTrace* trace) {
  if (trace == nullptr || trace->IsActive()) return;
  std::vector<TTraceDesc> kept = Traces;
  trace->Activate();
  Traces = std::move(kept);
  ValidateEntries();
  // The drags act on the active entry: the one just hit.
  for (int e = 0; e < EntryCount(); ++e)
    if (GetTrace(e) == trace) return SetActiveEntry(e);
}

void TSubView::MouseDown(bool left, int x, int y) {
  // The press repeats the hit test at its own position, since the drag that follows relies on
  // HitState, HitTrace and HitItem. A press of another button stops after this step and starts no
  // drag.
  HoverHitTest(x, y);
  if (!left) return;
  ButtonDown = true;
  MouseX = DragStartX = x;
  MouseY = DragStartY = y;
  const std::uint8_t s = HitState;
  // These are the states whose test sets HitTrace. For the others, such as the scale and axis
  // zones, HitTrace may still hold an older hit, so the panel's active entry is activated instead.
  bool hitsEntry = (s >= 1 && s <= 5) || s == 9 || s == 10 || (s >= 15 && s <= 20);
  if (s == 0) {
    // A curve is looked for only when no handle was hit. HitState stays 0, so the press selects
    // the trace but the moves that follow drag nothing.
    const int picked = PickCurve(x, y);
    if (picked >= 0) {
      HitTrace = picked;
      hitsEntry = true;
    }
  }
  if (hitsEntry) {
    ActivateKeepingEntries(EntryTrace(HitTrace));
  } else if (ActiveEntry != -1) {
    ActivateKeepingEntries(EntryTrace(ActiveEntry));
  }
  if (s >= 1 && s <= 5) {
    // The activation may have changed the list: look the entry up again.
    if (TTrace* trace = EntryTrace(HitTrace);
        trace != nullptr && TMarkers::IsValidIndex(static_cast<int>(HitItem)) &&
        trace->Markers->Marker(static_cast<int>(HitItem))->Enabled)
      trace->Markers->SetActiveMarker(static_cast<int>(HitItem));
  }
  if (View != nullptr) View->RepaintPanel(*this);
}

void TSubView::MouseMove(int x, int y) {
  // While the button is down no hit test runs, so the drag keeps the state it began with even when
  // the pointer leaves the handle.
  if (!ButtonDown) return HoverHitTest(x, y);

  TTrace* scale = ScaleTrace();
  TTrace* active = EntryTrace(ActiveEntry);
  TMarker* marker = nullptr;
  if (active != nullptr && TMarkers::IsValidIndex(active->Markers->ActiveMarkerIndex))
    marker = active->Markers->Marker(active->Markers->ActiveMarkerIndex);
  const int axisWidth = AxisRect.Right - AxisRect.Left;
  // The fraction of the axis width under the pointer. It falls below 0 or rises above 1 when the
  // pointer is dragged past an end.
  const double f = axisWidth != 0 ? (static_cast<double>(x) - AxisRect.Left) / axisWidth : 0;
  const int divisions = std::max(View != nullptr ? View->Divisions() : 10, 1);
  // This is the distance from the last step taken, not from the last event: MouseY advances only
  // when a step is applied, so slow movement adds up until it passes the threshold.
  const long long dy = static_cast<long long>(y) - MouseY;
  const long long division = (PlotRect.Bottom - PlotRect.Top) / divisions;

  switch (HitState) {
    case 6:
    case 8:
      if (scale != nullptr && std::llabs(dy) > 2) {
        // True when the pointer moves away from the middle of the strip: upwards from the top zone
        // (6) or downwards from the bottom zone (8).
        const bool up = (HitState == 6) != (y > MouseY);
        scale->SetScaleDiv(NextSeriesValue(up, 2, scale->GetCurrentFormat().ScaleDiv));
        MouseY = y;
      }
      break;
    case 7:
      if (scale != nullptr && std::llabs(dy) > division) {
        const TFormat& fmt = scale->GetCurrentFormat();
        // Moving up lowers the reference value by one division, which raises the curve by one
        // division because the reference position stays put. With a reference of 0 and a scale of
        // 10, one step up gives -10. An event makes one step at most, however far the pointer
        // jumped.
        const double step = y <= MouseY ? -fmt.ScaleDiv : fmt.ScaleDiv;
        scale->SetRefValue(RoundToDigits(4, fmt.ReferenceValue + step));
        MouseY = y;
      }
      break;
    case 10: {
      // The list may have shrunk since the press; the scale trace then stands in for the hit one.
      TTrace* trace = EntryTrace(HitTrace) != nullptr ? EntryTrace(HitTrace) : scale;
      if (trace != nullptr && std::llabs(dy) > division) {
        trace->SetRefPosition(trace->GetCurrentFormat().ReferencePosition + (y <= MouseY ? 1 : -1));
        MouseY = y;
      }
      break;
    }
    case 11:
    case 12:
    case 13:
    case 14:
      if (x != MouseX) {
        MouseX = x;
        if (View != nullptr) View->RepaintPanel(*this);
      }
      break;
    case 3:
    case 4:
      if (marker != nullptr && x != MouseX && axisWidth != 0) {
        marker->SetPosition(f);
        MouseX = x;
      }
      break;
    case 5: {
      const int height = PlotRect.Bottom - PlotRect.Top;
      if (marker != nullptr && scale != nullptr && y != MouseY && height != 0) {
        const TFormat& fmt = scale->GetCurrentFormat();
        // The values at the two plot edges, between which the pointer's row is interpolated. With
        // reference 0 at position 5, ten divisions and a scale of 10 they are 50 and -50, so a
        // quarter of the way down gives 25.
        const double top = fmt.ReferenceValue + (divisions - fmt.ReferencePosition) * fmt.ScaleDiv;
        const double bottom = fmt.ReferenceValue - fmt.ReferencePosition * fmt.ScaleDiv;
        marker->SetTargetValue(RoundToDigits(4, top + (bottom - top) * (static_cast<double>(y) - PlotRect.Top) / height));
        MouseY = y;
      }
      break;
    }
    case 1:
    case 2:
    case 17:
      // Until the pointer moves, state 2 is kept, so a plain click still reaches EditActiveMarker
      // in MouseUp. After the first move the release takes the branch of state 1 and shifts the
      // readout.
      if (x != MouseX || y != MouseY) {
        // A click on a stimulus text that moves becomes a readout drag.
        SetHitState(1);
        MouseX = x;
        MouseY = y;
        if (View != nullptr) View->RepaintPanel(*this);
      }
      break;
    case 15:
    case 16:
      if (active != nullptr && x != MouseX && axisWidth != 0) {
        const double v = RoundToDigits(5, active->AxisFractionToValue(std::clamp(f, 0.0, 1.0)));
        if (HitState == 15)
          active->Markers->SetSearchMin(v);
        else
          active->Markers->SetSearchMax(v);
        MouseX = x;
      }
      break;
    case 18:
    case 19:
    case 20:
      if (active != nullptr && x != MouseX && axisWidth != 0) {
        const double v = active->AxisFractionToValue(f);
        // Each edge handle stands half a span from the center, hence the factor 2: with the center
        // at 10, dragging the left handle to 8 or the right one to 12 gives a span of 4.
        const double center = active->GetGatingCenter();
        if (HitState == 18)
          active->SetGatingCenter(RoundToDigits(5, v));
        else
          active->SetGatingSpan(RoundToDigits(5, 2 * (HitState == 19 ? center - v : v - center)));
        MouseX = x;
      }
      break;
    default:
      break;
  }
}

void TSubView::MouseUp(int x, int y) {
  if (ButtonDown) {
    if (TTrace* scale = ScaleTrace(); scale != nullptr && HitState >= 11 && HitState <= 14) {
      switch (HitState) {
        case 11: scale->SetAxisStart(DragStartValue()); break;
        case 12: scale->SetAxisStop(DragStopValue()); break;
        case 13: scale->SetAxisCenter(DragCenterValue()); break;
        default: scale->SetAxisSpan(DragSpanValue()); break;
      }
    } else if (HitState == 1 || HitState == 17) {
      // When the markers are aligned and not limited to the active trace, the readout position is
      // taken from and written to entry 0 rather than the active entry.
      const bool own = Channel->MarkerActiveOnly || Channel->MarkerAlign == TMarkerAlign::None;
      if (TTrace* trace = EntryTrace(own ? ActiveEntry : 0); trace != nullptr) {
        // The shift is stored as a fraction of this reduced size: a plot 685 wide gives 500, so a
        // drag of 50 pixels to the right adds 0.1. A plot too small gives 0, and the checks below
        // then skip the division.
        const int w = std::max(PlotRect.Right - PlotRect.Left - 185, 0);
        const int h = std::max(PlotRect.Bottom - PlotRect.Top - 20, 0);
        if (x != DragStartX && w != 0)
          trace->SetMarkerXPos(trace->MarkerXPos + (static_cast<double>(x) - DragStartX) / w);
        if (y != DragStartY && h != 0)
          trace->SetMarkerYPos(trace->MarkerYPos + (static_cast<double>(y) - DragStartY) / h);
      }
    }
  }
  if (HitState == 9) {
    // The lists and editors may relayout the panel: its entries stay as they are.
    const std::vector<TTraceDesc> kept = Traces;
    // The loop runs over the copy because an editor opened inside it may replace Traces and
    // invalidate iterators into it. The copy is put back only if the number of entries is still
    // the same.
    for (const TTraceDesc& desc : kept) {
      if (desc.ItemHover[0])
        ShowParameterList();
      else if (desc.ItemHover[1])
        ShowFormatList();
      else if (desc.ItemHover[2])
        EditScale();
      else if (desc.ItemHover[3])
        EditRefValue();
    }
    if (Traces.size() == kept.size()) Traces = kept;
  } else if (HitState == 2) {
    EditActiveMarker();
  }
  ButtonDown = false;
  if (View != nullptr) View->RepaintPanel(*this);
}

void TSubView::DblClick() {
  if (HitState == 0 && OnCycleMaximize) OnCycleMaximize();
}

// The bounds move only on release: the box tells what the release will set.
void TSubView::DrawDragHint(TCanvas& canvas) {
  const TTrace* t = ScaleTrace();
  if (!ButtonDown || t == nullptr || HitState < 11 || HitState > 14) return;
  double value = 0;
  switch (HitState) {
    case 11: value = DragStartValue(); break;
    case 12: value = DragStopValue(); break;
    case 13: value = DragCenterValue(); break;
    default: value = DragSpanValue(); break;
  }
  const std::string text = FormatWithPrefix(false, false, t->IsAxisFrequencyOrTime(), value);
  canvas.Font = PanelFont();
  const TSize size = canvas.TextExtent(text);
  // Above and right of the pointer, kept inside the panel.
  const int x = std::clamp(MouseX + 12, 1, std::max(1, Width - size.Width - 1));
  // The inner std::max keeps the upper bound at 1 or more, since std::clamp requires the low bound
  // not to exceed the high one. A text larger than the panel therefore starts at 1.
  const int y = std::clamp(MouseY - size.Height - 4, 1, std::max(1, Height - size.Height - 1));
  canvas.Brush = TBrush{DisplayColor(SubViewDraw::Props().GridColor), TBrushStyle::Solid};
  canvas.FrameRect({x - 1, y - 1, x + size.Width + 1, y + size.Height + 1});
  canvas.Brush = TBrush{DisplayColor(SubViewDraw::Props().BkgndColor), TBrushStyle::Solid};
  canvas.Font.Color = DisplayColor(SubViewDraw::Props().GridColor);
  canvas.TextOut(x, y, text);
}
