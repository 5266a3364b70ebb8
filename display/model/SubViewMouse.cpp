// The graph panel's mouse: what lies under the pointer and the cursor that says so.

#include <array>
#include <cstdlib>

#include "display/model/SubView.h"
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
  static constexpr std::array<TCursor, 21> Cursors = {
      crDefault,    crHandPoint, crHandPoint, crSizeWE,  crSizeWE,    crSizeNS,     crVScale,
      crVReference, crVScale,    crHandPoint, crVPosition, crLeftBound, crRightBound, crHCenter,
      crHSpan,      crSizeWE,    crSizeWE,    crHandPoint, crSizeWE,  crSizeWE,     crSizeWE};
  return state < Cursors.size() ? Cursors[state] : crDefault;
}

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
    const int row = std::max((TitleRect.Bottom - TitleRect.Top) / n, 1);
    HitTrace = std::clamp((y - TitleRect.Top) / row, 0, n - 1);
    bool changed = false;
    for (int e = 0; e < n; ++e) {
      TTraceDesc& desc = Traces[static_cast<std::size_t>(e)];
      for (int i = 0; i < TTraceDesc::ItemCount; ++i) {
        const bool hover = e == HitTrace && desc.ItemLeft[i] < x && x < desc.ItemRight[i];
        changed = changed || hover != desc.ItemHover[i];
        desc.ItemHover[i] = hover;
      }
    }
    if (changed && View != nullptr) View->RepaintPanel(*this);
    return;
  }

  // What the traces drew: markers and their readouts, search and gate handles.
  if (PtIn(PlotRect, x, y) || PtIn(AxisRect, x, y)) {
    int counter = 0;
    for (int e = FirstEntryFrom(ActiveEntry, counter); e >= 0; e = NextEntry(e, counter)) {
      const TTrace* trace = GetTrace(e);
      const TMarkers& markers = *trace->Markers;
      for (int m = 0; m < TMarkers::MarkerCount; ++m) {
        const TMarker& marker = *markers.Marker(m);
        if (!marker.Enabled) continue;
        std::uint8_t state = 0;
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

  if (ScaleEntry == -1 || ScaleEntry >= n) return SetHitState(0);

  if (PtIn(ScaleRect, x, y)) {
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
      if (std::abs(static_cast<long long>(y) - y0) <= 20) {
        HitTrace = e;
        return SetHitState(10);
      }
    }
    return SetHitState(0);
  }

  if (PtIn(AxisRect, x, y)) {
    const int w = AxisRect.Right - AxisRect.Left;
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
