// The graph primitives of the canvas on the recorder: strokes of pen widths 1 to 3 and
// the four styles, arcs with the whole-ellipse rule, frames, pixels and layers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "platform/RecordingCanvas.h"

namespace {

constexpr TColor Red = RGBColor(255, 0, 0);
constexpr TColor Blue = RGBColor(0, 0, 255);
constexpr TColor White = RGBColor(255, 255, 255);

std::set<std::pair<int, int>> Set(const std::vector<TPoint>& pixels) {
  std::set<std::pair<int, int>> s;
  for (const TPoint& p : pixels) s.insert({p.X, p.Y});
  return s;
}

std::set<std::pair<int, int>> Stroke(std::vector<TPoint> points, int width, TPenStyle style = TPenStyle::Solid) {
  std::vector<TPoint> out;
  StrokePixels(points.data(), points.size(), TPen{Red, width, style}, out);
  return Set(out);
}

TEST(CanvasGraph, StrokeWidthsExcludeTheEndPoint) {
  // A flat run of 5 columns: width 2 adds the row below, width 3 both neighbours.
  EXPECT_EQ(Stroke({{0, 5}, {5, 5}}, 1).size(), 5u);
  EXPECT_EQ(Stroke({{0, 5}, {5, 5}}, 2), (std::set<std::pair<int, int>>{
                                              {0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {0, 6}, {1, 6}, {2, 6}, {3, 6}, {4, 6}}));
  const auto three = Stroke({{0, 5}, {5, 5}}, 3);
  EXPECT_EQ(three.size(), 15u);
  EXPECT_TRUE(three.count({2, 4}) && three.count({2, 6}));
  EXPECT_FALSE(three.count({5, 5}));
  // A steep segment widens along x; out-of-range widths clamp to 1 and 3.
  EXPECT_TRUE(Stroke({{5, 0}, {5, 4}}, 2).count({6, 2}));
  EXPECT_EQ(Stroke({{0, 0}, {4, 0}}, 0).size(), 4u);
  EXPECT_EQ(Stroke({{0, 0}, {4, 0}}, 9).size(), 12u);
  EXPECT_TRUE(Stroke({{0, 0}, {4, 0}}, 1, TPenStyle::Clear).empty());
}

// A solid stroke is each segment's one-pixel line in order, widened across its direction,
// appended to what the buffer held: the curves' pixels depend on nothing else.
TEST(CanvasGraph, SolidStrokeIsTheSegmentLinesInOrder) {
  const std::vector<TPoint> points{{10, 10}, {10, 10}, {17, 12}, {15, 30}, {2, 29}, {-3, 5}, {8, -4}, {9, -4}, {9, 20}};
  for (int width = 1; width <= 3; ++width) {
    std::vector<TPoint> expected{{-1, -1}};
    for (std::size_t i = 1; i < points.size(); ++i) {
      const TPoint from = points[i - 1], to = points[i];
      const bool steep = std::abs(to.Y - from.Y) > std::abs(to.X - from.X);
      for (const TPoint& p : LinePixels(from, to))
        for (int o = -(width - 1) / 2; o <= width / 2; ++o)
          expected.push_back(steep ? TPoint{p.X + o, p.Y} : TPoint{p.X, p.Y + o});
    }
    std::vector<TPoint> out{{-1, -1}};
    StrokePixels(points.data(), points.size(), TPen{Red, width, TPenStyle::Solid}, out);
    EXPECT_EQ(out, expected) << width;
  }
}

TEST(CanvasGraph, PolylineDrawsInnerVerticesAndNotTheLastPoint) {
  const auto pixels = Stroke({{0, 0}, {3, 0}, {3, 3}}, 1);
  EXPECT_EQ(pixels, (std::set<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}}));
}

TEST(CanvasGraph, DashPatternsRunOnAcrossVertices) {
  struct TCase {
    TPenStyle Style;
    int On;  // pixels drawn out of the first 48 along a straight run
  } cases[] = {{TPenStyle::Solid, 48}, {TPenStyle::Dash, 36}, {TPenStyle::Dot, 24}, {TPenStyle::DashDot, 24}};
  for (const TCase& c : cases) {
    EXPECT_EQ(Stroke({{0, 0}, {48, 0}}, 1, c.Style).size(), static_cast<std::size_t>(c.On)) << static_cast<int>(c.Style);
    // Split at column 10 the pattern does not restart.
    EXPECT_EQ(Stroke({{0, 0}, {10, 0}, {48, 0}}, 1, c.Style), Stroke({{0, 0}, {48, 0}}, 1, c.Style));
  }
  // Dots: three on, three off.
  const auto dots = Stroke({{0, 0}, {12, 0}}, 1, TPenStyle::Dot);
  EXPECT_EQ(dots, (std::set<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 0}, {6, 0}, {7, 0}, {8, 0}}));
}

TEST(CanvasGraph, StoredStyleNumbersOutsideTheFourDrawSolid) {
  EXPECT_EQ(PenStyleOf(0), TPenStyle::Solid);
  EXPECT_EQ(PenStyleOf(1), TPenStyle::Dash);
  EXPECT_EQ(PenStyleOf(2), TPenStyle::Dot);
  EXPECT_EQ(PenStyleOf(3), TPenStyle::DashDot);
  EXPECT_EQ(PenStyleOf(4), TPenStyle::Solid);
  EXPECT_EQ(PenStyleOf(-1), TPenStyle::Solid);
}

// Every pixel of the ring has two ring neighbours (8-connected) and the ring is symmetric.
void ExpectClosedRing(const std::set<std::pair<int, int>>& ring, int cx, int cy, int r) {
  ASSERT_FALSE(ring.empty());
  for (auto [x, y] : ring) {
    int neighbours = 0;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if ((dx || dy) && ring.count({x + dx, y + dy})) ++neighbours;
    EXPECT_GE(neighbours, 2) << x << "," << y;
    EXPECT_TRUE(ring.count({2 * cx - x, y}) && ring.count({x, 2 * cy - y})) << x << "," << y;
  }
  for (auto p : {std::pair{cx - r, cy}, {cx + r, cy}, {cx, cy - r}, {cx, cy + r}}) EXPECT_TRUE(ring.count(p));
  EXPECT_FALSE(ring.count({cx, cy}));
}

TEST(CanvasGraph, ArcWithEqualEndsIsTheWholeEllipse) {
  TRecordingCanvas canvas;
  canvas.Pen.Color = Red;
  // A circle of radius 5 at (20, 20), as the graph's circle shape draws it.
  canvas.Arc({15, 15, 26, 26}, {15, 20}, {15, 20});
  const TBitmap picture = canvas.Replay(40, 40, White);
  std::set<std::pair<int, int>> ring;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x)
      if (picture.Pixel(x, y) == Red) ring.insert({x, y});
  ExpectClosedRing(ring, 20, 20, 5);
}

TEST(CanvasGraph, ArcRunsCounterClockwiseFromStartToEnd) {
  std::vector<TPoint> upper, lower;
  // From the right end to the left end counter-clockwise is the upper half on screen.
  ArcPixels({0, 0, 21, 21}, {20, 10}, {0, 10}, upper);
  ArcPixels({0, 0, 21, 21}, {0, 10}, {20, 10}, lower);
  for (const TPoint& p : upper) EXPECT_LE(p.Y, 10);
  for (const TPoint& p : lower) EXPECT_GE(p.Y, 10);
  EXPECT_TRUE(Set(upper).count({10, 0}));
  EXPECT_TRUE(Set(lower).count({10, 20}));
}

TEST(CanvasGraph, ArcGivesEachPixelOnce) {
  for (const TRect box : {TRect{0, 0, 21, 21}, TRect{5, 3, 40, 12}, TRect{-300, -300, 301, 301}, TRect{0, 0, 2, 7},
                          TRect{0, 0, 1, 1}}) {
    std::vector<TPoint> whole, half;
    ArcPixels(box, {box.Left, (box.Top + box.Bottom) / 2}, {box.Left, (box.Top + box.Bottom) / 2}, whole);
    ArcPixels(box, {box.Right, (box.Top + box.Bottom) / 2}, {box.Left, (box.Top + box.Bottom) / 2}, half);
    EXPECT_EQ(Set(whole).size(), whole.size()) << box.Left << "," << box.Top;
    EXPECT_EQ(Set(half).size(), half.size()) << box.Left << "," << box.Top;
    EXPECT_LT(half.size(), whole.size() + 1);
  }
}

TEST(CanvasGraph, FramePixelAndOpaqueTextReplay) {
  TRecordingCanvas canvas(6, 12);
  canvas.Brush.Color = Blue;
  canvas.FrameRect({10, 10, 20, 15});
  canvas.SetPixel(12, 12, Red);
  EXPECT_EQ(canvas.PixelAt(10, 10), Blue);
  EXPECT_EQ(canvas.PixelAt(19, 14), Blue);
  EXPECT_EQ(canvas.PixelAt(20, 14), std::nullopt);
  EXPECT_EQ(canvas.PixelAt(11, 11), std::nullopt);
  EXPECT_EQ(canvas.PixelAt(12, 12), Red);
  // Opaque text leaves its cell in the brush; transparent text leaves nothing.
  canvas.TextOut(30, 0, "Tr1");
  canvas.Brush.Style = TBrushStyle::Clear;
  canvas.TextOut(30, 20, "Tr1");
  EXPECT_EQ(canvas.PixelAt(47, 11), Blue);
  EXPECT_EQ(canvas.PixelAt(31, 21), std::nullopt);
}

TEST(CanvasGraph, LayerKeepsItsOwnRecordsAndIsCopiedOpaquely) {
  TRecordingCanvas canvas;
  auto layer = canvas.CreateLayer(10, 4, White);
  ASSERT_EQ(layer->Width(), 10);
  layer->Canvas().Pen.Color = Red;
  layer->Canvas().MoveTo(0, 1);
  layer->Canvas().LineTo(5, 1);
  canvas.Brush.Color = Blue;
  canvas.FillRect({0, 0, 40, 40});
  canvas.SetOrigin(2, 0);
  canvas.DrawLayer(10, 20, *layer);
  // Drawing into the layer after the copy does not change what was copied.
  layer->Canvas().LineTo(9, 1);
  const auto copies = canvas.RecordsOf(TCanvasOp::Layer);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].Rect, (TRect{12, 20, 22, 24}));
  ASSERT_EQ(copies[0].LayerRecords->size(), 1u);
  EXPECT_EQ(canvas.PixelAt(12, 21), Red);
  EXPECT_EQ(canvas.PixelAt(16, 21), Red);
  EXPECT_EQ(canvas.PixelAt(17, 21), White);
  EXPECT_EQ(canvas.PixelAt(21, 23), White);
  EXPECT_EQ(canvas.PixelAt(22, 23), Blue);
}

}  // namespace
