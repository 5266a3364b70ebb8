#include "platform/Canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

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

namespace {

// Visits the pixels of the line from `from` up to, not including, `to`, one per step
// along the longer axis.
template <class Visit>
inline void WalkLine(TPoint from, TPoint to, Visit&& visit) {
  const int dx = std::abs(to.X - from.X);
  const int dy = -std::abs(to.Y - from.Y);
  const int sx = from.X < to.X ? 1 : -1;
  const int sy = from.Y < to.Y ? 1 : -1;
  const int steps = std::max(dx, -dy);
  int err = dx + dy;
  TPoint p = from;
  for (int k = 0; k < steps; ++k) {
    visit(p);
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
}

}  // namespace

std::vector<TPoint> LinePixels(TPoint from, TPoint to) {
  std::vector<TPoint> pixels;
  WalkLine(from, to, [&pixels](TPoint p) { pixels.push_back(p); });
  return pixels;
}

TPenStyle PenStyleOf(int style) {
  switch (style) {
    case 1:
      return TPenStyle::Dash;
    case 2:
      return TPenStyle::Dot;
    case 3:
      return TPenStyle::DashDot;
    default:
      return TPenStyle::Solid;
  }
}

namespace {

// On and off runs in pixels along the stroke, starting with an on run.
struct TDashPattern {
  const int* Runs = nullptr;
  int Count = 0;
  int Period = 0;
};

TDashPattern PatternOf(TPenStyle style) {
  static constexpr int dash[] = {18, 6};
  static constexpr int dot[] = {3, 3};
  static constexpr int dashDot[] = {9, 6, 3, 6};
  switch (style) {
    case TPenStyle::Dash:
      return {dash, 2, 24};
    case TPenStyle::Dot:
      return {dot, 2, 6};
    case TPenStyle::DashDot:
      return {dashDot, 4, 24};
    default:
      return {};
  }
}

bool PatternOn(const TDashPattern& pattern, int step) {
  if (pattern.Count == 0) return true;
  int at = step % pattern.Period;
  for (int i = 0; i < pattern.Count; ++i) {
    if (at < pattern.Runs[i]) return i % 2 == 0;
    at -= pattern.Runs[i];
  }
  return true;
}

}  // namespace

void StrokePixels(const TPoint* points, std::size_t count, const TPen& pen, std::vector<TPoint>& out) {
  if (pen.Style == TPenStyle::Clear || count < 2) return;
  const int width = std::clamp(pen.Width, 1, 3);
  const int before = (width - 1) / 2;  // rows added on the near side
  const int after = width / 2;         // rows added on the far side
  const TDashPattern pattern = PatternOf(pen.Style);
  if (pattern.Count == 0) {
    // Solid, the common case of long curves: the walk below, with every pixel counted
    // first (one per step along the longer axis) and written without a growth check.
    std::size_t total = 0;
    for (std::size_t i = 1; i < count; ++i)
      total += static_cast<std::size_t>(
          std::max(std::abs(points[i].X - points[i - 1].X), std::abs(points[i].Y - points[i - 1].Y)));
    const std::size_t at = out.size();
    out.resize(at + total * static_cast<std::size_t>(width));
    TPoint* o = out.data() + at;
    for (std::size_t i = 1; i < count; ++i) {
      const TPoint from = points[i - 1], to = points[i];
      const bool steep = std::abs(to.Y - from.Y) > std::abs(to.X - from.X);
      if (width == 1) {
        WalkLine(from, to, [&o](TPoint p) { *o++ = p; });
      } else {
        WalkLine(from, to, [&o, steep, before, after](TPoint p) {
          for (int w = -before; w <= after; ++w) *o++ = steep ? TPoint{p.X + w, p.Y} : TPoint{p.X, p.Y + w};
        });
      }
    }
    return;
  }
  int step = 0;
  for (std::size_t i = 1; i < count; ++i) {
    const TPoint from = points[i - 1], to = points[i];
    const bool steep = std::abs(to.Y - from.Y) > std::abs(to.X - from.X);
    WalkLine(from, to, [&](TPoint p) {
      if (!PatternOn(pattern, step++)) return;
      if (width == 1) {
        out.push_back(p);
      } else {
        for (int o = -before; o <= after; ++o) out.push_back(steep ? TPoint{p.X + o, p.Y} : TPoint{p.X, p.Y + o});
      }
    });
  }
}

void RectangleOutline(const TRect& r, const TPen& pen, std::vector<TRect>& bands, std::vector<TPoint>& pixels) {
  if (pen.Style == TPenStyle::Clear || IsRectEmpty(r)) return;
  const int l = r.Left, t = r.Top, rr = r.Right - 1, b = r.Bottom - 1;  // the frame's own rows and columns
  if (pen.Style != TPenStyle::Solid) {
    const TPoint path[5] = {{l, t}, {rr, t}, {rr, b}, {l, b}, {l, t}};
    if (rr == l || b == t) {
      // One row or column: the path would go there and back over the same pixels.
      const TPoint line[2] = {{l, t}, {rr + (rr == l && b != t ? 0 : 1), b + (b == t ? 0 : 1)}};
      StrokePixels(line, 2, pen, pixels);
      return;
    }
    StrokePixels(path, 5, pen, pixels);
    return;
  }
  const int width = std::clamp(pen.Width, 1, 3);
  const int lo = -(width - 1) / 2, hi = width / 2;
  bands.push_back({l + lo, t + lo, rr + hi + 1, t + hi + 1});
  bands.push_back({l + lo, b + lo, rr + hi + 1, b + hi + 1});
  bands.push_back({l + lo, t + lo, l + hi + 1, b + hi + 1});
  bands.push_back({rr + lo, t + lo, rr + hi + 1, b + hi + 1});
}

void ArcPixels(const TRect& box, TPoint start, TPoint end, std::vector<TPoint>& out) {
  if (IsRectEmpty(box)) return;
  const double cx = (box.Left + box.Right - 1) / 2.0, cy = (box.Top + box.Bottom - 1) / 2.0;
  const double a = (box.Right - box.Left - 1) / 2.0, b = (box.Bottom - box.Top - 1) / 2.0;
  // Column by column and row by row, so that steep and flat parts both stay connected.
  // A row pass point that the column pass already gave is left out: the rows of each
  // column are kept for that test, which is far cheaper than sorting the ring.
  const int columns = box.Right - box.Left;
  std::vector<TPoint> ring;
  ring.reserve(4 * static_cast<std::size_t>(columns) + 4 * static_cast<std::size_t>(box.Bottom - box.Top));
  std::vector<int> columnTop(static_cast<std::size_t>(columns)), columnBottom(static_cast<std::size_t>(columns));
  for (int x = box.Left; x < box.Right; ++x) {
    const double t = a > 0 ? (x - cx) / a : 0.0;
    const double d = b * std::sqrt(std::max(0.0, 1 - t * t));
    const int top = static_cast<int>(std::lround(cy - d)), bottom = static_cast<int>(std::lround(cy + d));
    columnTop[static_cast<std::size_t>(x - box.Left)] = top;
    columnBottom[static_cast<std::size_t>(x - box.Left)] = bottom;
    ring.push_back({x, top});
    if (bottom != top) ring.push_back({x, bottom});
  }
  const auto fromColumns = [&](int x, int y) {
    if (x < box.Left || x >= box.Right) return false;
    const auto i = static_cast<std::size_t>(x - box.Left);
    return columnTop[i] == y || columnBottom[i] == y;
  };
  for (int y = box.Top; y < box.Bottom; ++y) {
    const double t = b > 0 ? (y - cy) / b : 0.0;
    const double d = a * std::sqrt(std::max(0.0, 1 - t * t));
    const int left = static_cast<int>(std::lround(cx - d)), right = static_cast<int>(std::lround(cx + d));
    if (!fromColumns(left, y)) ring.push_back({left, y});
    if (right != left && !fromColumns(right, y)) ring.push_back({right, y});
  }
  if (start == end) {
    out.insert(out.end(), ring.begin(), ring.end());
    return;
  }
  // Angles on the screen grow counter-clockwise: y is flipped.
  const auto angle = [&](double x, double y) { return std::atan2(cy - y, x - cx); };
  constexpr double turn = 2 * std::numbers::pi;
  const double from = angle(start.X, start.Y);
  const auto sweep = [&](double theta) { return std::fmod(theta - from + 2 * turn, turn); };
  const double span = sweep(angle(end.X, end.Y));
  // Most pixels lie clearly on one side of the start and end rays: cross products decide
  // them, and the angles are worked out only for the few near a ray, so that those come
  // out exactly as the angles say.
  const double sx = start.X - cx, sy = cy - start.Y, ex = end.X - cx, ey = cy - end.Y;
  const auto cross = [](double ax, double ay, double bx, double by) { return ax * by - ay * bx; };
  const auto clear = [](double c, double ax, double ay, double bx, double by) {
    return std::fabs(c) > 1e-9 * (std::fabs(ax) + std::fabs(ay)) * (std::fabs(bx) + std::fabs(by));
  };
  const double se = cross(sx, sy, ex, ey);
  const bool seClear = clear(se, sx, sy, ex, ey);
  for (const TPoint& p : ring) {
    const double px = p.X - cx, py = cy - p.Y;
    const double sp = cross(sx, sy, px, py), pe = cross(px, py, ex, ey);
    if (seClear && clear(sp, sx, sy, px, py) && clear(pe, px, py, ex, ey)) {
      // Positive: within half a turn counter-clockwise of the start ray.
      const bool pFirstHalf = sp > 0, eFirstHalf = se > 0;
      const bool inside = pFirstHalf != eFirstHalf ? pFirstHalf : pe > 0;
      if (inside) out.push_back(p);
      continue;
    }
    if (sweep(angle(p.X, p.Y)) <= span) out.push_back(p);
  }
}

bool DrawEmptyText(std::string_view text, TRect& r, unsigned flags) {
  if (!text.empty()) return false;
  if (flags & dtCalcRect) {
    r.Right = r.Left;
    r.Bottom = r.Top;
  }
  return true;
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
