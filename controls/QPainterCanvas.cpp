/*
 * Turns canvas calls into QPainter calls that touch whole device pixels. The drawing methods map
 * their coordinates through Device, convert them to Qt types and then fill rectangles, draw shapes
 * or draw text. Pen strokes and arcs are first rasterized into the shared Pixels buffer, which
 * PaintPixels then paints, so each user clears it first. Methods that change the painter's pen,
 * brush or font do so between save and restore, which leaves the painter's state and clip as they
 * were. Layers are offscreen images with a canvas of their own, drawn back by DrawLayer.
 */
#include "controls/QPainterCanvas.h"

#include <QFontMetrics>
#include <QImage>
#include <QPolygon>
#include <QString>

namespace {

QString ToQString(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// TRect leaves out its right and bottom edges while QRect's corner points are both inside, hence
// the minus one: {0, 0, 10, 5} becomes corners (0, 0) and (9, 4), still 10 by 5.
QRect ToQRect(const TRect& r) { return QRect(QPoint(r.Left, r.Top), QPoint(r.Right - 1, r.Bottom - 1)); }

// Where flags conflict the first test wins: centre over right, vertical centre over bottom, single
// line over word break. With none of them set the text goes to the left and top.
int QtFlags(unsigned flags) {
  int f = 0;
  if (flags & dtCenter)
    f |= Qt::AlignHCenter;
  else if (flags & dtRight)
    f |= Qt::AlignRight;
  else
    f |= Qt::AlignLeft;
  if (flags & dtVCenter)
    f |= Qt::AlignVCenter;
  else if (flags & dtBottom)
    f |= Qt::AlignBottom;
  else
    f |= Qt::AlignTop;
  if (flags & dtSingleLine)
    f |= Qt::TextSingleLine;
  else if (flags & dtWordBreak)
    f |= Qt::TextWordWrap;
  return f;
}

}  // namespace

QColor ToQColor(TColor color) {
  const TColor c = ColorToRGB(color);
  return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

TColor FromQColor(const QColor& color) { return RGBColor(color.red(), color.green(), color.blue()); }

QFont ToQFont(const TFont& font) {
  QFont f(QString::fromStdString(font.Name));
  // Qt accepts only pixel sizes above zero, so a zero or negative height becomes 1.
  f.setPixelSize(font.Height > 0 ? font.Height : 1);
  f.setBold(font.Bold);
  f.setStyleStrategy(QFont::NoAntialias);
  f.setHintingPreference(QFont::PreferFullHinting);
  return f;
}

QImage ToQImage(const TBitmap& bitmap) {
  QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_ARGB32);
  const TColor key = bitmap.TransparentColor();
  for (int y = 0; y < bitmap.Height(); ++y) {
    for (int x = 0; x < bitmap.Width(); ++x) {
      const TColor c = bitmap.Pixel(x, y);
      // The key is compared with the raw pixel value. A match gets alpha 0, and qRgb makes the
      // others fully opaque.
      image.setPixel(x, y, bitmap.Transparent && c == key ? qRgba(0, 0, 0, 0) : qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
    }
  }
  return image;
}

TQPainterCanvas::TQPainterCanvas(QPainter& painter) : P(painter) {
  P.setRenderHint(QPainter::Antialiasing, false);
  P.setRenderHint(QPainter::TextAntialiasing, false);
  OwnClipping = P.hasClipping();
  if (OwnClipping) OwnClip = P.clipRegion();
}

void TQPainterCanvas::ClipChanged() {
  // Starts again from the painter's own clip, because intersecting only ever shrinks: going from a
  // canvas clip 50 wide to one 80 wide would otherwise stay at 50.
  if (OwnClipping)
    P.setClipRegion(OwnClip);
  else
    P.setClipping(false);
  if (const auto& clip = GetClipRect()) P.setClipRect(ToQRect(*clip), OwnClipping ? Qt::IntersectClip : Qt::ReplaceClip);
}

void TQPainterCanvas::FillRect(const TRect& r) {
  if (IsRectEmpty(r) || Brush.Style == TBrushStyle::Clear) return;
  P.fillRect(ToQRect(Device(r)), ToQColor(Brush.Color));
}

void TQPainterCanvas::Rectangle(const TRect& r) {
  const TRect d = Device(r);
  if (IsRectEmpty(d)) return;
  if (Pen.Style == TPenStyle::Clear) {
    if (Brush.Style == TBrushStyle::Solid) P.fillRect(ToQRect(d), ToQColor(Brush.Color));
    return;
  }
  // The inside exists only above two pixels each way: a 3 by 3 rectangle has one inner pixel, {1,
  // 1, 2, 2}, and a 2 by 2 one is all outline.
  if (Brush.Style == TBrushStyle::Solid && d.Right - d.Left > 2 && d.Bottom - d.Top > 2)
    P.fillRect(ToQRect({d.Left + 1, d.Top + 1, d.Right - 1, d.Bottom - 1}), ToQColor(Brush.Color));
  // The outline as the recorder's replay draws it: wider pens grow it by whole rows,
  // dotted ones keep their gaps.
  Bands.clear();
  Pixels.clear();
  RectangleOutline(d, Pen, Bands, Pixels);
  const QColor pen = ToQColor(Pen.Color);
  for (const TRect& band : Bands) P.fillRect(ToQRect(band), pen);
  PaintPixels(pen);
}

// The corner sizes are full ellipse diameters and Qt wants radii, so a corner width of 8 is passed
// as 4.0.
void TQPainterCanvas::RoundRect(const TRect& r, int cornerWidth, int cornerHeight) {
  const TRect d = Device(r);
  if (IsRectEmpty(d)) return;
  P.save();
  P.setPen(Pen.Style == TPenStyle::Clear ? QPen(Qt::NoPen) : QPen(ToQColor(Pen.Color), 0));
  P.setBrush(Brush.Style == TBrushStyle::Clear ? QBrush(Qt::NoBrush) : QBrush(ToQColor(Brush.Color)));
  // A cosmetic pen outlines the rectangle's last pixel row and column when the shape
  // spans one pixel less than the rectangle.
  P.drawRoundedRect(QRect(d.Left, d.Top, d.Right - d.Left - 1, d.Bottom - d.Top - 1), cornerWidth / 2.0,
                    cornerHeight / 2.0);
  P.restore();
}

void TQPainterCanvas::Polygon(const std::vector<TPoint>& points) {
  if (points.empty()) return;
  QPolygon polygon;
  for (const TPoint& p : points) {
    const TPoint d = Device(p);
    polygon << QPoint(d.X, d.Y);
  }
  P.save();
  P.setPen(Pen.Style == TPenStyle::Clear ? QPen(Qt::NoPen) : QPen(ToQColor(Pen.Color), 0));
  P.setBrush(Brush.Style == TBrushStyle::Clear ? QBrush(Qt::NoBrush) : QBrush(ToQColor(Brush.Color)));
  P.drawPolygon(polygon);
  P.restore();
}

void TQPainterCanvas::DrawLine(TPoint from, TPoint to) {
  // With the end excluded, a line of no length has no pixels; the straight branch below would
  // paint one.
  if (from == to) return;
  const QColor colour = ToQColor(Pen.Color);
  if (Pen.Width <= 1 && Pen.Style == TPenStyle::Solid && (from.X == to.X || from.Y == to.Y)) {
    // Straight runs as fills: exact pixels, end excluded.
    const int sx = to.X > from.X ? 1 : (to.X < from.X ? -1 : 0);
    const int sy = to.Y > from.Y ? 1 : (to.Y < from.Y ? -1 : 0);
    // Steps back from the excluded end: (2,5) to (6,5) fills x 2 to 5, and the reverse, (6,5) to
    // (2,5), fills x 3 to 6.
    const TPoint last{to.X - sx, to.Y - sy};
    P.fillRect(QRect(QPoint(std::min(from.X, last.X), std::min(from.Y, last.Y)),
                     QPoint(std::max(from.X, last.X), std::max(from.Y, last.Y))),
               colour);
    return;
  }
  const TPoint ends[2] = {from, to};
  Pixels.clear();
  StrokePixels(ends, 2, Pen, Pixels);
  PaintPixels(colour);
}

void TQPainterCanvas::PaintPixels(const QColor& colour) {
  if (Pixels.empty()) return;
  // Pixels that follow each other in one column on adjacent rows become one rectangle:
  // a dense curve crosses each column in one run, and a run is drawn exactly as its
  // pixels would be, only faster.
  Runs.clear();
  QRect run(Pixels[0].X, Pixels[0].Y, 1, 1);
  for (std::size_t i = 1; i < Pixels.size(); ++i) {
    const TPoint p = Pixels[i];
    // A run can grow up or down by one row, and a pixel already inside it is absorbed. (4,1),
    // (4,2), (4,3), (5,3) gives a 1 by 3 run and a 1 by 1 run.
    if (p.X == run.left() && p.Y >= run.top() - 1 && p.Y <= run.bottom() + 1) {
      if (p.Y < run.top()) run.setTop(p.Y);
      if (p.Y > run.bottom()) run.setBottom(p.Y);
      continue;
    }
    Runs.push_back(run);
    run = QRect(p.X, p.Y, 1, 1);
  }
  // The loop stores a run only when the next one starts, so the last is still open here.
  Runs.push_back(run);
  P.save();
  // A pen would outline the rectangles and make them larger than their pixels.
  P.setPen(Qt::NoPen);
  P.setBrush(colour);
  P.drawRects(Runs.data(), static_cast<int>(Runs.size()));
  P.restore();
}

void TQPainterCanvas::Polyline(const std::vector<TPoint>& points) {
  Pixels.clear();
  std::vector<TPoint> device;
  device.reserve(points.size());
  for (const TPoint& p : points) device.push_back(Device(p));
  StrokePixels(device.data(), device.size(), Pen, Pixels);
  PaintPixels(ToQColor(Pen.Color));
}

void TQPainterCanvas::SetPixel(int x, int y, TColor color) {
  const TPoint d = Device(TPoint{x, y});
  P.fillRect(QRect(d.X, d.Y, 1, 1), ToQColor(color));
}

void TQPainterCanvas::Arc(const TRect& box, TPoint start, TPoint end) {
  // Our own rasterizer rather than QPainter::drawArc, which draws nothing for a zero span
  // where equal end points must give the whole ellipse.
  if (Pen.Style == TPenStyle::Clear) return;
  Pixels.clear();
  ArcPixels(Device(box), Device(start), Device(end), Pixels);
  PaintPixels(ToQColor(Pen.Color));
}

// A one-pixel frame in the brush colour, not the pen's. The sides overlap at the corners, which is
// harmless with opaque colours.
void TQPainterCanvas::FrameRect(const TRect& r) {
  const TRect d = Device(r);
  if (IsRectEmpty(d)) return;
  const QColor c = ToQColor(Brush.Color);
  P.fillRect(ToQRect({d.Left, d.Top, d.Right, d.Top + 1}), c);
  P.fillRect(ToQRect({d.Left, d.Bottom - 1, d.Right, d.Bottom}), c);
  P.fillRect(ToQRect({d.Left, d.Top, d.Left + 1, d.Bottom}), c);
  P.fillRect(ToQRect({d.Right - 1, d.Top, d.Right, d.Bottom}), c);
}

namespace {

// The painter stays open between uses and is ended before the image is copied.
class TQPainterLayer : public TCanvasLayer {
 public:
  // A QImage without width or height is null and cannot be painted on, so the image is at least 1
  // by 1, while the layer keeps the size asked for.
  TQPainterLayer(int width, int height, TColor fill)
      : TCanvasLayer(width, height), Image(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32) {
    Image.fill(ToQColor(fill));
  }
  TCanvas& Canvas() override {
    if (!Painter.isActive()) {
      Painter.begin(&Image);
      if (Surface == nullptr) {
        Surface = std::make_unique<TQPainterCanvas>(Painter);
      } else {
        // begin() resets the painter's hints, and the canvas constructor that turned them off ran
        // only for the first begin.
        Painter.setRenderHint(QPainter::Antialiasing, false);
        Painter.setRenderHint(QPainter::TextAntialiasing, false);
      }
    }
    return *Surface;
  }
  const QImage& Finished() {
    if (Painter.isActive()) Painter.end();
    return Image;
  }

 private:
  // Declared before Painter so that it is destroyed after it: a paint device must outlive its
  // active painter.
  QImage Image;
  QPainter Painter;
  std::unique_ptr<TQPainterCanvas> Surface;
};

}  // namespace

std::unique_ptr<TCanvasLayer> TQPainterCanvas::CreateLayer(int width, int height, TColor fill) {
  return std::make_unique<TQPainterLayer>(width, height, fill);
}

void TQPainterCanvas::DrawLayer(int x, int y, TCanvasLayer& layer) {
  auto* own = dynamic_cast<TQPainterLayer*>(&layer);
  // Layers of another backend are skipped, and so is the placeholder pixel of an empty layer.
  if (own == nullptr || layer.Width() <= 0 || layer.Height() <= 0) return;
  const TPoint d = Device(TPoint{x, y});
  P.drawImage(QPoint(d.X, d.Y), own->Finished());
}

// Replaces the painter's font and pen, so callers save the painter first and restore it
// afterwards.
void TQPainterCanvas::ApplyFont() {
  P.setFont(ToQFont(Font));
  P.setPen(ToQColor(Font.Color));
}

TSize TQPainterCanvas::TextExtent(std::string_view text) {
  const QFontMetrics metrics(ToQFont(Font));
  return {metrics.horizontalAdvance(ToQString(text)), metrics.height()};
}

void TQPainterCanvas::TextOut(int x, int y, std::string_view text) {
  const TPoint d = Device(TPoint{x, y});
  const QString s = ToQString(text);
  P.save();
  ApplyFont();
  const QFontMetrics metrics = P.fontMetrics();
  if (Brush.Style == TBrushStyle::Solid)
    P.fillRect(QRect(d.X, d.Y, metrics.horizontalAdvance(s), metrics.height()), ToQColor(Brush.Color));
  // Qt places text by its baseline: for y 10 and an ascent of 9 the baseline is 19, which puts the
  // cell's top at 10.
  P.drawText(QPoint(d.X, d.Y + metrics.ascent()), s);
  P.restore();
}

int TQPainterCanvas::DrawText(std::string_view text, TRect& r, unsigned flags) {
  if (DrawEmptyText(text, r, flags)) return 0;
  const QString s = ToQString(text);
  const QFontMetrics metrics(ToQFont(Font));
  const int qtFlags = QtFlags(flags);
  // Measures only: r keeps its left and top and takes the text's size. The height of 1 << 20
  // leaves room for wrapped lines, so only the width limits the layout.
  if (flags & dtCalcRect) {
    const int width = std::max(r.Right - r.Left, 1);
    const QRect bounds = metrics.boundingRect(QRect(0, 0, width, 1 << 20), qtFlags, s);
    r.Right = r.Left + bounds.width();
    r.Bottom = r.Top + bounds.height();
    return bounds.height();
  }
  const TRect d = Device(r);
  const QRect box = ToQRect(d);
  P.save();
  ApplyFont();
  if (Brush.Style == TBrushStyle::Solid) P.fillRect(box, ToQColor(Brush.Color));
  QRect drawn;
  // Cuts the text to the box within the clip already in force; the returned height is that of the
  // laid-out text and can exceed the box.
  P.setClipRect(box, Qt::IntersectClip);
  P.drawText(box, qtFlags, s, &drawn);
  P.restore();
  return drawn.height();
}

void TQPainterCanvas::Draw(int x, int y, const TBitmap& bitmap) {
  if (bitmap.Empty()) return;
  const TPoint d = Device(TPoint{x, y});
  // The bitmap is converted pixel by pixel on each call; its transparent pixels leave the
  // background as it is.
  P.drawImage(QPoint(d.X, d.Y), ToQImage(bitmap));
}
