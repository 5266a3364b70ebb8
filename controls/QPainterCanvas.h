#pragma once
// The canvas on a QPainter, antialiasing off, with the same rules as the recording
// canvas: right and bottom edges and line ends excluded, text cells at their top-left,
// text measured by the font's own metrics.

#include <QPainter>

#include "platform/Canvas.h"

class QImage;

// A Qt colour of a canvas colour (system colours resolved).
QColor ToQColor(TColor color);
// A canvas colour of a Qt colour (alpha dropped).
TColor FromQColor(const QColor& color);
// The Qt font of a canvas font: pixel height, weight, no hinting differences by DPI.
QFont ToQFont(const TFont& font);

class TQPainterCanvas : public TCanvas {
 public:
  // Paints through `painter`, which must outlive the canvas and be active.
  explicit TQPainterCanvas(QPainter& painter);

  // The same overrides as TRecordingCanvas (platform/RecordingCanvas.h): each backend
  // spells out the whole TCanvas interface.

  void FillRect(const TRect& r) override;
  void Rectangle(const TRect& r) override;
  void RoundRect(const TRect& r, int cornerWidth, int cornerHeight) override;
  void Polygon(const std::vector<TPoint>& points) override;
  TSize TextExtent(std::string_view text) override;
  void TextOut(int x, int y, std::string_view text) override;
  int DrawText(std::string_view text, TRect& r, unsigned flags) override;
  void Draw(int x, int y, const TBitmap& bitmap) override;
  void Polyline(const std::vector<TPoint>& points) override;
  void SetPixel(int x, int y, TColor color) override;
  void Arc(const TRect& box, TPoint start, TPoint end) override;
  void FrameRect(const TRect& r) override;
  std::unique_ptr<TCanvasLayer> CreateLayer(int width, int height, TColor fill) override;
  void DrawLayer(int x, int y, TCanvasLayer& layer) override;

 protected:
  void DrawLine(TPoint from, TPoint to) override;
  void ClipChanged() override;

 private:
  void ApplyFont();
  // Sets the device pixels in Pixels to one colour.
  void PaintPixels(const QColor& colour);
  QPainter& P;
  // The painter's own clip when the canvas was made; a canvas clip narrows it.
  bool OwnClipping = false;
  QRegion OwnClip;
  std::vector<TPoint> Pixels;  // reused from stroke to stroke
  std::vector<QRect> Runs;
  std::vector<TRect> Bands;
};

// A QImage of the bitmap; the transparent colour becomes fully transparent.
QImage ToQImage(const TBitmap& bitmap);
