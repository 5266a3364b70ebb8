#include "controls/model/KvzButtons.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr int BorderWidth = 2;
constexpr int BrightThreshold = 150;
constexpr int Bands = 32;
constexpr int TriangleSize = 6;

int ScaleChannel(int channel, int percent) {
  const std::int64_t scaled = static_cast<std::int64_t>(channel) * percent / 100;
  return static_cast<int>(std::clamp<std::int64_t>(scaled, 0, 255));
}

}  // namespace

TKvzFaceBand KvzFaceBand(TBreakType Break, TBreakType BreakHide, int Height) {
  const auto shows = [Break, BreakHide](TBreakType side) {
    return (Break == side || Break == btBoth) && BreakHide != side && BreakHide != btBoth;
  };
  TKvzFaceBand band;
  band.Top = shows(btTop);
  band.Bottom = shows(btBottom);
  band.FaceTop = band.Top ? KvzSeparatorHeight : 0;
  band.FaceHeight = Height - (band.Top ? KvzSeparatorHeight : 0) - (band.Bottom ? KvzSeparatorHeight : 0);
  return band;
}

// Each band's channel is A + (B - A) x i / 31 truncated; the sum stays positive, so
// integer division is exact.
void Gradient(TCanvas& canvas, TColor a, TColor b, int left, int top, int right, int bottom) {
  if (bottom <= top || right <= left) return;
  const TPen savedPen = canvas.Pen;
  canvas.Pen.Style = TPenStyle::Clear;
  canvas.Brush.Style = TBrushStyle::Solid;
  const int span = bottom - top;
  const int bandHeight = span / (Bands - 1) + 1;
  const auto channel = [](int from, int to, int i) { return (from * (Bands - 1) + (to - from) * i) / (Bands - 1); };
  for (int i = 0; i < Bands; ++i) {
    const int start = top + i * span / (Bands - 1);
    const int end = std::min(start + bandHeight, bottom);
    if (end <= start) continue;
    canvas.Brush.Color = RGBColor(channel(GetRValue(a), GetRValue(b), i), channel(GetGValue(a), GetGValue(b), i),
                                  channel(GetBValue(a), GetBValue(b), i));
    canvas.FillRect({left, start, right, end});
  }
  canvas.Pen = savedPen;
}

namespace {

// Draws the bitmap as a transparent picture.
void DrawTransparent(TCanvas& canvas, int x, int y, const TBitmap& picture) {
  TBitmap copy = picture;
  copy.Transparent = true;
  canvas.Draw(x, y, copy);
}

// Whether `caption` broken at its word spaces into lines `width` wide stays inside a face
// `height` high within its bevel: no word wider than a line, at most the lines the face
// has room for.
bool WrapsInside(TCanvas& canvas, const std::string& caption, int width, int height) {
  TRect box{0, 0, width, 0};
  const int textHeight = canvas.DrawText(caption, box, dtCalcRect | dtWordBreak | dtNoPrefix);
  return box.Right - box.Left <= width && textHeight <= height - 2 * BorderWidth;
}

void PolyLine(TCanvas& canvas, std::initializer_list<TPoint> points) {
  auto it = points.begin();
  canvas.MoveTo(it->X, it->Y);
  for (++it; it != points.end(); ++it) canvas.LineTo(it->X, it->Y);
}

}  // namespace

TColor ColorProcent(TColor Color, int Percent) {
  const TColor c = ColorToRGB(Color);
  return RGBColor(ScaleChannel(GetRValue(c), Percent), ScaleChannel(GetGValue(c), Percent),
                  ScaleChannel(GetBValue(c), Percent));
}

void EmbTriangle(TCanvas& Canvas, bool Right, int X, int Y, int Size, TColor Color) {
  const TColor savedPen = Canvas.Pen.Color;
  const TColor savedBrush = Canvas.Brush.Color;
  const int bx = Right ? X - Size : X + Size;
  Canvas.Brush.Color = ColorProcent(Color, 108);
  Canvas.Pen.Color = ColorProcent(Color, Right ? 130 : 70);
  Canvas.Polygon({{X, Y}, {bx, Y - Size}, {bx, Y + Size}});
  if (Right) {
    Canvas.Pen.Color = ColorProcent(Color, 70);
    Canvas.MoveTo(bx, Y - Size);
    Canvas.LineTo(bx, Y + Size + 1);
  } else {
    Canvas.Pen.Color = ColorProcent(Color, 130);
    Canvas.MoveTo(bx, Y - Size + 1);
    Canvas.LineTo(bx, Y + Size);
  }
  Canvas.Pen.Color = savedPen;
  Canvas.Brush.Color = savedBrush;
}

TRect KvzPaintButton(TCanvas& Canvas, int Width, int Height, int NumGlyphs, const TBitmap& Glyph, bool Down,
                     bool Enabled, bool WordWrap, bool Link, bool BackLink, TKvzButtonStyle Style, TColor Color,
                     const TFont& Font, const std::string& Caption, const std::string& SubCaption, int Margin,
                     int Spacing, bool Checked, bool Radio) {
  if (Width <= 0 || Height <= 0) return {};
  const int W = Width, H = Height;
  const TColor C = ColorToRGB(Color);
  const int o = Down ? 1 : 0;
  const int m = H - 2;
  const auto CP = [C](int p) { return ColorProcent(C, p); };

  Canvas.Pen.Style = TPenStyle::Solid;
  Canvas.FillRect({0, 0, W, H});

  if (Style == bsModern) {
    Gradient(Canvas, CP(111), CP(90), BorderWidth, o + 1, W - BorderWidth, o + H / 3);
    Gradient(Canvas, CP(90), CP(111), BorderWidth, o + H / 3, W - BorderWidth, H - 2 + o);
  } else {
    Canvas.Brush.Style = TBrushStyle::Solid;
    Canvas.Brush.Color = C;
    Canvas.FillRect({BorderWidth, BorderWidth, W - BorderWidth, m});
  }

  Canvas.Font = Font;
  const bool bright = (GetRValue(C) + GetGValue(C) + GetBValue(C)) / 3 > BrightThreshold;
  if (Enabled)
    Canvas.Font.Color = bright ? RGBColor(0, 0, 0) : RGBColor(255, 255, 255);
  else
    Canvas.Font.Color = bright ? RGBColor(128, 128, 128) : RGBColor(192, 192, 192);

  int indent = BorderWidth + Margin + Spacing + 8;
  if (!Checked && !Radio && !Link && !BackLink && !WordWrap) indent -= 4;
  const int tw = std::max(W - 2 * indent, 0);

  std::string caption = Caption;
  // Our stand-in face is wider than the one the captions were written for: a caption too
  // wide for one line and with no sub-caption under it wraps onto a second line when the
  // lines fit inside the face, rather than losing its end.
  const bool wraps = WordWrap || (SubCaption.empty() && Canvas.TextWidth(caption) > tw && WrapsInside(Canvas, caption, tw, H));
  if (!wraps) {
    while (!caption.empty() && Canvas.TextWidth(caption) > tw) caption = DropLastCharacter(caption);
  }
  TRect captionBox{0, 0, tw, 0};
  const int ch = Canvas.DrawText(caption, captionBox, dtCalcRect | dtWordBreak | dtNoPrefix);
  captionBox = {0, 0, tw, ch};

  TRect result;
  if (!SubCaption.empty()) {
    TRect measure{0, 0, tw, 0};
    const int sh = Canvas.DrawText(SubCaption, measure, dtCalcRect | dtNoPrefix);
    std::string sub = SubCaption;
    while (!sub.empty() && Canvas.TextWidth(sub) > tw) sub = DropLastCharacter(sub);
    TRect subBox{0, 0, tw, sh + 2};
    captionBox = OffsetRect(captionBox, indent + o, o + (H - ch - 1 - (sh + 2)) / 2);
    subBox = OffsetRect(subBox, indent + o, captionBox.Bottom + 1);
    result = subBox;

    Canvas.Brush.Style = TBrushStyle::Solid;
    Canvas.Brush.Color = CP(110);
    Canvas.Pen.Color = CP(75);
    Canvas.Rectangle(subBox);
    Canvas.Pen.Color = CP(130);
    PolyLine(Canvas, {{subBox.Left, subBox.Bottom - 1}, {subBox.Right - 1, subBox.Bottom - 1}, {subBox.Right - 1, subBox.Top}});

    Canvas.Brush.Style = TBrushStyle::Clear;
    TRect textBox = OffsetRect(subBox, 1, 1);
    Canvas.DrawText(sub, textBox, dtCenter | dtWordBreak | dtNoPrefix);
  } else {
    captionBox = OffsetRect(captionBox, indent + o, o + (H - ch - 1) / 2);
  }

  captionBox = OffsetRect(captionBox, 1, 0);
  Canvas.Brush.Style = TBrushStyle::Clear;
  Canvas.DrawText(caption, captionBox, dtCenter | dtWordBreak | dtNoPrefix);

  if (NumGlyphs == 1 && !Glyph.Empty())
    DrawTransparent(Canvas, o + (W - Glyph.Width()) / 2, o + (H - Glyph.Height()) / 2, Glyph);

  if (Checked) {
    const TBitmap& mark = KeyPicture(bright ? (Radio ? TKeyPicture::BulletDark : TKeyPicture::MarkDark)
                                            : (Radio ? TKeyPicture::BulletBright : TKeyPicture::MarkBright));
    DrawTransparent(Canvas, BorderWidth + Margin + o, o + (H - mark.Height()) / 2, mark);
  }

  Canvas.Brush.Style = TBrushStyle::Solid;
  const int yc = o + H / 2;
  if (Link) EmbTriangle(Canvas, true, W + o - Margin - BorderWidth - 1, yc, TriangleSize, C);
  if (BackLink) EmbTriangle(Canvas, false, Margin + BorderWidth + o + 1, yc, TriangleSize, C);

  // Pen percentages pressed / released for each edge.
  struct TEdges {
    int OuterTopLeft[2], OuterBottomRight[2], InnerTopLeft[2], InnerBottomRight[2];
  };
  const auto pick = [Down](const int (&pair)[2]) { return Down ? pair[0] : pair[1]; };
  const auto inner = [&](const TEdges& e) {
    Canvas.Pen.Color = CP(pick(e.InnerTopLeft));
    PolyLine(Canvas, {{1, m}, {1, 1}, {W - 2, 1}});
    Canvas.Pen.Color = CP(pick(e.InnerBottomRight));
    Canvas.LineTo(W - 2, m);
    Canvas.LineTo(1, m);
  };
  const auto outer = [&](const TEdges& e) {
    Canvas.Pen.Color = CP(pick(e.OuterTopLeft));
    PolyLine(Canvas, {{0, H - 1}, {0, 0}, {W - 1, 0}});
    Canvas.Pen.Color = CP(pick(e.OuterBottomRight));
    Canvas.LineTo(W - 1, H - 1);
    Canvas.LineTo(0, H - 1);
  };
  switch (Style) {
    case bsNormal: {
      const TEdges e{{30, 150}, {150, 30}, {75, 110}, {110, 75}};
      outer(e);
      inner(e);
      break;
    }
    case bsEmbossed: {
      const TEdges e{{30, 100}, {100, 30}, {80, 150}, {150, 80}};
      outer(e);
      inner(e);
      break;
    }
    case bsModern: {
      inner(TEdges{{0, 0}, {0, 0}, {70, 125}, {125, 70}});
      Canvas.Pen.Color = CP(40);
      Canvas.Brush.Style = TBrushStyle::Clear;
      Canvas.RoundRect({0, 0, W, H}, 6, 6);
      break;
    }
  }
  return result;
}

namespace {

constexpr TColor PictureBackground = RGBColor(255, 0, 255);

TBitmap Triangle(bool up) {
  TBitmap b(19, 11, PictureBackground);
  // Rows 0..9 hold the triangle; the bottom row stays background so its left pixel keys
  // the transparency.
  for (int row = 0; row < 10; ++row) {
    const int half = up ? row : 9 - row;
    for (int x = 9 - half; x <= 9 + half; ++x) b.SetPixel(x, row, RGBColor(0, 0, 0));
  }
  b.Transparent = true;
  return b;
}

TBitmap Bullet(TColor ink) {
  TBitmap b(8, 8, PictureBackground);
  // A disc of radius 3.5 around the picture's centre, by pixel centres.
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const double dx = x + 0.5 - 4, dy = y + 0.5 - 4;
      if (dx * dx + dy * dy <= 3.5 * 3.5) b.SetPixel(x, y, ink);
    }
  }
  // Keep the keying corner clear whatever the disc covers.
  b.SetPixel(0, 7, PictureBackground);
  b.Transparent = true;
  return b;
}

TBitmap Tick(TColor ink) {
  TBitmap b(7, 14, PictureBackground);
  // Short stroke down to the foot, long stroke up to the top right; two pixels thick.
  const TPoint strokes[][2] = {{{0, 7}, {2, 11}}, {{2, 11}, {6, 2}}};
  for (const auto& s : strokes) {
    for (const TPoint& p : LinePixels(s[0], s[1])) {
      b.SetPixel(p.X, p.Y, ink);
      b.SetPixel(p.X, p.Y + 1, ink);
    }
  }
  b.SetPixel(2, 11, ink);
  b.SetPixel(2, 12, ink);
  b.Transparent = true;
  return b;
}

}  // namespace

const TBitmap& KeyPicture(TKeyPicture picture) {
  static const TBitmap pictures[] = {
      Triangle(true),
      Triangle(false),
      Bullet(RGBColor(0, 0, 0)),
      Bullet(RGBColor(255, 255, 255)),
      Tick(RGBColor(0, 0, 0)),
      Tick(RGBColor(255, 255, 255)),
  };
  return pictures[static_cast<int>(picture)];
}
