// Smith and polar charts: the chart graticule of each chart trace, drawn with that trace's
// full scale, and its memory and data curves. Grid circles far outside the chart reach
// radii and centres beyond the int range, so the geometry runs in doubles and 64-bit
// integers and only what is drawn is brought back to pixels.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "display/model/SubView.h"
#include "display/model/SubViewDraw.h"
#include "engine/ranges/ScanRange.h"
#include "traces/Format.h"
#include "traces/Trace.h"

using namespace SubViewDraw;

namespace {

// The smallest full scale the grids are drawn for; the curves keep the stored one.
constexpr double MinGridScale = 0.001;

int Round(double v) { return RoundedPixelCoordinate(v); }

// A discriminant this close to 0, relative to its terms, is rounding noise around a
// tangent: circles at full scale 1 all touch the rim at the open-circuit point.
bool NoTwoRoots(double discriminant, double b2, double ac4) {
  return !(discriminant > 1e-9 * (std::fabs(b2) + std::fabs(ac4)));
}

void SetPen(TCanvas& canvas, TColor colour, TPenStyle style) {
  canvas.Pen = TPen{colour, 1, style};
  canvas.Brush.Style = TBrushStyle::Clear;
}

TColor GridPenColour() { return InvertIfSet(ScaleColor(ColorToRGB(Props().GridColor), 0.3)); }

}  // namespace

TSubView::TChartGeometry TSubView::ChartGeometry() const {
  const int w = PlotRect.Right - PlotRect.Left, h = PlotRect.Bottom - PlotRect.Top;
  return {std::min(w, h) / 2, PlotRect.Left + w / 2, PlotRect.Top + h / 2};
}

namespace {

// NaN and infinities saturate in the rounding and then clamp like any far value.
TPoint MapToChart(const TSubView::TChartGeometry& g, double s, TComplex z) {
  const int x = std::clamp(Round(z.Re / s * g.R), -g.R, g.R);
  const int y = std::clamp(Round(z.Im / s * g.R), -g.R, g.R);
  return {g.Cx + x, g.Cy - y};
}

}  // namespace

TPoint TSubView::ChartPoint(const TTrace* trace, TComplex z) const {
  return MapToChart(ChartGeometry(), trace->GetCurrentFormat().ScaleDiv, z);
}

void TSubView::DrawChartTrace(TCanvas& canvas, const TTrace* t) {
  const TChartGeometry g = ChartGeometry();
  const double s = t->GetCurrentFormat().ScaleDiv;
  if (t->GetChartKind() == TChartKind::Smith)
    DrawSmithGrid(canvas, g.Cx, g.Cy, t->FormatType == TFormatType::SmithGB, s, g.R);
  else
    DrawPolarGrid(canvas, g.Cx, g.Cy, s, g.R);
  if (t->TraceDisplay == TTraceDisplay::None || Range == nullptr) return;
  const int n = Range->GetScanPointCount();
  if (n <= 0) return;
  const TDisplayProperties& props = Props();
  const std::size_t colour = ColourIndex(t);
  const auto curve = [&](const TComplexes& values, const TPen& pen) {
    if (values.size() < static_cast<std::size_t>(n)) return;
    ChartPoints.resize(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < ChartPoints.size(); ++i) ChartPoints[i] = MapToChart(g, s, values[i]);
    canvas.Pen = pen;
    canvas.Brush.Style = TBrushStyle::Clear;
    // A polyline leaves out its last point, and a single point makes none: the first one
    // is set on its own.
    canvas.SetPixel(ChartPoints[0].X, ChartPoints[0].Y, pen.Color);
    canvas.Polyline(ChartPoints);
  };
  if (t->TraceDisplay == TTraceDisplay::Memory || t->TraceDisplay == TTraceDisplay::DataAndMemory)
    curve(t->GetDisplayMemory(), TPen{DisplayColor(props.MemColor[colour]), props.MemWidth, PenStyleOf(props.MemStyle)});
  if (t->TraceDisplay == TTraceDisplay::Data || t->TraceDisplay == TTraceDisplay::DataAndMemory)
    curve(t->DisplayData, TPen{DisplayColor(props.TraceColor[colour]), props.TraceWidth, PenStyleOf(props.TraceStyle)});
}

void TSubView::DrawSmithGrid(TCanvas& canvas, int cx, int cy, bool admittance, double fullScale, int R) {
  const TPenStyle gridStyle = PenStyleOf(Props().GridStyle);
  SetPen(canvas, GridPenColour(), gridStyle);
  R = std::max(R, 0);
  // Not positive or not finite: drawn as at the smallest scale.
  const double f = fullScale >= MinGridScale && std::isfinite(fullScale) ? fullScale : MinGridScale;
  const double U = R / f;
  const double d = admittance ? -1 : 1;
  const double X1 = cx + d * U;
  DrawLineInCircle(canvas, Round(X1), cy - R, Round(X1), cy + R, cx, cy, R);
  for (const double t : {1.0, 1.0 / 2, 1.0 / 3, 1.0 / 6, 0.0, -1.0 / 6, -1.0 / 3}) {
    const double rho = R * t + U / 2;
    if (R / 6 > rho) continue;
    DrawCircleInCircle(canvas, Round(cx + d * (U / 2 - R * t)), cy, Round(rho), cx, cy, R);
    if (f > 1) DrawCircleInCircle(canvas, Round(X1 + d * rho), cy, Round(rho), cx, cy, R);
  }
  for (int j = 1; j <= 5; ++j) {
    const double a = (90 - 30 * j) * std::numbers::pi / 180;
    double G = R * (std::cos(a) / 2 + std::pow(std::sin(a) + 1 / f, 2) / (2 * std::cos(a)));
    if (j == 4) {
      if (f < 0.3) continue;
      if (f > 2) G = (7 / ((f - 2.92) * (f - 2.92) + 7) + 3) * R * 0.1111111;
    }
    if (j == 5) {
      if (f < 0.6) continue;
      if (f > 1.45) G = (0.228866 / ((f - 1.45) * (f - 1.45) + 2) + 0.1666666) * R;
    }
    DrawCircleInCircle(canvas, Round(X1), Round(cy - G), Round(G), cx, cy, R);
    DrawCircleInCircle(canvas, Round(X1), Round(cy + G), Round(G), cx, cy, R);
  }
  if (f > 1) {
    DrawCircleInCircle(canvas, Round(cx + 2 * d * U), cy, Round(U), cx, cy, R);
    canvas.Pen.Color = DisplayColor(Props().GridColor);
    DrawCircle(canvas, cx, cy, Round(U));
  }
  canvas.Pen.Color = DisplayColor(Props().GridColor);
  canvas.MoveTo(cx - R, cy);
  canvas.LineTo(cx + R, cy);
  canvas.Pen.Style = TPenStyle::Solid;
  DrawCircle(canvas, cx, cy, R);
}

void TSubView::DrawPolarGrid(TCanvas& canvas, int cx, int cy, double fullScale, int R) {
  const TPenStyle gridStyle = PenStyleOf(Props().GridStyle);
  SetPen(canvas, GridPenColour(), gridStyle);
  R = std::max(R, 0);
  static constexpr int spokes[] = {4, 8, 16};
  for (int i = 1; i <= 3; ++i) {
    const int r = R * i / 4;
    DrawCircle(canvas, cx, cy, r);
    const int n = spokes[i - 1];
    for (int k = 0; k < n; ++k) {
      const double q = (k + 0.5) * 2 * std::numbers::pi / n;
      canvas.MoveTo(Round(cx + r * std::cos(q)), Round(cy + r * std::sin(q)));
      canvas.LineTo(Round(cx + R * std::cos(q)), Round(cy + R * std::sin(q)));
    }
  }
  canvas.Pen.Color = DisplayColor(Props().GridColor);
  canvas.MoveTo(cx, cy - R);
  canvas.LineTo(cx, cy + R);
  canvas.MoveTo(cx - R, cy);
  canvas.LineTo(cx + R, cy);
  // A scale that is not positive and finite draws as the smallest: no unit circle.
  if (fullScale > 0 && std::isfinite(fullScale)) {
    const int u = Round(R / fullScale);
    if (u < R) DrawCircle(canvas, cx, cy, u);
  }
  canvas.Pen.Style = TPenStyle::Solid;
  DrawCircle(canvas, cx, cy, R);
}

void TSubView::DrawLineInCircle(TCanvas& canvas, int x1, int y1, int x2, int y2, int cx, int cy, int r) const {
  const auto sq = [](double v) { return v * v; };
  const double r2 = sq(r);
  const auto inside = [&](double x, double y) { return sq(x - cx) + sq(y - cy) < r2; };
  const bool in1 = inside(x1, y1), in2 = inside(x2, y2);
  const auto line = [&](TPoint from, TPoint to) {
    canvas.MoveTo(from.X, from.Y);
    canvas.LineTo(to.X, to.Y);
  };
  if (in1 && in2) {
    line({x1, y1}, {x2, y2});
    return;
  }
  TPoint I1, I2;
  if (x1 == x2) {
    const double h = r2 - sq(static_cast<double>(x1) - cx);
    if (!(h > 0)) return;
    I1 = {x1, Round(cy - std::sqrt(h))};
    I2 = {x1, Round(cy + std::sqrt(h))};
  } else {
    const double k = (static_cast<double>(y2) - y1) / (static_cast<double>(x2) - x1);
    const double m = y1 - k * x1;
    const double A = 1 + k * k, B = 2 * (k * (m - cy) - cx), C = sq(cx) + sq(m - cy) - r2;
    const double disc = B * B - 4 * A * C;
    if (NoTwoRoots(disc, B * B, 4 * A * C)) return;
    const double xa = (-B - std::sqrt(disc)) / (2 * A), xb = (-B + std::sqrt(disc)) / (2 * A);
    I1 = {Round(xa), Round(k * xa + m)};
    I2 = {Round(xb), Round(k * xb + m)};
  }
  const double length2 = sq(static_cast<double>(x2) - x1) + sq(static_cast<double>(y2) - y1);
  const auto onSegment = [&](TPoint q) {
    return length2 >= sq(static_cast<double>(q.X) - x1) + sq(static_cast<double>(q.Y) - y1) &&
           length2 >= sq(static_cast<double>(q.X) - x2) + sq(static_cast<double>(q.Y) - y2);
  };
  if (in1) {
    line({x1, y1}, onSegment(I1) ? I1 : I2);
  } else if (in2) {
    line(onSegment(I1) ? I1 : I2, {x2, y2});
  } else if (onSegment(I1) && onSegment(I2)) {
    line(I1, I2);
  }
}

void TSubView::DrawCircleInCircle(TCanvas& canvas, int a, int b, int f, int cx, int cy, int c) const {
  if (a == cx && b == cy && f == c) return;
  // In 64 bits: a far centre plus its radius leaves the int range.
  const std::int64_t A = a, B = b, F = f, CX = cx, CY = cy, C = c;
  if (CX + C < A - F || A + F < CX - C || CY + C < B - F || B + F < CY - C) return;
  const std::int64_t l = Round(c / std::numbers::sqrt2);
  if (A - F >= CX - l && A + F <= CX + l && B - F >= CY - l && B + F <= CY + l) {
    DrawCircle(canvas, a, b, f);
    return;
  }
  const double dcx = static_cast<double>(a) - cx, dcy = static_cast<double>(b) - cy;
  const double distance2 = dcx * dcx + dcy * dcy;
  // Parametrise the circle further left by t = tan(angle / 2): its leftmost point, the
  // one value of the angle the parameter cannot reach, is not where it meets the other.
  const bool chartLeft = cx < a;
  const double X0 = chartLeft ? cx : a, Y0 = chartLeft ? cy : b, Rp = chartLeft ? c : f;
  const double X1 = chartLeft ? a : cx, Y1 = chartLeft ? b : cy, Ro = chartLeft ? f : c;
  const double dx = X0 - X1, dy = Y0 - Y1;
  const double K = dx * dx + dy * dy + Rp * Rp - Ro * Ro;
  const double qa = K - 2 * Rp * dx, qb = 4 * Rp * dy, qc = K + 2 * Rp * dx;
  const double disc = qb * qb - 4 * qa * qc;
  if (NoTwoRoots(disc, qb * qb, 4 * qa * qc) || SameValue(qa, 0)) {
    if (static_cast<double>(c) * c >= distance2 && f < c) DrawCircle(canvas, a, b, f);
    return;
  }
  const auto point = [&](double t) {
    const double t2 = t * t;
    return TPoint{Round(X0 + Rp * (1 - t2) / (1 + t2)), Round(Y0 + Rp * 2 * t / (1 + t2))};
  };
  TPoint p1 = point((-qb - std::sqrt(disc)) / (2 * qa));
  TPoint p2 = point((-qb + std::sqrt(disc)) / (2 * qa));
  if (p1 == p2 && !(distance2 < static_cast<double>(c) * c)) return;
  // The arc runs counter-clockwise from p1 to p2: order them so that it is the inner one.
  bool swap;
  if (std::abs(p1.Y - p2.Y) < std::abs(p1.X - p2.X))
    swap = (b < cy && p2.X < p1.X) || (cy < b && p1.X < p2.X);
  else
    swap = (a < cx && p1.Y < p2.Y) || (cx < a && p2.Y < p1.Y);
  if (swap) std::swap(p1, p2);
  if (f > 32766) {
    // Practically straight here, and beyond what the graphics coordinates hold.
    canvas.MoveTo(p1.X, p1.Y);
    canvas.LineTo(p2.X, p2.Y);
    return;
  }
  canvas.Arc({a - f, b - f, a + f + 1, b + f + 1}, p1, p2);
}
