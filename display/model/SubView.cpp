/*
 * Lays out a graph panel, converts between values and pixels, and draws its basic shapes and
 * clipped curves. LayoutRects measures the font and sets the rectangles and text metrics that the
 * mappings, the text helpers and the clipping read, so it has to run before them. ScaleEntry names
 * the rectangular trace whose axis serves the scale and the stimulus drags, while ActiveEntry may
 * also be a chart trace. GetTrace does not check its index, so ValidateEntries has to follow
 * changes to the trace list. The drag methods turn mouse travel into stimulus values by running
 * the pixel mapping backwards.
 */
#include "display/model/SubView.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/NumberText.h"
#include "core/Types.h"
#include "display/model/DisplayProperties.h"
#include "engine/ranges/ScanRange.h"
#include "engine/sweep/Scanner.h"
#include "traces/Channel.h"
#include "traces/Format.h"
#include "traces/Trace.h"

void NormalizeRect(TRect& r) {
  r.Right = std::max(r.Right, r.Left);
  r.Bottom = std::max(r.Bottom, r.Top);
}

// The span is split into a power of ten and a mantissa from 1 to 10, and the first bound not below
// the mantissa gives the step. A span of 320 has mantissa 3.2, falls under bound 4 and gets 100 x
// 0.4 = 40, which is 8 intervals. Above 7.5 the step is the power of ten itself.
double NiceGridStep(double span) {
  if (!(span > 0) || !std::isfinite(span)) return 0;
  const double e = std::pow(10.0, std::floor(std::log10(span)));
  const double m = span / e;
  static constexpr double bounds[][2] = {{1, 0.1},   {1.25, 0.125}, {2, 0.2}, {2.5, 0.25}, {3, 0.3},
                                         {4, 0.4},   {5, 0.5},      {6, 0.6}, {7.5, 0.75}};
  for (const auto& [bound, factor] : bounds) {
    if (m <= bound) return e * factor;
  }
  return e;
}

int CenterDigits(double center, double span) {
  if (center == 0 || span == 0 || !std::isfinite(center) || !(span > 0) || !std::isfinite(span)) return 0;
  // For centre 1500 and span 200 this is 3 - 1 + 1 = 3 digits, enough to show tens. A span much
  // wider than the centre gives zero or less: centre 1 with span 1000 gives -1.
  return SaturatingCast<int>(std::floor(std::log10(std::fabs(center))) - std::floor(std::log10(span * 0.1)) + 1);
}

double RoundToPixelStep(double step, double value) {
  // The negated test also sends zero, negative and NaN steps here, which have no usable logarithm.
  if (!(step >= 0.001)) return RoundToDigits(3, value);
  const double e = std::pow(10.0, std::floor(std::log10(step)));
  const double m = step / e;
  // A step of 37 has mantissa 3.7 and so the unit 20; the value 1234 then becomes 1240.
  const double q = e * (m >= 5 ? 5 : m >= 2 ? 2 : 1);
  return q * std::floor(value / q + 0.5);
}

TSubView::TSubView(ISubViewOwner* view, TChannel* channel)
    : View(view), Channel(channel), Range(channel != nullptr ? channel->Range : nullptr) {
  // The scanner is looked up at each call, so one installed or replaced after the panel was built
  // is still found.
  MeasuredRange = []() -> const IScanTarget* {
    return ScannerModule && ScannerModule->Scanner ? ScannerModule->Scanner->GetMeasuredRange() : nullptr;
  };
}

TSubView::~TSubView() = default;

void TSubView::AddTrace(TTrace* trace) { Traces.push_back(TTraceDesc{trace, {}, {}, {}}); }

namespace {
bool IsRectangular(const TTrace* trace) { return trace->GetChartKind() == TChartKind::Rectangular; }
}  // namespace

// Brings both indexes back into the list. The active entry falls back to the first, or to -1 in an
// empty list; the scale entry is kept while it is still rectangular, else the last rectangular
// trace takes over, or -1 when there is none.
void TSubView::ValidateEntries() {
  const int n = EntryCount();
  if (n == 0)
    ActiveEntry = -1;
  else if (ActiveEntry < 0 || ActiveEntry >= n)
    ActiveEntry = 0;
  if (ScaleEntry >= 0 && ScaleEntry < n && IsRectangular(GetTrace(ScaleEntry))) return;
  ScaleEntry = -1;
  for (int i = n - 1; i >= 0; --i) {
    if (IsRectangular(GetTrace(i))) {
      ScaleEntry = i;
      break;
    }
  }
}

void TSubView::SetActiveEntry(int entry) {
  ActiveEntry = entry;
  // Activating a chart trace leaves the scale with the rectangular trace that had it.
  if (entry >= 0 && entry < EntryCount() && IsRectangular(GetTrace(entry))) ScaleEntry = entry;
}

int TSubView::FirstEntryFrom(int entry, int& counter) const {
  const int n = EntryCount();
  // The counter holds how many entries remain after the one returned. With three entries, starting
  // from 1 visits 1, 2, 0 and then ends with -1.
  counter = n - 1;
  if (n == 0) return -1;
  return entry >= 0 && entry < n ? entry : 0;
}

int TSubView::FirstEntryAfter(int entry, int& counter) const {
  const int n = EntryCount();
  counter = n - 1;
  if (n == 0) return -1;
  // Starting one further makes the given entry the last one visited.
  return entry >= 0 && entry < n ? (entry + 1) % n : 0;
}

int TSubView::NextEntry(int entry, int& counter) const {
  // An empty list leaves the counter at -1, so the modulo below is not reached with no entries.
  if (counter <= 0) return -1;
  --counter;
  return (entry + 1) % EntryCount();
}

void TSubView::ClearAllHover() {
  bool any = false;
  for (TTraceDesc& desc : Traces) {
    for (bool& hover : desc.ItemHover) {
      any = any || hover;
      hover = false;
    }
  }
  // Without a hover to remove no repaint is asked for, so repeated calls cost little.
  if (any && View != nullptr) View->RepaintPanel(*this);
}

void TSubView::InvalidateGraticule() {
  GraticuleInvalid = true;
  if (View != nullptr) View->RepaintPanel(*this);
}

void TSubView::Resize(int width, int height) {
  Width = width;
  Height = height;
  // Marks the layout stale without asking for a repaint, unlike InvalidateGraticule.
  GraticuleInvalid = true;
}

TFont TSubView::PanelFont() const {
  TFont font;
  font.Name = "Kvezo Lucida";
  font.Height = DisplayProperties ? DisplayProperties->ChanFontSize : 11;
  return font;
}

TTrace* TSubView::ScaleTrace() const {
  return ScaleEntry >= 0 && ScaleEntry < EntryCount() ? GetTrace(ScaleEntry) : nullptr;
}

void TSubView::LayoutRects(TCanvas& canvas) {
  // An unparented panel keeps its former rectangles and metrics.
  if (!Parented) return;
  canvas.Font = PanelFont();
  // The sample number sets the width of the scale label column as well as the line height.
  const TSize sample = canvas.TextExtent(FormatEngSigned(4, true, false, 9'000'000));
  LineHeight = sample.Height;
  DigitWidth = canvas.TextWidth("0");
  UnderscoreWidth = canvas.TextWidth("_");
  const int W = Width, H = Height;
  // One title line per trace plus 2 pixels; everything below starts at this row.
  const int T = EntryCount() * LineHeight + 2;
  TitleRect = {0, 0, W, T};
  const bool labels = DisplayProperties ? DisplayProperties->GraticuleStyle != 0 : true;
  const int s = labels && ScaleEntry != -1 ? sample.Width : 0;
  ScaleRect = {0, T, s, H - 1};
  LeftRefRect = {s, T, s + 8, H - 1};
  RightRefRect = {W - 9, T, W, H - 1};
  const bool frequencyLabel = DisplayProperties ? DisplayProperties->FrequencyLabel : true;
  const bool segmentOrder =
      Range != nullptr && Range->SweepType == TSweepType::Segment && View != nullptr && View->ShowSegmBaseOrder();
  // The axis strip shrinks from a text line to 6 pixels when the frequency label is off, no
  // rectangular trace exists, the range has FOMState set or segments are shown in point order.
  const bool narrow = !frequencyLabel || ScaleEntry == -1 || (Range != nullptr && Range->FOMState) || segmentOrder;
  const int a = narrow ? 6 : LineHeight;
  AxisRect = {s + 8, H - 1 - a, W - 9, H - 1};
  // A 400 x 300 panel with one trace, line height 11 and sample width 50 gets T = 13 and s = 50,
  // so the plot runs from (58, 18) to (391, 288). The half line above it leaves room for the top
  // scale label.
  PlotRect = {s + 8, T + LineHeight / 2, W - 9, H - 1 - a};
  // In a very small panel the subtractions can cross over; this makes such rectangles empty
  // instead of inverted.
  for (TRect* r : {&TitleRect, &ScaleRect, &LeftRefRect, &RightRefRect, &AxisRect, &PlotRect}) NormalizeRect(*r);
}

int TSubView::ValueToY(const TTrace* trace, double value) const {
  const TFormat& f = trace->GetCurrentFormat();
  const int divisions = View != nullptr ? View->Divisions() : 10;
  // ReferencePosition counts divisions up from the bottom row. With the plot at 18 to 288, 10
  // divisions and position 5, the reference value lands on 287.5 - 5 x 26.9 = 153.
  const double rows = PlotRect.Bottom - PlotRect.Top - 1;
  return PixelCoordinate((PlotRect.Bottom - 0.5) -
                         (f.ReferencePosition + (value - f.ReferenceValue) / f.ScaleDiv) * rows / divisions);
}

int TSubView::ValueToYClamped(const TTrace* trace, double value) const {
  // The inner max keeps the upper bound from falling below the lower one in an empty plot, which
  // std::clamp does not allow.
  return std::clamp(ValueToY(trace, value), PlotRect.Top, std::max(PlotRect.Top, PlotRect.Bottom - 1));
}

int TSubView::ValueToX(const TTrace* trace, double stimulus) const {
  const double f = trace->AxisValueToFraction(stimulus);
  // Fraction 0 is the left column and 1 is Right - 1, the last column inside the strip.
  return PixelCoordinate(AxisRect.Left + std::round(f * (AxisRect.Right - AxisRect.Left - 1)));
}

double TSubView::PixelToAxisValue(int x, int offset) const {
  const TTrace* t = ScaleTrace();
  if (t == nullptr) return 0;
  const double start = t->AxisStart, stop = t->AxisStop;
  const double min = t->GetAxisMinLimit(), max = t->GetAxisMaxLimit();
  const int L = AxisRect.Left, R = AxisRect.Right;
  // In doubles: screen offsets from the host may be anything.
  if (x < L) {
    const double den = static_cast<double>(ScreenX0) + L - offset - 1;
    if (den == 0) return min;
    return start + (start - min) * (static_cast<double>(x) - L) / den;
  }
  if (x < R) {
    // A strip narrower than 2 pixels has no second column to reach the stop with.
    if (SameValue(start, stop) || R - L < 2) return start;
    const double fraction = (static_cast<double>(x) - L) / (R - L - 1);
    if (t->AxisKind == AxisKind::Log) {
      // Equal distances are equal ratios: halfway from 1e3 to 1e7 is 1e5. A start of zero has no
      // finite ratio and yields the start itself.
      const double ratio = stop / start;
      if (!(ratio > 0) || !std::isfinite(ratio)) return start;
      const double e = std::log10(ratio) * fraction;
      // Exponents outside the range of a double are cut off here instead of being passed to pow.
      if (e < -308) return 0;
      if (e >= 308) return start * 1e308;
      return start * std::pow(10.0, e);
    }
    return start + (stop - start) * fraction;
  }
  const double den = static_cast<double>(offset) + ScreenWidth - ScreenX0 - R - 1;
  if (den == 0) return max;
  return stop + (max - stop) * (static_cast<double>(x) - R + 1) / den;
}

// Moves the mark by the mouse travel since the press, reads the value there and rounds it by what
// one pixel is worth at that place, so a dragged bound gets a round number. The result is held
// within the axis limits.
double TSubView::DragValueAt(int mark) const {
  const TTrace* t = ScaleTrace();
  if (t == nullptr) return 0;
  const int dx = MouseX - DragStartX;
  const double v = PixelToAxisValue(mark + dx, mark - DragStartX);
  const double step = v - PixelToAxisValue(mark + dx - 1, mark - DragStartX);
  const double min = t->GetAxisMinLimit(), max = t->GetAxisMaxLimit();
  return std::clamp(RoundToPixelStep(step, v), min, std::max(min, max));
}

double TSubView::DragStartValue() const { return DragValueAt(AxisRect.Left); }
double TSubView::DragStopValue() const { return DragValueAt(AxisRect.Right); }
double TSubView::DragCenterValue() const {
  return DragValueAt(AxisRect.Left + (AxisRect.Right - AxisRect.Left) / 2);
}

double TSubView::DragSpanValue() const {
  const TTrace* t = ScaleTrace();
  if (t == nullptr) return 0;
  const double span = t->AxisStop - t->AxisStart;
  const double min = t->GetAxisMinLimit(), max = t->GetAxisMaxLimit();
  const int dx = MouseX - DragStartX;
  double step = 0;
  // Dragging right widens the span so that it reaches the full axis range at the last screen
  // column; dragging left narrows it to 0 at column 1. A span of 100 pressed at screen column 501
  // loses 0.2 per pixel, so 100 pixels left give 80.
  if (dx > 0) {
    const double w = static_cast<double>(ScreenWidth) - (static_cast<double>(ScreenX0) + DragStartX + 1);
    if (w == 0) return span;
    step = (max - min - span) / w;
  } else {
    const double w = static_cast<double>(ScreenX0) + DragStartX;
    if (w == 1) return span;
    step = span / (w - 1);
  }
  return std::clamp(RoundToPixelStep(step, span + dx * step), 0.0, std::max(0.0, max - min));
}

int TSubView::CenterDigits() const {
  const TTrace* t = ScaleTrace();
  return t == nullptr ? 0 : ::CenterDigits(t->GetAxisCenter(), t->GetAxisSpan());
}

int TSubView::TextWidthOf(const std::string& text) const {
  const int n = CharacterCount(text);
  // One underscore gets its own width and the rest count as digits: with widths 7 and 6, "1_2" is
  // 2 x 7 + 6 = 20.
  if (text.find('_') != std::string::npos) return (n - 1) * DigitWidth + UnderscoreWidth;
  return n * DigitWidth;
}

int TSubView::AppendItem(std::string& line, const std::string& item, int& x) const {
  line += item;
  x += TextWidthOf(item);
  return x;
}

void TSubView::DrawText(TCanvas& canvas, int x, unsigned flags, const std::string& text, int y) const {
  const int n = CharacterCount(text);
  // Flag 2 puts the right end of the text at x and flag 1 its middle; 8 puts the bottom at y and 4
  // the middle. The larger flag of each pair wins. Three digits 7 wide centred on 100 start at 100
  // - 20 / 2 = 90.
  if (flags & 2)
    x -= n * DigitWidth;
  else if (flags & 1)
    x -= (n * DigitWidth - 1) / 2;
  if (flags & 8)
    y -= LineHeight;
  else if (flags & 4)
    y -= LineHeight / 2;
  canvas.TextOut(x, y, text);
}

namespace {
// A solid triangle as one zig-zag stroke from its apex: row i stands i pixels back from the
// apex and is stroked across from +i to -i, the next row the other way. `at` places a point
// given as (along the axis, across it) relative to the apex.
template <class At>
void DrawZigZagTriangle(TCanvas& canvas, int n, int back, At&& at) {
  // With n = 2 the points lie at 0, +1, -1, -2, +2 across the axis, and the last is then moved out
  // to +3.
  n = std::clamp(n, 1, 15);
  std::vector<TPoint> points{at(0, 0)};
  for (int i = 1; i <= n; ++i) {
    const int s = i % 2 == 1 ? 1 : -1;
    points.push_back(at(-i * back, i * s));
    points.push_back(at(-i * back, -i * s));
  }
  // The last stroke stops short of its end point: reach one row further.
  const int s = n % 2 == 1 ? 1 : -1;
  points.back() = at(-n * back, -(n + 1) * s);
  canvas.Polyline(points);
}
}  // namespace

void TSubView::DrawHTriangle(TCanvas& canvas, bool right, int x, int n, int y) const {
  DrawZigZagTriangle(canvas, n, right ? 1 : -1,
                     [x, y](int along, int across) { return TPoint{x + along, y + across}; });
}

void TSubView::DrawVTriangle(TCanvas& canvas, bool down, int x, int n, int y) const {
  DrawZigZagTriangle(canvas, n, down ? 1 : -1,
                     [x, y](int along, int across) { return TPoint{x + across, y + along}; });
}

void TSubView::DrawOpenTriangle(TCanvas& canvas, bool up, int x, int h, int b, int y) const {
  // The point (x, y) is the apex; the base lies h above it when up is set, else h below.
  const int top = up ? y - h : y + h;
  canvas.Polyline({{x, y}, {x - b / 2, top}, {x + b / 2, top}, {x, y}});
}

void TSubView::DrawCenterHandle(TCanvas& canvas, int x, int y) const {
  canvas.Polyline({{x, y}, {x, y - 10}, {x - 5, y - 10}, {x + 5, y - 10}});
}

void TSubView::DrawFlagHandle(TCanvas& canvas, bool left, int x, int y) const {
  canvas.Polyline({{x, y}, {x, y - 10}, {left ? x - 5 : x + 5, y - 10}, {x, y - 5}});
}

void TSubView::DrawCircle(TCanvas& canvas, int x, int y, int r) const {
  // The arc starts and ends at the same leftmost point to go all the way round.
  canvas.Arc({x - r, y - r, x + r + 1, y + r + 1}, {x - r, y}, {x - r, y});
}

// Splits the curve into runs above, inside and below the plot. Inside runs are drawn as they are;
// an outside run becomes one level line along the nearest border row, drawn when the run ends. A
// single point draws nothing.
void TSubView::DrawClippedPolyline(TCanvas& canvas, const std::vector<TPoint>& points) {
  const int n = static_cast<int>(points.size());
  if (n == 0) return;
  const int T = PlotRect.Top, B = PlotRect.Bottom;
  const auto zone = [&](const TPoint& p) { return p.Y < T ? -1 : (p.Y >= B ? 1 : 0); };
  const auto border = [&](int z) { return z < 0 ? T : B - 1; };
  const auto xAt = [](const TPoint& q, const TPoint& p, int yb) {
    // Doubles, because saturated coordinates would overflow an int difference. From (10, 50) to
    // (20, -50) the row 0 is crossed at x = 15.
    const double x = q.Y == p.Y ? (static_cast<double>(q.X) + p.X) / 2
                                : q.X + (static_cast<double>(p.X) - q.X) * (static_cast<double>(yb) - q.Y) / (static_cast<double>(p.Y) - q.Y);
    return PixelCoordinate(x + 0.5);
  };
  const auto polyline = [&](int from, int to) {
    if (from == 0 && to == n - 1) {
      canvas.Polyline(points);  // the whole curve: no copy
      return;
    }
    Run.assign(points.begin() + from, points.begin() + to + 1);
    canvas.Polyline(Run);
  };
  int a = zone(points[0]);
  // A curve that begins outside needs the pen on the border, since its run is drawn with LineTo
  // alone.
  if (a != 0) canvas.MoveTo(points[0].X, border(a));
  int first = 0;
  for (int i = 1; i < n; ++i) {
    const TPoint& p = points[static_cast<std::size_t>(i)];
    const TPoint& q = points[static_cast<std::size_t>(i - 1)];
    const int c = zone(p);
    if (c == a) {
      if (i == n - 1) {
        if (a == 0)
          polyline(first, i);
        else
          canvas.LineTo(p.X, border(a));
      }
      continue;
    }
    if (a == 0) {
      polyline(first, i - 1);
      // The pen is put on the last inside point explicitly, so the line to the crossing does not
      // depend on where Polyline left it.
      canvas.MoveTo(q.X, q.Y);
      canvas.LineTo(xAt(q, p, border(c)), border(c));
      canvas.LineTo(p.X, border(c));
    } else if (c == 0) {
      canvas.LineTo(xAt(q, p, border(a)), border(a));
      canvas.LineTo(p.X, p.Y);
    } else {
      // The segment passes right through the plot: along the old border to the entry, across to
      // the other border, then on to the point's column.
      canvas.LineTo(xAt(q, p, border(a)), border(a));
      canvas.LineTo(xAt(q, p, border(c)), border(c));
      canvas.LineTo(p.X, border(c));
    }
    first = i;
    a = c;
  }
}
