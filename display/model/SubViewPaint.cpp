// What a graph panel paints for rectangular traces and every trace's title line: the
// graticule with its cached label layers, the plot frame, the title lines, the curves and
// the sweep indicator.

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/Lang.h"
#include "core/NumberText.h"
#include "core/Types.h"
#include "display/model/DisplayProperties.h"
#include "display/model/SubView.h"
#include "display/model/SubViewDraw.h"
#include "engine/ranges/ScanRange.h"
#include "engine/sweep/ServiceSettings.h"
#include "traces/Channel.h"
#include "traces/Format.h"
#include "traces/Trace.h"

using namespace SubViewDraw;

namespace {

// Floor of log10 |x|, -20 for 0; NaN stays NaN and then makes no comparison true.
double Decade(double x) { return x == 0 ? -20 : std::floor(std::log10(std::fabs(x))); }

// Enough for any grid: a log axis over the whole double range has about 5500 lines.
constexpr int MaxGridLines = 10000;

// The curve row of a value, (B - 1) - (p + (v - r) / s) x (B - T - 1) / D rounded half away
// from zero and saturated. The two divisions cost most of a long curve's time, so the row
// is first found with reciprocals; where that lands so near a half that the few units of
// last place between the two could change the rounding, the row is computed as written.
class TCurveRows {
 public:
  // A zero scale makes InvS infinite and a plot one pixel high makes K zero. Either one turns Fast
  // off, and all rows then take the full formula.
  TCurveRows(double bottom, double top, int divisions, const TFormat& f)
      : B1(bottom - 1), Rows(bottom - top - 1), D(divisions), P(f.ReferencePosition), R(f.ReferenceValue),
        S(f.ScaleDiv), InvS(1 / f.ScaleDiv), K(Rows / D), Fast(std::isnormal(InvS) && std::isnormal(K)),
        Slack(3 * std::fabs(B1) + std::fabs(K * P) + 1) {}

  int operator()(double v) const {
    if (Fast) {
      // With B1 400, 400 rows, ten divisions, reference 0 at position 5 and a scale of 10, K is 40
      // and the value 20 gives 400 - (5 + 2) x 40 = 120.
      const double y = B1 - (P + (v - R) * InvS) * K;
      // The bounds keep the cast to an integer defined and the tolerance small. NaN fails both
      // comparisons and goes to the full formula.
      if (y > -1e9 && y < 1e9) {
        // The two results differ by less than 2e-15 x (|B - 1| + |y| + |K p|).
        const double tolerance = 1e-12 * (Slack + 3 * std::fabs(y));
        // The cast cuts towards zero, so the fraction carries the sign of y: 12.7 gives 12 and 0.7
        // and becomes 13, -12.7 gives -12 and -0.7 and becomes -13.
        const long long whole = static_cast<long long>(y);
        const double fraction = y - static_cast<double>(whole);
        // Without branches: which way a point rounds is as good as random.
        if (std::fabs(std::fabs(fraction) - 0.5) > tolerance)
          return static_cast<int>(whole + static_cast<long long>(fraction > 0.5) -
                                  static_cast<long long>(fraction < -0.5));
      }
    }
    return RoundedPixelCoordinate(B1 - (P + (v - R) / S) * Rows / D);
  }

 private:
  // The members are initialised in this order, not in that of the constructor's list: K needs Rows
  // and D, and Fast and Slack need K. Moving one of them ahead of what it reads would use an
  // uninitialised value.
  double B1, Rows, D, P, R, S, InvS, K;
  bool Fast;
  double Slack;
};

}  // namespace

// Returns the grid values in descending order, which BuildAxisLabels relies on when it fills the
// axis from the right. For 100 to 5000 they are 5000, 4000, 3000, 2000, 1000, 900 and so on down
// to 200; the start itself is left out.
std::vector<double> LogGridValues(double start, double stop) {
  std::vector<double> values;
  // The comparisons are written negated so that a NaN bound also returns an empty list.
  if (!(start > 0) || !(start < stop) || !std::isfinite(stop)) return values;
  double u = std::pow(10.0, std::floor(std::log10(stop) - 0.000001));
  double v = std::floor(stop / u) * u;
  while (start < v && static_cast<int>(values.size()) < MaxGridLines) {
    values.push_back(v);
    // The small subtraction puts an exact power of ten into the decade below it. From 1000 the
    // next step is therefore 100 and leads to 900, where a step of 1000 would lead to 0 and end
    // the list.
    u = std::pow(10.0, std::floor(std::log10(v) - 0.000001));
    v = v - u;
  }
  return values;
}

TColor TSubView::DisplayColor(TColor color) { return InvertIfSet(ColorToRGB(color)); }

// On such an axis the vertical lines mark tenths of the width and not stimulus values, so
// BuildAxisLabels leaves its layer blank.
bool TSubView::EqualPartsAxis() const {
  return !Props().FrequencyLabel || (Range != nullptr && Range->FOMState) ||
         (Range != nullptr && Range->SweepType == TSweepType::Segment && View != nullptr && View->ShowSegmBaseOrder());
}

// True when points are placed by their index instead of their stimulus. An axis with equal bounds
// has to go this way, because the linear and logarithmic columns in CurveColumns divide by the
// distance between the bounds.
bool TSubView::PointOrderAxis(const TTrace* trace) const {
  return SameValue(trace->AxisStart, trace->AxisStop) ||
         (Range != nullptr && Range->SweepType == TSweepType::Segment && View != nullptr && View->ShowSegmBaseOrder());
}

// A center of 1e9 with a span of 5 gives a ratio of 2e8 and selects this mode. DrawVerticalGrid
// and BuildAxisLabels both return on equal bounds before they ask, so the span they divide by here
// is not zero.
bool TSubView::CenterMode(const TTrace* trace) const {
  const double span = trace->GetAxisSpan();
  return (Range != nullptr && Range->CenterPriority) || trace->GetAxisCenter() / span > 1e8;
}

int TSubView::GridRow(int i) const {
  const int divisions = View != nullptr ? View->Divisions() : 10;
  const double rows = PlotRect.Bottom - PlotRect.Top - 1;
  return PixelCoordinate(PlotRect.Bottom - (rows / divisions * i + 0.5));
}

void TSubView::Paint(TCanvas& canvas) {
  // Numbers are written with a point whatever the locale: the formatters are locale-free.
  if (GraticuleInvalid || !ScaleBitmap || !AxisBitmap) {
    GraticuleInvalid = false;
    // The rectangles must be laid out first, because the two label layers take their sizes and
    // origins from ScaleRect and AxisRect.
    LayoutRects(canvas);
    BuildScaleLabels(canvas);
    BuildAxisLabels(canvas);
  }
  canvas.Brush = TBrush{DisplayColor(Props().BkgndColor), TBrushStyle::Solid};
  canvas.FillRect({0, 0, Width, Height});
  if (Traces.empty()) return;
  DrawHorizontalGrid(canvas);
  DrawVerticalGrid(canvas);
  // Besides drawing, this stores the edges of each title item in Traces. HoverHitTest compares the
  // pointer with them, so the hover always refers to the last paint.
  DrawTitleLines(canvas);
  DrawPlotFrame(canvas);
  DrawTargetLines(canvas);
  DrawTraces(canvas);
  DrawTestStatus(canvas);
  DrawMarkers(canvas);
  if (Service && Service->PointTimings) DrawPointTime(canvas);
  if (ButtonDown) DrawDragHint(canvas);
}

namespace {

void SetGridPen(TCanvas& canvas) {
  const TDisplayProperties& p = Props();
  // The colour is dimmed first and inverted afterwards; the other way round would give a different
  // shade on an inverted display.
  canvas.Pen = TPen{InvertIfSet(ScaleColor(ColorToRGB(p.GridColor), 0.3)), 1, PenStyleOf(p.GridStyle)};
  canvas.Brush.Style = TBrushStyle::Clear;
}

}  // namespace

void TSubView::DrawHorizontalGrid(TCanvas& canvas) {
  if (ScaleEntry == -1) return;
  SetGridPen(canvas);
  const int divisions = View != nullptr ? View->Divisions() : 10;
  for (int i = 1; i < divisions; ++i) {
    const int y = GridRow(i);
    canvas.MoveTo(PlotRect.Left, y);
    canvas.LineTo(PlotRect.Right, y);
  }
  if (ScaleBitmap) canvas.DrawLayer(ScaleRect.Left, ScaleRect.Top, *ScaleBitmap);
}

void TSubView::DrawVerticalGrid(TCanvas& canvas) {
  const TTrace* t = ScaleTrace();
  if (t == nullptr || SameValue(t->AxisStart, t->AxisStop)) return;
  SetGridPen(canvas);
  const double start = t->AxisStart, stop = t->AxisStop;
  const auto line = [&](int x) {
    canvas.MoveTo(x, PlotRect.Top);
    canvas.LineTo(x, PlotRect.Bottom);
  };
  const int L = PlotRect.Left, R = PlotRect.Right;
  // BuildAxisLabels derives its values from the same steps, so a change to a step here has to be
  // made there too or the labels drift off their lines. One difference is intended by the order of
  // tests: a logarithmic axis keeps its lines here even when EqualPartsAxis leaves it without
  // labels.
  if (t->AxisKind == AxisKind::Log) {
    for (double v : LogGridValues(start, stop)) line(ValueToX(t, v));
  } else if (EqualPartsAxis()) {
    for (int i = 1; i <= 10; ++i) line(PixelCoordinate(L + (R - L - 1) * 0.1 * i + 0.5));
  } else if (CenterMode(t)) {
    const double center = t->GetAxisCenter();
    const double q = RoundToDigits(4, t->GetAxisSpan() * 0.1);
    line(ValueToX(t, center));
    // Four steps of about a tenth of the span reach 0.4 of it on each side, which stays inside the
    // axis.
    for (int i = 1; i <= 4; ++i) {
      line(ValueToX(t, center - i * q));
      line(ValueToX(t, center + i * q));
    }
  } else {
    const double q = NiceGridStep(t->GetAxisSpan());
    if (q > 0) {
      // For 1.2 to 3 with a step of 0.5, first is 3 and end is 6, giving lines at 1.5, 2 and 2.5.
      // A line exactly at the stop is left out, one at the start is kept. Each value is a multiple
      // of the step, so rounding errors do not add up along the axis.
      const double first = std::ceil(start / q), end = std::ceil(stop / q);
      for (int i = 0; first + i < end && i < MaxGridLines; ++i) line(ValueToX(t, (first + i) * q));
    }
  }
  if (AxisBitmap) canvas.DrawLayer(AxisRect.Left, AxisRect.Top, *AxisBitmap);
}

void TSubView::DrawPlotFrame(TCanvas& canvas) {
  if (ScaleEntry == -1) return;
  canvas.Brush = TBrush{DisplayColor(Props().GridColor), TBrushStyle::Solid};
  canvas.FrameRect(PlotRect);
}

void TSubView::BuildAxisLabels(TCanvas& canvas) {
  const int W = AxisRect.Right - AxisRect.Left;
  // The layer is created before the early return below: a blank one replaces the old labels, and
  // Paint would otherwise find no layer and rebuild the graticule at every call.
  AxisBitmap = canvas.CreateLayer(W, AxisRect.Bottom - AxisRect.Top, DisplayColor(Props().BkgndColor));
  const TTrace* t = ScaleTrace();
  if (t == nullptr || SameValue(t->AxisStart, t->AxisStop) || EqualPartsAxis()) return;
  TCanvas& layer = AxisBitmap->Canvas();
  layer.Font = PanelFont();
  layer.Font.Color = DisplayColor(Props().GridColor);
  layer.Brush.Style = TBrushStyle::Clear;
  // Columns are counted from the left edge of the layer, which DrawVerticalGrid later places at
  // AxisRect.Left.
  const auto column = [&](double v) { return ValueToX(t, v) - AxisRect.Left; };
  const auto half = [&](const std::string& text) { return TextWidthOf(text) / 2; };
  const bool prefix = t->IsAxisFrequencyOrTime();
  if (t->AxisKind == AxisKind::Log) {
    // Labels are placed from right to left, and limit is the column the next one must end before.
    // It lies eight digit widths left of the last label, but a power of ten may use up that gap:
    // with digits 6 wide and a label starting at 300, others must end before 252 and a decade
    // before 300.
    int limit = W;
    for (double v : LogGridValues(t->AxisStart, t->AxisStop)) {
      const std::string text = FormatWithPrefix(false, false, true, v);
      const int x = column(v), h = half(text);
      const bool decade = std::fabs(std::floor(std::log10(v)) - std::log10(v)) < 0.000001;
      const int reach = decade ? limit + 8 * DigitWidth : limit;
      if (x - h >= 0 && x + h <= W && x + h < reach) {
        layer.TextOut(x - h, 0, text);
        limit = (x - h) - 8 * DigitWidth;
      }
    }
  } else if (!CenterMode(t)) {
    const double q = NiceGridStep(t->GetAxisSpan());
    if (q <= 0) return;
    // The right end of the last label placed plus a gap of 8 pixels. A label that would start at
    // or before it is skipped, so dense grid lines go partly unlabelled instead of overlapping.
    int last = 0;
    const double first = std::ceil(t->AxisStart / q), end = std::ceil(t->AxisStop / q);
    for (int i = 0; first + i < end && i < MaxGridLines; ++i) {
      const double v = (first + i) * q;
      const std::string text = FormatWithPrefix(false, false, prefix, v);
      const int x = column(v), h = half(text);
      if (last < x - h && x + h < W) {
        layer.TextOut(x - h, 0, text);
        last = x + h + 8;
      }
    }
  } else {
    const double center = t->GetAxisCenter();
    const std::string centerText = FormatWithPrefix(false, false, prefix, center);
    const int cx = column(center), ch = half(centerText);
    if (cx - ch > 0 && cx + ch < W) layer.TextOut(cx - ch, 0, centerText);
    // The center label is placed first and the others work outwards from it, one limit for each
    // side. A skipped label leaves its limit alone, so the next one further out may still fit.
    int leftLimit = cx - ch, rightLimit = cx + ch;
    const double q = RoundToDigits(4, t->GetAxisSpan() * 0.1);
    // With relative labels the side texts give the distance from the center instead of the full
    // value: for a center of 1000 and a step of 10, the first one to the right stands for 10 and
    // not for 1010.
    const bool relative = CenterDigits() > 2;
    for (int i = 1; i <= 4; ++i) {
      const std::string text = relative ? FormatWithPrefix(false, false, true, -i * q)
                                        : FormatWithPrefix(false, false, prefix, center - i * q);
      const int x = column(center - i * q), h = half(text);
      if (x + h + 8 < leftLimit && x - h > 0) {
        layer.TextOut(x - h, 0, text);
        leftLimit = x - h;
      }
    }
    for (int i = 1; i <= 4; ++i) {
      const std::string text = relative ? FormatWithPrefix(true, false, true, i * q)
                                        : FormatWithPrefix(false, false, prefix, center + i * q);
      const int x = column(center + i * q), h = half(text);
      if (rightLimit < x - h - 8 && x + h < W) {
        layer.TextOut(x - h, 0, text);
        rightLimit = x + h;
      }
    }
  }
}

// Chooses labels relative to the reference when the values at the plot edges are more than two
// decades above the scale per division. A scale of 0.02 around 100 compares decade 2 with -2 and
// is relative; a scale of 20 around 0 compares 2 with 1 and is not.
bool TSubView::RelativeLabels(const TTrace* trace) const {
  const TFormat& f = trace->GetCurrentFormat();
  const int divisions = View != nullptr ? View->Divisions() : 10;
  const double s = f.ScaleDiv, r = f.ReferenceValue, p = f.ReferencePosition;
  const double es = s == 0 ? -20 : std::floor(std::log10(s));
  // The -20 comes first on purpose: std::max keeps its current largest value when compared with
  // NaN, so a NaN decade cannot replace it.
  const double em = std::max({-20.0, Decade(r - p * s), Decade(r + (divisions - p) * s)});
  return em - es > 2;
}

void TSubView::BuildScaleLabels(TCanvas& canvas) {
  ScaleBitmap = canvas.CreateLayer(ScaleRect.Right - ScaleRect.Left, ScaleRect.Bottom - ScaleRect.Top,
                                   DisplayColor(Props().BkgndColor));
  if (ScaleEntry == -1) return;
  TCanvas& layer = ScaleBitmap->Canvas();
  layer.Font = PanelFont();
  layer.Brush.Style = TBrushStyle::Clear;
  // Any other style leaves the layer blank, yet it still exists for DrawHorizontalGrid to draw.
  if (Props().GraticuleStyle == 1) BuildScaleLabelsSingle(layer);
  if (Props().GraticuleStyle == 2) BuildScaleLabelsAll(layer);
}

void TSubView::BuildScaleLabelsSingle(TCanvas& layer) {
  const TTrace* t = ScaleTrace();
  if (t == nullptr) return;
  const TFormat& f = t->GetCurrentFormat();
  const int divisions = View != nullptr ? View->Divisions() : 10;
  const bool relative = RelativeLabels(t);
  const TColor traceColour = ColorToRGB(Props().TraceColor[ColourIndex(t)]);
  const int right = ScaleRect.Right - ScaleRect.Left;
  for (int i = 0; i <= divisions; ++i) {
    std::string text;
    // The reference line shows its full value in the trace colour at full strength, so it stands
    // out from the dimmed offsets or grid-coloured values on the other lines.
    if (i == f.ReferencePosition) {
      text = FormatEngSigned(4, false, false, f.ReferenceValue);
      layer.Font.Color = InvertIfSet(traceColour);
    } else if (relative) {
      text = FormatEngSigned(4, true, false, (i - f.ReferencePosition) * f.ScaleDiv);
      layer.Font.Color = InvertIfSet(ScaleColor(traceColour, 0.5));
    } else {
      const double offset = (f.ReferencePosition - i) * f.ScaleDiv;
      // The difference of two nearly equal numbers can leave a tiny remainder: 0.3 minus 3 x 0.1
      // is about -6e-17 in doubles. Such a pair is written as a plain zero.
      text = FormatEngSigned(4, false, false, SameValue(f.ReferenceValue, offset) ? 0.0 : f.ReferenceValue - offset);
      layer.Font.Color = DisplayColor(Props().GridColor);
    }
    DrawText(layer, right, 6, text, GridRow(i) - ScaleRect.Top);
  }
}

void TSubView::BuildScaleLabelsAll(TCanvas& layer) {
  // Only rectangular traces have a scale to stack. With one or none of them the labels of the
  // scale trace alone are enough.
  const int n = static_cast<int>(std::count_if(Traces.begin(), Traces.end(),
                                               [](const TTraceDesc& d) { return IsRectangular(d.Trace); }));
  if (n <= 1) {
    BuildScaleLabelsSingle(layer);
    return;
  }
  int slot = 0;
  for (const TTraceDesc& d : Traces) {
    // The slot advances only for rectangular traces, so the stack has no gaps where a trace of
    // another kind stands in the list.
    if (IsRectangular(d.Trace)) BuildStackedScaleLabels(layer, n, slot++, d.Trace);
  }
}

void TSubView::BuildStackedScaleLabels(TCanvas& layer, int count, int slot, const TTrace* trace) {
  const TFormat& f = trace->GetCurrentFormat();
  const int divisions = View != nullptr ? View->Divisions() : 10;
  const bool relative = RelativeLabels(trace);
  const TColor traceColour = ColorToRGB(Props().TraceColor[ColourIndex(trace)]);
  const int right = ScaleRect.Right - ScaleRect.Left;
  for (int i = 1; i <= divisions; i += 2) {
    std::string text;
    if (i == f.ReferencePosition) {
      text = FormatEngSigned(4, false, false, f.ReferenceValue);
      layer.Font.Color = InvertIfSet(traceColour);
    } else if (relative) {
      text = FormatEngSigned(4, true, false, (i - f.ReferencePosition) * f.ScaleDiv);
      layer.Font.Color = InvertIfSet(ScaleColor(traceColour, 0.5));
    } else {
      text = FormatEngSigned(4, false, false, f.ReferenceValue + (i - f.ReferencePosition) * f.ScaleDiv);
      layer.Font.Color = InvertIfSet(traceColour);
    }
    const int y = GridRow(i) - ScaleRect.Top;
    // The stack is centred on its grid line: with three traces and a line height of 12, the slots
    // are shifted by -12, 0 and 12.
    DrawText(layer, right, 6, text, y + slot * LineHeight - ((count - 1) * LineHeight) / 2);
  }
}

void TSubView::DrawTitleLines(TCanvas& canvas) {
  // The prefix is chosen at the first title line of the run and kept.
  static const std::string prefix = LangText("Tr", "Гр");
  const bool english = UsesEnglish();
  const auto text = [english](const char* en, const char* ru) { return std::string(english ? en : ru); };
  canvas.Font = PanelFont();
  for (int k = 0; k < EntryCount(); ++k) {
    TTraceDesc& d = Traces[static_cast<std::size_t>(k)];
    const TTrace* t = d.Trace;
    const int y = TitleRect.Top + k * LineHeight;
    const TColor c = DisplayColor(Props().TraceColor[ColourIndex(t)]);
    std::string line = prefix + std::to_string(t->Index + 1);
    int x = TitleRect.Left + TextWidthOf(line);
    int start = TitleRect.Left;
    // The label of the active trace is painted at once in background colour on a block of the
    // trace colour. The line is then emptied and begins at x, so that the last TextOut does not
    // paint the label again.
    if (t->IsActive() && View != nullptr && View->Active()) {
      canvas.Font.Color = DisplayColor(Props().BkgndColor);
      canvas.Brush = TBrush{c, TBrushStyle::Solid};
      canvas.TextOut(TitleRect.Left, y, line);
      line.clear();
      start = x;
    }
    canvas.Font.Color = c;
    canvas.Brush.Style = TBrushStyle::Clear;
    // The left edge is taken after the separator and the right one after the text, so the blanks
    // between items belong to none. The indices 0 to 3 are the ones MouseUp uses to choose the
    // list or editor to open.
    d.ItemLeft[0] = AppendItem(line, " ", x);
    d.ItemRight[0] = AppendItem(line, t->GetParameterText(), x);
    d.ItemLeft[1] = AppendItem(line, " ", x);
    d.ItemRight[1] = AppendItem(line, t->GetFormatName(), x);
    const TFormat& f = t->GetCurrentFormat();
    const bool rectangular = IsRectangular(t);
    if (!rectangular) {
      d.ItemLeft[2] = AppendItem(line, " " + text("Scale", "Масштаб") + " ", x);
      d.ItemRight[2] = AppendItem(line, FormatEngSigned(4, false, true, f.ScaleDiv) + t->GetScaleValueUnitText(), x);
    } else {
      d.ItemLeft[2] = AppendItem(line, " ", x);
      d.ItemRight[2] =
          AppendItem(line, FormatEngSigned(4, false, true, f.ScaleDiv) + t->GetScaleValueUnitText() + "/", x);
      d.ItemLeft[3] = AppendItem(line, "  ", x);
      d.ItemRight[3] =
          AppendItem(line, FormatEngSigned(4, false, true, f.ReferenceValue) + t->GetRefValueUnitText(), x);
    }
    bool any = false;
    // Appends the separator and the flag; returns the x after the separator.
    const auto flag = [&](const std::string& name) {
      const int left = AppendItem(line, any ? " " : " [", x);
      any = true;
      AppendItem(line, name, x);
      return left;
    };
    const std::string status = t->GetCorrectionStatusText();
    if (!status.empty()) flag(status);
    // Two switches alike, one per enum, rather than a shared table: every value is named,
    // so a value added to either enum warns here.
    switch (t->TraceDisplay) {
      case TTraceDisplay::Memory:
        flag(text("M", "П"));
        break;
      case TTraceDisplay::DataAndMemory:
        flag(text("D&M", "Д&П"));
        break;
      case TTraceDisplay::None:
        flag(text("Off", "Откл"));
        break;
      case TTraceDisplay::Data:
        break;
    }
    switch (t->DataMath) {
      case TDataMath::Div:
        flag(text("D/M", "Д/П"));
        break;
      case TDataMath::Mult:
        flag(text("D*M", "Д*П"));
        break;
      case TDataMath::Subt:
        flag(text("D-M", "Д-П"));
        break;
      case TDataMath::Add:
        flag(text("D+M", "Д+П"));
        break;
      case TDataMath::Norm:
        break;
    }
    if (!SameValue(t->ElectricalDelay, 0)) flag(text("Del", "Здр"));
    if (t->Smoothing) {
      // Here flag returns the left edge, while x, captured by reference, has already moved to the
      // end of the name and gives the right edge.
      d.ItemLeft[7] = flag(text("Smo", "Сгл"));
      d.ItemRight[7] = x;
    }
    if (t->Gating) {
      d.ItemLeft[5] = flag(text("Gat", "Сел"));
      d.ItemRight[5] = x;
    }
    if (t->Conversion) {
      // The names are indexed by the value of the conversion function, so their order must match
      // that enumeration. A value beyond the table appends an empty name.
      static constexpr const char* names[] = {"Zr", "Zt", "Yr", "Yt", "1/S", "Ztsh", "Ytsh", "Conj"};
      const auto i = static_cast<std::size_t>(t->ConvFunction);
      d.ItemLeft[6] = flag(i < std::size(names) ? names[i] : "");
      d.ItemRight[6] = x;
    }
    if (any) AppendItem(line, "]", x);
    canvas.TextOut(start, y, line);
    canvas.Pen = TPen{c, 1, TPenStyle::Solid};
    // The mark sits in the gap that the two blanks before the reference value leave open.
    if (rectangular) DrawHTriangle(canvas, true, d.ItemLeft[3] - 2, 4, y + LineHeight / 2 - 1);
    for (int i = 0; i < TTraceDesc::ItemCount; ++i) {
      const auto u = static_cast<std::size_t>(i);
      if (!d.ItemHover[u]) continue;
      canvas.MoveTo(d.ItemLeft[u], y + LineHeight - 1);
      canvas.LineTo(d.ItemRight[u], y + LineHeight - 1);
    }
  }
}

void TSubView::DrawTraces(TCanvas& canvas) {
  // Columns are shared within one paint only: the stimuli may change between paints.
  ColumnsValid = false;
  SharingColumns = true;
  // Later drawing covers earlier drawing, so the scale trace comes after the others and the active
  // one last. When both are the same entry it is drawn once.
  for (int k = EntryCount() - 1; k >= 0; --k) {
    if (k != ActiveEntry && k != ScaleEntry) DrawTrace(canvas, GetTrace(k));
  }
  if (ScaleEntry >= 0 && ScaleEntry < EntryCount()) DrawTrace(canvas, GetTrace(ScaleEntry));
  if (ActiveEntry != ScaleEntry && ActiveEntry >= 0 && ActiveEntry < EntryCount()) DrawTrace(canvas, GetTrace(ActiveEntry));
  SharingColumns = false;
}

void TSubView::DrawTrace(TCanvas& canvas, const TTrace* trace) {
  if (IsRectangular(trace)) {
    DrawRectCurve(canvas, trace);
    DrawSweepIndicator(canvas, trace);
  } else {
    DrawChartTrace(canvas, trace);
  }
  DrawReferenceMarks(canvas, trace);
  DrawLimitLine(canvas, trace);
  DrawRippleLimit(canvas, trace);
}

void TSubView::DrawReferenceMarks(TCanvas& canvas, const TTrace* trace) {
  if (!IsRectangular(trace)) return;
  canvas.Pen = TPen{DisplayColor(Props().TraceColor[ColourIndex(trace)]), 1, TPenStyle::Solid};
  // HoverHitTest finds the same row by the same call, so the 20 pixels in which the reference can
  // be grabbed are centred on these triangles.
  const int y = ValueToY(trace, trace->GetCurrentFormat().ReferenceValue);
  DrawHTriangle(canvas, true, LeftRefRect.Right - 1, 6, y);
  DrawHTriangle(canvas, false, RightRefRect.Left, 6, y);
}

void TSubView::CurveColumns(const TTrace* t, int n) {
  // The key has to hold everything the columns depend on; an input missing from it would let one
  // trace be drawn with the columns of another. The transform bounds are zeroed while the
  // transform is off, so that unused values do not prevent sharing.
  const TColumnKey key{PointOrderAxis(t),
                       t->AxisKind == AxisKind::Log,
                       t->Transform,
                       t->Transform ? t->TransformStart : 0.0,
                       t->Transform ? t->TransformStop : 0.0,
                       t->AxisStart,
                       t->AxisStop,
                       AxisRect.Left,
                       AxisRect.Right,
                       n};
  // Only the X of the points is shared. Each curve overwrites the Y values, so they need no place
  // in the key.
  if (SharingColumns && ColumnsValid && key == ColumnKey && CurvePoints.size() == static_cast<std::size_t>(n)) return;
  ColumnKey = key;
  ColumnsValid = true;
  CurvePoints.resize(static_cast<std::size_t>(n));
  const double AL = AxisRect.Left, AR = AxisRect.Right;
  const double start = t->AxisStart, stop = t->AxisStop;
  if (key.PointOrder) {
    // For 201 points on an axis 1000 wide, point 100 lands at 500. The product is formed in long
    // long, and DrawRectCurve has already turned away a single point, for which the divisor would
    // be 0.
    for (int i = 0; i < n; ++i)
      CurvePoints[static_cast<std::size_t>(i)].X =
          AxisRect.Left + static_cast<int>(static_cast<long long>(i) * (AxisRect.Right - AxisRect.Left) / (n - 1));
  } else if (key.Log) {
    // Equal ratios take equal distances: from 10 to 1000 there are 2 decades, and a point at 100
    // lands in the middle.
    const double decades = std::log10(stop / start);
    for (int i = 0; i < n; ++i)
      CurvePoints[static_cast<std::size_t>(i)].X =
          PixelCoordinate(AL + (AR - AL - 1) * std::log10(t->GetPointStimulus(i) / start) / decades + 0.5);
  } else {
    for (int i = 0; i < n; ++i)
      CurvePoints[static_cast<std::size_t>(i)].X =
          PixelCoordinate(AL + (AR - AL - 1) * (t->GetPointStimulus(i) - start) / (stop - start) + 0.5);
  }
}

void TSubView::DrawRectCurve(TCanvas& canvas, const TTrace* t) {
  if (t->TraceDisplay == TTraceDisplay::None || Range == nullptr) return;
  const int n = Range->GetScanPointCount();
  // One point makes no polyline, and the point-order columns divide by N - 1.
  if (n <= 1) return;
  // The columns must be ready before the curves below, which fill in only the rows.
  CurveColumns(t, n);
  const int divisions = View != nullptr ? View->Divisions() : 10;
  const TCurveRows row(PlotRect.Bottom, PlotRect.Top, divisions, t->GetCurrentFormat());
  const std::size_t colour = ColourIndex(t);
  const TDisplayProperties& props = Props();
  const auto curve = [&](const TComplexes& values, const TPen& pen) {
    // Data that does not yet cover the scan is not drawn at all, since the loop reads n values
    // without further checks.
    if (values.size() < static_cast<std::size_t>(n)) return;
    const TComplex* v = values.data();
    TPoint* points = CurvePoints.data();
    for (int i = 0; i < n; ++i) points[i].Y = row(v[i].Re);
    canvas.Pen = pen;
    canvas.Brush.Style = TBrushStyle::Clear;
    DrawClippedPolyline(canvas, CurvePoints);
    canvas.Font = PanelFont();
    canvas.Font.Color = pen.Color;
    // The trace number is written beside the last point. When that point is off the plot, the
    // number stays at the nearest edge.
    const int last = std::clamp(CurvePoints.back().Y, PlotRect.Top, PlotRect.Bottom);
    DrawText(canvas, RightRefRect.Left, 4, std::to_string(t->Index + 1), last);
  };
  // Memory is drawn before the data, so the live curve lies on top when both are shown.
  if (t->TraceDisplay == TTraceDisplay::Memory || t->TraceDisplay == TTraceDisplay::DataAndMemory)
    curve(t->GetDisplayMemory(), TPen{DisplayColor(props.MemColor[colour]), props.MemWidth, PenStyleOf(props.MemStyle)});
  if (t->TraceDisplay == TTraceDisplay::Data || t->TraceDisplay == TTraceDisplay::DataAndMemory)
    curve(t->DisplayData, TPen{DisplayColor(props.TraceColor[colour]), props.TraceWidth, PenStyleOf(props.TraceStyle)});
}

void TSubView::DrawSweepIndicator(TCanvas& canvas, const TTrace* t) {
  if (!IsRectangular(t) || Range == nullptr || !MeasuredRange) return;
  // Only the range being measured has a sweep to show, so panels of other ranges draw no
  // indicator.
  if (MeasuredRange() != static_cast<const IScanTarget*>(Range)) return;
  if (t->LastPoint < 0 || (View != nullptr && View->PrintMode())) return;
  if (!((t->NewPointsShown != 0 && Range->SweepTime > 1.9) || Range->GetSinglePointMode())) return;
  const int n = Range->GetScanPointCount();
  // The last measured point may belong to a longer scan than the present one. This check also
  // keeps n - 1 from being zero below.
  if (n <= 1 || t->LastPoint >= n) return;
  // The point-order case repeats the formula of CurveColumns, so the mark stands below the very
  // point of the curve it refers to.
  const int x = PointOrderAxis(t) ? AxisRect.Left + static_cast<int>(static_cast<long long>(AxisRect.Right - AxisRect.Left) *
                                                                      t->LastPoint / (n - 1))
                                  : ValueToX(t, t->GetPointStimulus(t->LastPoint));
  const int B = PlotRect.Bottom;
  canvas.Pen.Width = 1;
  canvas.Pen.Style = TPenStyle::Solid;
  canvas.Polyline({{x - 2, B - 7}, {x, B - 3}, {x + 2, B - 8}});
}
