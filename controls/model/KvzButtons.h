#pragma once
// The face painter of the soft keys, title keys and scroll keys: every shade of a face
// comes from one face colour by percentages, so a key of any colour gets consistent light
// and shadow, and the text colour follows the face's brightness.

#include <cstdint>
#include <string>

#include "platform/Canvas.h"

enum TKvzButtonStyle : std::uint8_t { bsNormal, bsEmbossed, bsModern };
enum TBreakType : std::uint8_t { btNone, btTop, btBottom, btBoth };

// Rows of a key of Height between the separator strips its break shows (a break the
// key's BreakHide names stays hidden); each strip is KvzSeparatorHeight high.
inline constexpr int KvzSeparatorHeight = 2;
struct TKvzFaceBand {
  bool Top = false;
  bool Bottom = false;
  int FaceTop = 0;
  int FaceHeight = 0;
};
TKvzFaceBand KvzFaceBand(TBreakType Break, TBreakType BreakHide, int Height);

// Each of red, green and blue (system colours resolved) times Percent / 100, truncated
// and limited to 0..255.
TColor ColorProcent(TColor Color, int Percent);

// Paints a face of Width x Height at the canvas origin and returns the sub-caption box
// (all zero when SubCaption is empty or nothing was painted). The canvas's brush is the
// parent's background on entry. Pen, brush and font are left changed.
TRect KvzPaintButton(TCanvas& Canvas, int Width, int Height, int NumGlyphs, const TBitmap& Glyph, bool Down,
                     bool Enabled, bool WordWrap, bool Link, bool BackLink, TKvzButtonStyle Style, TColor Color,
                     const TFont& Font, const std::string& Caption, const std::string& SubCaption, int Margin,
                     int Spacing, bool Checked, bool Radio);

// Thirty-two horizontal bands from A at the top to exactly B in the last one over
// (left, top, right, bottom); the pen is off while filling and restored.
void Gradient(TCanvas& canvas, TColor a, TColor b, int left, int top, int right, int bottom);

// An embossed triangle with its tip at (X, Y), pointing right or left, Size pixels from
// tip to base and from the centre line to each corner. Pen and brush colours are restored.
void EmbTriangle(TCanvas& Canvas, bool Right, int X, int Y, int Size, TColor Color);

// The pictures the keys draw, made in code; each is transparent by its bottom-left pixel.
enum class TKeyPicture : std::uint8_t { UpTriangle, DownTriangle, BulletDark, BulletBright, MarkDark, MarkBright };
const TBitmap& KeyPicture(TKeyPicture picture);
