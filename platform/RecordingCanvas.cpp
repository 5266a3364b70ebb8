#include "platform/RecordingCanvas.h"

#include <algorithm>

namespace {

bool Inside(const TRect& r, int x, int y) { return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom; }

bool OnLine(TPoint from, TPoint to, int x, int y) {
  for (const TPoint& p : LinePixels(from, to)) {
    if (p.X == x && p.Y == y) return true;
  }
  return false;
}

// Even-odd rule at the pixel's centre.
bool InsidePolygon(const std::vector<TPoint>& pts, int x, int y) {
  const double px = x + 0.5, py = y + 0.5;
  bool inside = false;
  for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
    const double xi = pts[i].X, yi = pts[i].Y, xj = pts[j].X, yj = pts[j].Y;
    if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

bool OnPolygonEdge(const std::vector<TPoint>& pts, int x, int y) {
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const TPoint a = pts[i], b = pts[(i + 1) % pts.size()];
    if ((b.X == x && b.Y == y) || OnLine(a, b, x, y)) return true;
  }
  return false;
}

// The straight parts of a rounded outline, and the interior less the corner squares.
bool OnRoundOutline(const TRect& r, TSize corner, int x, int y) {
  const int cx = corner.Width / 2, cy = corner.Height / 2;
  const bool alongX = x >= r.Left + cx && x <= r.Right - 1 - cx;
  const bool alongY = y >= r.Top + cy && y <= r.Bottom - 1 - cy;
  return ((y == r.Top || y == r.Bottom - 1) && alongX) || ((x == r.Left || x == r.Right - 1) && alongY);
}

bool InsideRoundInterior(const TRect& r, TSize corner, int x, int y) {
  if (x <= r.Left || x >= r.Right - 1 || y <= r.Top || y >= r.Bottom - 1) return false;
  const int cx = corner.Width / 2, cy = corner.Height / 2;
  const bool nearX = x < r.Left + cx || x > r.Right - 1 - cx;
  const bool nearY = y < r.Top + cy || y > r.Bottom - 1 - cy;
  return !(nearX && nearY);
}

}  // namespace

TCanvasRecord& TRecordingCanvas::Add(TCanvasOp op) {
  TCanvasRecord& rec = Log.emplace_back();
  rec.Op = op;
  rec.Pen = Pen;
  rec.Brush = Brush;
  rec.Font = Font;
  return rec;
}

void TRecordingCanvas::FillRect(const TRect& r) { Add(TCanvasOp::FillRect).Rect = Device(r); }

void TRecordingCanvas::Rectangle(const TRect& r) { Add(TCanvasOp::Rectangle).Rect = Device(r); }

void TRecordingCanvas::RoundRect(const TRect& r, int cornerWidth, int cornerHeight) {
  TCanvasRecord& rec = Add(TCanvasOp::RoundRect);
  rec.Rect = Device(r);
  rec.Corner = {cornerWidth, cornerHeight};
}

void TRecordingCanvas::Polygon(const std::vector<TPoint>& points) {
  TCanvasRecord& rec = Add(TCanvasOp::Polygon);
  for (const TPoint& p : points) rec.Points.push_back(Device(p));
}

void TRecordingCanvas::DrawLine(TPoint from, TPoint to) {
  Add(TCanvasOp::Line).Rect = {from.X, from.Y, to.X, to.Y};
}

TSize TRecordingCanvas::TextExtent(std::string_view text) { return {CharacterCount(text) * CharWidth, LineHeight}; }

void TRecordingCanvas::TextOut(int x, int y, std::string_view text) {
  TCanvasRecord& rec = Add(TCanvasOp::TextOut);
  const TPoint at = Device(TPoint{x, y});
  rec.Rect = {at.X, at.Y, at.X + CharacterCount(text) * CharWidth, at.Y + LineHeight};
  rec.Text = text;
}

int TRecordingCanvas::DrawText(std::string_view text, TRect& r, unsigned flags) {
  if (text.empty()) {
    if (flags & dtCalcRect) {
      r.Right = r.Left;
      r.Bottom = r.Top;
    }
    return 0;
  }
  const bool single = (flags & dtSingleLine) != 0;
  const auto lines = single ? std::vector<std::string>{std::string(text)}
                            : WrapText(text, r.Right - r.Left, (flags & dtWordBreak) != 0,
                                       [this](const std::string& s) { return CharacterCount(s) * CharWidth; });
  int widest = 0;
  for (const std::string& line : lines) widest = std::max(widest, CharacterCount(line) * CharWidth);
  const int height = static_cast<int>(lines.size()) * LineHeight;
  if (flags & dtCalcRect) {
    r.Right = r.Left + widest;
    r.Bottom = r.Top + height;
    return height;
  }
  TCanvasRecord& rec = Add(TCanvasOp::DrawText);
  rec.Rect = Device(r);
  rec.Text = text;
  rec.Flags = flags;
  return height;
}

void TRecordingCanvas::Draw(int x, int y, const TBitmap& bitmap) {
  TCanvasRecord& rec = Add(TCanvasOp::Draw);
  const TPoint at = Device(TPoint{x, y});
  rec.Rect = {at.X, at.Y, at.X + bitmap.Width(), at.Y + bitmap.Height()};
  rec.Bitmap = bitmap;
}

std::vector<TCanvasRecord> TRecordingCanvas::RecordsOf(TCanvasOp op) const {
  std::vector<TCanvasRecord> out;
  std::copy_if(Log.begin(), Log.end(), std::back_inserter(out), [op](const TCanvasRecord& r) { return r.Op == op; });
  return out;
}

std::optional<TColor> TRecordingCanvas::PixelAt(int x, int y) const {
  std::optional<TColor> colour;
  const auto brush = [&](const TCanvasRecord& rec) {
    if (rec.Brush.Style == TBrushStyle::Solid) colour = ColorToRGB(rec.Brush.Color);
  };
  const auto pen = [&](const TCanvasRecord& rec) {
    if (rec.Pen.Style == TPenStyle::Solid) colour = ColorToRGB(rec.Pen.Color);
  };
  for (const TCanvasRecord& rec : Log) {
    const TRect& r = rec.Rect;
    switch (rec.Op) {
      case TCanvasOp::FillRect:
        if (Inside(r, x, y)) brush(rec);
        break;
      case TCanvasOp::Rectangle:
        if (!Inside(r, x, y)) break;
        if (rec.Pen.Style == TPenStyle::Solid && (x == r.Left || x == r.Right - 1 || y == r.Top || y == r.Bottom - 1))
          pen(rec);
        else
          brush(rec);
        break;
      case TCanvasOp::RoundRect:
        if (rec.Pen.Style == TPenStyle::Solid && OnRoundOutline(r, rec.Corner, x, y))
          pen(rec);
        else if (InsideRoundInterior(r, rec.Corner, x, y))
          brush(rec);
        break;
      case TCanvasOp::Polygon:
        if (rec.Points.empty()) break;
        if (rec.Pen.Style == TPenStyle::Solid && OnPolygonEdge(rec.Points, x, y))
          pen(rec);
        else if (InsidePolygon(rec.Points, x, y))
          brush(rec);
        break;
      case TCanvasOp::Line:
        if (OnLine({r.Left, r.Top}, {r.Right, r.Bottom}, x, y)) pen(rec);
        break;
      case TCanvasOp::Draw:
        if (Inside(r, x, y)) {
          const TBitmap& b = rec.Bitmap;
          const TColor c = b.Pixel(x - r.Left, y - r.Top);
          if (!b.Transparent || c != b.TransparentColor()) colour = ColorToRGB(c);
        }
        break;
      case TCanvasOp::TextOut:
      case TCanvasOp::DrawText:
        break;
    }
  }
  return colour;
}
