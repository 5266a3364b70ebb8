#include "ui/model/LayoutPicture.h"

void DrawLayoutPicture(TCanvas& canvas, int layout, const TRect& bounds) {
  TPanelRects rects{};
  const TRect client{0, 0, bounds.Right - bounds.Left - 1, bounds.Bottom - bounds.Top - 1};
  LayoutPanelRects(layout, rects, client);
  canvas.Pen.Color = RGBColor(0, 0, 0);
  canvas.Brush.Color = RGBColor(255, 255, 255);
  for (int i = 0; i < LayoutPanelCount(layout); ++i) {
    const TRect& r = rects[static_cast<std::size_t>(i)];
    // Neighbouring panels share their border line, so the picture stays crisp when small.
    canvas.Rectangle({bounds.Left + r.Left, bounds.Top + r.Top, bounds.Left + r.Right + 1, bounds.Top + r.Bottom + 1});
  }
}
