/*
 * Logs drawing calls as TCanvasRecords and repaints the log pixel by pixel on request. A drawing
 * method takes a record from Add, which snapshots the pen, brush, font and clip, then fills in the
 * geometry. PixelAt and Replay both run ReplayRecords and differ in the area they pass and in what
 * their put callback does with a colour. A layer draws into a recorder of its own; DrawLayer
 * copies that log into the parent's record, and the replay recurses into it.
 */
#include "platform/RecordingCanvas.h"

#include <algorithm>

namespace {

// Right and Bottom are exclusive, so {x, y, x + 1, y + 1} holds exactly one pixel; PixelAt depends
// on that.
bool Inside(const TRect& r, int x, int y) { return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom; }

bool OnLine(TPoint from, TPoint to, int x, int y) {
  for (const TPoint& p : LinePixels(from, to)) {
    if (p.X == x && p.Y == y) return true;
  }
  return false;
}

// Even-odd rule at the pixel's centre.
bool InsidePolygon(const std::vector<TPoint>& pts, int x, int y) {
  // Vertices are whole numbers and the centre is at a half, so py never equals a vertex's y. An
  // edge that passes the first test therefore has yi != yj, and the division is never by zero.
  const double px = x + 0.5, py = y + 0.5;
  bool inside = false;
  // With no points j wraps around, but the loop body never runs. For the square (0,0) (4,0) (4,4)
  // (0,4), pixel (1,1) has only the right edge beyond it, one toggle, inside; pixel (4,1) has
  // none, outside.
  for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
    const double xi = pts[i].X, yi = pts[i].Y, xj = pts[j].X, yj = pts[j].Y;
    if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

bool OnPolygonEdge(const std::vector<TPoint>& pts, int x, int y) {
  for (std::size_t i = 0; i < pts.size(); ++i) {
    // The modulo joins the last point to the first. The end point b is tested by itself, so a
    // vertex counts whether or not LinePixels yields it.
    const TPoint a = pts[i], b = pts[(i + 1) % pts.size()];
    if ((b.X == x && b.Y == y) || OnLine(a, b, x, y)) return true;
  }
  return false;
}

// The straight parts of a rounded outline, and the interior less the corner squares.
bool OnRoundOutline(const TRect& r, TSize corner, int x, int y) {
  // The corner is a full width and height, halved here. For r {0,0,20,10} and corner 6 x 4, the
  // top and bottom rows are drawn for x 3 to 16 and the side columns for y 2 to 7.
  const int cx = corner.Width / 2, cy = corner.Height / 2;
  const bool alongX = x >= r.Left + cx && x <= r.Right - 1 - cx;
  const bool alongY = y >= r.Top + cy && y <= r.Bottom - 1 - cy;
  return ((y == r.Top || y == r.Bottom - 1) && alongX) || ((x == r.Left || x == r.Right - 1) && alongY);
}

bool InsideRoundInterior(const TRect& r, TSize corner, int x, int y) {
  // The outermost ring belongs to the outline, so it is never interior, whatever the pen.
  if (x <= r.Left || x >= r.Right - 1 || y <= r.Top || y >= r.Bottom - 1) return false;
  const int cx = corner.Width / 2, cy = corner.Height / 2;
  const bool nearX = x < r.Left + cx || x > r.Right - 1 - cx;
  const bool nearY = y < r.Top + cy || y > r.Bottom - 1 - cy;
  return !(nearX && nearY);
}

}  // namespace

// The reference points into Log and holds only until the next Add, which may reallocate the
// vector. Fill the record in before adding another.
TCanvasRecord& TRecordingCanvas::Add(TCanvasOp op) {
  TCanvasRecord& rec = Log.emplace_back();
  rec.Op = op;
  rec.Pen = Pen;
  rec.Brush = Brush;
  rec.Font = Font;
  rec.Clip = GetClipRect();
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
  // The rectangle is the text's background cell: three characters at the default pitch give 18 x
  // 13. The replay fills it when the brush is solid.
  rec.Rect = {at.X, at.Y, at.X + CharacterCount(text) * CharWidth, at.Y + LineHeight};
  rec.Text = text;
}

int TRecordingCanvas::DrawText(std::string_view text, TRect& r, unsigned flags) {
  // Text that DrawEmptyText handles leaves no record and returns height 0.
  if (DrawEmptyText(text, r, flags)) return 0;
  const bool single = (flags & dtSingleLine) != 0;
  const auto lines = single ? std::vector<std::string>{std::string(text)}
                            : WrapText(text, r.Right - r.Left, (flags & dtWordBreak) != 0,
                                       [this](const std::string& s) { return CharacterCount(s) * CharWidth; });
  int widest = 0;
  for (const std::string& line : lines) widest = std::max(widest, CharacterCount(line) * CharWidth);
  const int height = static_cast<int>(lines.size()) * LineHeight;
  // A measuring call changes only the caller's rectangle and records nothing. "Hello" on a single
  // line at the default pitch sets Right to Left + 30 and Bottom to Top + 13.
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

namespace {

// Calls put(x + dx, y + dy, colour) for every pixel (x, y) of `clip` that the records
// paint, in order. Layers recurse with the same `put`, shifted.
template <class Put>
void ReplayRecords(const TCanvasRecords& log, const TRect& area, int dx, int dy, Put& put) {
  std::vector<TPoint> pixels;
  TRect clip = area;  // the area less the clip of the record being replayed
  // Visits the part of r inside the current clip; when they don't overlap the loops run zero
  // times. It captures clip by reference, so it follows the record being replayed.
  const auto each = [&](const TRect& r, auto&& fn) {
    const int l = std::max(r.Left, clip.Left), t = std::max(r.Top, clip.Top);
    const int rr = std::min(r.Right, clip.Right), b = std::min(r.Bottom, clip.Bottom);
    for (int y = t; y < b; ++y)
      for (int x = l; x < rr; ++x) fn(x, y);
  };
  const auto putPixels = [&](TColor colour) {
    for (const TPoint& p : pixels)
      if (Inside(clip, p.X, p.Y)) put(p.X + dx, p.Y + dy, colour);
  };
  for (const TCanvasRecord& rec : log) {
    // Start again from the whole area, or one record's clip would also narrow those after it.
    clip = area;
    if (rec.Clip)
      clip = {std::max(area.Left, rec.Clip->Left), std::max(area.Top, rec.Clip->Top),
              std::min(area.Right, rec.Clip->Right), std::min(area.Bottom, rec.Clip->Bottom)};
    const TRect& r = rec.Rect;
    const bool brush = rec.Brush.Style == TBrushStyle::Solid;
    const bool pen = rec.Pen.Style == TPenStyle::Solid;
    const TColor brushColour = ColorToRGB(rec.Brush.Color), penColour = ColorToRGB(rec.Pen.Color);
    pixels.clear();
    switch (rec.Op) {
      case TCanvasOp::FillRect:
        if (brush) each(r, [&](int x, int y) { put(x + dx, y + dy, brushColour); });
        break;
      case TCanvasOp::Rectangle: {
        if (brush) {
          // Any pen but Clear keeps the fill one pixel off the edge, even a pen that isn't Solid.
          // For {0,0,10,10} the fill covers 0 to 9 with a Clear pen and 1 to 8 otherwise.
          const TRect inside = rec.Pen.Style == TPenStyle::Clear ? r : TRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
          each(inside, [&](int x, int y) { put(x + dx, y + dy, brushColour); });
        }
        std::vector<TRect> bands;
        RectangleOutline(r, rec.Pen, bands, pixels);
        for (const TRect& band : bands) each(band, [&](int x, int y) { put(x + dx, y + dy, penColour); });
        putPixels(penColour);
        break;
      }
      case TCanvasOp::RoundRect:
        each(r, [&](int x, int y) {
          // The outline is tested first, so the pen wins where both would paint. Without a solid
          // pen the pixel falls to the brush test.
          if (pen && OnRoundOutline(r, rec.Corner, x, y))
            put(x + dx, y + dy, penColour);
          else if (brush && InsideRoundInterior(r, rec.Corner, x, y))
            put(x + dx, y + dy, brushColour);
        });
        break;
      case TCanvasOp::Polygon: {
        if (rec.Points.empty()) break;
        // The + 1 makes the exclusive right and bottom edges take in the outermost vertices: (2,2)
        // (6,2) (2,5) give {2,2,7,6}. Without it the last column and row of the outline would be
        // lost.
        TRect box{rec.Points[0].X, rec.Points[0].Y, rec.Points[0].X + 1, rec.Points[0].Y + 1};
        for (const TPoint& p : rec.Points)
          box = {std::min(box.Left, p.X), std::min(box.Top, p.Y), std::max(box.Right, p.X + 1), std::max(box.Bottom, p.Y + 1)};
        each(box, [&](int x, int y) {
          if (pen && OnPolygonEdge(rec.Points, x, y))
            put(x + dx, y + dy, penColour);
          else if (brush && InsidePolygon(rec.Points, x, y))
            put(x + dx, y + dy, brushColour);
        });
        break;
      }
      case TCanvasOp::Line: {
        // The Rect of a line holds its two end points, not a box: Right may be less than Left, so
        // it must not go through each.
        const TPoint ends[2] = {{r.Left, r.Top}, {r.Right, r.Bottom}};
        StrokePixels(ends, 2, rec.Pen, pixels);
        putPixels(penColour);
        break;
      }
      case TCanvasOp::Polyline:
        StrokePixels(rec.Points.data(), rec.Points.size(), rec.Pen, pixels);
        putPixels(penColour);
        break;
      case TCanvasOp::Arc:
        if (rec.Pen.Style != TPenStyle::Clear && rec.Points.size() == 2) {
          ArcPixels(r, rec.Points[0], rec.Points[1], pixels);
          putPixels(penColour);
        }
        break;
      case TCanvasOp::Pixel:
        if (Inside(clip, r.Left, r.Top)) put(r.Left + dx, r.Top + dy, ColorToRGB(rec.Color));
        break;
      case TCanvasOp::FrameRect:
        each(r, [&](int x, int y) {
          // A frame takes the brush colour whatever the brush style, and is one pixel thick.
          if (x == r.Left || x == r.Right - 1 || y == r.Top || y == r.Bottom - 1) put(x + dx, y + dy, brushColour);
        });
        break;
      case TCanvasOp::Draw:
        each(r, [&](int x, int y) {
          const TBitmap& b = rec.Bitmap;
          const TColor c = b.Pixel(x - r.Left, y - r.Top);
          // The transparent colour is compared with the raw pixel, before ColorToRGB converts it.
          if (!b.Transparent || c != b.TransparentColor()) put(x + dx, y + dy, ColorToRGB(c));
        });
        break;
      case TCanvasOp::Layer: {
        // The visible part of the layer, moved to the layer's own coordinates. With r
        // {10,10,30,30} and clip {0,0,20,20} it is {0,0,10,10}, and the layer's pixel (3,4) comes
        // out at (13,14) through the enlarged dx and dy.
        const TRect inner = OffsetRect(
            {std::max(r.Left, clip.Left), std::max(r.Top, clip.Top), std::min(r.Right, clip.Right), std::min(r.Bottom, clip.Bottom)},
            -r.Left, -r.Top);
        // The fill goes first, so the layer's own records paint over it.
        each(r, [&](int x, int y) { put(x + dx, y + dy, ColorToRGB(rec.Color)); });
        if (rec.LayerRecords)
          ReplayRecords(*rec.LayerRecords, inner, dx + r.Left, dy + r.Top, put);
        break;
      }
      case TCanvasOp::TextOut:
        if (brush) each(r, [&](int x, int y) { put(x + dx, y + dy, brushColour); });
        break;
      case TCanvasOp::DrawText:
        break;
    }
  }
}

// Keeps the fill apart from the log, since DrawLayer has to copy both. The recorder gets the
// parent's character metrics, so text measures the same in a layer.
class TRecordingLayer : public TCanvasLayer {
 public:
  TRecordingLayer(int width, int height, TColor fill, int charWidth, int lineHeight)
      : TCanvasLayer(width, height), Fill(fill), Recorder(charWidth, lineHeight) {}
  TCanvas& Canvas() override { return Recorder; }
  const TColor Fill;
  TRecordingCanvas Recorder;
};

}  // namespace

std::optional<TColor> TRecordingCanvas::PixelAt(int x, int y) const {
  std::optional<TColor> colour;
  // The area is a single pixel, so the coordinates can be ignored; each later colour overwrites
  // the earlier one.
  auto put = [&](int, int, TColor c) { colour = c; };
  ReplayRecords(Log, {x, y, x + 1, y + 1}, 0, 0, put);
  return colour;
}

TBitmap TRecordingCanvas::Replay(int width, int height, TColor background) const {
  TBitmap picture(width, height, ColorToRGB(background));
  auto put = [&](int x, int y, TColor c) { picture.SetPixel(x, y, c); };
  // The area bounds every put, layers included, so SetPixel gets only coordinates inside the
  // picture.
  ReplayRecords(Log, {0, 0, width, height}, 0, 0, put);
  return picture;
}

void TRecordingCanvas::Polyline(const std::vector<TPoint>& points) {
  TCanvasRecord& rec = Add(TCanvasOp::Polyline);
  rec.Points.reserve(points.size());
  for (const TPoint& p : points) rec.Points.push_back(Device(p));
}

void TRecordingCanvas::SetPixel(int x, int y, TColor color) {
  TCanvasRecord& rec = Add(TCanvasOp::Pixel);
  const TPoint at = Device(TPoint{x, y});
  rec.Rect = {at.X, at.Y, at.X + 1, at.Y + 1};
  rec.Color = color;
}

void TRecordingCanvas::Arc(const TRect& box, TPoint start, TPoint end) {
  TCanvasRecord& rec = Add(TCanvasOp::Arc);
  rec.Rect = Device(box);
  // Keep exactly these two points in this order: the replay skips an arc with any other number.
  rec.Points = {Device(start), Device(end)};
}

void TRecordingCanvas::FrameRect(const TRect& r) { Add(TCanvasOp::FrameRect).Rect = Device(r); }

std::unique_ptr<TCanvasLayer> TRecordingCanvas::CreateLayer(int width, int height, TColor fill) {
  return std::make_unique<TRecordingLayer>(width, height, fill, CharWidth, LineHeight);
}

void TRecordingCanvas::DrawLayer(int x, int y, TCanvasLayer& layer) {
  auto* own = dynamic_cast<TRecordingLayer*>(&layer);
  // A layer made by another kind of canvas has no log to copy, so the call records nothing.
  if (own == nullptr) return;
  TCanvasRecord& rec = Add(TCanvasOp::Layer);
  const TPoint at = Device(TPoint{x, y});
  rec.Rect = {at.X, at.Y, at.X + layer.Width(), at.Y + layer.Height()};
  rec.Color = own->Fill;
  // A copy, so drawing on in the layer or destroying it leaves this record unchanged.
  rec.LayerRecords = std::make_shared<const TCanvasRecords>(own->Recorder.Records());
}
