#include <gtest/gtest.h>

#include <climits>

#include "controls/model/KvzButtons.h"
#include "platform/RecordingCanvas.h"
#include "tests/controls/model/ModernKeyRows.h"

namespace {

// A colour unlike any shade of the face, so a pixel left to the parent can be told from a painted
// one.
constexpr TColor Parent = RGBColor(1, 2, 3);
constexpr TColor Face = RGBColor(216, 212, 200);

// A face painted on a recording canvas with a 6-pixel, 13-line metric.
struct TFace {
  int W = 100, H = 30;
  bool Down = false, Enabled = true, WordWrap = false, Link = false, BackLink = false;
  bool Checked = false, Radio = false;
  TKvzButtonStyle Style = bsModern;
  TColor Color = Face;
  std::string Caption, SubCaption;
  int Margin = 2, Spacing = 2, NumGlyphs = 0;
  TBitmap Glyph;

  TRecordingCanvas Canvas{6, 13};
  TRect Result;

  TFace& Paint() {
    // The brush brings the parent's background into the call, where the rounded corners take it
    // from.
    Canvas.Brush.Color = Parent;
    Result = KvzPaintButton(Canvas, W, H, NumGlyphs, Glyph, Down, Enabled, WordWrap, Link, BackLink, Style, Color,
                            TFont{}, Caption, SubCaption, Margin, Spacing, Checked, Radio);
    return *this;
  }
  // A pixel the canvas cannot give becomes all bits set, so the comparison fails instead of
  // reading an empty optional.
  TColor At(int x, int y) const { return Canvas.PixelAt(x, y).value_or(0xFFFFFFFFu); }
  // Records come in drawing order, and the value line is drawn before the caption, so with both
  // present index 0 is the value line.
  std::vector<TCanvasRecord> Texts() const { return Canvas.RecordsOf(TCanvasOp::DrawText); }
};

TEST(ColorProcent, ScalesEachChannelByIntegerDivisionAndSaturates) {
  struct TCase {
    TColor Color;
    int Percent;
    TColor Expected;
  } cases[] = {
      {RGBColor(130, 127, 120), 111, RGBColor(144, 140, 133)},
      {RGBColor(130, 127, 120), 125, RGBColor(162, 158, 150)},
      {RGBColor(130, 127, 120), 100, RGBColor(130, 127, 120)},
      {RGBColor(130, 127, 120), 0, RGBColor(0, 0, 0)},
      {RGBColor(200, 100, 0), 150, RGBColor(255, 150, 0)},
      {RGBColor(216, 212, 200), 60, RGBColor(129, 127, 120)},
      {clBtnFace, 100, RGBColor(212, 208, 200)},
      {RGBColor(255, 1, 0), INT_MAX, RGBColor(255, 255, 0)},
      {RGBColor(255, 255, 255), INT_MIN, RGBColor(0, 0, 0)},
      {RGBColor(10, 20, 30), -50, RGBColor(0, 0, 0)},
  };
  for (const TCase& c : cases) EXPECT_EQ(ColorProcent(c.Color, c.Percent), c.Expected) << c.Percent;
}

TEST(KvzPaintButton, TextColourFollowsTheFacesMeanBrightness) {
  struct TCase {
    TColor Face;
    bool Enabled;
    TColor Text;
  } cases[] = {
      {RGBColor(202, 150, 100), true, RGBColor(255, 255, 255)},  // mean 150: dark
      {RGBColor(203, 150, 100), true, RGBColor(0, 0, 0)},        // mean 151: bright
      {RGBColor(202, 150, 100), false, RGBColor(192, 192, 192)},
      {RGBColor(203, 150, 100), false, RGBColor(128, 128, 128)},
  };
  for (const TCase& c : cases) {
    TFace f;
    f.Color = c.Face;
    f.Enabled = c.Enabled;
    f.Caption = "Go";
    // The count is asserted first because the next line indexes the list.
    ASSERT_EQ(f.Paint().Texts().size(), 1u);
    EXPECT_EQ(f.Texts()[0].Font.Color, c.Text);
  }
}

// Rows of a 100 x 30 modern key at x = 50: the gradient bands are A + (B - A) x i / 31
// truncated, a later band wins a shared row, and the bevel swaps when pressed.
TEST(KvzPaintButton, ModernFaceRowsUpAndDown) {
  TFace up, down;
  up.Paint();
  down.Down = true;
  down.Paint();
  for (const TModernKeyRow& r : ModernKeyRows) EXPECT_EQ((r.Down ? down : up).At(50, r.Y), r.Expected) << "down " << r.Down << " row " << r.Y;
  // The parent's background shows at the rounded corners.
  EXPECT_EQ(up.At(0, 0), Parent);
  // The outer edge is the face at 40 percent: 216 x 40 / 100 = 86, 212 gives 84 and 200 gives 80.
  EXPECT_EQ(up.At(0, 15), RGBColor(86, 84, 80));
  // Without a value line there is no box to report, so the result is an empty rectangle.
  EXPECT_EQ(up.Result, TRect{});
}

TEST(KvzPaintButton, NormalAndEmbossedBevelsSwapWhenPressed) {
  // On a grey of 100 each expected level is also its percentage: g(150) is the face at 150
  // percent.
  constexpr TColor grey = RGBColor(100, 100, 100);
  const auto g = [](int v) { return RGBColor(v, v, v); };
  // From top to bottom a pressed row holds the levels of the raised row in reverse, 150, 110, 75,
  // 30 becoming 30, 75, 110, 150, and the left and right edges trade places.
  struct TCase {
    TKvzButtonStyle Style;
    bool Down;
    TColor OuterTop, InnerTop, InnerBottom, OuterBottom, OuterLeft, OuterRight;
  } cases[] = {
      {bsNormal, false, g(150), g(110), g(75), g(30), g(150), g(30)},
      {bsNormal, true, g(30), g(75), g(110), g(150), g(30), g(150)},
      {bsEmbossed, false, g(100), g(150), g(80), g(30), g(100), g(30)},
      {bsEmbossed, true, g(30), g(80), g(150), g(100), g(30), g(100)},
  };
  for (const TCase& c : cases) {
    TFace f;
    f.Style = c.Style;
    f.Down = c.Down;
    f.Color = grey;
    f.Paint();
    SCOPED_TRACE(testing::Message() << "style " << int(c.Style) << " down " << c.Down);
    EXPECT_EQ(f.At(50, 0), c.OuterTop);
    EXPECT_EQ(f.At(50, 1), c.InnerTop);
    EXPECT_EQ(f.At(50, 28), c.InnerBottom);
    EXPECT_EQ(f.At(50, 29), c.OuterBottom);
    EXPECT_EQ(f.At(0, 15), c.OuterLeft);
    EXPECT_EQ(f.At(99, 15), c.OuterRight);
    EXPECT_EQ(f.At(50, 15), grey);  // a plain face, no gradient
  }
}

TEST(KvzPaintButton, CaptionIsCutByCharactersOrWrapped) {
  TFace cut;
  cut.H = 20;  // room for one line inside the bevel
  cut.Caption = "Частота стимула!!!";  // 108 pixels: wider than 100 - 2 x 10 and than the face's room
  cut.Paint();
  ASSERT_EQ(cut.Texts().size(), 1u);
  // 80 / 6 leaves 13 whole characters. The cut counts characters, not bytes, because a Cyrillic
  // letter takes two bytes in UTF-8 and could otherwise be split.
  EXPECT_EQ(cut.Texts()[0].Text, "Частота стиму");
  EXPECT_EQ(cut.Texts()[0].Rect, (TRect{11, 3, 91, 16}));  // y = (20 - 13 - 1) / 2

  TFace wrapped;
  wrapped.H = 40;
  wrapped.WordWrap = true;  // the indent keeps its 4 pixels: text width 72
  wrapped.Caption = "Частота стимула";
  wrapped.Paint();
  ASSERT_EQ(wrapped.Texts().size(), 1u);
  // The text is handed over whole; the dtWordBreak flag leaves the breaking to the canvas.
  EXPECT_EQ(wrapped.Texts()[0].Text, "Частота стимула");
  EXPECT_EQ(wrapped.Texts()[0].Rect, (TRect{15, 6, 87, 32}));  // two lines, y = (40 - 26 - 1) / 2
  EXPECT_TRUE(wrapped.Texts()[0].Flags & dtWordBreak);
  EXPECT_TRUE(wrapped.Texts()[0].Flags & dtCenter);
}

// A caption too wide for its line wraps by itself where its lines fit inside the face, or
// stands on one line in the width up to the bevel; it is cut where a word is wider than
// that or where the face has no room for the lines.
TEST(KvzPaintButton, ACaptionThatWouldBeCutWrapsWhenItsLinesFitInsideTheFace) {
  // At 6 pixels a character, 15 characters need 90: too wide for 80, so they wrap, and two lines
  // of 13 just fill the 26 rows. 14 characters without a space need 84 and fit the 94 on one line.
  // 16 need 96 and fit nowhere, so they are cut to 13. The last caption would need three lines, 39
  // rows.
  struct TCase {
    const char* Name;
    std::string Caption;
    std::string Drawn;
    TRect Rect;
  } cases[] = {
      // Text width 80 (the plain indent), 94 up to the bevel; two lines of 13 in 30 - 2 x 2.
      {"two lines", "Частота стимула", "Частота стимула", {11, 1, 91, 27}},
      {"one line fits", "Частота", "Частота", {11, 8, 91, 21}},
      {"two lines up to the bevel", "Частота стимула стимула", "Частота стимула стимула", {4, 1, 98, 27}},
      {"one line up to the bevel", "Частотастимулы", "Частотастимулы", {4, 8, 98, 21}},
      {"a word wider than any line", "Частотастимулыыы", "Частотастимул", {11, 8, 91, 21}},
      {"three lines", "Частота стимула стимула стимула стимула", "Частота стиму", {11, 8, 91, 21}},
  };
  for (const TCase& c : cases) {
    TFace f;
    f.H = 30;
    f.Caption = c.Caption;
    f.Paint();
    ASSERT_EQ(f.Texts().size(), 1u) << c.Name;
    EXPECT_EQ(f.Texts()[0].Text, c.Drawn) << c.Name;
    EXPECT_EQ(f.Texts()[0].Rect, c.Rect) << c.Name;
  }
}

// Caption and value line that would lose their ends share the face's room: the caption on
// two lines, either text in the width from the mark or bevel to the triangle or bevel, the
// value line on two lines, closed up or snug when they fit only so; a two-line text breaks
// where its lines balance, a numeral staying with its word. What fits nowhere is cut as
// before.
TEST(KvzPaintButton, TextsThatWouldBeCutTakeTheRoomTheFaceHas) {
  // Normally one pixel separates caption and box, and the box is 15 high, or 28 with two lines.
  // Closed up drops that pixel: the caption ends at 27 and the box starts there. Snug overlaps
  // them by one, 26 over 25. In both the box ends 2 pixels above the lower edge of the face.
  struct TCase {
    const char* Name;
    int W, H;
    bool Checked;
    std::string Caption, SubCaption;
    std::string DrawnCaption;
    TRect CaptionRect;
    std::string DrawnSub;
    TRect SubBox;
  } cases[] = {
      // 100 wide: text width 80 at indent 10, 94 up to the bevel; ticked, 72 and 84.
      {"value up to the bevel", 100, 50, false, "Start", "1.500000000 GHz",
       "Start", {11, 10, 91, 23}, "1.500000000 GHz", {3, 24, 97, 39}},
      {"caption on two lines", 100, 50, false, "Частота стимула", "1 GHz",
       "Частота стимула", {11, 4, 91, 30}, "1 GHz", {10, 31, 90, 46}},
      {"caption up to the bevel", 100, 40, false, "Частота стимула", "1 GHz",
       "Частота стимула", {4, 5, 98, 18}, "1 GHz", {10, 19, 90, 34}},
      {"value on two lines", 100, 50, false, "Start", "R&S NRP-Z Sensors (USB)",
       "Start", {11, 4, 91, 17}, "R&S NRP-Z Sensors (USB)", {3, 18, 97, 46}},
      {"closed up", 100, 44, true, "Port 1 @Freq 1 Open", "Open Std",
       "Port 1\n@Freq 1 Open", {15, 1, 87, 27}, "Open Std", {14, 27, 86, 42}},
      {"snug", 100, 42, true, "Port 1 @Freq 1 Open", "Open Std",
       "Port 1\n@Freq 1 Open", {15, 0, 87, 26}, "Open Std", {14, 25, 86, 40}},
      {"one line from the mark to the bevel", 100, 50, true, "Частотастимулы", "",
       "Частотастимулы", {14, 18, 98, 31}, "", {}},
      {"value cut", 100, 50, false, "Start", "R&S NRP-Z Sensors (USB) Adapter Cable",
       "Start", {11, 10, 91, 23}, "R&S NRP-Z Sen", {10, 24, 90, 39}},
      {"caption cut", 100, 30, false, "Частота стимула!!!", "1 GHz",
       "Частота стиму", {11, 0, 91, 13}, "1 GHz", {10, 14, 90, 29}},
      // 130 wide: text width 110.
      {"balanced", 130, 50, false, "Set Frequency Low Pass", "",
       "Set Frequency\nLow Pass", {11, 11, 121, 37}, "", {}},
      {"balanced at a hyphenated word", 130, 50, false, "One Path 2-Port Cal", "",
       "One Path\n2-Port Cal", {11, 11, 121, 37}, "", {}},
  };
  for (const TCase& c : cases) {
    TFace f;
    f.W = c.W;
    f.H = c.H;
    f.Checked = c.Checked;
    f.Caption = c.Caption;
    f.SubCaption = c.SubCaption;
    f.Paint();
    const auto texts = f.Texts();
    ASSERT_EQ(texts.size(), c.SubCaption.empty() ? 1u : 2u) << c.Name;
    // The caption is drawn last, so back() finds it whether or not a value line came before.
    EXPECT_EQ(texts.back().Text, c.DrawnCaption) << c.Name;
    EXPECT_EQ(texts.back().Rect, c.CaptionRect) << c.Name;
    EXPECT_EQ(f.Result, c.SubBox) << c.Name;
    if (!c.SubCaption.empty()) {
      EXPECT_EQ(texts.front().Text, c.DrawnSub) << c.Name;
      // The value's text rectangle is its box moved by one pixel both ways.
      EXPECT_EQ(texts.front().Rect, OffsetRect(c.SubBox, 1, 1)) << c.Name;
    }
  }
}

TEST(KvzPaintButton, SubCaptionBoxIsSunkenUnderTheCaptionAndReturned) {
  TFace f;
  f.H = 50;
  f.Caption = "Start";
  f.SubCaption = "1.500000 GHz";
  f.Paint();
  const TRect box{10, 24, 90, 39};  // caption at y = (50 - 13 - 1 - 15) / 2 = 10, 13 high
  EXPECT_EQ(f.Result, box);
  ASSERT_EQ(f.Texts().size(), 2u);
  EXPECT_EQ(f.Texts()[0].Text, "1.500000 GHz");
  EXPECT_EQ(f.Texts()[0].Rect, OffsetRect(box, 1, 1));
  // A clear brush keeps the text from filling over the inside of the box.
  EXPECT_EQ(f.Texts()[0].Brush.Style, TBrushStyle::Clear);
  EXPECT_EQ(f.Texts()[1].Text, "Start");
  EXPECT_EQ(f.Texts()[1].Rect, (TRect{11, 10, 91, 23}));
  EXPECT_EQ(f.At(50, 24), ColorProcent(Face, 75));   // the box's outline
  EXPECT_EQ(f.At(50, 30), ColorProcent(Face, 110));  // its inside
  EXPECT_EQ(f.At(50, 38), ColorProcent(Face, 130));  // inner bottom edge
  EXPECT_EQ(f.At(89, 30), ColorProcent(Face, 130));  // inner right edge

  f.Down = true;
  // The records of the first paint are dropped, so what follows belongs to the pressed face.
  f.Canvas.Clear();
  f.Paint();
  EXPECT_EQ(f.Result, OffsetRect(box, 1, 1));
}

TEST(KvzPaintButton, TextBoxesRoundTowardZeroWhenTheFaceIsTooLow) {
  TFace f;
  f.H = 20;
  f.Caption = "A";
  f.SubCaption = "B";
  f.Paint();
  // (20 - 13 - 1 - 15) / 2 = -4.5, toward zero -4.
  EXPECT_EQ(f.Texts()[1].Rect.Top, -4);
  // The box follows from that top: -4 + 13 + 1 = 10. It ends at 25, below the 20-pixel face, and
  // is returned without clipping. Rounding down would give -5 and move both texts up by one.
  EXPECT_EQ(f.Result, (TRect{10, 10, 90, 25}));
}

TEST(KvzPaintButton, GlyphOnlyForACountOfExactlyOneCentredAndPressedOneFurther) {
  TBitmap glyph(10, 6, RGBColor(255, 0, 255));
  // One pixel unlike the glyph's background marks its place: at (5, 2) in the glyph it must land
  // at (50, 14) on the face.
  glyph.SetPixel(5, 2, RGBColor(7, 7, 7));
  for (int count : {0, 1, 2}) {
    for (bool down : {false, true}) {
      TFace f;
      f.Glyph = glyph;
      f.NumGlyphs = count;
      f.Down = down;
      f.Paint();
      const auto draws = f.Canvas.RecordsOf(TCanvasOp::Draw);
      if (count != 1) {
        EXPECT_TRUE(draws.empty()) << count;
        continue;
      }
      ASSERT_EQ(draws.size(), 1u);
      const int o = down ? 1 : 0;
      // Centred means (100 - 10) / 2 = 45 and (30 - 6) / 2 = 12; a pressed face adds 1 to each.
      EXPECT_EQ(draws[0].Rect, (TRect{45 + o, 12 + o, 55 + o, 18 + o}));
      EXPECT_TRUE(draws[0].Bitmap.Transparent);
      EXPECT_EQ(f.At(50 + o, 14 + o), RGBColor(7, 7, 7));
    }
  }
}

TEST(KvzPaintButton, MarkFollowsFaceBrightnessAndRadio) {
  struct TCase {
    TColor Face;
    bool Radio;
    TKeyPicture Picture;
  } cases[] = {
      {RGBColor(216, 212, 200), false, TKeyPicture::MarkDark},
      {RGBColor(216, 212, 200), true, TKeyPicture::BulletDark},
      {RGBColor(40, 40, 40), false, TKeyPicture::MarkBright},
      {RGBColor(40, 40, 40), true, TKeyPicture::BulletBright},
  };
  for (const TCase& c : cases) {
    TFace f;
    f.Color = c.Face;
    f.Checked = true;
    f.Radio = c.Radio;
    // A margin other than the default 2 shows that the left position really is 2 plus the margin.
    f.Margin = 3;
    f.Paint();
    const auto draws = f.Canvas.RecordsOf(TCanvasOp::Draw);
    ASSERT_EQ(draws.size(), 1u);
    const TBitmap& mark = KeyPicture(c.Picture);
    EXPECT_EQ(draws[0].Bitmap, mark);
    EXPECT_EQ(draws[0].Rect.Left, 2 + 3);
    // A mark 14 high starts at row 8 and a bullet 8 high at row 11.
    EXPECT_EQ(draws[0].Rect.Top, (30 - mark.Height()) / 2);
  }
}

TEST(KvzPaintButton, LinkTrianglesSitAtTheEdgesInsideTheMargin) {
  TFace f;
  f.Link = true;
  f.BackLink = true;
  f.Paint();
  const auto polygons = f.Canvas.RecordsOf(TCanvasOp::Polygon);
  ASSERT_EQ(polygons.size(), 2u);
  // The tips lie 5 pixels from either side on the middle row 15; the bases stand 6 pixels further
  // in and reach 6 rows up and down. The light and dark edges are swapped between the two
  // triangles.
  EXPECT_EQ(polygons[0].Points, (std::vector<TPoint>{{95, 15}, {89, 9}, {89, 21}}));
  EXPECT_EQ(polygons[0].Pen.Color, ColorProcent(Face, 130));
  EXPECT_EQ(polygons[1].Points, (std::vector<TPoint>{{5, 15}, {11, 9}, {11, 21}}));
  EXPECT_EQ(polygons[1].Pen.Color, ColorProcent(Face, 70));
  EXPECT_EQ(polygons[0].Brush.Color, ColorProcent(Face, 108));
  EXPECT_EQ(f.At(89, 21), ColorProcent(Face, 70));    // right triangle's base, one longer
  EXPECT_EQ(f.At(11, 10), ColorProcent(Face, 130));   // left triangle's base
  EXPECT_EQ(f.At(92, 15), ColorProcent(Face, 108));   // filled inside
}

TEST(EmbTriangle, RestoresPenAndBrushColours) {
  TRecordingCanvas canvas;
  // Pen and brush get different colours, so restoring one from the other would show.
  canvas.Pen.Color = RGBColor(1, 1, 1);
  canvas.Brush.Color = RGBColor(2, 2, 2);
  EmbTriangle(canvas, true, 20, 10, 6, Face);
  EXPECT_EQ(canvas.Pen.Color, RGBColor(1, 1, 1));
  EXPECT_EQ(canvas.Brush.Color, RGBColor(2, 2, 2));
  const auto lines = canvas.RecordsOf(TCanvasOp::Line);
  ASSERT_EQ(lines.size(), 1u);
  // The base stands at 20 - 6 = 14 and runs from row 4 to row 16; the end is given as 17 because a
  // line leaves out its end point.
  EXPECT_EQ(lines[0].Rect, (TRect{14, 4, 14, 17}));
}

TEST(KvzPaintButton, FourPixelStripPaintsOnlyFaceAndBorder) {
  TFace f;
  f.H = 4;
  f.Color = RGBColor(112, 128, 192);
  f.Paint();
  // On so low a face the two bevels take all four rows, and any other kind of operation fails
  // here.
  for (const TCanvasRecord& r : f.Canvas.Records()) {
    EXPECT_TRUE(r.Op == TCanvasOp::FillRect || r.Op == TCanvasOp::Line || r.Op == TCanvasOp::RoundRect)
        << int(r.Op);
  }
  EXPECT_EQ(f.At(50, 1), ColorProcent(f.Color, 125));
  EXPECT_EQ(f.At(50, 2), ColorProcent(f.Color, 70));
}

TEST(KvzPaintButton, EmptyOrNegativeSizesPaintNothing) {
  // The first element names std::pair, and the bare braces after it take their type from it.
  for (auto [w, h] : {std::pair{0, 30}, {100, 0}, {-5, 30}, {100, -1}}) {
    TFace f;
    f.W = w;
    f.H = h;
    // Both texts are set so that a paint that went ahead would leave text records behind.
    f.Caption = "X";
    f.SubCaption = "Y";
    f.Paint();
    EXPECT_TRUE(f.Canvas.Records().empty());
    EXPECT_EQ(f.Result, TRect{});
  }
}

TEST(KeyPicture, PicturesHaveTheirSizesAndATransparentBottomLeft) {
  struct TCase {
    TKeyPicture Picture;
    int W, H;
  } cases[] = {
      {TKeyPicture::UpTriangle, 19, 11},  {TKeyPicture::DownTriangle, 19, 11}, {TKeyPicture::BulletDark, 8, 8},
      {TKeyPicture::BulletBright, 8, 8},  {TKeyPicture::MarkDark, 7, 14},      {TKeyPicture::MarkBright, 7, 14},
  };
  for (const TCase& c : cases) {
    const TBitmap& b = KeyPicture(c.Picture);
    EXPECT_EQ(b.Width(), c.W);
    EXPECT_EQ(b.Height(), c.H);
    EXPECT_TRUE(b.Transparent);
    // Counts the pixels that are not the transparent colour, so a blank picture of the right size
    // fails too.
    int ink = 0;
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x) ink += b.Pixel(x, y) != b.TransparentColor();
    EXPECT_GT(ink, 0);
  }
  // The up triangle's apex is on top, the down triangle's at the bottom.
  const TBitmap& up = KeyPicture(TKeyPicture::UpTriangle);
  // Column 9 is the middle of the 19, so the tip is drawn there while the corner of the same row
  // stays transparent.
  EXPECT_NE(up.Pixel(9, 0), up.TransparentColor());
  EXPECT_EQ(up.Pixel(0, 0), up.TransparentColor());
  const TBitmap& down = KeyPicture(TKeyPicture::DownTriangle);
  EXPECT_NE(down.Pixel(0, 0), down.TransparentColor());
  EXPECT_EQ(down.Pixel(0, 9), down.TransparentColor());
}

}  // namespace
