// Markers on the graph panel: target lines, symbols and axis ticks, the search range and
// the time-gate handles, then the readout blocks with their extra analyses. Every
// rectangle drawn is written into the marker objects for the mouse code; what is not
// drawn keeps the rectangle of the last time it was.

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "controls/model/Inplaced.h"
#include "core/Lang.h"
#include "core/NumberText.h"
#include "display/model/MarkerProperties.h"
#include "display/model/SubView.h"
#include "display/model/SubViewDraw.h"
#include "traces/Channel.h"
#include "traces/Format.h"
#include "traces/Marker.h"
#include "traces/Trace.h"

using namespace SubViewDraw;

namespace {

// Hit states of the mouse code that the drawing follows.
constexpr std::uint8_t HitReadout = 1;
// These numbers are compared with HitState. This one underlines the stimulus text under the mouse
// in DrawMarkerReadout.
constexpr std::uint8_t HitStimulus = 2;
// Either search handle state, together with a pressed button, brings up the range lines during the
// drag even when they are switched off.
constexpr std::uint8_t HitSearchStart = 15;
constexpr std::uint8_t HitSearchStop = 16;
// Like HitReadout, this state makes DrawDragOutline show where the blocks would land.
constexpr std::uint8_t HitExtraReadout = 17;

TScreenRect ScreenRect(int left, int top, int right, int bottom) { return {left, top, right, bottom}; }

// The leading run of enabled ordinary markers, then the reference marker when enabled.
std::vector<int> ShownMarkers(const TMarkers& markers) {
  std::vector<int> shown;
  // The first disabled marker ends the run: with markers 0, 1 and 3 enabled and 2 disabled, only 0
  // and 1 are taken here.
  for (int i = 0; i < TMarkers::ReferenceMarker && markers.Marker(i)->Enabled; ++i) shown.push_back(i);
  if (markers.Marker(TMarkers::ReferenceMarker)->Enabled) shown.push_back(TMarkers::ReferenceMarker);
  return shown;
}

int ResponseDigits() {
  return MarkerProperties ? MarkerProperties->ResponsePrecision : TMarkerPropertiesBase::DefaultResponsePrecision;
}

// The user's stimulus precision applies only to frequency and time axes; other axes have a fixed
// 4. Without a properties object the default is used.
int StimulusDigits(const TTrace* t) {
  if (!t->IsAxisFrequencyOrTime()) return 4;
  const TMarkerProperties* p = GetMarkerProperties();
  return p ? p->StimulusPrecision : TMarkerProperties::DefaultStimulusPrecision;
}

std::string StimulusText(const TTrace* t, double x) {
  return FormatEngPadded(StimulusDigits(t), true, t->IsAxisFrequencyOrTime(), true, x) + t->GetAxisUnitText();
}

std::string ResponseText(const TTrace* t, double v) {
  return FormatEngPadded(ResponseDigits(), true, t->IsValuePrefixed(), true, v) + t->GetValueUnitText();
}

bool ShowsData(const TTrace* t) {
  return t->TraceDisplay == TTraceDisplay::Data || t->TraceDisplay == TTraceDisplay::DataAndMemory;
}

// Three things must agree: the display mode includes memory, the trace has stored memory, and the
// markers are set to show memory values.
bool MemoryShown(const TTrace* t) {
  return (t->TraceDisplay == TTraceDisplay::Memory || t->TraceDisplay == TTraceDisplay::DataAndMemory) &&
         t->HasMemory() && t->Markers->MemoryValue;
}

// A trace without data or memory on screen has no markers to show.
bool HasMarkerView(const TTrace* t) {
  return t->TraceDisplay != TTraceDisplay::None && (t->TraceDisplay != TTraceDisplay::Memory || MemoryShown(t));
}

// The one highlighted marker of the channel: the active marker of the active trace.
bool IsActiveMarker(const TTrace* t, int marker) { return t->IsActive() && t->Markers->ActiveMarkerIndex == marker; }

bool ValidMarker(int index) { return TMarkers::IsValidIndex(index); }

// Two markers' stimuli in ascending order.
std::pair<double, double> SortedStimuli(const TMarkers& markers, int a, int b) {
  // Sorting lets the user place the two markers in either order; the spans computed from the
  // result are then not negative.
  const double x = markers.Marker(a)->GetStimulus(), y = markers.Marker(b)->GetStimulus();
  return {std::min(x, y), std::max(x, y)};
}

}  // namespace

// Marker indices start at 0 but labels at 1, so index 0 reads "1"; the reference marker reads "R".
std::string GetMarkerLabel(const TTrace*, int marker) {
  return marker == TMarkers::ReferenceMarker ? "R" : std::to_string(marker + 1);
}

TPoint TSubView::GetReadoutOrigin(const TTrace* t) const {
  // MarkerXPos and MarkerYPos act as fractions of the plot less room kept for a block. In a plot
  // 985 wide, 0.5 gives 800 * 0.5 + 4 = 404 pixels from the left edge. A plot smaller than the
  // reserve gives 0, which pins the block near the corner.
  const double w = std::max(0, PlotRect.Right - PlotRect.Left - 185);
  const double h = std::max(0, PlotRect.Bottom - PlotRect.Top - 20);
  return {PixelCoordinate(PlotRect.Left + w * t->MarkerXPos + 4), PixelCoordinate(PlotRect.Top + h * t->MarkerYPos + 4)};
}

void TSubView::DrawTargetLines(TCanvas& canvas) {
  // FirstEntryAfter and NextEntry share this counter, so the same variable must go through the
  // whole walk; a negative entry ends it.
  int counter = 0;
  for (int e = FirstEntryAfter(ActiveEntry, counter); e >= 0; e = NextEntry(e, counter))
    DrawTraceTargetLines(canvas, GetTrace(e));
}

void TSubView::DrawTraceTargetLines(TCanvas& canvas, TTrace* t) {
  if (!IsRectangular(t)) return;
  const TColor colour = DimmedThenInverted(t, 0.5);
  for (const int i : ShownMarkers(*t->Markers)) {
    TMarker* m = t->Markers->Marker(i);
    if (!m->TargetLine) continue;
    const int y = ValueToY(t, m->TargetValue);
    // A target outside the plot's rows is skipped before its rectangle is written, so the earlier
    // rectangle stays.
    if (y < PlotRect.Top || y >= PlotRect.Bottom) continue;
    canvas.Pen = TPen{colour, 1, TPenStyle::Dot};
    canvas.Brush.Style = TBrushStyle::Clear;
    canvas.MoveTo(PlotRect.Left, y);
    canvas.LineTo(PlotRect.Right, y);
    canvas.Pen.Style = TPenStyle::Solid;
    // Three rows on either side make the one-pixel line easier to catch with the mouse.
    m->TargetLineRect() = ScreenRect(PlotRect.Left, y - 3, PlotRect.Right, y + 3);
    const int a = y - LineHeight;
    // The value and marker label sit one text line above the target. Near the top edge there is no
    // room for them, and the line is drawn without text.
    if (a > PlotRect.Top) {
      canvas.Font = PanelFont();
      canvas.Font.Color = colour;
      canvas.TextOut(PlotRect.Left + 1, a, Str_Mult(m->TargetValue) + t->GetValueUnitText());
      DrawText(canvas, PlotRect.Right - 2, 2, GetMarkerLabel(t, i), a);
    }
  }
}

// Draws the symbols first, then the search range handles, then the gate handles. The last two need
// a rectangular format, since they are placed by stimulus along the plot.
void TSubView::DrawMarkerSymbols(TCanvas& canvas, TTrace* t) {
  TMarkers& markers = *t->Markers;
  const bool rectangular = IsRectangular(t);
  canvas.Font = PanelFont();
  canvas.Brush.Style = TBrushStyle::Clear;
  for (const int i : ShownMarkers(markers)) {
    TMarker* m = markers.Marker(i);
    const double X = m->GetStimulus();
    // Position is used as a fraction of the axis width, so the axis tick and, in rectangular
    // formats, the symbol share the same column.
    const int o = AxisRect.Left + RoundedPixelCoordinate(m->Position * (AxisRect.Right - AxisRect.Left));
    const bool active = IsActiveMarker(t, i);
    // Draws one symbol on a data or memory value. The tick flag picks the call that also draws the
    // axis tick and writes the mouse rectangles, so that a marker shown on both values is caught
    // at one of them.
    const auto draw = [&](TComplex z, TColor colour, bool tick) {
      canvas.Pen = TPen{colour, 1, TPenStyle::Solid};
      canvas.Font.Color = colour;
      const TPoint p = rectangular ? TPoint{o, ValueToYClamped(t, z.Re)} : ChartPoint(t, z);
      const std::string label = GetMarkerLabel(t, i);
      // The active marker has its label above the point and the others below it. A marker with
      // Found set gets its search label one line further out.
      if (active) {
        DrawText(canvas, p.X, 9, label, p.Y - 11);
        if (m->Found) DrawText(canvas, p.X, 9, m->GetSearchLabel(), p.Y - LineHeight - 11);
      } else {
        DrawText(canvas, p.X, 1, label, p.Y + 12);
        if (m->Found) DrawText(canvas, p.X, 1, m->GetSearchLabel(), p.Y + LineHeight + 11);
      }
      DrawOpenTriangle(canvas, active, p.X, 11, 6, p.Y);
      if (!tick) return;
      if (active)
        DrawVTriangle(canvas, false, o, 6, AxisRect.Top);
      else
        DrawOpenTriangle(canvas, false, o, 6, 12, AxisRect.Top);
      // The rectangle covers the side of the point where the label stands, so it follows the same
      // active or inactive choice as the text.
      m->SymbolRect() = active ? ScreenRect(p.X - 5, p.Y - LineHeight - 11, p.X + 5, p.Y)
                               : ScreenRect(p.X - 5, p.Y, p.X + 5, p.Y + LineHeight + 11);
      m->AxisHandleRect() = ScreenRect(o - 7, AxisRect.Top, o + 7, AxisRect.Bottom);
    };
    // Memory takes the tick only when it is shown alone; with data also on screen, the data symbol
    // drawn next takes it and lies on top.
    if (MemoryShown(t)) draw(t->GetMemoryAt(X), MemColour(t), t->TraceDisplay == TTraceDisplay::Memory);
    if (ShowsData(t)) draw(t->GetDataAt(X), TraceColour(t), true);
  }

  if (markers.SearchRange && rectangular) {
    // The range is cut to the visible axis. A search from 1 to 5 on an axis from 3 to 10 gives
    // handles at 3 and 5; on an axis from 6 to 10 the ends cross, and neither handles nor
    // rectangles are updated.
    const double a = std::max(markers.SearchMin, t->AxisStart), b = std::min(markers.SearchMax, t->AxisStop);
    if (a <= b) {
      const int x1 = ValueToX(t, a), x2 = ValueToX(t, b);
      const int bottom = PlotRect.Bottom, mark = bottom - 9;
      canvas.Pen = TPen{TraceColour(t), 1, TPenStyle::Solid};
      DrawOpenTriangle(canvas, false, x1, 7, 6, mark);
      DrawOpenTriangle(canvas, false, x2, 7, 6, mark);
      // With the range lines on, the mouse can catch them over the plot's full height; otherwise
      // just the bottom nine rows respond. Lines shown only during a drag do not enlarge the
      // rectangles.
      const int top = markers.SearchRangeLines ? PlotRect.Top : mark;
      markers.ReadoutRects[0] = ScreenRect(x1 - 3, top, x1 + 3, bottom);
      markers.ReadoutRects[1] = ScreenRect(x2 - 3, top, x2 + 3, bottom);
      const bool dragging =
          ButtonDown && (HitState == HitSearchStart || HitState == HitSearchStop) && t->IsActive();
      if (markers.SearchRangeLines || dragging) {
        canvas.Pen = TPen{DimmedThenInverted(t, 0.5), 1, TPenStyle::Dot};
        for (const int x : {x2, x1}) {
          canvas.MoveTo(x, mark);
          canvas.LineTo(x, PlotRect.Top);
        }
        canvas.Pen.Style = TPenStyle::Solid;
      }
    }
  }

  if (rectangular && t->Transform && t->Gating) {
    // The transform limits may be stored in either order, while the std::clamp below needs the
    // lower one first.
    const double lo = std::min(t->TransformStart, t->TransformStop), hi = std::max(t->TransformStart, t->TransformStop);
    const double gates[] = {t->GatingStart, t->GatingStop, t->GetGatingCenter()};
    canvas.Pen = TPen{TraceColour(t), 1, TPenStyle::Solid};
    // A notch gate swaps the direction flag between the start and stop handles.
    const bool notch = t->GatingType == TGatingType::Notch;
    for (int k = 0; k < 3; ++k) {
      // A gate beyond the transform span is shown at the nearer end of that span, so its handle
      // can still be reached.
      const double g = std::clamp(gates[k], lo, hi);
      const int x = ValueToX(t, g), y = ValueToYClamped(t, t->GetDataAt(g).Re);
      if (k == 0)
        DrawFlagHandle(canvas, notch, x, y);
      else if (k == 1)
        DrawFlagHandle(canvas, !notch, x, y);
      else
        DrawCenterHandle(canvas, x, y);
      // The slots follow the order of the gates array: start, stop, centre.
      t->GateHandleRects[static_cast<std::size_t>(k)] = ScreenRect(x - 3, y - 10, x + 3, y);
    }
  }
}

void TSubView::DrawMarkers(TCanvas& canvas) {
  // The aligned layouts below take entry 0 without asking, so an empty list must leave here.
  if (Traces.empty()) return;
  int counter = 0;
  // Symbols of the whole panel are drawn before any readout, so the text blocks end up on top of
  // them.
  for (int e = FirstEntryAfter(ActiveEntry, counter); e >= 0; e = NextEntry(e, counter))
    DrawMarkerSymbols(canvas, GetTrace(e));

  // The extras of a trace under a block, each starting at the block's x.
  const auto extras = [&](TTrace* t, TPoint o) {
    // The Y returned by one readout is the top of the next, while X goes back to the block's left
    // edge. A readout that is switched off returns its origin and takes no room.
    o = {o.X, DrawStatisticsReadout(canvas, t, o).Y};
    o = {o.X, DrawBandwidthReadout(canvas, t, o).Y};
    o = {o.X, DrawFlatnessReadout(canvas, t, o).Y};
    return TPoint{o.X, DrawRFFilterReadout(canvas, t, o).Y};
  };
  const auto block = [&](int e, TPoint o) {
    const TPoint next = DrawMarkerReadout(canvas, e, false, o);
    return extras(GetTrace(e), {o.X, next.Y});
  };
  // This setting limits the text to the active trace; the symbols above were drawn regardless of
  // it.
  if (Channel != nullptr && Channel->MarkerActiveOnly) {
    if (ActiveEntry >= 0 && ActiveEntry < EntryCount()) block(ActiveEntry, GetReadoutOrigin(GetTrace(ActiveEntry)));
    return;
  }
  const TMarkerAlign align = Channel != nullptr ? Channel->MarkerAlign : TMarkerAlign::None;
  if (align == TMarkerAlign::Vert) {
    // The stack starts at the first trace's position, and the later traces' own positions are
    // ignored. The point returned by a block is the origin of the one below.
    TPoint o = GetReadoutOrigin(GetTrace(0));
    for (int e = 0; e < EntryCount(); ++e) o = block(e, o);
  } else if (align == TMarkerAlign::Hor) {
    const TPoint o = GetReadoutOrigin(GetTrace(0));
    // The first trace alone prints the labels and stimuli; the others add value columns to its
    // right, in the same rows.
    TPoint next = DrawMarkerReadout(canvas, 0, false, o);
    int bottom = next.Y;
    for (int e = 1; e < EntryCount(); ++e) {
      next = DrawMarkerReadout(canvas, e, true, {next.X, o.Y});
      bottom = std::max(bottom, next.Y);
    }
    using TReadout = TPoint (TSubView::*)(TCanvas&, TTrace*, TPoint);
    // The extras form one row per kind across the traces, called through member pointers so that
    // the four kinds share one layout loop.
    for (const TReadout kind : {&TSubView::DrawStatisticsReadout, &TSubView::DrawBandwidthReadout,
                                &TSubView::DrawFlatnessReadout, &TSubView::DrawRFFilterReadout}) {
      // The top is fixed before the row starts, because bottom grows as its blocks are drawn. The
      // next kind then begins below the tallest block of this row.
      const int top = bottom;
      int x = o.X;
      for (int e = 0; e < EntryCount(); ++e) {
        const TPoint p = (this->*kind)(canvas, GetTrace(e), {x, top});
        x = p.X;
        bottom = std::max(bottom, p.Y);
      }
    }
  } else {
    for (int e = FirstEntryAfter(ActiveEntry, counter); e >= 0; e = NextEntry(e, counter))
      block(e, GetReadoutOrigin(GetTrace(e)));
  }
}

// Returns the point right of and below the block for the caller to continue from, or the unchanged
// origin when nothing was drawn. With noStimulus set, labels and stimuli are left out.
TPoint TSubView::DrawMarkerReadout(TCanvas& canvas, int entry, bool noStimulus, TPoint origin) {
  TTrace* t = GetTrace(entry);
  if (!HasMarkerView(t)) return origin;
  const int x0 = origin.X;
  const TMarkers& markers = *t->Markers;
  const bool reference = markers.Marker(TMarkers::ReferenceMarker)->Enabled;
  const TColor traceColour = TraceColour(t), memColour = MemColour(t);
  const TColor labelColour = t->TraceDisplay == TTraceDisplay::Memory ? memColour : traceColour;
  canvas.Font = PanelFont();
  int right = x0, y = origin.Y;
  bool any = false;
  for (const int i : ShownMarkers(markers)) {
    TMarker* m = markers.Marker(i);
    // The rectangles are filled as the line is laid out: the vertical extent here, the right edge
    // once the width of the values is known.
    m->ReadoutRect().Left = x0;
    m->ReadoutRect().Top = m->StimulusRect().Top = y;
    m->ReadoutRect().Bottom = m->StimulusRect().Bottom = y + LineHeight;
    std::string line;
    // Text collects in line while x advances. The variable start holds where the text not yet
    // drawn begins, so it must move to x whenever line is drawn and cleared.
    int x = x0, start = x0;
    if (noStimulus) {
      // A rectangle of zero width keeps a column without a stimulus from being caught as one.
      m->StimulusRect().Left = m->StimulusRect().Right = x0;
    } else {
      const std::string label = !reference                       ? std::to_string(i + 1)
                                : i == TMarkers::ReferenceMarker ? " R"
                                                                 : "^" + std::to_string(i + 1);
      AppendItem(line, label, x);
      if (IsActiveMarker(t, i)) {
        // Inverse video.
        canvas.Font.Color = DisplayColor(Props().BkgndColor);
        // The label is drawn at once because its colours differ from the rest of the line. What
        // follows starts behind it.
        canvas.Brush = TBrush{labelColour, TBrushStyle::Solid};
        canvas.TextOut(x0, y, label);
        line.clear();
        start = x;
      }
      const double X = m->GetX();
      // The wider gap before a non-negative value keeps it in line with negative ones.
      m->StimulusRect().Left = AppendItem(line, X >= 0 ? "  " : " ", x);
      m->StimulusRect().Right = AppendItem(
          line, FormatEngPadded(StimulusDigits(t), false, t->IsAxisFrequencyOrTime(), true, X) + t->GetAxisUnitText(),
          x);
    }
    // Ends the solid fill of an inverse label; the values that follow are drawn without a
    // background.
    canvas.Brush.Style = TBrushStyle::Clear;
    if (ShowsData(t)) {
      AppendItem(line, " ", x);
      m->ReadoutRect().Right = AppendItem(line, m->GetYText(), x);
      canvas.Font.Color = traceColour;
      canvas.TextOut(start, y, line);
      line.clear();
      start = x;
    }
    // Drawn apart from the data value because it has its own colour. When both are shown, the
    // right edge set here replaces the one from the data value.
    if (MemoryShown(t)) {
      AppendItem(line, " ", x);
      m->ReadoutRect().Right = AppendItem(line, m->GetMemoryYText(), x);
      canvas.Font.Color = memColour;
      canvas.TextOut(start, y, line);
      line.clear();
      start = x;
    }
    y += LineHeight;
    // Underlines the stimulus under the mouse. As y has already moved down a line, y - 1 is the
    // last row of this marker's text.
    if (HitState == HitStimulus && HitTrace == entry && HitItem == static_cast<std::uint32_t>(i)) {
      canvas.Pen = TPen{labelColour, 1, TPenStyle::Solid};
      canvas.MoveTo(m->StimulusRect().Left, y - 1);
      canvas.LineTo(m->StimulusRect().Right, y - 1);
    }
    right = std::max(right, x);
    // One spare row between lines: with a LineHeight of 14, two markers take 30 rows and the next
    // block starts 34 below this one.
    y += 1;
    any = true;
  }
  if (!any) return origin;
  DrawDragOutline(canvas, t, right, y, x0, origin.Y);
  return {right + 2, y + 4};
}

void TSubView::DrawDragOutline(TCanvas& canvas, const TTrace* t, int right, int bottom, int left, int top) {
  if (!ButtonDown || (HitState != HitReadout && HitState != HitExtraReadout)) return;
  // Aligned blocks are placed from one origin and move together, so all that are drawn show an
  // outline; without alignment just the active trace's does.
  const bool each = Channel != nullptr && Channel->MarkerAlign != TMarkerAlign::None;
  const bool activeEntry = ActiveEntry >= 0 && ActiveEntry < EntryCount() && GetTrace(ActiveEntry) == t;
  if (!activeEntry && !each) return;
  const int dx = MouseX - DragStartX, dy = MouseY - DragStartY;
  // A click without movement draws no outline.
  if (dx == 0 && dy == 0) return;
  canvas.Pen = TPen{TraceColour(t), 1, TPenStyle::Dot};
  canvas.Brush.Style = TBrushStyle::Clear;
  // The first corner is repeated at the end to close the dotted frame.
  canvas.Polyline({{left + dx, top + dy},
                   {left + dx, bottom + dy},
                   {right + dx, bottom + dy},
                   {right + dx, top + dy},
                   {left + dx, top + dy}});
  canvas.Pen.Style = TPenStyle::Solid;
}

namespace {

struct TReadoutLine {
  std::string Label;
  std::string Value;
};

// Marker indices 0 and 2 give "1-3 : ".
std::string RangeLabel(const TTrace* t, int a, int b) {
  return GetMarkerLabel(t, a) + "-" + GetMarkerLabel(t, b) + " : ";
}

}  // namespace

// The layout the extra readouts share: labels right-aligned in a column as wide as the
// kind's widest label, values after them.
static TPoint DrawExtraBlock(TSubView& view, TCanvas& canvas, TTrace* t, TPoint origin, const std::string& widest,
                             const std::vector<TReadoutLine>& lines, std::size_t slot) {
  canvas.Font = view.PanelFont();
  canvas.Font.Color = TraceColour(t);
  canvas.Brush.Style = TBrushStyle::Clear;
  // Measuring a fixed widest label, not the current lines, keeps the value column in place when
  // range labels change.
  const int column = origin.X + view.TextWidthOf(widest);
  int y = origin.Y, right = origin.X;
  for (const TReadoutLine& line : lines) {
    // Starting a label's width before the column makes its end meet the value.
    canvas.TextOut(column - canvas.TextWidth(line.Label), y, line.Label);
    canvas.TextOut(column, y, line.Value);
    right = std::max(right, column + view.TextWidthOf(line.Value));
    y += view.LineHeight;
  }
  view.DrawDragOutline(canvas, t, right, y, origin.X, origin.Y);
  // The slot must differ for each kind: 0 and 1 belong to the search range handles, and the
  // readouts below pass 2 to 5.
  t->Markers->ReadoutRects[slot] = {origin.X, origin.Y, right, y};
  return {right + 8, y + 4};
}

TPoint TSubView::DrawStatisticsReadout(TCanvas& canvas, TTrace* t, TPoint origin) {
  const TMarkers& markers = *t->Markers;
  if (!markers.Statistics || !ShowsData(t)) return origin;
  std::vector<TReadoutLine> lines;
  // Without a marker range the statistics cover the whole axis, and no range line is printed.
  double start = t->AxisStart, stop = t->AxisStop;
  if (markers.StatRange) {
    // A bad marker index drops the whole block; returning the origin lets the next readout take
    // its place.
    if (!ValidMarker(markers.StatStart) || !ValidMarker(markers.StatStop)) return origin;
    std::tie(start, stop) = SortedStimuli(markers, markers.StatStart, markers.StatStop);
    lines.push_back({RangeLabel(t, markers.StatStart, markers.StatStop), StimulusText(t, stop - start)});
  }
  double mean = 0, deviation = 0, peakToPeak = 0;
  t->GetStatistics(start, stop, mean, deviation, peakToPeak);
  lines.push_back({LangText("mean : ", "сред : "), ResponseText(t, mean)});
  lines.push_back({LangText("s.dev : ", "ст.отк : "), ResponseText(t, deviation)});
  lines.push_back({LangText("p-p : ", "п-п : "), ResponseText(t, peakToPeak)});
  return DrawExtraBlock(*this, canvas, t, origin, LangText("s.dev : ", "ст.отк : "), lines, 2);
}

TPoint TSubView::DrawBandwidthReadout(TCanvas& canvas, TTrace* t, TPoint origin) {
  const TMarkers& markers = *t->Markers;
  if (!markers.BandwidthSearch || !ShowsData(t)) return origin;
  double x = 0, value = 0;
  // The search starts either at the active marker, which must be valid and enabled, or from a
  // SearchMaxMin over the whole axis.
  if (markers.BandwidthRef == TBandwidthRef::Mark) {
    if (!ValidMarker(markers.ActiveMarkerIndex)) return origin;
    const TMarker* active = markers.Marker(markers.ActiveMarkerIndex);
    if (!active->Enabled) return origin;
    x = active->GetStimulus();
  } else {
    x = t->AxisStart;
    t->SearchMaxMin(true, x, t->AxisStart, t->AxisStop, value);
  }
  double high = 0, low = 0;
  const bool found = markers.BandwidthType == TBandwidthType::Notch
                         ? t->SearchNotch(x, markers.BandwidthValue, high, low, value)
                         : t->SearchBandwidth(x, markers.BandwidthValue, high, low, value);
  double bw = 0, centre = 0, q = 0;
  if (found) {
    // Edges at 90 and 110 give a width of 20, a centre of 100 and a Q of 5.
    bw = high - low;
    centre = (high + low) / 2;
    q = centre / bw;
    // The triangles mark the centre and both edges on the curve. They are placed by stimulus and
    // response, so other formats get just the text.
    if (IsRectangular(t)) {
      canvas.Pen = TPen{TraceColour(t), 1, TPenStyle::Solid};
      for (const double at : {centre, low, high})
        DrawVTriangle(canvas, false, ValueToX(t, at), 5, ValueToYClamped(t, t->GetDataAt(at).Re));
    }
  } else {
    // A failed search may have left something in the edges, so they are cleared. The block keeps
    // its six lines, with zeros for width, centre, edges and Q.
    high = low = 0;
  }
  const std::vector<TReadoutLine> lines{
      {LangText("BW : ", "П : "), StimulusText(t, bw)},
      {LangText("cent : ", "цент : "), StimulusText(t, centre)},
      {LangText("low : ", "ниж : "), StimulusText(t, low)},
      {LangText("high : ", "верх : "), StimulusText(t, high)},
      {"Q : ", FormatEngPadded(ResponseDigits(), true, true, true, q)},
      {LangText("loss : ", "пот : "), ResponseText(t, value)},
  };
  return DrawExtraBlock(*this, canvas, t, origin, LangText("cent : ", "цент : "), lines, 3);
}

TPoint TSubView::DrawFlatnessReadout(TCanvas& canvas, TTrace* t, TPoint origin) {
  const TMarkers& markers = *t->Markers;
  if (!markers.Flatness || !ShowsData(t)) return origin;
  // Both range markers are needed; if either index is invalid, the block is left out and takes no
  // room.
  if (!ValidMarker(markers.FlatnessStart) || !ValidMarker(markers.FlatnessStop)) return origin;
  const auto [start, stop] = SortedStimuli(markers, markers.FlatnessStart, markers.FlatnessStop);
  double gain = 0, slope = 0, flatness = 0;
  t->GetFlatness(start, stop, gain, slope, flatness);
  const std::vector<TReadoutLine> lines{
      {RangeLabel(t, markers.FlatnessStart, markers.FlatnessStop), StimulusText(t, stop - start)},
      {LangText("gain : ", "усил : "), ResponseText(t, gain)},
      {LangText("slope : ", "наклон : "), ResponseText(t, slope)},
      {LangText("flat : ", "неравн : "), ResponseText(t, flatness)},
  };
  return DrawExtraBlock(*this, canvas, t, origin, LangText("slope : ", "наклон : "), lines, 4);
}

TPoint TSubView::DrawRFFilterReadout(TCanvas& canvas, TTrace* t, TPoint origin) {
  const TMarkers& markers = *t->Markers;
  if (!markers.RFFilterStats || !ShowsData(t)) return origin;
  if (!ValidMarker(markers.PassbandStart) || !ValidMarker(markers.PassbandStop)) return origin;
  // The stopband is optional: without valid stopband markers the passband figures still appear,
  // whereas invalid passband markers drop the block.
  const bool stopband = markers.IsStopbandValid() && ValidMarker(markers.StopbandStart) &&
                        ValidMarker(markers.StopbandStop);
  const auto [passStart, passStop] = SortedStimuli(markers, markers.PassbandStart, markers.PassbandStop);
  double stopStart = 0, stopStop = 0;
  if (stopband) std::tie(stopStart, stopStop) = SortedStimuli(markers, markers.StopbandStart, markers.StopbandStop);
  double loss = 0, peakToPeak = 0, rejection = 0;
  // The flag tells the calculation whether the stopband limits count; they are passed as zeros
  // when it is false.
  t->GetRFFilterStats(passStart, passStop, stopband, stopStart, stopStop, loss, peakToPeak, rejection);
  std::vector<TReadoutLine> lines{
      {RangeLabel(t, markers.PassbandStart, markers.PassbandStop), StimulusText(t, passStop - passStart)},
      {LangText("loss : ", "потер : "), ResponseText(t, loss)},
      {LangText("p-p : ", "п-п : "), ResponseText(t, peakToPeak)},
  };
  // The stopband adds two lines, its span and the rejection, so the block is five lines high with
  // it and three without.
  if (stopband) {
    lines.push_back({RangeLabel(t, markers.StopbandStart, markers.StopbandStop), StimulusText(t, stopStop - stopStart)});
    lines.push_back({LangText("rej : ", "загр : "), ResponseText(t, rejection)});
  }
  return DrawExtraBlock(*this, canvas, t, origin, LangText("loss : ", "потер : "), lines, 5);
}
