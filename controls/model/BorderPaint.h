#pragma once
// The bordered panel's picture: its face and a frame of nested lines, lighter on one pair
// of edges and darker on the other.

#include <cstdint>

#include "platform/Canvas.h"

enum TBorderDirection : std::uint8_t { bdUp, bdDown };

struct TBorderLook {
  TColor Color = clBtnFace;
  TColor WarningColor = clBtnFace;
  bool Warning = false;
  int BorderWidthNew = 1;
  bool BorderFrameShow = false;
  int BorderLight = 25;
  int BorderDark = 50;
  TBorderDirection BorderDirection = bdUp;
};

// Colour c with Step added to each of red, green and blue, limited to 0..255.
TColor ShiftColor(TColor c, int Step);

// Paints a panel of Width x Height; nothing for an empty size. Each series of lines starts
// from the panel's colour, so the light edges stay lighter and the dark edges darker than
// the face whatever the steps.
void PaintBorder(TCanvas& Canvas, int Width, int Height, const TBorderLook& Look);
