#include "platform/Canvas.h"

#include <cstdlib>

TBitmap::TBitmap(int width, int height, TColor fill)
    : W(width > 0 ? width : 0), H(height > 0 ? height : 0), Pixels(static_cast<std::size_t>(W) * H, fill) {}

TColor TBitmap::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= W || y >= H) return RGBColor(0, 0, 0);
  return Pixels[static_cast<std::size_t>(y) * W + x];
}

void TBitmap::SetPixel(int x, int y, TColor color) {
  if (x < 0 || y < 0 || x >= W || y >= H) return;
  Pixels[static_cast<std::size_t>(y) * W + x] = color;
}

void TCanvas::LineTo(int x, int y) {
  const TPoint to{x, y};
  if (Pen.Style != TPenStyle::Clear) DrawLine(Device(PenPos), Device(to));
  PenPos = to;
}

std::vector<TPoint> LinePixels(TPoint from, TPoint to) {
  std::vector<TPoint> pixels;
  const int dx = std::abs(to.X - from.X);
  const int dy = -std::abs(to.Y - from.Y);
  const int sx = from.X < to.X ? 1 : -1;
  const int sy = from.Y < to.Y ? 1 : -1;
  int err = dx + dy;
  TPoint p = from;
  while (p != to) {
    pixels.push_back(p);
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      p.X += sx;
    }
    if (e2 <= dx) {
      err += dx;
      p.Y += sy;
    }
  }
  return pixels;
}

namespace {
bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
}  // namespace

std::string DropLastCharacter(std::string_view text) {
  if (text.empty()) return {};
  std::size_t end = text.size() - 1;
  while (end > 0 && IsContinuationByte(text[end])) --end;
  return std::string(text.substr(0, end));
}

int CharacterCount(std::string_view text) {
  int count = 0;
  for (char c : text) {
    if (!IsContinuationByte(c)) ++count;
  }
  return count;
}
