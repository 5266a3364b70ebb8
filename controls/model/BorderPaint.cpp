/*
 * Paints a bordered panel in layers: the face, then nested lines whose colour shifts a step
 * further with each line, then an optional black outline. ShiftColor supplies each next colour
 * from the one before it, so the steps add up until a channel reaches 0 or 255.
 */
#include "controls/model/BorderPaint.h"

#include <algorithm>
#include <cstdint>

TColor ShiftColor(TColor c, int Step) {
  const TColor rgb = ColorToRGB(c);
  // The sum is made in 64 bits, so a Step near the limits of int cannot overflow before it is
  // clamped.
  const auto shift = [Step](int channel) {
    return static_cast<int>(std::clamp<std::int64_t>(static_cast<std::int64_t>(channel) + Step, 0, 255));
  };
  return RGBColor(shift(GetRValue(rgb)), shift(GetGValue(rgb)), shift(GetBValue(rgb)));
}

void PaintBorder(TCanvas& Canvas, int Width, int Height, const TBorderLook& Look) {
  if (Width <= 0 || Height <= 0) return;
  const int W = Width, H = Height;
  Canvas.Brush.Style = TBrushStyle::Solid;
  Canvas.Brush.Color = ColorToRGB(Look.Warning ? Look.WarningColor : Look.Color);
  Canvas.FillRect({0, 0, W, H});
  Canvas.Pen.Style = TPenStyle::Solid;
  Canvas.Pen.Width = 1;

  const auto topLeft = [&](int d) {
    Canvas.MoveTo(d, H - d);
    Canvas.LineTo(d, d);
    Canvas.LineTo(W, d);
  };
  const auto bottomRight = [&](int d) {
    Canvas.MoveTo(W - d - 1, d);
    Canvas.LineTo(W - d - 1, H - d - 1);
    Canvas.LineTo(d, H - d - 1);
  };
  const int n = Look.BorderWidthNew;
  if (n > 0) {
    // Widened before the negation, since the lowest int has no positive counterpart.
    const long long light = Look.BorderLight, dark = -static_cast<long long>(Look.BorderDark);
    const auto step = [](long long s) { return static_cast<int>(std::clamp<long long>(s, -255, 255)); };
    const bool up = Look.BorderDirection == bdUp;
    TColor c = ColorToRGB(Look.Color);
    // Runs n + 1 times. A raised border goes from the inside out: with n = 1, light 25 and a
    // channel of 192, the line at offset 1 gets 217 and the outer one 242. A sunken border starts
    // at the edge.
    for (int i = 0; i <= n; ++i) {
      const int d = up ? n - i : i;
      c = ShiftColor(c, step(up ? light : dark));
      Canvas.Pen.Color = c;
      topLeft(d);
    }
    c = ColorToRGB(Look.Color);
    for (int i = 0; i <= n; ++i) {
      const int d = up ? n - i : i;
      c = ShiftColor(c, step(up ? dark : light));
      Canvas.Pen.Color = c;
      bottomRight(d);
    }
  }
  // Drawn last, so it replaces the outermost line of both series.
  if (Look.BorderFrameShow) {
    Canvas.Pen.Color = RGBColor(0, 0, 0);
    Canvas.MoveTo(0, 0);
    Canvas.LineTo(W - 1, 0);
    Canvas.LineTo(W - 1, H - 1);
    Canvas.LineTo(0, H - 1);
    Canvas.LineTo(0, 0);
  }
}
