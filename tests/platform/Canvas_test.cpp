/*
 * Checks the line and text helpers directly, and the recording canvas by drawing on it and then
 * asking what ended up where. Drawing calls take the current pen, brush, origin and clip and leave
 * records; PixelAt gives the colour those records replay to at one device pixel, or nullopt where
 * nothing painted. Colours, styles, origin and clip must therefore be set before the call they are
 * meant for, and changing them later leaves earlier records alone.
 */
#include <gtest/gtest.h>

#include "platform/RecordingCanvas.h"

namespace {

TEST(Canvas, LinesExcludeTheirEndPoint) {
  EXPECT_EQ(LinePixels({2, 5}, {5, 5}), (std::vector<TPoint>{{2, 5}, {3, 5}, {4, 5}}));
  EXPECT_EQ(LinePixels({4, 7}, {4, 4}), (std::vector<TPoint>{{4, 7}, {4, 6}, {4, 5}}));
  EXPECT_EQ(LinePixels({0, 0}, {3, 3}), (std::vector<TPoint>{{0, 0}, {1, 1}, {2, 2}}));
  // Start and end coincide, so leaving out the end point leaves no pixel at all.
  EXPECT_TRUE(LinePixels({1, 1}, {1, 1}).empty());
}

// Each Cyrillic letter takes two bytes in UTF-8 and the euro sign three, so dropping a single byte
// would leave a broken sequence. The width follows the same count: 4 characters of 6 pixels give
// 24, where counting bytes would give 48.
TEST(Canvas, TextIsCutAndCountedByCharactersNotBytes) {
  EXPECT_EQ(CharacterCount("Пуск"), 4);
  EXPECT_EQ(DropLastCharacter("Пуск"), "Пус");
  EXPECT_EQ(DropLastCharacter("a€"), "a");
  EXPECT_EQ(DropLastCharacter(""), "");
  TRecordingCanvas canvas(6, 13);
  EXPECT_EQ(canvas.TextExtent("Пуск"), (TSize{24, 13}));
}

TEST(RecordingCanvas, ReplaysFillsOutlinesAndLinesLastOneWinning) {
  TRecordingCanvas canvas;
  canvas.Brush.Color = RGBColor(10, 10, 10);
  canvas.FillRect({0, 0, 10, 10});
  canvas.Pen.Color = RGBColor(200, 0, 0);
  canvas.Brush.Color = RGBColor(0, 200, 0);
  canvas.Rectangle({2, 2, 8, 8});  // outline 2..7, interior 3..6
  canvas.Pen.Color = RGBColor(0, 0, 200);
  canvas.MoveTo(0, 5);
  canvas.LineTo(4, 5);  // 0..3
  EXPECT_EQ(canvas.PixelAt(1, 1), RGBColor(10, 10, 10));
  EXPECT_EQ(canvas.PixelAt(7, 3), RGBColor(200, 0, 0));
  EXPECT_EQ(canvas.PixelAt(8, 3), RGBColor(10, 10, 10));  // right edge excluded
  EXPECT_EQ(canvas.PixelAt(5, 5), RGBColor(0, 200, 0));
  // Column 3 was green interior until the later line covered it.
  EXPECT_EQ(canvas.PixelAt(3, 5), RGBColor(0, 0, 200));
  EXPECT_EQ(canvas.PixelAt(4, 5), RGBColor(0, 200, 0));  // line end excluded
  EXPECT_EQ(canvas.PixelAt(10, 0), std::nullopt);
  ASSERT_EQ(canvas.RecordsOf(TCanvasOp::Rectangle).size(), 1u);
  // The pen has turned blue since, so red here shows that the record holds the pen as it was when
  // Rectangle ran.
  EXPECT_EQ(canvas.RecordsOf(TCanvasOp::Rectangle)[0].Pen.Color, RGBColor(200, 0, 0));
}

TEST(RecordingCanvas, OriginShiftsEveryPrimitiveAndClearStylesPaintNothing) {
  TRecordingCanvas canvas;
  canvas.SetOrigin(0, -2);
  canvas.Brush.Color = RGBColor(1, 2, 3);
  canvas.FillRect({0, 0, 4, 4});
  EXPECT_EQ(canvas.RecordsOf(TCanvasOp::FillRect)[0].Rect, (TRect{0, -2, 4, 2}));
  EXPECT_EQ(canvas.PixelAt(0, 1), RGBColor(1, 2, 3));
  EXPECT_EQ(canvas.PixelAt(0, 2), std::nullopt);
  canvas.Pen.Style = TPenStyle::Clear;
  // Row 3 lands on device row 1, inside the first fill, so a line that did paint would change the
  // pixel checked below.
  canvas.MoveTo(0, 3);
  canvas.LineTo(4, 3);
  canvas.Brush.Style = TBrushStyle::Clear;
  // Shifted, this covers device rows -2 to 5; row 3 stays empty only because the brush is clear.
  canvas.FillRect({0, 0, 4, 8});
  EXPECT_EQ(canvas.PixelAt(0, 1), RGBColor(1, 2, 3));
  EXPECT_EQ(canvas.PixelAt(0, 3), std::nullopt);
}

TEST(RecordingCanvas, SystemColoursReplayAsTheirRgb) {
  TRecordingCanvas canvas;
  canvas.Brush.Color = clBtnFace;
  canvas.FillRect({0, 0, 1, 1});
  EXPECT_EQ(canvas.PixelAt(0, 0), RGBColor(212, 208, 200));
}

TEST(RecordingCanvas, DrawTextWrapsAtBlanksAndMeasuresInCalculateMode) {
  TRecordingCanvas canvas(6, 10);
  // Cells are 6 by 10, so "Start Stop" needs 60 pixels: at 59 it breaks, and the width becomes
  // that of the longest line, 5 x 6 = 30. Without dtWordBreak the given width is ignored. A word
  // wider than the box is not split but widens the result, as 13 x 6 = 78 shows.
  struct TCase {
    const char* Text;
    int Width;
    unsigned Flags;
    TRect Expected;
  } cases[] = {
      {"Start Stop", 60, dtWordBreak, {0, 0, 60, 10}},
      {"Start Stop", 59, dtWordBreak, {0, 0, 30, 20}},
      {"Start Stop", 30, dtSingleLine, {0, 0, 60, 10}},
      {"Start Stop", 30, 0, {0, 0, 60, 10}},
      {"Верх Низ Лево", 48, dtWordBreak, {0, 0, 48, 20}},
      {"Superlongword x", 12, dtWordBreak, {0, 0, 78, 20}},
      {"", 40, dtWordBreak, {0, 0, 0, 0}},
  };
  for (const TCase& c : cases) {
    TRect r{0, 0, c.Width, 0};
    const int height = canvas.DrawText(c.Text, r, c.Flags | dtCalcRect);
    EXPECT_EQ(r, c.Expected) << c.Text << " in " << c.Width;
    EXPECT_EQ(height, c.Expected.Bottom) << c.Text;
  }
  EXPECT_TRUE(canvas.Records().empty());  // measuring draws nothing
}

TEST(RecordingCanvas, TransparentBitmapsLeaveTheirKeyColourOut) {
  TBitmap picture(2, 2, RGBColor(255, 0, 255));
  picture.SetPixel(1, 0, RGBColor(9, 9, 9));
  TRecordingCanvas canvas;
  canvas.Brush.Color = RGBColor(1, 1, 1);
  canvas.FillRect({0, 0, 10, 10});
  canvas.Draw(3, 3, picture);
  EXPECT_EQ(canvas.PixelAt(3, 3), RGBColor(255, 0, 255));  // opaque picture
  picture.Transparent = true;
  canvas.Draw(5, 5, picture);
  EXPECT_EQ(canvas.PixelAt(5, 5), RGBColor(1, 1, 1));
  EXPECT_EQ(canvas.PixelAt(6, 5), RGBColor(9, 9, 9));
}

TEST(RecordingCanvas, PolygonsFillTheirInsideAndOutlineEveryEdge) {
  TRecordingCanvas canvas;
  canvas.Brush.Color = RGBColor(0, 100, 0);
  canvas.Pen.Color = RGBColor(100, 0, 0);
  // Column and row 6 are painted here, whereas Rectangle and FillRect leave out their right and
  // bottom edges.
  canvas.Polygon({{0, 0}, {6, 0}, {6, 6}, {0, 6}});
  EXPECT_EQ(canvas.PixelAt(3, 3), RGBColor(0, 100, 0));
  EXPECT_EQ(canvas.PixelAt(6, 6), RGBColor(100, 0, 0));  // edges include their ends
  EXPECT_EQ(canvas.PixelAt(0, 3), RGBColor(100, 0, 0));
  EXPECT_EQ(canvas.PixelAt(7, 3), std::nullopt);
}

}  // namespace

namespace {

TEST(CanvasClip, RecordsCarryTheClipAndReplayKeepsToIt) {
  TRecordingCanvas c;
  c.SetOrigin(10, 0);
  c.SetClipRect({0, 0, 5, 5});  // device 10..15
  c.Brush.Color = RGBColor(1, 1, 1);
  // Reaches device columns 0 to 29, of which the clip leaves 10 to 14.
  c.FillRect({-10, 0, 20, 5});
  c.Pen.Color = RGBColor(2, 2, 2);
  c.MoveTo(0, 2);
  c.LineTo(20, 2);
  c.ClearClipRect();
  c.Brush.Color = RGBColor(3, 3, 3);
  c.FillRect({0, 6, 20, 7});
  // Setting or clearing the clip adds no record of its own, so only the three drawing calls count.
  ASSERT_EQ(c.Records().size(), 3u);
  EXPECT_EQ(*c.Records()[0].Clip, (TRect{10, 0, 15, 5}));
  EXPECT_FALSE(c.Records()[2].Clip.has_value());
  EXPECT_EQ(c.PixelAt(9, 1), std::nullopt);
  EXPECT_EQ(c.PixelAt(10, 1), RGBColor(1, 1, 1));
  EXPECT_EQ(c.PixelAt(14, 2), RGBColor(2, 2, 2));
  EXPECT_EQ(c.PixelAt(15, 2), std::nullopt);
  EXPECT_EQ(c.PixelAt(29, 6), RGBColor(3, 3, 3));
  // A second clip replaces the first.
  c.SetClipRect({0, 0, 1, 1});
  // The two clips do not overlap: intersecting them would leave nothing, while replacing gives
  // device column 15.
  c.SetClipRect({5, 0, 6, 1});
  c.FillRect({0, 0, 20, 1});
  EXPECT_EQ(*c.Records().back().Clip, (TRect{15, 0, 16, 1}));
}

}  // namespace
