#pragma once
// Rows of a 100 x 30 modern key in the face colour RGB(216, 212, 200) at x = 50, worked
// out by hand: the gradient bands are A + (B - A) x i / 31 truncated, a later band wins a
// shared row, and the bevel swaps when pressed. The recording canvas and the QPainter
// canvas must both paint them.

#include "platform/Canvas.h"

struct TModernKeyRow {
  bool Down;
  int Y;
  TColor Expected;
};

inline constexpr TModernKeyRow ModernKeyRows[] = {
    {false, 0, RGBColor(86, 84, 80)},     {false, 1, RGBColor(255, 255, 250)},
    {false, 9, RGBColor(195, 191, 181)},  {false, 10, RGBColor(195, 191, 181)},
    {false, 11, RGBColor(198, 194, 184)}, {false, 27, RGBColor(237, 233, 220)},
    {false, 28, RGBColor(151, 148, 140)}, {false, 29, RGBColor(86, 84, 80)},
    {true, 0, RGBColor(86, 84, 80)},      {true, 1, RGBColor(151, 148, 140)},
    {true, 11, RGBColor(195, 191, 181)},  {true, 12, RGBColor(198, 194, 184)},
    {true, 28, RGBColor(255, 255, 250)},
};
