/*
 * Works out and paints a styled button, and builds the small pictures such buttons carry.
 * LbPaintButton runs in layers: parent background, face, edges, caption, picture, and last the
 * drop-down arrow. It takes the colour from LbFaceColor, the positions from LbContentPlace and the
 * picture number from LbGlyphIndex, so state rules stay out of the drawing code. LbContentPlace
 * measures with the canvas's current font, which must therefore be set before the call. The
 * pictures are drawn once, on the first request, and shared from then on.
 */
#include "controls/model/LbButtons.h"

#include <algorithm>
#include <map>

#include "controls/model/KvzButtons.h"

namespace {

constexpr TColor Grey = RGBColor(128, 128, 128);
constexpr TColor ButtonFace = clBtnFace;

// Halves each channel sum, so 0 and 192 give 96. Both colours must already be resolved to plain
// RGB, because a system colour holds no channel values to average.
TColor Mean(TColor a, TColor b) {
  return RGBColor((GetRValue(a) + GetRValue(b)) / 2, (GetGValue(a) + GetGValue(b)) / 2,
                  (GetBValue(a) + GetBValue(b)) / 2);
}

// Needs at least one point, since the first is read without a check.
void Path(TCanvas& canvas, std::initializer_list<TPoint> points) {
  auto it = points.begin();
  canvas.MoveTo(it->X, it->Y);
  for (++it; it != points.end(); ++it) canvas.LineTo(it->X, it->Y);
}

}  // namespace

// The outputs are written together at the end, so a style without a preset leaves all of the
// caller's values as they were. A preset with clNone for the down or hot colour makes LbFaceColor
// keep the colour it had chosen before.
void GetPreDefinedColors(TLbColorStyle Style, TColor& Color, TColor& LightColor, TColor& ShadowColor,
                         TColor& ColorWhenDown, TColor& HotTrackColor, bool& Flat, bool& Modern) {
  struct TPreset {
    TColor Color, Light, Shadow, Down, Hot;
    bool Flat, Modern;
  };
  const TColor white = RGBColor(255, 255, 255), black = RGBColor(0, 0, 0);
  const TColor alpha = RGBColor(184, 180, 170), alphaLight = RGBColor(237, 233, 220);
  const TColor alphaShadow = RGBColor(86, 84, 80), alphaHot = RGBColor(216, 212, 200);
  const TColor ultra = RGBColor(132, 146, 181);
  TPreset p{};
  switch (Style) {
    case lcsCustom: return;
    case lcsAlpha: p = {alpha, alphaLight, alphaShadow, clNone, alphaHot, false, true}; break;
    case lcsAlphaFlat1: p = {alpha, white, alphaShadow, clNone, alphaHot, true, false}; break;
    // Light and shadow equal the face here, so the edge shows only against the lighter hot or
    // pressed face, as an even border.
    case lcsAlphaFlat2: p = {alpha, alpha, alpha, alphaLight, alphaLight, true, false}; break;
    case lcsGold:
      p = {RGBColor(192, 192, 0), RGBColor(255, 255, 0), RGBColor(128, 128, 0), clNone, RGBColor(223, 223, 0), false,
           true};
      break;
    case lcsChrome: p = {RGBColor(192, 192, 192), white, RGBColor(128, 128, 128), clNone, clNone, false, true}; break;
    case lcsBlue: p = {RGBColor(0, 128, 255), RGBColor(0, 255, 255), RGBColor(0, 0, 255), clNone, clNone, false, true}; break;
    case lcsRed: p = {RGBColor(255, 0, 0), RGBColor(255, 192, 192), RGBColor(192, 0, 0), clNone, clNone, false, true}; break;
    case lcsUltraFlat1: p = {ButtonFace, ultra, ultra, ultra, RGBColor(214, 211, 222), true, false}; break;
    case lcsUltraFlat2: p = {ButtonFace, black, black, RGBColor(188, 218, 36), RGBColor(228, 246, 140), true, false}; break;
    case lcsAqua:
      p = {RGBColor(148, 206, 236), RGBColor(212, 230, 252), black, clNone, clNone, false, true};
      break;
    default: return;
  }
  Color = p.Color;
  LightColor = p.Light;
  ShadowColor = p.Shadow;
  ColorWhenDown = p.Down;
  HotTrackColor = p.Hot;
  Flat = p.Flat;
  Modern = p.Modern;
}

TColor LbFaceColor(TColor Color, TColor ColorWhenDown, TColor HotTrackColor, bool Hot, bool Pressed) {
  TColor face = Color;
  if (Hot && HotTrackColor != clNone) face = HotTrackColor;
  // Tested after the hot colour so that pressing wins. A hot, pressed button of a preset without a
  // down colour, such as lcsAlpha, keeps the hot colour.
  if (Pressed && ColorWhenDown != clNone) face = ColorWhenDown;
  return face;
}

int LbGlyphIndex(int NumGlyphs, bool Enabled, bool Hot, bool Pressed) {
  int index = 1;
  if (!Enabled)
    index = 2;
  else if (Pressed && NumGlyphs >= 3)
    index = 3;
  else if (Hot && NumGlyphs >= 4)
    index = 4;
  // Covers the disabled case, which does not look at the strip's length: a disabled button with
  // one picture asks for 2 and gets 1.
  return index > NumGlyphs ? 1 : index;
}

// Finds the caption's width first, then its height, and from both the positions. The picture's
// left edge comes last because it may depend on how wide the shortened caption is.
TLbContentPlace LbContentPlace(TCanvas& Canvas, const TLbButtonFace& f) {
  TLbContentPlace p;
  const int W = f.Width, H = f.Height;
  const bool pressed = f.Down && f.Enabled;
  // A pressed face moves its content one pixel right and down. The embossed style stays in place,
  // as LbPaintButton marks it with bold text instead.
  const int o = pressed && (f.Style == TLbButtonStyle::bsNormal || f.Style == TLbButtonStyle::bsModern) ? 1 : 0;
  // The strip's pictures lie side by side in equal widths. With no pictures the width is 0, which
  // drops the picture and its spacing from the sums below.
  const int gw = f.NumGlyphs > 0 ? f.Glyph.Width() / f.NumGlyphs : 0;
  const int gh = f.Glyph.Height();
  p.GlyphWidth = gw;
  p.GlyphHeight = gh;

  int A = 0;
  switch (f.Layout) {
    // For a width of 100, margin 2, spacing 1 and a picture 15 wide, this leaves 100 - 4 - 16 = 80
    // pixels. The text then starts at 18 and ends at 98, one margin from the edge.
    case blGlyphLeft: A = W - 2 * f.Margin - (gw > 0 ? gw + f.Spacing : 0); break;
    case blGlyphRight: A = W - 8 - (gw > 0 ? gw + 4 : 0); break;
    default: A = W - 8; break;
  }
  // Also at the bottom layout: a zero-width button lays its caption out in nothing.
  A = std::max(A, 0);
  p.TextWidth = A;

  p.Caption = f.Caption;
  // Only a caption beside the picture is shortened. Above or below it, or with word wrap, the
  // caption breaks into lines instead. The empty test ends the loop when even one character is too
  // wide.
  if (!f.WordWrap && (f.Layout == blGlyphLeft || f.Layout == blGlyphRight)) {
    while (!p.Caption.empty() && Canvas.TextWidth(p.Caption) > A) p.Caption = DropLastCharacter(p.Caption);
  }
  TRect measure{0, 0, A, 0};
  // Measures only and draws nothing. The box grows to the height that the caption needs in width
  // A.
  Canvas.DrawText(p.Caption, measure, dtCalcRect | dtWordBreak);
  const int th = measure.Bottom - measure.Top;
  p.TextHeight = th;
  // This is the width on a single line. It places the picture only in the side layouts without
  // word wrap, where the caption has already been cut to fit A.
  const int tw = Canvas.TextWidth(p.Caption);
  // Height of picture and caption as one block, centred by the top and bottom layouts. With a
  // height of 40, text 13 and a picture of 15 the block is 32, so in the top layout the picture
  // starts at row 4 and the caption at 19.
  const int B = th + (gh > 0 ? gh + 4 : 0);

  switch (f.Layout) {
    case blGlyphLeft:
      p.TextLeft = f.Margin + o + (gw > 0 ? gw + f.Spacing : 0);
      p.TextTop = (H - th) / 2 + o;
      p.GlyphTop = (H - gh) / 2 + o;
      break;
    case blGlyphRight:
      p.TextLeft = o + 4;
      p.TextTop = (H - th) / 2 + o;
      p.GlyphTop = (H - gh) / 2 + o;
      break;
    case blGlyphTop:
      p.TextLeft = o + 4;
      p.TextTop = (H - B) / 2 + gh + o;
      p.GlyphTop = (H - B) / 2 + o;
      break;
    case blGlyphBottom:
      p.TextLeft = o + 4;
      p.TextTop = (H - B) / 2 + o;
      p.GlyphTop = (H - B) / 2 + th + o;
      break;
  }

  // A wrapped caption beside the picture can fill its whole box, so the picture is pinned to its
  // edge. Otherwise it follows the alignment, to stay next to the text.
  const bool byAlignment = !(f.WordWrap && (f.Layout == blGlyphLeft || f.Layout == blGlyphRight));
  if (!byAlignment) {
    p.GlyphLeft = f.Layout == blGlyphLeft ? f.Margin + o : W + o - gw - 4;
    return p;
  }
  switch (f.Layout) {
    case blGlyphLeft:
      switch (f.Alignment) {
        case taLeftJustify: p.GlyphLeft = f.Margin + o; break;
        case taRightJustify: p.GlyphLeft = W + o - gw - tw - f.Spacing - f.Margin; break;
        // Centres picture, spacing and caption as one group. With a width of 100, text 30, spacing
        // 1 and a picture of 15 the picture starts at 27. The caption, centred in its own box from
        // 18 to 98, starts at 43, just one pixel after the picture.
        case taCenter: p.GlyphLeft = (W - tw - f.Spacing - gw) / 2 + o; break;
      }
      break;
    case blGlyphRight:
      switch (f.Alignment) {
        case taLeftJustify: p.GlyphLeft = p.TextLeft + tw + 4; break;
        case taRightJustify: p.GlyphLeft = W + o - gw - 4; break;
        case taCenter: p.GlyphLeft = (tw + W - gw) / 2 + o + 4; break;
      }
      break;
    default:
      switch (f.Alignment) {
        case taLeftJustify: p.GlyphLeft = o + 4; break;
        case taRightJustify: p.GlyphLeft = W + o - gw - 4; break;
        case taCenter: p.GlyphLeft = (W - gw) / 2 + o; break;
      }
      break;
  }
  return p;
}

void LbPaintButton(TCanvas& Canvas, const TLbButtonFace& f) {
  const int W = std::max(f.Width, 0), H = std::max(f.Height, 0);
  if (W == 0 || H == 0) return;
  Canvas.Pen.Style = TPenStyle::Solid;
  // The parent's background goes down first because it stays visible at the rounded corners of the
  // modern frame and wherever SkipFace leaves the face out.
  Canvas.FillRect({0, 0, W, H});

  // A disabled button never looks pressed, even while Down is set.
  const bool pressed = f.Down && f.Enabled;
  const int o = pressed && (f.Style == TLbButtonStyle::bsNormal || f.Style == TLbButtonStyle::bsModern) ? 1 : 0;
  // The face is chosen before system colours are resolved, since clNone is recognised by its raw
  // value.
  const TColor F = ColorToRGB(LbFaceColor(f.Color, f.ColorWhenDown, f.HotTrackColor, f.Hot, pressed));
  const TColor light = ColorToRGB(f.LightColor);
  const TColor shadow = ColorToRGB(f.ShadowColor);

  if (!f.SkipFace) {
    Canvas.Brush.Style = TBrushStyle::Solid;
    Canvas.Brush.Color = F;
    if (f.Style == TLbButtonStyle::bsModern) {
      // Light fades into the face colour over the top quarter, then back to light below. The
      // second gradient starts one row above the end of the first, so no gap shows: at height 23,
      // unpressed, they cover 2 to 6 and 5 to 22.
      Gradient(Canvas, light, F, 2, 2, W - 2, H / 4 + o + 1);
      Gradient(Canvas, F, light, 2, H / 4 + o, W - 2, H - 1);
    } else {
      Canvas.FillRect({-1, -1, W + 1, H + 1});
    }
  }

  // Without a fill, the rounded frame below leaves the face visible inside it.
  Canvas.Brush.Style = TBrushStyle::Clear;
  if (f.Style == TLbButtonStyle::bsModern) {
    const TColor M = Mean(shadow, F);
    // Swapping the light and dark edges makes the pressed face look sunken. The second path starts
    // where the first ends and returns to its start, which closes the frame.
    Canvas.Pen.Color = pressed ? M : light;
    Path(Canvas, {{1, H - 2}, {1, 1}, {W - 2, 1}});
    Canvas.Pen.Color = pressed ? light : M;
    Path(Canvas, {{W - 2, 1}, {W - 2, H - 2}, {1, H - 2}});
    Canvas.Pen.Color = shadow;
    Canvas.RoundRect({0, 0, W, H}, 6, 6);
  } else if (!f.Flat || f.Hot || pressed) {
    Canvas.Pen.Color = pressed ? shadow : light;
    Path(Canvas, {{0, H - 1}, {0, 0}, {W - 1, 0}});
    Canvas.Pen.Color = pressed ? light : shadow;
    Path(Canvas, {{W - 1, 0}, {W - 1, H - 1}, {0, H - 1}});
  }

  Canvas.Font = f.Font;
  // Bold has to be set before the layout call, so that the wider letters count when the caption is
  // cut and measured.
  if (pressed && f.Style == TLbButtonStyle::bsEmbossed) Canvas.Font.Bold = true;
  const TLbContentPlace place = LbContentPlace(Canvas, f);
  if (!f.Enabled) Canvas.Font.Color = Grey;

  unsigned format = dtWordBreak;
  if (f.Alignment == taCenter)
    format |= dtCenter;
  else if (f.Alignment == taRightJustify)
    format |= dtRight;
  TRect text{place.TextLeft, place.TextTop, place.TextLeft + place.TextWidth, place.TextTop + place.TextHeight};
  if (!place.Caption.empty()) Canvas.DrawText(place.Caption, text, format);

  const int gw = place.GlyphWidth, gh = place.GlyphHeight;
  if (gw > 0 && gh > 0) {
    const int index = LbGlyphIndex(f.NumGlyphs, f.Enabled, f.Hot, pressed);
    TBitmap image(gw, gh);
    // Copies the one picture out of the strip; picture 3 at width 15 comes from columns 30 to 44.
    // As a bitmap of its own, it takes its transparent colour from its own corner and not from the
    // strip's.
    for (int y = 0; y < gh; ++y)
      for (int x = 0; x < gw; ++x) image.SetPixel(x, y, f.Glyph.Pixel((index - 1) * gw + x, y));
    image.Transparent = true;
    Canvas.Draw(place.GlyphLeft, place.GlyphTop, image);
  }

  if (f.DropDownArrow) {
    // A copy, because setting Transparent must not change the shared picture.
    TBitmap arrow = LbPicture("LBARROW");
    arrow.Transparent = true;
    Canvas.Draw(W - 11, H / 2 - 1, arrow);
  }
}

// ---------------------------------------------------------------------------------------
// Pictures

namespace {

// Background of the pictures and their transparent colour. Drawings must leave the bottom-left
// pixel in it, as that pixel decides what is transparent.
constexpr TColor Key = RGBColor(255, 0, 255);

// A picture of `width` x `height` on the transparent colour; draw(bitmap, x0, ink) paints
// one image at column x0.
template <class Draw>
TBitmap Strip(int width, int height, TColor ink, TColor disabledInk, Draw&& draw) {
  // The normal picture comes first and the disabled one second, matching the numbers LbGlyphIndex
  // gives. A drawing must stay inside its own width, or it would run into its neighbour.
  TBitmap strip(2 * width, height, Key);
  draw(strip, 0, ink);
  draw(strip, width, disabledInk);
  return strip;
}

void Line(TBitmap& b, int x0, int y0, int x1, int y1, TColor c) {
  for (const TPoint& p : LinePixels({x0, y0}, {x1, y1})) b.SetPixel(p.X, p.Y, c);
  // Sets the end point explicitly, so both ends belong to the line and a line of a single point
  // still leaves a pixel.
  b.SetPixel(x1, y1, c);
}

// Rows of a triangle pointing up (apex first) or down, `rows` high, centred on cx.
void Triangle(TBitmap& b, int cx, int top, int rows, bool up, TColor c) {
  for (int r = 0; r < rows; ++r) {
    // Four rows pointing up are 1, 3, 5 and 7 pixels wide; pointing down, the same widths run in
    // reverse.
    const int half = up ? r : rows - 1 - r;
    for (int x = cx - half; x <= cx + half; ++x) b.SetPixel(x, top + r, c);
  }
}

// The transparent comparison lets LbPicture search with a string_view without building a string.
std::map<std::string, TBitmap, std::less<>> MakePictures() {
  std::map<std::string, TBitmap, std::less<>> pictures;
  const TColor grey = RGBColor(128, 128, 128);
  constexpr int S = 15;

  TBitmap arrow(7, 5, Key);
  Triangle(arrow, 3, 0, 4, false, RGBColor(0, 0, 0));
  pictures["LBARROW"] = arrow;

  pictures["LBOK"] = Strip(S, S, RGBColor(0, 128, 0), grey, [](TBitmap& b, int x, TColor c) {
    Line(b, x + 2, 7, x + 5, 11, c);
    Line(b, x + 5, 11, x + 12, 3, c);
    // The same tick one row lower, which thickens the stroke.
    Line(b, x + 2, 8, x + 5, 12, c);
    Line(b, x + 5, 12, x + 12, 4, c);
  });
  const auto cross = [](TBitmap& b, int x, TColor c) {
    Line(b, x + 3, 3, x + 11, 11, c);
    Line(b, x + 11, 3, x + 3, 11, c);
    Line(b, x + 4, 3, x + 12, 11, c);
    Line(b, x + 12, 3, x + 4, 11, c);
  };
  pictures["LBCANCEL"] = Strip(S, S, RGBColor(192, 0, 0), grey, cross);
  pictures["LBNO"] = Strip(S, S, RGBColor(192, 0, 0), grey, [&](TBitmap& b, int x, TColor c) {
    for (int a = 0; a < 4; ++a) {
      Line(b, x + 4 + a, 2, x + 10 - a, 2, c);
      Line(b, x + 4 + a, 12, x + 10 - a, 12, c);
    }
    Line(b, x + 2, 4, x + 2, 10, c);
    Line(b, x + 12, 4, x + 12, 10, c);
    Line(b, x + 4, 10, x + 10, 4, c);
  });
  pictures["LBABORT"] = Strip(S, S, RGBColor(192, 0, 0), grey, [](TBitmap& b, int x, TColor c) {
    for (int y = 3; y <= 11; ++y) Line(b, x + 3, y, x + 11, y, c);
  });
  pictures["LBYES"] = Strip(S, S, RGBColor(0, 128, 0), grey, [](TBitmap& b, int x, TColor c) {
    Line(b, x + 3, 3, x + 7, 7, c);
    Line(b, x + 11, 3, x + 7, 7, c);
    Line(b, x + 7, 7, x + 7, 12, c);
  });
  pictures["LBHELP"] = Strip(S, S, RGBColor(0, 0, 160), grey, [](TBitmap& b, int x, TColor c) {
    Line(b, x + 4, 4, x + 6, 2, c);
    Line(b, x + 6, 2, x + 9, 2, c);
    Line(b, x + 9, 2, x + 10, 4, c);
    Line(b, x + 10, 4, x + 7, 7, c);
    Line(b, x + 7, 7, x + 7, 9, c);
    b.SetPixel(x + 7, 12, c);
  });
  pictures["LBCLOSE"] = Strip(S, S, RGBColor(128, 0, 0), grey, [](TBitmap& b, int x, TColor c) {
    Line(b, x + 3, 2, x + 11, 2, c);
    Line(b, x + 11, 2, x + 11, 12, c);
    Line(b, x + 3, 2, x + 3, 12, c);
    Line(b, x + 3, 12, x + 11, 12, c);
    b.SetPixel(x + 9, 7, c);
  });
  pictures["LBRETRY"] = Strip(S, S, RGBColor(0, 96, 160), grey, [](TBitmap& b, int x, TColor c) {
    Line(b, x + 4, 3, x + 10, 3, c);
    Line(b, x + 11, 4, x + 11, 10, c);
    Line(b, x + 10, 11, x + 4, 11, c);
    Line(b, x + 3, 10, x + 3, 7, c);
    Line(b, x + 1, 7, x + 5, 7, c);
    Line(b, x + 2, 8, x + 4, 8, c);
  });
  pictures["LBIGNORE"] = Strip(S, S, RGBColor(96, 96, 0), grey, [](TBitmap& b, int x, TColor c) {
    for (int i = 0; i < 3; ++i) Line(b, x + 3, 3 + 4 * i, x + 11, 3 + 4 * i, c);
    Line(b, x + 2, 12, x + 12, 2, c);
  });
  pictures["LBALL"] = Strip(S, S, RGBColor(0, 128, 0), grey, [](TBitmap& b, int x, TColor c) {
    // Three overlapping ticks, each three columns further right; the last ends at column 12 of 15.
    for (int i = 0; i < 3; ++i) {
      Line(b, x + 2 + 3 * i, 7, x + 4 + 3 * i, 10, c);
      Line(b, x + 4 + 3 * i, 10, x + 6 + 3 * i, 4, c);
    }
  });

  // The spin button's arrows: both, the upper one, the lower one, 7 x 9.
  const TColor ink = RGBColor(0, 0, 0);
  TBitmap both(7, 9, Key), up(7, 9, Key), down(7, 9, Key);
  // The upper arrow fills rows 0 to 3 and the lower one rows 5 to 8. The single-arrow pictures use
  // the same rows, so an arrow keeps its place when the pictures are exchanged.
  Triangle(both, 3, 0, 4, true, ink);
  Triangle(both, 3, 5, 4, false, ink);
  Triangle(up, 3, 0, 4, true, ink);
  Triangle(down, 3, 5, 4, false, ink);
  pictures["UpDownTriangles"] = both;
  pictures["UpOnlyTriangles"] = up;
  pictures["DownOnlyTriangles"] = down;
  return pictures;
}

}  // namespace

const TBitmap& LbPicture(std::string_view Name) {
  // Built on the first call and never changed afterwards, so returned references stay valid for
  // later use. The empty picture is static for the same reason.
  static const auto pictures = MakePictures();
  static const TBitmap none;
  const auto it = pictures.find(Name);
  return it == pictures.end() ? none : it->second;
}
