// Renders through the QPainter canvas on the offscreen platform, compared with numbers
// worked out by hand for the same scenes as the recording canvas's tests.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "controls/Border.h"
#include "controls/QPainterCanvas.h"
#include "controls/imGauge.h"
#include "controls/model/KvzButtons.h"
#include "tests/controls/model/ModernKeyRows.h"
#include "tests/support/gui/GuiTest.h"

namespace {

constexpr TColor Face = RGBColor(216, 212, 200);
// An odd colour that the key's own shades do not produce, so a pixel showing it must come from the
// brush set before painting.
constexpr TColor Parent = RGBColor(1, 2, 3);

// Paints into a fresh image through a canvas wrapped around a QPainter. The callable gets the
// canvas while the painter is active and must not keep it.
template <class Paint>
QImage Render(int w, int h, Paint&& paint) {
  QImage image(w, h, QImage::Format_RGB32);
  // Magenta marks untouched pixels; the empty text test counts on finding exactly this colour.
  image.fill(Qt::magenta);
  QPainter painter(&image);
  TQPainterCanvas canvas(painter);
  paint(canvas);
  return image;
}

// A 100 by 30 key in the modern style without a glyph. Down state, caption, face and enabled flag
// vary; the remaining arguments stay fixed so that two renderings can be compared pixel by pixel.
QImage RenderKey(bool down, const std::string& caption, TColor face = Face, bool enabled = true) {
  return Render(100, 30, [&](TCanvas& c) {
    // The painter takes the colour behind the rounded corners from the brush it is handed, so it
    // has to be set first.
    c.Brush.Color = Parent;
    TFont font;
    KvzPaintButton(c, 100, 30, 0, TBitmap(), down, enabled, false, false, false, bsModern, face, font, caption, "", 2, 2,
                   false, false);
  });
}

TEST(Render, ModernKeyRowsMatchTheWorkedTable) {
  const QImage up = RenderKey(false, ""), down = RenderKey(true, "");
  SaveGrabForPeople(up, "modern-key-up");
  // One column through the middle is enough because the caption is empty: no ink crosses x = 50.
  for (const TModernKeyRow& r : ModernKeyRows)
    EXPECT_EQ(PixelOf(r.Down ? down : up, 50, r.Y), r.Expected) << "down " << r.Down << " row " << r.Y;
  // Outline columns and the parent's background in the rounded corner.
  EXPECT_EQ(PixelOf(up, 0, 15), RGBColor(86, 84, 80));
  // The outline is 40 percent of Face with the fraction dropped: 216 gives 86, 212 gives 84 and
  // 200 gives 80.
  EXPECT_EQ(PixelOf(up, 99, 15), RGBColor(86, 84, 80));
  EXPECT_EQ(PixelOf(up, 0, 0), Parent);
}

// The caption's ink lies inside the text box the painter computes, in the text colour
// its brightness rule picks.
TEST(Render, CaptionInkStaysInItsTextBoxInTheTextColour) {
  // A light face takes black ink, a dark one white, and a disabled key gray even on the light
  // face.
  struct TCase {
    TColor Face;
    bool Enabled;
    TColor Ink;
  } cases[] = {
      {Face, true, RGBColor(0, 0, 0)},
      {RGBColor(60, 60, 90), true, RGBColor(255, 255, 255)},
      {Face, false, RGBColor(128, 128, 128)},
  };
  for (const TCase& c : cases) {
    // The same key without its caption; whatever differs from it in the second rendering is ink.
    const QImage blank = RenderKey(false, "", c.Face, c.Enabled);
    const QImage text = RenderKey(false, "Start", c.Face, c.Enabled);
    // The same measurement the painter makes: text width 100 - 2 x 10, one line.
    int ch = 0;
    // The 1 by 1 image is there just to obtain a canvas for measuring; nothing of it is looked at.
    Render(1, 1, [&](TCanvas& canvas) {
      TRect r{0, 0, 80, 0};
      ch = canvas.DrawText("Start", r, dtCalcRect | dtWordBreak | dtNoPrefix);
    });
    ASSERT_GT(ch, 0);
    // The box spans x 11 to 90. With a line height of 12 its top is (30 - 12 - 1) / 2 = 8 and its
    // last row 19. A QRect made from two points includes both of them, hence the - 1 at the far
    // corner.
    const QRect box(QPoint(11, (30 - ch - 1) / 2), QPoint(11 + 80 - 1, (30 - ch - 1) / 2 + ch - 1));
    int ink = 0;
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 100; ++x) {
        if (PixelOf(text, x, y) == PixelOf(blank, x, y)) continue;
        ++ink;
        EXPECT_TRUE(box.contains(x, y)) << x << "," << y;
        // Exact equality leaves no room for smoothed edges: a single blended pixel would fail.
        EXPECT_EQ(PixelOf(text, x, y), c.Ink) << x << "," << y;
      }
    }
    // Without a minimum of ink, a caption that was not drawn at all would pass the loops above.
    EXPECT_GT(ink, 20);
  }
}

// An empty text on screen as on the recorder: measured as an empty box at the corner,
// drawn as nothing at all, not even the brush.
TEST(Render, EmptyTextMeasuresEmptyAndPaintsNothing) {
  const QImage image = Render(20, 20, [](TCanvas& c) {
    c.Brush.Color = Parent;
    TRect measured{3, 4, 15, 9};
    EXPECT_EQ(c.DrawText("", measured, dtCalcRect | dtWordBreak), 0);
    // The right and bottom edges collapse onto the left and top ones, while the corner (3, 4)
    // stays put.
    EXPECT_EQ(measured, (TRect{3, 4, 3, 4}));
    TRect box{2, 2, 18, 18};
    EXPECT_EQ(c.DrawText("", box, dtSingleLine), 0);
    // Drawing, unlike measuring, leaves the caller's rectangle as it was.
    EXPECT_EQ(box, (TRect{2, 2, 18, 18}));
  });
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(PixelOf(image, x, y), RGBColor(255, 0, 255)) << x << "," << y;
}

TEST(Render, GaugeWidgetDrawsTheBarColumns) {
  TimGauge gauge;
  gauge.resize(100, 25);
  gauge.SetColor(Face);
  gauge.SetPercent(60);
  for (bool right : {true, false}) {
    gauge.SetGaugeDirection(right ? gdRight : gdLeft);
    const QImage image = gauge.grab().toImage();
    // The two directions mirror each other across the 100 columns, x becoming 99 - x: tail 9 turns
    // into 90 and head 58 into 41. step points from tail to head.
    const int tail = right ? 9 : 90, head = right ? 58 : 41, step = right ? 1 : -1;
    EXPECT_EQ(PixelOf(image, tail, 12), Face);
    // The head is 60 percent of Face, fractions dropped: 216 gives 129, 212 gives 127 and 200
    // gives 120.
    EXPECT_EQ(PixelOf(image, head, 12), RGBColor(129, 127, 120));
    EXPECT_EQ(PixelOf(image, tail - step, 12), Face);
    // One column past the head the background is back, which fixes the bar's length to the pixel.
    EXPECT_EQ(PixelOf(image, head + step, 12), Face);
    EXPECT_EQ(PixelOf(image, tail, 0), RGBColor(0, 0, 0));
    EXPECT_EQ(PixelOf(image, head, 23), RGBColor(129, 127, 120));
  }
  gauge.SetPercent(0);
  const QImage empty = gauge.grab().toImage();
  // At 0 percent no column of the middle row may show a bar; the two outermost columns are left
  // out.
  for (int x = 1; x < 99; ++x) EXPECT_EQ(PixelOf(empty, x, 12), Face) << x;
}

TEST(Render, BorderWidgetDrawsItsNestedLines) {
  // The light shades add 25, 50 and 75 to each channel of the colour 120, 130, 140 set below, so
  // l1 starts at 145.
  const TColor l1 = RGBColor(145, 155, 165), l2 = RGBColor(170, 180, 190), l3 = RGBColor(195, 205, 215);
  // The dark shades take away 50, 100 and 150. The last would go below zero (120 - 150 = -30) and
  // stops at 0.
  const TColor d1 = RGBColor(70, 80, 90), d2 = RGBColor(20, 30, 40), d3 = RGBColor(0, 0, 0);
  TBorder border;
  border.resize(60, 40);
  border.SetColor(RGBColor(120, 130, 140));
  // A width of 2 gives three nested lines, at distances 0, 1 and 2 from the edge.
  border.SetBorderWidthNew(2);
  struct TCase {
    TBorderDirection Direction;
    // Indexed by the distance from the edge. Raised, the outermost line has the strongest shade;
    // sunken, it has the weakest, and light and dark swap sides.
    TColor TopLeft[3], BottomRight[3];
  } cases[] = {{bdUp, {l3, l2, l1}, {d3, d2, d1}}, {bdDown, {d1, d2, d3}, {l1, l2, l3}}};
  for (const TCase& c : cases) {
    border.SetBorderDirection(c.Direction);
    const QImage image = border.grab().toImage();
    for (int d = 0; d <= 2; ++d) {
      // The samples lie at the middle of the sides (x = 30, y = 20), clear of the corners where
      // the lines meet.
      EXPECT_EQ(PixelOf(image, 30, d), c.TopLeft[d]) << d;
      EXPECT_EQ(PixelOf(image, d, 20), c.TopLeft[d]) << d;
      EXPECT_EQ(PixelOf(image, 30, 39 - d), c.BottomRight[d]) << d;
      EXPECT_EQ(PixelOf(image, 59 - d, 20), c.BottomRight[d]) << d;
    }
    EXPECT_EQ(PixelOf(image, 30, 20), RGBColor(120, 130, 140));
  }
  // At width 0 not even the line at distance 0 is left: the opposite corners show the plain
  // colour.
  border.SetBorderWidthNew(0);
  const QImage plain = border.grab().toImage();
  EXPECT_EQ(PixelOf(plain, 0, 0), RGBColor(120, 130, 140));
  EXPECT_EQ(PixelOf(plain, 59, 39), RGBColor(120, 130, 140));
}

}  // namespace
