#pragma once
// The drawing surface of the program's own controls and graphs, with the rules of the
// classic Windows drawing model the controls were designed against: rectangles and lines
// exclude their right and bottom edge or end point, text sits at its cell's top-left, and
// pen, brush and font are state that each primitive reads. Two backends: a QPainter one in
// controls/ and a recording one here for exact tests.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ScreenUtils.h"

struct TPoint {
  int X = 0;
  int Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TSize {
  int Width = 0;
  int Height = 0;
  friend bool operator==(const TSize&, const TSize&) = default;
};

inline TRect OffsetRect(TRect r, int dx, int dy) { return {r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy}; }
inline bool IsRectEmpty(const TRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }

// Dash, Dot and DashDot repeat on/off runs along a line or polyline.
enum class TPenStyle : std::uint8_t { Solid, Clear, Dash, Dot, DashDot };
// The pen style of a stored style number: 0 solid, 1 dash, 2 dot, 3 dash-dot; any other
// number draws solid.
TPenStyle PenStyleOf(int style);
enum class TBrushStyle : std::uint8_t { Solid, Clear };

struct TPen {
  TColor Color = RGBColor(0, 0, 0);
  int Width = 1;
  TPenStyle Style = TPenStyle::Solid;
  friend bool operator==(const TPen&, const TPen&) = default;
};

struct TBrush {
  TColor Color = RGBColor(255, 255, 255);
  TBrushStyle Style = TBrushStyle::Solid;
  friend bool operator==(const TBrush&, const TBrush&) = default;
};

struct TFont {
  std::string Name = "DejaVu Sans";
  int Height = 13;  // pixels, ascent plus descent
  bool Bold = false;
  TColor Color = clWindowText;
  friend bool operator==(const TFont&, const TFont&) = default;
};

// A picture of RGB pixels. When Transparent, pixels of the bottom-left pixel's colour are
// not drawn.
class TBitmap {
 public:
  TBitmap() = default;
  TBitmap(int width, int height, TColor fill = RGBColor(255, 255, 255));

  int Width() const { return W; }
  int Height() const { return H; }
  bool Empty() const { return W <= 0 || H <= 0; }
  // Pixels outside the picture read as black and ignore writes.
  TColor Pixel(int x, int y) const;
  void SetPixel(int x, int y, TColor color);
  bool Transparent = false;
  TColor TransparentColor() const { return Pixel(0, H - 1); }
  friend bool operator==(const TBitmap&, const TBitmap&) = default;

 private:
  int W = 0;
  int H = 0;
  std::vector<TColor> Pixels;
};

// Text layout flags.
enum : unsigned {
  dtLeft = 0,
  dtCenter = 1u << 0,
  dtRight = 1u << 1,
  dtVCenter = 1u << 2,
  dtBottom = 1u << 3,
  dtWordBreak = 1u << 4,
  dtSingleLine = 1u << 5,
  dtNoPrefix = 1u << 6,
  dtCalcRect = 1u << 7,  // measure only: the rectangle's right and bottom are set, nothing drawn
};

class TCanvas;

// An off-screen picture drawn through a canvas of its own and copied whole, opaquely, onto
// the canvas kind that made it. Graph panels keep their label pictures in layers from one
// paint to the next.
class TCanvasLayer {
 public:
  virtual ~TCanvasLayer() = default;
  virtual TCanvas& Canvas() = 0;
  int Width() const { return W; }
  int Height() const { return H; }

 protected:
  TCanvasLayer(int width, int height) : W(width > 0 ? width : 0), H(height > 0 ? height : 0) {}

 private:
  int W;
  int H;
};

class TCanvas {
 public:
  virtual ~TCanvas() = default;

  TPen Pen;
  TBrush Brush;
  TFont Font;

  // Where logical (0, 0) lies on the surface; every coordinate is shifted by it.
  void SetOrigin(int x, int y) { Origin = {x, y}; }
  TPoint GetOrigin() const { return Origin; }

  // Restricts every later primitive to r (shifted by the origin in force now) until
  // ClearClipRect; a second call replaces the first. Merged grid headers draw over
  // neighbouring cells and must not spill over frozen columns.
  void SetClipRect(const TRect& r) {
    Clip = Device(r);
    ClipChanged();
  }
  void ClearClipRect() {
    Clip.reset();
    ClipChanged();
  }
  // The clip in device coordinates; none when drawing is unrestricted.
  const std::optional<TRect>& GetClipRect() const { return Clip; }

  // Fills with the brush, no outline.
  virtual void FillRect(const TRect& r) = 0;
  // Outline with the pen inside the rectangle, interior with the brush.
  virtual void Rectangle(const TRect& r) = 0;
  // The same with corners rounded by an ellipse of cornerWidth x cornerHeight.
  virtual void RoundRect(const TRect& r, int cornerWidth, int cornerHeight) = 0;
  // Interior with the brush, every edge with the pen.
  virtual void Polygon(const std::vector<TPoint>& points) = 0;
  void MoveTo(int x, int y) { PenPos = {x, y}; }
  // A line in the pen from the pen position up to, not including, (x, y).
  void LineTo(int x, int y);
  TPoint GetPenPos() const { return PenPos; }

  virtual TSize TextExtent(std::string_view text) = 0;
  int TextWidth(std::string_view text) { return TextExtent(text).Width; }
  // The text's cell has its top-left at (x, y); the cell is filled with the brush unless
  // the brush is clear.
  virtual void TextOut(int x, int y, std::string_view text) = 0;
  // Lays text out in r by the dt flags and returns its height. With dtCalcRect nothing is
  // drawn and r's right and bottom take the extent of the laid-out text.
  virtual int DrawText(std::string_view text, TRect& r, unsigned flags) = 0;
  // The bitmap with its top-left at (x, y), leaving its transparent colour out.
  virtual void Draw(int x, int y, const TBitmap& bitmap) = 0;

  // Lines through the points in the pen, the last point excluded; one call however long.
  virtual void Polyline(const std::vector<TPoint>& points) = 0;
  virtual void SetPixel(int x, int y, TColor color) = 0;
  // The outline of the ellipse in box, counter-clockwise from the ray through start to
  // the ray through end, one pixel wide in the pen colour. Equal start and end points
  // give the whole ellipse.
  virtual void Arc(const TRect& box, TPoint start, TPoint end) = 0;
  // A one-pixel frame just inside r in the brush colour.
  virtual void FrameRect(const TRect& r) = 0;
  // A layer filled with `fill`, made for this canvas kind.
  virtual std::unique_ptr<TCanvasLayer> CreateLayer(int width, int height, TColor fill) = 0;
  // Copies the layer with its top-left at (x, y); a layer of another canvas kind is left
  // out.
  virtual void DrawLayer(int x, int y, TCanvasLayer& layer) = 0;

 protected:
  // The line between device points, end excluded, in the current pen.
  virtual void DrawLine(TPoint from, TPoint to) = 0;
  // Called after the clip changed; a backend applies GetClipRect.
  virtual void ClipChanged() {}
  TPoint Device(TPoint p) const { return {p.X + Origin.X, p.Y + Origin.Y}; }
  TRect Device(const TRect& r) const { return OffsetRect(r, Origin.X, Origin.Y); }

 private:
  TPoint Origin;
  TPoint PenPos;
  std::optional<TRect> Clip;
};

// The pixels of a one-pixel line from `from` up to, not including, `to`, in order.
std::vector<TPoint> LinePixels(TPoint from, TPoint to);

// The one rasterizer of pen strokes that both canvas kinds and the recorder's replay use,
// so a recorded picture is what the screen shows. Appends to `out` the pixels of the
// polyline through points[0..count-1] in `pen`: each segment by LinePixels, the last
// point excluded; width 2 adds the next row (or column, for a steep segment), width 3 the
// rows on both sides; widths below 1 draw as 1, above 3 as 3. Dash patterns run on across
// the vertices. A clear pen gives nothing.
void StrokePixels(const TPoint* points, std::size_t count, const TPen& pen, std::vector<TPoint>& out);
// Rectangle's outline in `pen`: the one-pixel frame just inside r, widened as
// StrokePixels widens a line (width 2 by the next row or column, 3 by both sides), with
// square corners; dashed and dotted pens run their pattern once round from the top-left.
// Solid pens give the four bands to fill (top, bottom, left, right), other pens pixels;
// a clear pen or an empty r gives neither.
void RectangleOutline(const TRect& r, const TPen& pen, std::vector<TRect>& bands, std::vector<TPoint>& pixels);
// The pixels of Arc's outline (same arguments), each once.
void ArcPixels(const TRect& box, TPoint start, TPoint end, std::vector<TPoint>& out);

// What DrawText does with an empty text on every canvas kind: draws nothing and, with
// dtCalcRect, shrinks r to its top-left corner. True when the text was empty (DrawText then
// returns 0).
bool DrawEmptyText(std::string_view text, TRect& r, unsigned flags);

// The UTF-8 text without its last character (code point); empty stays empty.
std::string DropLastCharacter(std::string_view text);
// Characters (code points) of a UTF-8 text.
int CharacterCount(std::string_view text);

// Splits text into lines for dtWordBreak: breaks at blanks so that each line's width,
// as `width` measures it, stays within `maxWidth`; a word wider than that stands alone.
// Line breaks in the text always break.
template <class WidthOf>
std::vector<std::string> WrapText(std::string_view text, int maxWidth, bool wordBreak,
                                  WidthOf&& width);

template <class WidthOf>
std::vector<std::string> WrapText(std::string_view text, int maxWidth, bool wordBreak,
                                  WidthOf&& width) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    std::string_view paragraph = text.substr(start, end == std::string_view::npos ? text.size() - start : end - start);
    if (!paragraph.empty() && paragraph.back() == '\r') paragraph.remove_suffix(1);
    if (!wordBreak) {
      lines.emplace_back(paragraph);
    } else {
      std::string line;
      std::size_t pos = 0;
      while (pos <= paragraph.size()) {
        std::size_t blank = paragraph.find(' ', pos);
        if (blank == std::string_view::npos) blank = paragraph.size();
        const std::string_view word = paragraph.substr(pos, blank - pos);
        std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
        if (!line.empty() && width(candidate) > maxWidth) {
          lines.push_back(line);
          line = std::string(word);
        } else {
          line = std::move(candidate);
        }
        pos = blank + 1;
      }
      lines.push_back(line);
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}
