/*
 * Paints a percentage gauge as a band of one-pixel vertical lines, shaded from the gauge's colour
 * towards a darker one. PaintGauge draws the border and fills the background, then asks GaugeBar
 * which columns to draw and GaugeColor for the shade of each.
 */
#include "controls/model/GaugePaint.h"

#include <algorithm>
#include <cmath>

// The band ends where the percentage does, and its last column has colour index GaugeSize - 1.
// With Left 0, Right 99 and Percent 60, a is 100 and p is 60: GaugeSize 20 gives 20 columns after
// skipping 40, while GaugeSize 80 gives 60 columns starting at colour 20.
TGaugeBar GaugeBar(int Percent, unsigned GaugeSize, int Left, int Right) {
  const int a = Right - Left + 1;
  if (a <= 0) return {};
  const int p = std::min(static_cast<int>(std::trunc(std::clamp(Percent, 0, 100) * static_cast<double>(a) / 100 + 0.5)), a);
  if (GaugeSize < static_cast<unsigned>(p)) {
    const int size = static_cast<int>(GaugeSize);
    return {0, size, p - size};
  }
  if (p == 0) return {};
  return {static_cast<int>(GaugeSize) - p, p, 0};
}

TColor GaugeColor(TColor Color, unsigned GaugeSize, int i) {
  const TColor base = ColorToRGB(Color);
  const auto target = [](int channel) { return channel * 60 / 100; };
  // A single step has no span to divide by, so it takes the end colour.
  if (GaugeSize < 2)
    return RGBColor(target(GetRValue(base)), target(GetGValue(base)), target(GetBValue(base)));
  // Signed, because the channel difference below is zero or negative and would wrap in unsigned
  // arithmetic. Channel 200 with GaugeSize 5 runs 200, 180, 160, 140, 120.
  const long long span = static_cast<long long>(GaugeSize) - 1;
  const auto step = [&](int channel) {
    return static_cast<int>(channel + (static_cast<long long>(target(channel)) - channel) * i / span);
  };
  return RGBColor(step(GetRValue(base)), step(GetGValue(base)), step(GetBValue(base)));
}

void PaintGauge(TCanvas& Canvas, int Width, int Height, const TGaugeLook& Look) {
  if (Width <= 0 || Height <= 0) return;
  TRect r{0, 0, Width, Height};
  Canvas.Pen.Style = TPenStyle::Solid;
  Canvas.Pen.Width = 1;
  if (Look.BorderStyle == bsSingle) {
    const auto edge = [&](TColor topLeft, TColor bottomRight, const TRect& e) {
      Canvas.Pen.Color = topLeft;
      Canvas.MoveTo(e.Left, e.Bottom - 1);
      Canvas.LineTo(e.Left, e.Top);
      Canvas.LineTo(e.Right, e.Top);
      Canvas.Pen.Color = bottomRight;
      Canvas.MoveTo(e.Right - 1, e.Top + 1);
      Canvas.LineTo(e.Right - 1, e.Bottom - 1);
      Canvas.MoveTo(e.Left, e.Bottom - 1);
      Canvas.LineTo(e.Right, e.Bottom - 1);
    };
    if (Look.Ctl3D) {
      edge(ColorToRGB(clBtnShadow), ColorToRGB(clBtnHighlight), r);
      edge(ColorToRGB(cl3DDkShadow), ColorToRGB(cl3DLight), {1, 1, Width - 1, Height - 1});
    } else {
      edge(RGBColor(0, 0, 0), RGBColor(0, 0, 0), r);
    }
    r = {1, 1, Width - 1, Height - 1};
  }
  Canvas.Brush.Style = TBrushStyle::Solid;
  Canvas.Brush.Color = ColorToRGB(Look.Color);
  Canvas.FillRect(r);

  const TGaugeBar bar = GaugeBar(Look.Percent, Look.GaugeSize, r.Left, r.Right);
  for (int k = 0; k < bar.Length; ++k) {
    // Both directions share the same bar; moving left mirrors it by counting down from the right
    // edge.
    const int x = Look.MovingRight ? r.Left + bar.Offset + k - 1 : r.Right - bar.Offset - k;
    Canvas.Pen.Color = GaugeColor(Look.Color, Look.GaugeSize, bar.ColorStart + k);
    Canvas.MoveTo(x, r.Top);
    Canvas.LineTo(x, r.Bottom);
  }
}
