#pragma once
// The painter of the styled buttons (the editors' spin button and the push button), their
// colour presets and the pictures they draw. It follows the soft-key painter's scheme
// (shaded edges, the 32-band gradient, a rounded modern frame), so both families look
// alike.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Canvas.h"

// No special colour (in ColorWhenDown and HotTrackColor).
inline constexpr TColor clNone = 0x1FFFFFFF;

enum TLbColorStyle : std::uint8_t {
  lcsCustom, lcsAlpha, lcsAlphaFlat1, lcsAlphaFlat2, lcsGold, lcsChrome, lcsBlue, lcsRed,
  lcsUltraFlat1, lcsUltraFlat2, lcsAqua
};

// Scoped: the soft keys' style already owns the unscoped names.
enum class TLbButtonStyle : std::uint8_t { bsNormal, bsEmbossed, bsModern };
using TLbSpeedButtonStyle = TLbButtonStyle;

// Where the picture stands relative to the caption.
enum TLbButtonLayout : std::uint8_t { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
using TLbSpeedButtonLayout = TLbButtonLayout;

enum TAlignment : std::uint8_t { taLeftJustify, taRightJustify, taCenter };

enum TLbButtonKind : std::uint8_t { bkCustom, bkOK, bkCancel, bkHelp, bkYes, bkNo, bkClose, bkAbort, bkRetry, bkIgnore, bkAll };

// Writes the preset's colours and flags; lcsCustom writes nothing.
void GetPreDefinedColors(TLbColorStyle Style, TColor& Color, TColor& LightColor, TColor& ShadowColor,
                         TColor& ColorWhenDown, TColor& HotTrackColor, bool& Flat, bool& Modern);

// The face colour: the down colour while pressed, else the hot-track colour while hot,
// else the colour; clNone in either means none.
TColor LbFaceColor(TColor Color, TColor ColorWhenDown, TColor HotTrackColor, bool Hot, bool Pressed);

// The 1-based picture of a strip of NumGlyphs: 2 disabled, 4 hot with four pictures, 3
// pressed with three (over hot), else 1; a picture past the strip gives 1.
int LbGlyphIndex(int NumGlyphs, bool Enabled, bool Hot, bool Pressed);

struct TLbButtonFace {
  int Width = 100;
  int Height = 23;
  int NumGlyphs = 0;
  TBitmap Glyph;
  bool Down = false;
  bool Hot = false;
  bool SkipFace = false;
  bool Enabled = true;
  bool Flat = false;
  bool WordWrap = false;
  bool DropDownArrow = false;
  TLbButtonStyle Style = TLbButtonStyle::bsNormal;
  TColor Color = clBtnFace;
  TColor ColorWhenDown = clNone;
  TColor HotTrackColor = clNone;
  TColor LightColor = RGBColor(255, 255, 255);
  TColor ShadowColor = RGBColor(0, 0, 0);
  TFont Font;
  TLbButtonLayout Layout = blGlyphLeft;
  std::string Caption;
  TAlignment Alignment = taCenter;
  int Spacing = 1;
  int Margin = 2;
};

// Where caption and picture go, the canvas measuring the text in the button's font.
struct TLbContentPlace {
  std::string Caption;  // cut to fit unless word wrap
  int TextLeft = 0;
  int TextTop = 0;
  int TextWidth = 0;   // the width the caption is laid out in
  int TextHeight = 0;
  int GlyphLeft = 0;
  int GlyphTop = 0;
  int GlyphWidth = 0;  // one picture
  int GlyphHeight = 0;
};
TLbContentPlace LbContentPlace(TCanvas& Canvas, const TLbButtonFace& Face);

// Paints the whole button at the canvas origin; the canvas's brush is the parent's
// background on entry. Pen, brush and font are left changed.
void LbPaintButton(TCanvas& Canvas, const TLbButtonFace& Face);

// The pictures of the family, drawn in code: "LBARROW", the two-picture strips "LBOK",
// "LBCANCEL", "LBHELP", "LBYES", "LBNO", "LBCLOSE", "LBABORT", "LBRETRY", "LBIGNORE",
// "LBALL", and the spin button's "UpDownTriangles", "UpOnlyTriangles",
// "DownOnlyTriangles". Each is transparent by its bottom-left pixel; an unknown name gives
// an empty picture.
const TBitmap& LbPicture(std::string_view Name);
