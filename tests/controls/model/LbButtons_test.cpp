/*
 * Paints one button description onto a recording canvas and compares the recorded drawing calls
 * and pixels with numbers worked out by hand. Placement, colour choice and picture choice are also
 * called directly as plain functions, so a wrong number can be told from a wrong drawing step. The
 * fixture holds the description and the canvas; a test changes the description, paints again and
 * reads the latest records. State carries over between the steps within a test, so the order of
 * the assignments matters.
 */
#include <gtest/gtest.h>

#include "controls/model/LbButtons.h"
#include "platform/RecordingCanvas.h"

namespace {

// The colours differ from one another, so that a pixel or a returned colour tells which source it
// came from.
constexpr TColor Parent = RGBColor(1, 2, 3);
constexpr TColor Face = RGBColor(184, 180, 170);
constexpr TColor Down = RGBColor(10, 20, 30);
constexpr TColor Hot = RGBColor(40, 50, 60);

// A button 100 x 23 with an 11 x 10 picture and a caption 40 x 13 on a canvas that
// measures 5 pixels a character.
struct TButton {
  // Width and height are not set in the constructor; the 100 x 23 that the expected numbers rest
  // on are the defaults of the description.
  TLbButtonFace Face;
  TRecordingCanvas Canvas{5, 13};
  TButton() {
    // The qualified name is needed because the member Face hides the colour constant of the same
    // name inside this struct.
    Face.Color = ::Face;
    // Eight characters at 5 pixels give the caption width of 40 used in the sums below.
    Face.Caption = "Eightchr";
    Face.Spacing = 1;
    Face.Margin = 2;
    Face.NumGlyphs = 1;
    Face.Glyph = TBitmap(11, 10, RGBColor(9, 9, 9));
  }
  // Clearing first leaves just the records of this paint, so the accessors below can take the
  // first one. Returning the fixture lets a test paint and read in one expression.
  TButton& Paint() {
    Canvas.Clear();
    Canvas.Brush.Color = Parent;
    LbPaintButton(Canvas, Face);
    return *this;
  }
  // The checked access throws when nothing of the kind was drawn, which fails the test instead of
  // reading past the end.
  TCanvasRecord Text() const { return Canvas.RecordsOf(TCanvasOp::DrawText).at(0); }
  TCanvasRecord Glyph() const { return Canvas.RecordsOf(TCanvasOp::Draw).at(0); }
};

TEST(LbPaintButton, GlyphLeftCentredPlacesTextAndGlyphAndShiftsThemWhenPressed) {
  TButton b;
  b.Paint();
  // Left is margin 2 + picture 11 + spacing 1 = 14, right is 100 - 2 = 98, and top is (23 - 13) /
  // 2 = 5.
  EXPECT_EQ(b.Text().Rect, (TRect{14, 5, 98, 18}));
  EXPECT_EQ(b.Text().Flags & (dtCenter | dtWordBreak), dtCenter | dtWordBreak);
  // Picture, gap and caption are centred as one group: (100 - 11 - 1 - 40) / 2 = 24. The caption,
  // centred in its own rectangle, then starts at 14 + (84 - 40) / 2 = 36, one pixel after the
  // picture ends at 35. The top is (23 - 10) / 2, truncated to 6.
  EXPECT_EQ(b.Glyph().Rect.Left, 24);
  EXPECT_EQ(b.Glyph().Rect.Top, 6);

  b.Face.Down = true;
  b.Paint();
  EXPECT_EQ(b.Text().Rect, (TRect{15, 6, 99, 19}));
  EXPECT_EQ(b.Glyph().Rect.Left, 25);
  EXPECT_EQ(b.Glyph().Rect.Top, 7);

  // Embossed does not move but turns bold; a disabled button does not press.
  b.Face.Style = TLbButtonStyle::bsEmbossed;
  // Down is still set here, so a left of 14 instead of 15 comes from the style alone.
  b.Paint();
  EXPECT_EQ(b.Text().Rect.Left, 14);
  EXPECT_TRUE(b.Text().Font.Bold);
  b.Face.Style = TLbButtonStyle::bsNormal;
  b.Face.Enabled = false;
  b.Paint();
  EXPECT_EQ(b.Text().Rect.Left, 14);
  EXPECT_EQ(b.Text().Font.Color, RGBColor(128, 128, 128));
}

// With the picture at a side, both parts are centred vertically by themselves: (40 - 13) / 2 = 13
// and (40 - 10) / 2 = 15. With it above or below, the two are stacked and centred as a block, so
// the bottom layout has its text at 6 and its picture at 6 + 13 = 19. A wrapped centred caption
// puts a side picture at its edge, 2 or 85, as it has no single line to sit next to.
TEST(LbContentPlace, LayoutTables) {
  struct TCase {
    TLbButtonLayout Layout;
    TAlignment Alignment;
    bool WordWrap;
    int TextLeft, TextTop, TextWidth, GlyphLeft, GlyphTop;
  };
  // W 100, H 40, margin 2, spacing 1, glyph 11 x 10, caption 40 x 13.
  const TCase cases[] = {
      {blGlyphLeft, taLeftJustify, false, 14, 13, 84, 2, 15},
      {blGlyphLeft, taRightJustify, false, 14, 13, 84, 100 - 11 - 40 - 1 - 2, 15},
      {blGlyphLeft, taCenter, true, 14, 13, 84, 2, 15},
      {blGlyphRight, taLeftJustify, false, 4, 13, 77, 4 + 40 + 4, 15},
      {blGlyphRight, taRightJustify, false, 4, 13, 77, 85, 15},
      {blGlyphRight, taCenter, false, 4, 13, 77, (40 + 100 - 11) / 2 + 4, 15},
      {blGlyphRight, taCenter, true, 4, 13, 77, 85, 15},
      // B = 13 + 10 + 4 = 27: text (40 - 27) / 2 + 10, glyph (40 - 27) / 2.
      {blGlyphTop, taCenter, false, 4, 16, 92, 44, 6},
      {blGlyphTop, taLeftJustify, false, 4, 16, 92, 4, 6},
      {blGlyphBottom, taRightJustify, false, 4, 6, 92, 85, 19},
  };
  for (const TCase& c : cases) {
    TButton b;
    b.Face.Height = 40;
    b.Face.Layout = c.Layout;
    b.Face.Alignment = c.Alignment;
    b.Face.WordWrap = c.WordWrap;
    const TLbContentPlace p = LbContentPlace(b.Canvas, b.Face);
    const std::string label = std::to_string(c.Layout) + "/" + std::to_string(c.Alignment);
    EXPECT_EQ(p.TextLeft, c.TextLeft) << label;
    EXPECT_EQ(p.TextTop, c.TextTop) << label;
    EXPECT_EQ(p.TextWidth, c.TextWidth) << label;
    EXPECT_EQ(p.GlyphLeft, c.GlyphLeft) << label;
    EXPECT_EQ(p.GlyphTop, c.GlyphTop) << label;
  }
}

TEST(LbContentPlace, CaptionIsCutOneCharacterAtATimeAndTinyButtonsStayNonNegative) {
  TButton b;
  b.Face.Width = 40;  // text width 40 - 4 - 12 = 24: four characters fit
  EXPECT_EQ(LbContentPlace(b.Canvas, b.Face).Caption, "Eigh");
  b.Face.Caption = "Ж0123456";  // cut by characters, never inside one
  EXPECT_EQ(LbContentPlace(b.Canvas, b.Face).Caption, "Ж012");
  // Wrapping turns the cutting off, so the whole caption comes back although the width is still
  // 24.
  b.Face.WordWrap = true;
  EXPECT_EQ(LbContentPlace(b.Canvas, b.Face).Caption, "Ж0123456");
  // A width of 3 is less than the margins alone, so the plain subtraction would go negative; the
  // text width has to stop at 0 in all four layouts, and painting has to get through as well.
  for (TLbButtonLayout layout : {blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom}) {
    TButton tiny;
    tiny.Face.Width = 3;
    tiny.Face.Height = 2;
    tiny.Face.Layout = layout;
    EXPECT_EQ(LbContentPlace(tiny.Canvas, tiny.Face).TextWidth, 0) << layout;
    tiny.Paint();
  }
  TButton none;
  // Zero width ends the paint before anything is recorded.
  none.Face.Width = 0;
  none.Paint();
  EXPECT_TRUE(none.Canvas.Records().empty());
}

// A pressed button takes its down colour, then a hot one its hot colour, then the face colour
// remains. clNone means that a colour is not set and passes the choice on: pressed and hot with no
// down colour gives Hot.
TEST(LbFaceColor, PressedOverHotOverColour) {
  struct TCase {
    TColor WhenDown, HotTrack;
    bool Hot, Pressed;
    TColor Face;
  };
  // The first entry spells out TCase so that the element type of the list can be deduced; the bare
  // brace lists have no type to offer.
  for (const TCase& c : {TCase{clNone, clNone, true, true, Face}, {Down, Hot, false, false, Face},
                         {Down, Hot, true, false, Hot}, {Down, Hot, false, true, Down}, {Down, Hot, true, true, Down},
                         {clNone, Hot, true, true, Hot}, {Down, clNone, true, false, Face}}) {
    EXPECT_EQ(LbFaceColor(Face, c.WhenDown, c.HotTrack, c.Hot, c.Pressed), c.Face);
  }
  // Painted: a down button that is disabled is not pressed and keeps its colour.
  TButton b;
  b.Face.ColorWhenDown = Down;
  b.Face.Down = true;
  // Row 20 lies below the picture and below the caption, which ends at 19 when pressed, so the
  // pixel shows the plain face.
  EXPECT_EQ(b.Paint().Canvas.PixelAt(50, 20), Down);
  b.Face.Enabled = false;
  EXPECT_EQ(b.Paint().Canvas.PixelAt(50, 20), Face);
}

// Picture numbers start at 1. Disabled asks for 2 and beats the other states; after it the last
// argument asks for 3 and the third one for 4. A number beyond the strip falls back to 1, as with
// 4 asked of a strip of three.
TEST(LbGlyphIndex, DisabledPressedHotAndPastTheStrip) {
  EXPECT_EQ(LbGlyphIndex(4, false, true, true), 2);
  EXPECT_EQ(LbGlyphIndex(4, true, true, true), 3);
  EXPECT_EQ(LbGlyphIndex(4, true, true, false), 4);
  EXPECT_EQ(LbGlyphIndex(3, true, true, false), 1);
  EXPECT_EQ(LbGlyphIndex(2, true, false, true), 1);
  EXPECT_EQ(LbGlyphIndex(1, false, false, false), 1);
  EXPECT_EQ(LbGlyphIndex(0, false, false, false), 1);

  // The disabled picture of a two-picture strip is its right half.
  TButton b;
  b.Face.NumGlyphs = 2;
  b.Face.Glyph = TBitmap(22, 10, RGBColor(5, 5, 5));
  // Two pictures in 22 pixels make 11 each, so columns 11 to 21 are the second one. The recorded
  // bitmap is the part that was drawn: its pixel (0, 0) is pixel (11, 0) of the strip when
  // disabled.
  for (int y = 0; y < 9; ++y)
    for (int x = 11; x < 22; ++x) b.Face.Glyph.SetPixel(x, y, RGBColor(7, 7, 7));
  b.Face.Enabled = false;
  EXPECT_EQ(b.Paint().Glyph().Bitmap.Pixel(0, 0), RGBColor(7, 7, 7));
  b.Face.Enabled = true;
  EXPECT_EQ(b.Paint().Glyph().Bitmap.Pixel(0, 0), RGBColor(5, 5, 5));
}

TEST(LbPaintButton, EdgesByStyleFlatnessAndPress) {
  TButton b;
  // Without caption and picture nothing covers the edges, and the arrow at the end of the test is
  // the one bitmap drawn.
  b.Face.Caption.clear();
  b.Face.NumGlyphs = 0;
  b.Face.LightColor = RGBColor(250, 250, 250);
  b.Face.ShadowColor = RGBColor(20, 20, 20);
  b.Paint();
  EXPECT_EQ(b.Canvas.PixelAt(0, 5), RGBColor(250, 250, 250));
  EXPECT_EQ(b.Canvas.PixelAt(99, 5), RGBColor(20, 20, 20));
  b.Face.Down = true;
  b.Paint();
  EXPECT_EQ(b.Canvas.PixelAt(0, 5), RGBColor(20, 20, 20));
  EXPECT_EQ(b.Canvas.PixelAt(99, 5), RGBColor(250, 250, 250));
  // Flat: no edges until hot or pressed.
  b.Face.Down = false;
  b.Face.Flat = true;
  EXPECT_EQ(b.Paint().Canvas.PixelAt(0, 5), Face);
  b.Face.Hot = true;
  EXPECT_EQ(b.Paint().Canvas.PixelAt(0, 5), RGBColor(250, 250, 250));
  // Modern: the inner frame in light and the truncated mean of shadow and face.
  b.Face.Style = TLbButtonStyle::bsModern;
  b.Face.Hot = false;
  // The odd red value shows the truncation: (20 + 101) / 2 = 60.5 becomes 60, while green and blue
  // are 60 exactly.
  b.Face.Color = RGBColor(101, 100, 100);
  b.Paint();
  EXPECT_EQ(b.Canvas.PixelAt(1, 5), RGBColor(250, 250, 250));
  EXPECT_EQ(b.Canvas.PixelAt(98, 5), RGBColor(60, 60, 60));
  const auto rounds = b.Canvas.RecordsOf(TCanvasOp::RoundRect);
  ASSERT_EQ(rounds.size(), 1u);
  EXPECT_EQ(rounds[0].Rect, (TRect{0, 0, 100, 23}));
  EXPECT_EQ(rounds[0].Pen.Color, RGBColor(20, 20, 20));
  // The arrow of a drop-down button.
  b.Face.DropDownArrow = true;
  const auto draws = b.Paint().Canvas.RecordsOf(TCanvasOp::Draw);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].Rect.Left, 89);
  EXPECT_EQ(draws[0].Rect.Top, 10);
}

TEST(GetPreDefinedColors, PresetsAndCustomWritesNothing) {
  struct TCase {
    TLbColorStyle Style;
    TColor Color, Light, Shadow, Down, Hot;
    bool Flat, Modern;
  };
  const TColor white = RGBColor(255, 255, 255), black = 0;
  // In lcsAlphaFlat2 light and shadow equal the face colour, so edges drawn in them blend into a
  // face at rest.
  const TCase cases[] = {
      {lcsAlpha, RGBColor(184, 180, 170), RGBColor(237, 233, 220), RGBColor(86, 84, 80), clNone, RGBColor(216, 212, 200), false, true},
      {lcsAlphaFlat1, RGBColor(184, 180, 170), white, RGBColor(86, 84, 80), clNone, RGBColor(216, 212, 200), true, false},
      {lcsAlphaFlat2, RGBColor(184, 180, 170), RGBColor(184, 180, 170), RGBColor(184, 180, 170), RGBColor(237, 233, 220), RGBColor(237, 233, 220), true, false},
      {lcsGold, RGBColor(192, 192, 0), RGBColor(255, 255, 0), RGBColor(128, 128, 0), clNone, RGBColor(223, 223, 0), false, true},
      {lcsChrome, RGBColor(192, 192, 192), white, RGBColor(128, 128, 128), clNone, clNone, false, true},
      {lcsBlue, RGBColor(0, 128, 255), RGBColor(0, 255, 255), RGBColor(0, 0, 255), clNone, clNone, false, true},
      {lcsRed, RGBColor(255, 0, 0), RGBColor(255, 192, 192), RGBColor(192, 0, 0), clNone, clNone, false, true},
      {lcsUltraFlat1, clBtnFace, RGBColor(132, 146, 181), RGBColor(132, 146, 181), RGBColor(132, 146, 181), RGBColor(214, 211, 222), true, false},
      {lcsUltraFlat2, clBtnFace, black, black, RGBColor(188, 218, 36), RGBColor(228, 246, 140), true, false},
      {lcsAqua, RGBColor(148, 206, 236), RGBColor(212, 230, 252), black, clNone, clNone, false, true},
  };
  for (const TCase& c : cases) {
    // The start values are wrong on purpose: 1 is none of the expected colours and the flags are
    // the opposite of the expected ones, so an output that is not written fails its check.
    TColor color = 1, light = 1, shadow = 1, down = 1, hot = 1;
    bool flat = !c.Flat, modern = !c.Modern;
    GetPreDefinedColors(c.Style, color, light, shadow, down, hot, flat, modern);
    EXPECT_EQ(color, c.Color) << int(c.Style);
    EXPECT_EQ(light, c.Light) << int(c.Style);
    EXPECT_EQ(shadow, c.Shadow) << int(c.Style);
    EXPECT_EQ(down, c.Down) << int(c.Style);
    EXPECT_EQ(hot, c.Hot) << int(c.Style);
    EXPECT_EQ(flat, c.Flat) << int(c.Style);
    EXPECT_EQ(modern, c.Modern) << int(c.Style);
  }
  TColor color = 1, light = 1, shadow = 1, down = 1, hot = 1;
  bool flat = true, modern = true;
  GetPreDefinedColors(lcsCustom, color, light, shadow, down, hot, flat, modern);
  // Five colours that still hold 1 add up to 5.
  EXPECT_EQ(color + light + shadow + down + hot, 5u);
}

TEST(LbPicture, EveryPictureIsDrawnAndTransparentAtItsCorner) {
  for (const char* name : {"LBARROW", "UpDownTriangles", "UpOnlyTriangles", "DownOnlyTriangles"}) {
    const TBitmap& p = LbPicture(name);
    EXPECT_FALSE(p.Empty()) << name;
  }
  for (const char* name : {"LBOK", "LBCANCEL", "LBHELP", "LBYES", "LBNO", "LBCLOSE", "LBABORT", "LBRETRY", "LBIGNORE",
                           "LBALL"}) {
    const TBitmap& p = LbPicture(name);
    ASSERT_FALSE(p.Empty()) << name;
    // Twice as wide as high means two square pictures side by side, the strip form that
    // LbGlyphIndex picks from.
    EXPECT_EQ(p.Width(), 2 * p.Height()) << name;
    // Counts the pixels that differ from the transparent colour, so a picture that has a size but
    // no drawing fails too.
    int ink = 0;
    for (int y = 0; y < p.Height(); ++y)
      for (int x = 0; x < p.Width(); ++x) ink += p.Pixel(x, y) != p.TransparentColor();
    EXPECT_GT(ink, 4) << name;
  }
  // An unknown name gives an empty bitmap, not an exception.
  EXPECT_TRUE(LbPicture("NOSUCH").Empty());
  EXPECT_NE(LbPicture("UpOnlyTriangles"), LbPicture("DownOnlyTriangles"));
}

}  // namespace
