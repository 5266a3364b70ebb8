// Smith and polar charts on the recording canvas: the clipping of grid lines and circles
// to the chart circle, the two grids at their full scales, the chart mapping and the chart
// curves.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

#include "engine/ranges/ScanRange.h"
#include "tests/display/model/SubViewFixture.h"
#include "traces/Format.h"
#include "traces/Trace.h"

namespace {

struct TCircle {
  int X, Y, R;
  bool Whole;
  friend bool operator==(const TCircle&, const TCircle&) = default;
};

class SubViewChartTest : public SubViewTest {
 protected:
  // The arcs drawn, as their circles, and whether each was drawn whole.
  std::vector<TCircle> Circles() const {
    std::vector<TCircle> circles;
    for (const TCanvasRecord& r : Canvas.RecordsOf(TCanvasOp::Arc)) {
      const int radius = (r.Rect.Right - r.Rect.Left - 1) / 2;
      circles.push_back({r.Rect.Left + radius, r.Rect.Top + radius, radius, r.Points[0] == r.Points[1]});
    }
    return circles;
  }
  std::vector<TCircle> WholeCircles() const {
    std::vector<TCircle> whole;
    for (const TCircle& c : Circles())
      if (c.Whole) whole.push_back(c);
    return whole;
  }
  bool HasCircle(int x, int y, int r) const {
    for (const TCircle& c : Circles())
      if (c.X == x && c.Y == y && c.R == r) return true;
    return false;
  }
  std::vector<TRect> Lines() const {
    std::vector<TRect> lines;
    for (const TCanvasRecord& r : Canvas.RecordsOf(TCanvasOp::Line)) lines.push_back(r.Rect);
    return lines;
  }
  // The chart circle (200, 150) of radius 100 for the clip tests.
  void UseChartPlot() {
    Panel->PlotRect = {100, 50, 300, 250};
    Panel->AxisRect = {100, 250, 300, 256};
  }
  // Only the first trace on the panel, as a Smith chart of full scale 1.
  void OneChartTrace() {
    Trace(0)->SetFormatType(TFormatType::SmithRX);
    Trace(0)->SetScaleDiv(1);
    Panel->Traces.resize(1);
    Panel->ValidateEntries();
    Panel->InvalidateGraticule();
  }
  TColor GridPen() const { return ScaleColor(ColorToRGB(Display->GridColor), 0.3); }
  // The shape of everything drawn: operation, rectangle and points.
  std::vector<std::tuple<TCanvasOp, TRect, std::vector<TPoint>>> Shapes() const {
    std::vector<std::tuple<TCanvasOp, TRect, std::vector<TPoint>>> shapes;
    for (const TCanvasRecord& r : Canvas.Records()) shapes.emplace_back(r.Op, r.Rect, r.Points);
    return shapes;
  }
};

TEST_F(SubViewChartTest, SegmentsClippedToTheCircle) {
  struct TCase {
    TRect Segment;
    std::vector<TRect> Drawn;
  };
  const TCase cases[] = {
      {{50, 150, 350, 150}, {{100, 150, 300, 150}}},   // through the chart
      {{200, 150, 350, 150}, {{200, 150, 300, 150}}},  // from the centre out
      {{350, 150, 200, 150}, {{300, 150, 200, 150}}},  // from outside in
      {{260, 0, 260, 300}, {{260, 70, 260, 230}}},     // vertical
      {{150, 140, 250, 160}, {{150, 140, 250, 160}}},  // wholly inside
      {{330, 140, 340, 160}, {}},                      // the line meets the circle off the segment
      {{100, 50, 300, 50}, {}},                        // tangent
      {{300, 0, 300, 300}, {}},                        // vertical tangent
      {{400, 0, 400, 300}, {}},                        // far off
  };
  for (const TCase& c : cases) {
    Canvas.Clear();
    Panel->DrawLineInCircle(Canvas, c.Segment.Left, c.Segment.Top, c.Segment.Right, c.Segment.Bottom, 200, 150, 100);
    EXPECT_EQ(Lines(), c.Drawn) << c.Segment.Left << "," << c.Segment.Top << " " << c.Segment.Right << ","
                                << c.Segment.Bottom;
  }
}

TEST_F(SubViewChartTest, CirclesClippedToTheChartCircle) {
  const auto draw = [&](int a, int b, int f) {
    Canvas.Clear();
    Panel->DrawCircleInCircle(Canvas, a, b, f, 200, 150, 100);
  };
  draw(200, 150, 100);  // the chart circle itself
  EXPECT_TRUE(Canvas.Records().empty());
  draw(400, 150, 50);  // boxes apart
  EXPECT_TRUE(Canvas.Records().empty());
  draw(210, 160, 20);  // well inside: whole, without the intersection arithmetic
  EXPECT_EQ(WholeCircles(), (std::vector<TCircle>{{210, 160, 20, true}}));
  draw(220, 150, 80);  // inside, touching the rim
  EXPECT_EQ(WholeCircles(), (std::vector<TCircle>{{220, 150, 80, true}}));
  draw(180, 150, 150);  // encloses the chart, touching it
  EXPECT_TRUE(Canvas.Records().empty());
  draw(300, 150, 50);
  auto arcs = Canvas.RecordsOf(TCanvasOp::Arc);
  ASSERT_EQ(arcs.size(), 1u);
  EXPECT_EQ(arcs[0].Rect, (TRect{250, 100, 351, 201}));
  EXPECT_EQ(arcs[0].Points, (std::vector<TPoint>{{288, 102}, {288, 198}}));
  // Mirrored on the left: the inner arc runs from the lower crossing up.
  draw(100, 150, 50);
  arcs = Canvas.RecordsOf(TCanvasOp::Arc);
  ASSERT_EQ(arcs.size(), 1u);
  EXPECT_EQ(arcs[0].Rect, (TRect{50, 100, 151, 201}));
  ASSERT_EQ(arcs[0].Points.size(), 2u);
  EXPECT_GT(arcs[0].Points[0].Y, arcs[0].Points[1].Y);
  // Too large for an arc: the line between the crossings.
  draw(40150, 150, 40000);
  EXPECT_TRUE(Canvas.RecordsOf(TCanvasOp::Arc).empty());
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  for (const TPoint p : {TPoint{lines[0].Left, lines[0].Top}, TPoint{lines[0].Right, lines[0].Bottom}})
    EXPECT_NEAR(std::hypot(p.X - 200, p.Y - 150), 100, 1.5);
  EXPECT_NEAR(lines[0].Left, 150, 1);
  // Centre and radius near the int limit: the box sums need 64 bits. The circle encloses
  // the chart.
  draw(2'000'000'000, 150, 2'000'000'000);
  EXPECT_TRUE(Canvas.Records().empty());
  draw(-2'000'000'000, 150, 2'000'000'000);
  EXPECT_TRUE(Canvas.Records().empty());
}

TEST_F(SubViewChartTest, SmithGridAtFullScaleOne) {
  const int cx = 200, cy = 150;
  Panel->DrawSmithGrid(Canvas, cx, cy, false, 1, 120);
  // Resistance circles 0.2 .. 5 whole, touching the rim at the open-circuit point; the
  // circle of t = 1 lies outside and the rim is not drawn twice.
  EXPECT_EQ(WholeCircles(), (std::vector<TCircle>{{cx + 20, cy, 100, true},
                                                  {cx + 40, cy, 80, true},
                                                  {cx + 60, cy, 60, true},
                                                  {cx + 80, cy, 40, true},
                                                  {cx + 100, cy, 20, true},
                                                  {cx, cy, 120, true}}));
  EXPECT_TRUE(HasCircle(cx + 120, cy - 120, 120));
  EXPECT_TRUE(HasCircle(cx + 120, cy + 120, 120));
  const auto arcs = Canvas.RecordsOf(TCanvasOp::Arc);
  // Ten reactance arcs, all in the grid pen; the rim last, solid, undimmed.
  EXPECT_EQ(arcs.size(), 5u + 10 + 1);
  for (std::size_t i = 0; i + 1 < arcs.size(); ++i) EXPECT_EQ(arcs[i].Pen.Color, GridPen());
  EXPECT_EQ(arcs.back().Pen, (TPen{ColorToRGB(Display->GridColor), 1, TPenStyle::Solid}));
  // The open-circuit line lies on the rim: not drawn; the real axis is.
  EXPECT_EQ(Lines(), (std::vector<TRect>{{cx - 120, cy, cx + 120, cy}}));
}

TEST_F(SubViewChartTest, SmithGridZoomedOutAndMirrored) {
  const int cx = 200, cy = 150;
  Panel->DrawSmithGrid(Canvas, cx, cy, false, 3, 120);
  // The unit circle of radius U = 40, undimmed, in the grid style.
  const auto arcs = Canvas.RecordsOf(TCanvasOp::Arc);
  // The resistance circle of t = 1/6 has the same place and size, dimmed; the unit
  // circle comes after it.
  const auto unit = std::find_if(arcs.rbegin(), arcs.rend(), [&](const TCanvasRecord& r) {
    return r.Rect == TRect{cx - 40, cy - 40, cx + 41, cy + 41};
  });
  ASSERT_NE(unit, arcs.rend());
  EXPECT_EQ(unit->Pen.Color, ColorToRGB(Display->GridColor));
  EXPECT_EQ(unit->Pen.Style, PenStyleOf(Display->GridStyle));
  // The circle of t = 1/2 (centre cx - 40, radius 80) and its mirror beyond X1 = cx + 40.
  EXPECT_TRUE(HasCircle(cx - 40, cy, 80));
  EXPECT_TRUE(HasCircle(cx + 120, cy, 80));
  // The circle through 1 and 3.
  EXPECT_TRUE(HasCircle(cx + 80, cy, 40));
  // The two reactance circles nearest the open-circuit point keep their bounded sizes.
  EXPECT_TRUE(HasCircle(cx + 40, cy - 53, 53));
  EXPECT_TRUE(HasCircle(cx + 40, cy + 53, 53));
  EXPECT_TRUE(HasCircle(cx + 40, cy - 26, 26));
  EXPECT_TRUE(HasCircle(cx + 40, cy + 26, 26));
  // The admittance chart is the mirror image about cx.
  const auto impedance = Circles();
  Canvas.Clear();
  Panel->DrawSmithGrid(Canvas, cx, cy, true, 3, 120);
  const auto admittance = Circles();
  ASSERT_EQ(admittance.size(), impedance.size());
  for (const TCircle& c : impedance) EXPECT_TRUE(HasCircle(2 * cx - c.X, c.Y, c.R)) << c.X << "," << c.Y << " " << c.R;
}

TEST_F(SubViewChartTest, SmithGridBelowTheSmallestScale) {
  Panel->DrawSmithGrid(Canvas, 200, 150, false, 0.001, 120);
  const auto smallest = Shapes();
  EXPECT_FALSE(smallest.empty());
  // Zoomed in, the reactance circles of 60 and 30 degrees are left out.
  Canvas.Clear();
  Panel->DrawSmithGrid(Canvas, 200, 150, false, 0.5, 120);
  EXPECT_EQ(Canvas.RecordsOf(TCanvasOp::Arc).size() + Lines().size(), Shapes().size());
  for (const double scale : {0.0005, 0.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity()}) {
    Canvas.Clear();
    Panel->DrawSmithGrid(Canvas, 200, 150, false, scale, 120);
    EXPECT_EQ(Shapes(), smallest) << scale;
    for (const TCircle& c : Circles()) EXPECT_GE(c.R, 0);
  }
}

TEST_F(SubViewChartTest, PolarGrid) {
  const int cx = 200, cy = 150;
  Panel->DrawPolarGrid(Canvas, cx, cy, 4, 100);
  EXPECT_EQ(WholeCircles(), (std::vector<TCircle>{{cx, cy, 25, true},
                                                  {cx, cy, 50, true},
                                                  {cx, cy, 75, true},
                                                  {cx, cy, 25, true},
                                                  {cx, cy, 100, true}}));
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 28u + 2);
  // The first spoke at 45 degrees from the quarter ring to the rim.
  EXPECT_EQ(lines[0], (TRect{cx + 18, cy + 18, cx + 71, cy + 71}));
  EXPECT_EQ(lines[28], (TRect{cx, cy - 100, cx, cy + 100}));
  EXPECT_EQ(lines[29], (TRect{cx - 100, cy, cx + 100, cy}));
  Canvas.Clear();
  Panel->DrawPolarGrid(Canvas, cx, cy, 0.5, 100);
  EXPECT_EQ(WholeCircles().size(), 4u);  // no unit circle
  for (const double scale : {0.0, -2.0, std::numeric_limits<double>::quiet_NaN()}) {
    Canvas.Clear();
    Panel->DrawPolarGrid(Canvas, cx, cy, scale, 100);
    EXPECT_EQ(WholeCircles().size(), 4u) << scale;
  }
}

TEST_F(SubViewChartTest, ChartMappingClampsEachCoordinate) {
  UseChartPlot();
  Trace(0)->SetFormatType(TFormatType::SmithRX);
  Trace(0)->SetScaleDiv(2);
  const double inf = std::numeric_limits<double>::infinity();
  struct TCase {
    TComplex Z;
    TPoint At;
  };
  const TCase cases[] = {
      {{2.5, -0.3}, {300, 165}},  // beyond the scale on one coordinate only
      {{0.5, 0.5}, {225, 125}},
      {{0.01, -0.01}, {201, 151}},  // half a pixel rounds away from zero
      {{-0.01, 0.01}, {199, 149}},
      {{5, 5}, {300, 50}},  // the square's corner
      {{inf, -inf}, {300, 250}},
      {{-inf, inf}, {100, 50}},
      {{std::nan(""), 0}, {200, 150}},
  };
  for (const TCase& c : cases) EXPECT_EQ(Panel->ChartPoint(Trace(0), c.Z), c.At) << c.Z.Re << " " << c.Z.Im;
}

TEST_F(SubViewChartTest, ChartCurvesMemoryBeforeDataUnclipped) {
  OneChartTrace();
  TTrace* t = Trace(0);
  const int n = Channel->Range->GetScanPointCount();
  t->DisplayData.assign(static_cast<std::size_t>(n), TComplex(0.5, 0.5));
  t->DisplayData[0] = TComplex(10, 0);
  t->DisplayMemory.assign(static_cast<std::size_t>(n), TComplex(-0.5, 0));
  // Set directly: the setter refreshes the display data from the measured data.
  t->TraceDisplay = TTraceDisplay::DataAndMemory;
  Panel->Paint(Canvas);
  const auto polylines = Canvas.RecordsOf(TCanvasOp::Polyline);
  const auto pixels = Canvas.RecordsOf(TCanvasOp::Pixel);
  ASSERT_EQ(polylines.size(), 2u);
  ASSERT_EQ(pixels.size(), 2u);
  const auto g = Panel->ChartGeometry();
  EXPECT_EQ(polylines[0].Pen.Color, ColorToRGB(Display->MemColor[0]));
  EXPECT_EQ(polylines[1].Pen.Color, ColorToRGB(Display->TraceColor[0]));
  EXPECT_EQ(polylines[1].Points.size(), static_cast<std::size_t>(n));
  // The first point sits on the square's edge, not cut to the circle, and is set as a pixel.
  EXPECT_EQ(polylines[1].Points[0], (TPoint{g.Cx + g.R, g.Cy}));
  EXPECT_EQ(pixels[1].Rect.Left, g.Cx + g.R);
  EXPECT_EQ(pixels[1].Color, ColorToRGB(Display->TraceColor[0]));
  // The grid comes first: the rim before the curves.
  const auto& records = Canvas.Records();
  const auto firstArc = std::find_if(records.begin(), records.end(), [](const TCanvasRecord& r) { return r.Op == TCanvasOp::Arc; });
  const auto firstPolyline = std::find_if(records.begin(), records.end(), [](const TCanvasRecord& r) { return r.Op == TCanvasOp::Polyline; });
  EXPECT_LT(firstArc - records.begin(), firstPolyline - records.begin());
  // Off: the grid alone.
  t->TraceDisplay = TTraceDisplay::None;
  Canvas.Clear();
  Panel->Paint(Canvas);
  EXPECT_TRUE(Canvas.RecordsOf(TCanvasOp::Polyline).empty());
  EXPECT_FALSE(Canvas.RecordsOf(TCanvasOp::Arc).empty());
}

TEST_F(SubViewChartTest, EveryChartTraceDrawsItsOwnGrid) {
  Trace(0)->SetFormatType(TFormatType::PolarLin);
  Trace(0)->SetScaleDiv(4);
  Trace(1)->SetFormatType(TFormatType::PolarLin);
  Trace(1)->SetScaleDiv(2);
  Panel->Traces.resize(2);
  Panel->ValidateEntries();
  ASSERT_EQ(Panel->ScaleEntry, -1);
  Panel->InvalidateGraticule();
  Panel->Paint(Canvas);
  const auto g = Panel->ChartGeometry();
  // Both unit circles, undimmed and not the rim; entry 1 first, the active entry 0 last.
  std::vector<int> units;
  for (const TCanvasRecord& r : Canvas.RecordsOf(TCanvasOp::Arc)) {
    const int radius = (r.Rect.Right - r.Rect.Left - 1) / 2;
    if (r.Pen.Color == ColorToRGB(Display->GridColor) && radius != g.R) units.push_back(radius);
  }
  EXPECT_EQ(units, (std::vector<int>{RoundedPixelCoordinate(g.R / 2.0), RoundedPixelCoordinate(g.R / 4.0)}));
}

}  // namespace
