#pragma once
// A canvas that records every primitive with the pen, brush and font it used, measures
// text by a fixed pitch, and answers which colour a pixel ends up in by replaying the
// fills, lines, polylines, arcs, pixels, outlines, bitmaps and layers in order (the last
// one wins). Text ink and the corner arcs of rounded rectangles are not replayed: tests
// check text by its records; opaque text replays its background cell.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Canvas.h"

enum class TCanvasOp : std::uint8_t {
  FillRect, Rectangle, RoundRect, Polygon, Line, TextOut, DrawText, Draw,
  Polyline, Pixel, Arc, FrameRect, Layer
};

struct TCanvasRecord;
using TCanvasRecords = std::vector<TCanvasRecord>;

struct TCanvasRecord {
  TCanvasOp Op = TCanvasOp::FillRect;
  TRect Rect;                 // device coordinates; for a line its end points as (from, to)
  TSize Corner;               // RoundRect
  std::vector<TPoint> Points; // Polygon, Polyline; Arc: its start and end point
  TColor Color = 0;           // Pixel; Layer: its fill
  std::string Text;
  unsigned Flags = 0;
  TPen Pen;
  TBrush Brush;
  TFont Font;
  TBitmap Bitmap;             // Draw
  // Layer: the layer's own records, in its coordinates, as they were when it was copied.
  std::shared_ptr<const TCanvasRecords> LayerRecords;
  // The canvas's clip when the primitive was drawn, device coordinates; the replay keeps
  // to it.
  std::optional<TRect> Clip;
};

class TRecordingCanvas : public TCanvas {
 public:
  // Every character is CharWidth wide; every line LineHeight high.
  explicit TRecordingCanvas(int charWidth = 6, int lineHeight = 13) : CharWidth(charWidth), LineHeight(lineHeight) {}

  // The same overrides as TQPainterCanvas (controls/QPainterCanvas.h): each backend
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

  const std::vector<TCanvasRecord>& Records() const { return Log; }
  void Clear() { Log.clear(); }
  // The colour the replayed primitives leave at device pixel (x, y); nullopt when none
  // touched it.
  std::optional<TColor> PixelAt(int x, int y) const;
  // The whole replay as a picture of the given size on `background`.
  TBitmap Replay(int width, int height, TColor background) const;
  // Records of one kind, in order.
  std::vector<TCanvasRecord> RecordsOf(TCanvasOp op) const;

  const int CharWidth;
  const int LineHeight;

 protected:
  void DrawLine(TPoint from, TPoint to) override;

 private:
  TCanvasRecord& Add(TCanvasOp op);
  std::vector<TCanvasRecord> Log;
};
