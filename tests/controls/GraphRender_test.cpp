// The graph primitives through the QPainter canvas on the offscreen platform agree pixel
// for pixel with the recorder's replay of the same calls.

#include <gtest/gtest.h>

#include <functional>

#include <QImage>
#include <QPainter>

#include "controls/QPainterCanvas.h"
#include "platform/RecordingCanvas.h"
#include "tests/support/gui/GuiTest.h"

namespace {

constexpr TColor Back = RGBColor(10, 20, 30);
constexpr TColor Ink = RGBColor(250, 200, 0);
constexpr TColor Frame = RGBColor(0, 180, 90);

void Scene(TCanvas& c) {
  const std::vector<TPoint> curve{{5, 40}, {20, 10}, {33, 60}, {60, 55}, {61, 5}, {90, 70}};
  for (int width = 1; width <= 3; ++width) {
    for (int style = 0; style <= 4; ++style) {
      c.Pen = TPen{Ink, width, PenStyleOf(style)};
      std::vector<TPoint> moved;
      for (const TPoint& p : curve) moved.push_back({p.X + (style * 100), p.Y + (width - 1) * 80});
      c.Polyline(moved);
    }
  }
  c.Pen = TPen{Ink, 2, TPenStyle::Solid};
  c.MoveTo(10, 250);
  c.LineTo(70, 300);
  c.Pen = TPen{Ink, 1, TPenStyle::Solid};
  c.Arc({95, 245, 106, 256}, {95, 250}, {95, 250});
  c.Arc({120, 240, 161, 271}, {160, 255}, {120, 255});
  c.Brush = TBrush{Frame, TBrushStyle::Solid};
  c.FrameRect({200, 240, 260, 280});
  c.SetPixel(230, 260, Ink);
  auto layer = c.CreateLayer(40, 20, Frame);
  layer->Canvas().Pen = TPen{Ink, 1, TPenStyle::Solid};
  layer->Canvas().Polyline({{0, 0}, {39, 19}});
  c.DrawLayer(300, 250, *layer);
}

// One scene painted twice on a w x h background: through the QPainter canvas onto an
// image, and by the recorder's replay, with the count of pixels where the two differ.
struct TBothPaints {
  QImage Image;
  TBitmap Replay;
  int Differing = 0;
};

TBothPaints PaintBoth(int w, int h, const std::function<void(TCanvas&)>& scene) {
  TBothPaints out{QImage(w, h, QImage::Format_RGB32), {}, 0};
  out.Image.fill(ToQColor(Back));
  {
    QPainter painter(&out.Image);
    TQPainterCanvas canvas(painter);
    scene(canvas);
  }
  TRecordingCanvas recorder;
  scene(recorder);
  out.Replay = recorder.Replay(w, h, Back);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (PixelOf(out.Image, x, y) != out.Replay.Pixel(x, y)) ++out.Differing;
  return out;
}

TEST(GraphRender, QPainterStrokesArcsFramesAndLayersMatchTheReplay) {
  ASSERT_TRUE(InstallTestFont());
  constexpr int W = 520, H = 320;
  const auto [image, replay, differing] = PaintBoth(W, H, Scene);
  int inked = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      if (replay.Pixel(x, y) == Ink) ++inked;
  EXPECT_EQ(differing, 0);
  EXPECT_GT(inked, 2000);
  // The radius-5 circle is a closed ring on the screen too.
  for (auto [x, y] : {std::pair{95, 250}, {105, 250}, {100, 245}, {100, 255}, {97, 246}})
    EXPECT_EQ(PixelOf(image, x, y), Ink) << x << "," << y;
  EXPECT_EQ(PixelOf(image, 100, 250), Back);
  if (differing != 0) SaveGrabForPeople(image, "graph-primitives");
}


// Rectangles in wide and dotted pens, on both canvases: the table grid's 3-pixel selection
// frame and the dotted frames of the grids.
TEST(GraphRender, RectangleOutlinesFollowThePenWidthAndStyle) {
  constexpr int W = 200, H = 60;
  constexpr TColor Fill = RGBColor(200, 200, 255);
  const auto scene = [&](TCanvas& c) {
    for (int width = 1; width <= 3; ++width) {
      c.Pen = TPen{Ink, width, TPenStyle::Solid};
      c.Brush = TBrush{Fill, TBrushStyle::Solid};
      c.Rectangle({10 + 40 * (width - 1), 10, 30 + 40 * (width - 1), 20});
      c.Pen.Style = TPenStyle::Dot;
      c.Brush.Style = TBrushStyle::Clear;
      c.Rectangle({10 + 40 * (width - 1), 30, 30 + 40 * (width - 1), 40});
    }
    c.Pen = TPen{Ink, 1, TPenStyle::Dot};
    c.Rectangle({130, 10, 131, 40});  // one column
    c.Rectangle({140, 50, 190, 51});  // one row
  };
  const auto [image, replay, differing] = PaintBoth(W, H, scene);
  EXPECT_EQ(differing, 0);

  // Width 3 adds a row on both sides of the one-pixel frame, corners square; the brush
  // keeps what the pen leaves inside.
  struct Probe {
    int X, Y;
    TColor Colour;
  };
  const Probe probes[] = {
      {10, 10, Ink},  {29, 19, Ink},  {11, 11, Fill}, {12, 15, Fill}, {9, 10, Back},               // width 1
      {50, 10, Ink},  {51, 11, Ink},  {69, 19, Ink},  {70, 20, Ink},  {52, 12, Fill}, {49, 10, Back}, // width 2
      {89, 9, Ink},   {90, 10, Ink},  {91, 11, Ink},  {110, 20, Ink}, {109, 15, Ink}, {92, 12, Fill}, // width 3
      {88, 10, Back}, {111, 15, Back}, {90, 21, Back},
  };
  for (const Probe& p : probes) EXPECT_EQ(PixelOf(image, p.X, p.Y), p.Colour) << p.X << "," << p.Y;

  // A dotted frame runs 3 on, 3 off once round its 56 pixels from the top-left.
  int dots = 0;
  for (int y = 30; y < 40; ++y)
    for (int x = 10; x < 30; ++x) dots += PixelOf(image, x, y) == Ink ? 1 : 0;
  EXPECT_EQ(dots, 29);
  int column = 0;
  for (int y = 10; y < 40; ++y) column += PixelOf(image, 130, y) == Ink ? 1 : 0;
  EXPECT_EQ(column, 15);
  if (differing != 0) SaveGrabForPeople(image, "rectangle-pens");
}

}  // namespace
