// Limit lines and ripple bands with hatch ticks on their failing side, red marks on the
// points that failed, the status lines of the tests with the large fail sign, and the
// service readout of the time per point.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "core/Lang.h"
#include "core/NumberText.h"
#include "display/model/SubView.h"
#include "display/model/SubViewDraw.h"
#include "engine/ranges/ScanRange.h"
#include "traces/Trace.h"
#include "traces/View.h"

using namespace SubViewDraw;

namespace {

// Draws limit segments and ripple bands over a trace's plot, squares on its failed points, and the
// text that reports the tests. DrawLimitLine and DrawRippleLimit turn stimulus and response values
// into pixels and pass them to DrawHatchedSegment, which draws the line and its ticks, then send
// stored fail lists to DrawFailPoint. DrawTestStatus reads the fail flags already held by the
// limit objects, so the tests must have run before drawing. The methods share the canvas pen,
// brush and font, and set what they need before drawing.
constexpr int TickSpacing = 7;

// Clips the parameter range [lo, hi] of p0 + t dir to the band [from, to]; false when
// nothing is left.
bool ClipParameter(double p0, double dir, double from, double to, double& lo, double& hi) {
  // A direction this close to zero would blow up the divisions below. The coordinate is then
  // constant, so the whole range stays or goes and lo and hi are left as they were.
  if (std::fabs(dir) < 1e-12) return p0 >= from && p0 <= to;
  double t1 = (from - p0) / dir, t2 = (to - p0) / dir;
  // A negative direction reaches the upper bound first, so the crossings are swapped before they
  // narrow the range.
  if (t1 > t2) std::swap(t1, t2);
  lo = std::max(lo, t1);
  hi = std::min(hi, t2);
  return lo <= hi;
}

}  // namespace

// The end point comes as y2, then x2, after the flag. With up set the ticks point to smaller y,
// which is higher on the screen.
void TSubView::DrawHatchedSegment(TCanvas& canvas, int x1, int y1, bool up, int y2, int x2) {
  const std::vector<TPoint> segment{{x1, y1}, {x2, y2}};
  DrawClippedPolyline(canvas, segment);
  if (x1 == x2) return;
  // In doubles: rows beyond the scale saturate near the int limits.
  const double dx = static_cast<double>(x2) - x1, dy = static_cast<double>(y2) - y1;
  const double a = std::atan2(dy, dx);
  constexpr double pi = std::numbers::pi;
  // Ticks are vertical, so on a line within 18 degrees of vertical they would almost lie on the
  // line itself; such a segment stays bare.
  if (std::fabs(a - pi / 2) < pi / 10 || std::fabs(a + pi / 2) < pi / 10) return;
  const int tick = up ? -TickSpacing : TickSpacing;
  // The last row inside the plot is Bottom - 1. The max keeps bottom from falling below top in an
  // empty plot, since std::clamp requires ordered bounds.
  const int top = PlotRect.Top, bottom = std::max(PlotRect.Top, PlotRect.Bottom - 1);
  const auto clamp = [&](double y) { return static_cast<int>(std::clamp(y, static_cast<double>(top), static_cast<double>(bottom))); };
  const auto tickAt = [&](int x, double y) {
    canvas.MoveTo(x, clamp(y));
    canvas.LineTo(x, clamp(y + tick));
  };
  // The end ticks come before the early returns below, so a segment too short for inner ticks
  // still has these two.
  tickAt(x1, y1);
  tickAt(x2, y2);
  // The length is held in 64 bits because the difference of two saturated int coordinates does not
  // fit in an int.
  const auto L = static_cast<std::int64_t>(std::sqrt(dx * dx + dy * dy) + 0.5);
  // Number of inner ticks. A length of 100 gives 100 / 7 - 1 = 13; below 14 pixels there are none.
  const std::int64_t n = L / TickSpacing - 1;
  if (n <= 0) return;
  // Centres the row of inner ticks. For length 100, (100 - 12 * 7) / 2 = 8, so they stand at 8,
  // 15, ... 92 and leave 8 pixels at both ends.
  const std::int64_t d0 = (L - (n - 1) * TickSpacing) / 2;
  // Only ticks near the plot's rows and on some screen can show: a tick beyond the rows
  // clamps to nothing, and a segment beyond the scale may be billions of pixels long.
  const double c = std::cos(a), s = std::sin(a);
  // The visible stretch as distances along the segment, starting with its whole length and
  // narrowed by the two clips.
  double lo = 0, hi = static_cast<double>(L);
  constexpr double screen = 65536;
  if (!ClipParameter(x1, c, -screen, screen, lo, hi)) return;
  // The margin of two tick lengths keeps ticks whose foot is just outside the rows but whose tip
  // reaches in.
  if (!ClipParameter(y1, s, top - 2.0 * TickSpacing, bottom + 2.0 * TickSpacing, lo, hi)) return;
  // First tick at or after lo. With d0 = 8 and lo = 20, 12 / 7 rounds up to 2, the tick at 22;
  // with lo = 0 the result is -1 and is raised to 0.
  const auto first = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::ceil((lo - d0) / TickSpacing)));
  const auto last = std::min<std::int64_t>(n - 1, static_cast<std::int64_t>(std::floor((hi - d0) / TickSpacing)));
  for (std::int64_t k = first; k <= last; ++k) {
    const double d = static_cast<double>(d0 + k * TickSpacing);
    tickAt(PixelCoordinate(x1 + d * c + 0.5), static_cast<double>(PixelCoordinate(y1 + d * s + 0.5)));
  }
}

// Fills a small square around the point with the current brush, which the caller must have set to
// the mark's colour.
void TSubView::DrawFailPoint(TCanvas& canvas, const TTrace* t, int point) const {
  // A list left from before the number of points changed may point past the data.
  if (point < 0 || static_cast<std::size_t>(point) >= t->DisplayData.size()) return;
  if (Range != nullptr && point >= Range->GetScanPointCount()) return;
  const TComplex z = t->DisplayData[static_cast<std::size_t>(point)];
  // A rectangular format plots the real part against the point's stimulus, held within the plot by
  // the clamped conversion; other formats place the complex value on the chart.
  const TPoint p = IsRectangular(t) ? TPoint{ValueToX(t, t->GetPointStimulus(point)), ValueToYClamped(t, z.Re)}
                                    : ChartPoint(t, z);
  canvas.FillRect({p.X - 1, p.Y - 1, p.X + 2, p.Y + 2});
}

void TSubView::DrawLimitLine(TCanvas& canvas, const TTrace* t) {
  const TLimitLine& limit = *t->LimitLine;
  // Lines and fail marks have separate conditions: the lines need ShowLimit and a rectangular
  // format but no running test, while the marks below need a failed test and appear in other
  // formats too.
  if (limit.GetShowLimit() && IsRectangular(t)) {
    canvas.Pen = TPen{InvertedThenDimmed(t, 0.5), 1, TPenStyle::Solid};
    canvas.Brush.Style = TBrushStyle::Clear;
    for (int i = 0; i < limit.Count(); ++i) {
      const TLimitType type = limit.GetType(i);
      if (type == TLimitType::Off) continue;
      // A Max limit fails above the line, so its ticks go up; other types that are not Off get
      // ticks downwards. The unclamped ValueToY keeps the true slope when an end lies beyond the
      // scale.
      DrawHatchedSegment(canvas, ValueToX(t, limit.GetStimulusBegOfs(i)), ValueToY(t, limit.GetResponseBegOfs(i)),
                         type == TLimitType::Max, ValueToY(t, limit.GetResponseEndOfs(i)),
                         ValueToX(t, limit.GetStimulusEndOfs(i)));
    }
  }
  if (t->LimitTest && limit.GetFail()) {
    canvas.Brush = TBrush{clRed, TBrushStyle::Solid};
    for (const int point : limit.GetFailPoints()) DrawFailPoint(canvas, t, point);
  }
}

void TSubView::DrawRippleLimit(TCanvas& canvas, const TTrace* t) {
  // Unlike the limit line, the band is not drawn at all while its test is off.
  if (!t->RippleLimitTest) return;
  const TRippleLimit& ripple = *t->RippleLimit;
  if (ripple.GetShowLimit() && IsRectangular(t)) {
    canvas.Pen = TPen{InvertedThenDimmed(t, 0.5), 1, TPenStyle::Solid};
    canvas.Brush.Style = TBrushStyle::Clear;
    for (int i = 0; i < ripple.Count(); ++i) {
      if (ripple.GetType(i) == TRippleLimitType::Off) continue;
      const int x1 = ValueToX(t, ripple.GetStimulusBeg(i)), x2 = ValueToX(t, ripple.GetStimulusEnd(i));
      // The allowed ripple centred on the measured one.
      const double middle = (ripple.GetBandMax(i) + ripple.GetBandMin(i)) / 2, half = ripple.GetValue(i) / 2;
      // With a measured band from -1 to 2 and an allowed ripple of 4, the middle is 0.5 and the
      // lines stand at 2.5 and -1.5.
      const int upper = ValueToY(t, middle + half), lower = ValueToY(t, middle - half);
      // Both lines are horizontal, with ticks pointing out of the band: up from the upper line,
      // down from the lower.
      DrawHatchedSegment(canvas, x1, upper, true, upper, x2);
      DrawHatchedSegment(canvas, x1, lower, false, lower, x2);
    }
  }
  if (ripple.GetFail()) {
    canvas.Brush = TBrush{clRed, TBrushStyle::Solid};
    for (const int point : ripple.GetFailPoints()) DrawFailPoint(canvas, t, point);
  }
}

void TSubView::DrawTestStatus(TCanvas& canvas) {
  // The language is fixed at the first status of the run.
  struct TTexts {
    std::string Trace, Fail, Pass, Ripple, Band;
  };
  static const TTexts texts{LangText("Tr", "Гр"), LangText("Fail", "Брак"), LangText("Pass", "Год"),
                            LangText("Ripl", "Пулс"), LangText(" B", " П")};
  // Offset of the next status line. It grows only for traces that produce text, so untested traces
  // leave no gap.
  int row = 0;
  bool anyFail = false;
  canvas.Font = PanelFont();
  for (const TTraceDesc& desc : Traces) {
    const TTrace* t = desc.Trace;
    const std::string n = std::to_string(t->Index + 1);
    std::string text;
    if (t->LimitTest) {
      const bool fail = t->LimitLine->GetFail();
      text = texts.Trace + n + ": " + (fail ? texts.Fail : texts.Pass);
      anyFail = anyFail || fail;
    }
    if (t->RippleLimitTest) {
      const TRippleLimit& ripple = *t->RippleLimit;
      const bool fail = ripple.GetFail();
      if (!text.empty()) text += " ";
      text += texts.Ripple + n + ": " + (fail ? texts.Fail : texts.Pass);
      anyFail = anyFail || fail;
      if (ripple.GetShowValue() != TRippleValueDisplay::Off) {
        const int b = ripple.GetShowBand();
        // A band index outside the list still prints its number, with a value of 0.
        double v = 0;
        if (b >= 0 && b < ripple.Count()) {
          v = ripple.GetBandMax(b) - ripple.GetBandMin(b);
          // Mar shows the measured ripple less its limit: 0.8 against a limit of 1 gives -0.2, so
          // a negative figure means the band is within the limit.
          if (ripple.GetShowValue() == TRippleValueDisplay::Mar) v -= ripple.GetValue(b);
        }
        const int digits = MarkerProperties ? MarkerProperties->ResponsePrecision
                                            : TMarkerPropertiesBase::DefaultResponsePrecision;
        text += texts.Band + std::to_string(b + 1) + FormatEngPadded(digits, true, t->IsValuePrefixed(), true, v) +
                t->GetValueUnitText();
      }
    }
    if (text.empty()) continue;
    canvas.Font.Color = TraceColour(t);
    canvas.Brush.Style = TBrushStyle::Clear;
    DrawText(canvas, PlotRect.Right, 2, text, PlotRect.Top + row);
    row += LineHeight;
  }
  // One sign stands for the whole panel, however many traces failed, and the view can switch it
  // off.
  if (!anyFail || View == nullptr || !View->ShowFailSign()) return;
  const TFont restore = canvas.Font;
  // 30 points at 96 dots per inch.
  canvas.Font.Height = 40;
  canvas.Font.Bold = true;
  const std::string sign = UsesEnglish() ? "FAIL" : "БРАК";
  const TSize extent = canvas.TextExtent(sign);
  const int w = static_cast<int>(extent.Width * 1.5), h = static_cast<int>(extent.Height * 1.25);
  const int W = PlotRect.Right - PlotRect.Left, H = PlotRect.Bottom - PlotRect.Top;
  // Centres the enlarged box in the plot: with W = 400 and w = 120 it runs from 140 to 260 pixels
  // right of the plot's left edge.
  TRect box{PlotRect.Left + (W - w) / 2, PlotRect.Top + (H - h) / 2, PlotRect.Left + (W + w) / 2,
            PlotRect.Top + (H + h) / 2};
  canvas.Brush = TBrush{clSilver, TBrushStyle::Solid};
  canvas.FrameRect(box);
  canvas.Font.Color = clRed;
  canvas.Brush.Style = TBrushStyle::Clear;
  canvas.DrawText(sign, box, dtCenter | dtVCenter | dtSingleLine | dtNoPrefix);
  canvas.Font = restore;
  canvas.Font.Bold = false;
}

void TSubView::DrawPointTime(TCanvas& canvas) {
  if (Range == nullptr) return;
  const int n = Range->GetScanPointCount();
  // Guards the division by the point count below.
  if (n <= 0) return;
  canvas.Font = PanelFont();
  canvas.Font.Color = clYellow;
  canvas.Brush.Style = TBrushStyle::Clear;
  // The figure is an average, the sweep duration shared equally among the scan points.
  canvas.TextOut(PlotRect.Right - 150, PlotRect.Bottom - 20,
                 "Time/Point :" + FormatEngPadded(3, true, true, true, Range->SweepDuration / n) + "s");
}
