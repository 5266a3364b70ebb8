/*
 * Checks the gauge and border painters by drawing onto a recording canvas and reading back pixels
 * and recorded operations. The gauge tests tie together the painted picture, the placement from
 * GaugeBar and the shade from GaugeColor, so a change in rounding shows up in both the helper
 * results and the pixels. The border tests derive the expected line colours from the face colour
 * by repeated light or dark steps. Each painting gets a fresh canvas, so pixels and counts belong
 * to a single call.
 */
#include <gtest/gtest.h>

#include "controls/model/BorderPaint.h"
#include "controls/model/GaugePaint.h"
#include "platform/RecordingCanvas.h"

namespace {

constexpr TColor Face = RGBColor(216, 212, 200);

TEST(GaugePaint, BarRunsFromTheBaseColourToSixtyPercentAtItsLeadingEdge) {
  const TColor lead = RGBColor(129, 127, 120);
  for (bool right : {true, false}) {
    TRecordingCanvas canvas;
    PaintGauge(canvas, 100, 25, {Face, false, bsSingle, 50, 60, right});
    SCOPED_TRACE(right ? "right" : "left");
    // The frame leaves columns 1 to 98, and 60 percent of those 98 is 58.8, cut to 58 for the
    // head. Fifty lines ending there start at 9. Running left mirrors both columns within the
    // width of 100: 99 - 9 = 90 and 99 - 58 = 41.
    const int tail = right ? 9 : 90, head = right ? 58 : 41;
    const int step = right ? 1 : -1;
    // The first, middle and last rows inside the frame show that the bar fills the full inner
    // height.
    for (int y : {1, 12, 23}) {
      EXPECT_EQ(canvas.PixelAt(tail, y), Face);
      EXPECT_EQ(canvas.PixelAt(head, y), lead);
      EXPECT_EQ(canvas.PixelAt(tail + 5 * step, y), RGBColor(208, 204, 192));  // 216 - 87 x 5 / 49
      EXPECT_EQ(canvas.PixelAt(tail - step, y), Face);                         // before the tail: face
      EXPECT_EQ(canvas.PixelAt(head + step, y), Face);
    }
    EXPECT_EQ(canvas.PixelAt(tail, 0), RGBColor(0, 0, 0));   // the frame stays
    EXPECT_EQ(canvas.PixelAt(tail, 24), RGBColor(0, 0, 0));
    // Four lines make the frame, and the bar adds one line per column of its size.
    EXPECT_EQ(canvas.RecordsOf(TCanvasOp::Line).size(), 4u + 50u);
  }
}

// The expected triples read as shades skipped at the tail, lines drawn and first column. At 30
// percent the head is at 29 (98 x 30 / 100, cut), so only 30 of the 50 lines fit: 20 are skipped
// and drawing starts at 0. Percentages outside 0 to 100 give the same bar as the nearest limit.
TEST(GaugePaint, BarGeometry) {
  struct TCase {
    int Percent;
    unsigned Size;
    TGaugeBar Expected;
  } cases[] = {
      {60, 50, {0, 50, 9}},   {0, 50, {0, 0, 0}},   {100, 50, {0, 50, 49}},  // ends at the right edge
      {150, 50, {0, 50, 49}}, {-5, 50, {0, 0, 0}},  {1, 50, {49, 1, 0}},     // only the leading line
      {30, 50, {20, 30, 0}},  {60, 200, {141, 59, 0}}, {60, 0, {0, 0, 59}},
  };
  for (const TCase& c : cases) EXPECT_EQ(GaugeBar(c.Percent, c.Size, 1, 99), c.Expected) << c.Percent << " " << c.Size;
  EXPECT_EQ(GaugeBar(50, 50, 1, 0), TGaugeBar{});  // no room at all
}

TEST(GaugePaint, CalculateColorTruncatesTowardZero) {
  // Red falls by 87 from 216 to 129 over 11 intervals, so index 5 takes off 87 x 5 / 11 = 39.5,
  // cut to 39, leaving 177.
  EXPECT_EQ(GaugeColor(Face, 12, 5), RGBColor(177, 174, 164));
  EXPECT_EQ(GaugeColor(Face, 12, 0), Face);
  EXPECT_EQ(GaugeColor(Face, 12, 11), RGBColor(129, 127, 120));
  EXPECT_EQ(GaugeColor(Face, 1, 0), RGBColor(129, 127, 120));  // a one-pixel bar is the target
  EXPECT_EQ(GaugeColor(Face, 0, 0), RGBColor(129, 127, 120));
  EXPECT_EQ(GaugeColor(clBtnFace, 2, 0), RGBColor(212, 208, 200));
}

TEST(GaugePaint, SunkenFrameNoFrameAndEmptySizes) {
  TRecordingCanvas sunken;
  PaintGauge(sunken, 20, 10, {Face, true, bsSingle, 5, 0, true});
  EXPECT_EQ(sunken.PixelAt(5, 0), RGBColor(128, 128, 128));
  EXPECT_EQ(sunken.PixelAt(5, 9), RGBColor(255, 255, 255));
  EXPECT_EQ(sunken.PixelAt(5, 1), Face);  // the inner edge lies under the face
  TRecordingCanvas bare;
  PaintGauge(bare, 20, 10, {Face, false, bsNone, 5, 0, true});
  EXPECT_EQ(bare.PixelAt(0, 0), Face);
  // A zero or negative size in either direction must record nothing, not even the frame.
  for (auto [w, h] : {std::pair{0, 10}, {20, 0}, {-1, -1}}) {
    TRecordingCanvas none;
    PaintGauge(none, w, h, {Face, false, bsSingle, 5, 50, true});
    EXPECT_TRUE(none.Records().empty());
  }
  TRecordingCanvas narrow;  // frame only, no room for a bar
  PaintGauge(narrow, 1, 10, {Face, false, bsSingle, 5, 100, true});
  EXPECT_TRUE(narrow.RecordsOf(TCanvasOp::Line).size() == 4u);
}

struct TBorderCase {
  TBorderDirection Direction;
  // Colours of the top-left and bottom-right lines at d = 0, 1, 2.
  TColor TopLeft[3];
  TColor BottomRight[3];
};

TEST(BorderPaint, NestedLinesStepFromTheFaceOnEachPairOfEdges) {
  // The default steps are 25 lighter and 50 darker per line. The third dark step would go below
  // zero (120 - 150), so d3 is held at black.
  const TColor l1 = RGBColor(145, 155, 165), l2 = RGBColor(170, 180, 190), l3 = RGBColor(195, 205, 215);
  const TColor d1 = RGBColor(70, 80, 90), d2 = RGBColor(20, 30, 40), d3 = RGBColor(0, 0, 0);
  const TBorderCase cases[] = {
      {bdUp, {l3, l2, l1}, {d3, d2, d1}},
      {bdDown, {d1, d2, d3}, {l1, l2, l3}},
  };
  // A width of 2 gives three lines, d = 0 to 2. Raised edges are strongest at the outside and fade
  // inward; sunken ones grow stronger inward.
  constexpr int W = 30, H = 20;
  for (const TBorderCase& c : cases) {
    TBorderLook look;
    look.Color = RGBColor(120, 130, 140);
    look.BorderWidthNew = 2;
    look.BorderDirection = c.Direction;
    TRecordingCanvas canvas;
    PaintBorder(canvas, W, H, look);
    SCOPED_TRACE(c.Direction == bdUp ? "up" : "down");
    for (int d = 0; d <= 2; ++d) {
      EXPECT_EQ(canvas.PixelAt(15, d), c.TopLeft[d]) << d;
      EXPECT_EQ(canvas.PixelAt(d, 10), c.TopLeft[d]) << d;
      EXPECT_EQ(canvas.PixelAt(15, H - d - 1), c.BottomRight[d]) << d;
      EXPECT_EQ(canvas.PixelAt(W - d - 1, 10), c.BottomRight[d]) << d;
    }
    EXPECT_EQ(canvas.PixelAt(15, 10), look.Color);
  }
}

TEST(BorderPaint, SunkenLightEdgesStayLighterThanTheFaceWithUnevenSteps) {
  TBorderLook look;
  look.Color = RGBColor(100, 100, 100);
  look.BorderLight = 30;
  look.BorderDark = 70;
  look.BorderWidthNew = 1;
  look.BorderDirection = bdDown;
  TRecordingCanvas canvas;
  PaintBorder(canvas, 20, 20, look);
  EXPECT_EQ(canvas.PixelAt(10, 19), RGBColor(130, 130, 130));
  EXPECT_EQ(canvas.PixelAt(10, 18), RGBColor(160, 160, 160));
  // One dark step of 70 leaves 30; the second would reach -40 and stops at 0.
  EXPECT_EQ(canvas.PixelAt(10, 0), RGBColor(30, 30, 30));
  EXPECT_EQ(canvas.PixelAt(10, 1), RGBColor(0, 0, 0));
}

TEST(BorderPaint, WidthZeroWarningAndOutline) {
  TBorderLook look;
  look.Color = RGBColor(120, 130, 140);
  look.WarningColor = RGBColor(255, 0, 0);
  look.BorderWidthNew = 0;
  TRecordingCanvas plain;
  PaintBorder(plain, 10, 10, look);
  EXPECT_TRUE(plain.RecordsOf(TCanvasOp::Line).empty());
  EXPECT_EQ(plain.PixelAt(0, 0), look.Color);

  // The same look is changed step by step, so settings not reassigned carry over into the next
  // painting.
  look.Warning = true;
  look.BorderFrameShow = true;
  look.BorderWidthNew = -3;
  TRecordingCanvas warned;
  PaintBorder(warned, 10, 10, look);
  EXPECT_EQ(warned.PixelAt(5, 5), RGBColor(255, 0, 0));
  // The four corners are read along with two edge points, so an outline with a gap where its sides
  // meet fails.
  for (auto [x, y] : {std::pair{0, 0}, {9, 0}, {9, 9}, {0, 9}, {5, 0}, {0, 5}}) EXPECT_EQ(warned.PixelAt(x, y), RGBColor(0, 0, 0));

  look.Color = RGBColor(255, 255, 255);
  look.Warning = false;
  look.BorderFrameShow = false;
  look.BorderWidthNew = 1;
  TRecordingCanvas white;
  PaintBorder(white, 10, 10, look);
  EXPECT_EQ(white.PixelAt(5, 0), RGBColor(255, 255, 255));  // capped
  EXPECT_EQ(white.PixelAt(5, 9), RGBColor(155, 155, 155));  // two dark steps
  EXPECT_EQ(white.PixelAt(5, 8), RGBColor(205, 205, 205));

  TRecordingCanvas none;
  PaintBorder(none, 0, 10, look);
  EXPECT_TRUE(none.Records().empty());
}

}  // namespace
