/*
 * Prepares a captured picture for printing: the window colour that suits the palette, and a white
 * strip holding the stamp. PrintStampBand measures the strip's height, which DrawPrintStamp then
 * takes as its band.
 */
#include "ui/model/PrintServices.h"

#include "ui/model/Main.h"

TColor PrintWindowColor(TPrintPalette palette, TColor own) {
  switch (palette) {
    case TPrintPalette::Color: return TMain::FormColor;
    case TPrintPalette::Gray: return ColorToGray(TMain::FormColor);
    case TPrintPalette::BlackWhite: return RGBColor(255, 255, 255);
    case TPrintPalette::None: break;
  }
  return own;
}

int PrintStampBand(TCanvas& canvas, const std::string& stamp, bool on) {
  return on ? canvas.TextExtent(stamp).Height + 2 : 0;
}

void DrawPrintStamp(TCanvas& canvas, const std::string& stamp, int width, int band) {
  // The canvas keeps this brush and font colour after the call.
  canvas.Brush.Color = RGBColor(255, 255, 255);
  canvas.Brush.Style = TBrushStyle::Solid;
  canvas.FillRect({0, 0, width, band});
  canvas.Font.Color = RGBColor(0, 0, 0);
  canvas.TextOut(width - canvas.TextWidth(stamp), 0, stamp);
}
