#pragma once
// The sweep activity gauge's picture: a short gradient bar whose leading edge sits at a
// percentage of the width, running right or left.

#include <cstdint>

#include "platform/Canvas.h"

enum TGaugeDirection : std::uint8_t { gdLeft, gdRight, gdBoth };
enum TBorderStyle : std::uint8_t { bsNone, bsSingle };

// The visible part of the bar inside a rectangle from Left to Right (exclusive).
struct TGaugeBar {
  int ColorStart = 0;  // colour index of the first drawn line
  int Length = 0;      // lines drawn; 0 draws nothing
  int Offset = 0;      // lines between the travel's start and the bar's tail
  friend bool operator==(const TGaugeBar&, const TGaugeBar&) = default;
};
TGaugeBar GaugeBar(int Percent, unsigned GaugeSize, int Left, int Right);

// Colour of line i of the bar: the base colour at its tail, 60 % of it at its leading edge.
TColor GaugeColor(TColor Color, unsigned GaugeSize, int i);

struct TGaugeLook {
  TColor Color = clBtnFace;
  bool Ctl3D = false;
  TBorderStyle BorderStyle = bsSingle;
  unsigned GaugeSize = 50;
  int Percent = 0;
  bool MovingRight = true;
};
// Paints a gauge of Width x Height; nothing for an empty size.
void PaintGauge(TCanvas& Canvas, int Width, int Height, const TGaugeLook& Look);
