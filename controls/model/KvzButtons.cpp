#include "controls/model/KvzButtons.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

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

// Rows of a face of `height` inside its bevel.
int RowsInside(int height) { return height - 2 * BorderWidth; }

// The height `text` takes broken into lines `width` wide; -1 when a line would still be
// wider (a word wider than the line).
int WrappedHeight(TCanvas& canvas, const std::string& text, int width) {
  TRect box{0, 0, width, 0};
  const int textHeight = canvas.DrawText(text, box, dtCalcRect | dtWordBreak | dtNoPrefix);
  return box.Right - box.Left <= width ? textHeight : -1;
}

// A number such as "1", "1-2" or "0.5".
bool Numeral(std::string_view word) {
  return !word.empty() && word.find_first_not_of("0123456789-.,") == std::string_view::npos &&
         word.find_first_of("0123456789") != std::string_view::npos;
}

// Breaking a two-line text at the last blank that fits leaves a short second line and
// splits terms ("Set Frequency Low / Pass"): a text that takes two lines at `width` breaks
// instead at the blank where the wider of its two lines is narrowest. The text comes back
// unchanged when its own breaks balance as well, when it takes one line or more than two,
// and when no blank gives two lines that fit.
std::string BalancedLines(TCanvas& canvas, const std::string& text, int width) {
  const auto measure = [&canvas](const std::string& s) { return canvas.TextWidth(s); };
  const std::vector<std::string> greedy = WrapText(text, width, true, measure);
  if (greedy.size() != 2) return text;
  const auto trimmed = [](std::string_view s) {
    const auto first = s.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string() : std::string(s.substr(first, s.find_last_not_of(' ') - first + 1));
  };
  std::string best;
  int bestWidth = 0;
  for (std::size_t blank = text.find(' '); blank != std::string::npos; blank = text.find(' ', blank + 1)) {
    const std::string first = trimmed(std::string_view(text).substr(0, blank));
    const std::string second = trimmed(std::string_view(text).substr(blank + 1));
    // A numeral stays with the word it numbers ("Port 1", "Freq 2").
    if (first.empty() || second.empty() || Numeral(second.substr(0, second.find(' ')))) continue;
    const int wider = std::max(measure(first), measure(second));
    if (wider > width || (!best.empty() && wider >= bestWidth)) continue;
    best = first + "\n" + second;
    bestWidth = wider;
  }
  const std::string second = trimmed(greedy[1]);
  const bool greedyKeepsNumerals = !Numeral(second.substr(0, second.find(' ')));
  if (best.empty() || (greedyKeepsNumerals && std::max(measure(greedy[0]), measure(greedy[1])) <= bestWidth))
    return text;
  return best;
}

// How a text of the face is laid out: its text (with a line break where it was balanced),
// the left edge and width of its box and its height.
struct TTextPlan {
  std::string Text;
  int Width = 0;
  int Left = 0;
  int Height = 0;
};

// The room the texts may take when they would be cut: from the mark or the back triangle,
// or from the bevel, to the link triangle or the bevel, each less a pixel of air.
struct TRoom {
  int Left = 0;
  int Right = 0;
};
TRoom TextRoom(int margin, bool checked, bool link, bool backLink) {
  constexpr int MarkWidth = 8;  // the wider of tick and bullet
  const int bevel = BorderWidth + 1;
  const int triangle = margin + BorderWidth + 1 + TriangleSize + 1;
  TRoom room{bevel, bevel};
  if (checked) room.Left = std::max(room.Left, BorderWidth + margin + MarkWidth + 1);
  if (backLink) room.Left = std::max(room.Left, triangle);
  if (link) room.Right = std::max(room.Right, triangle);
  return room;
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

  // Our stand-in face is wider than the one the captions were written for. A text that
  // would lose its end is laid out again in the room the face has: the caption broken onto
  // lines, then on one line or broken in the width up to the mark and triangles; a value
  // line that is too wide likewise, on one line or two. With a value box under the caption
  // the two share the face's height, closing up onto the bevel's rows when they fit only
  // so. What fits nowhere is cut as before.
  const TRoom room = TextRoom(Margin, Checked, Link, BackLink);
  const int roomyLeft = std::min(indent, room.Left);
  const int roomy = std::max(W - roomyLeft - std::min(indent, room.Right), tw);
  const auto oneLine = [&Canvas](const std::string& text) {
    TRect measure{0, 0, 0, 0};
    return Canvas.DrawText(text, measure, dtCalcRect | dtNoPrefix);
  };
  const auto wrapped = [&](const std::string& text, int width, int in) -> std::optional<TTextPlan> {
    const std::string lines = BalancedLines(Canvas, text, width);
    const int height = WrappedHeight(Canvas, lines, width);
    if (height < 0) return std::nullopt;
    return TTextPlan{lines, width, in, height};
  };
  const auto single = [&](const std::string& text, int width, int in) -> std::optional<TTextPlan> {
    if (Canvas.TextWidth(text) > width) return std::nullopt;
    return TTextPlan{text, width, in, oneLine(text)};
  };

  // The value line: as it comes when it fits, else the first of the mended layouts whose
  // width it fits, else cut (decided with the caption below).
  const int sh = SubCaption.empty() ? 0 : oneLine(SubCaption);
  std::vector<TTextPlan> subPlans;
  const bool subFits = SubCaption.empty() || Canvas.TextWidth(SubCaption) <= tw;
  if (!subFits) {
    if (auto plan = single(SubCaption, roomy, roomyLeft)) subPlans.push_back(*plan);
    if (auto plan = wrapped(SubCaption, roomy, roomyLeft); plan && plan->Height <= 2 * sh)
      subPlans.push_back(*plan);
  }
  std::string cutSub = SubCaption;
  while (!cutSub.empty() && Canvas.TextWidth(cutSub) > tw) cutSub = DropLastCharacter(cutSub);
  subPlans.push_back({cutSub, tw, indent, sh});

  const bool captionFits = WordWrap || Canvas.TextWidth(Caption) <= tw;
  std::vector<TTextPlan> captionPlans;
  if (WordWrap) {
    // The operator's wrapping keeps its greedy breaks but for the balance of two lines.
    const std::string lines = BalancedLines(Canvas, Caption, tw);
    TRect box{0, 0, tw, 0};
    captionPlans.push_back({lines, tw, indent, Canvas.DrawText(lines, box, dtCalcRect | dtWordBreak | dtNoPrefix)});
  } else if (captionFits) {
    captionPlans.push_back({Caption, tw, indent, oneLine(Caption)});
  } else {
    if (auto plan = wrapped(Caption, tw, indent)) captionPlans.push_back(*plan);
    if (auto plan = single(Caption, roomy, roomyLeft)) captionPlans.push_back(*plan);
    if (auto plan = wrapped(Caption, roomy, roomyLeft)) captionPlans.push_back(*plan);
  }
  std::string cutCaption = Caption;
  while (!cutCaption.empty() && Canvas.TextWidth(cutCaption) > tw) cutCaption = DropLastCharacter(cutCaption);
  const TTextPlan cutCaptionPlan{cutCaption, tw, indent, oneLine(cutCaption)};

  // The first value layout, in the order above, under which one of the caption's layouts
  // fits the face's height, spaced as the face has it before closed up; what fits nowhere
  // is the caption cut as before (or as it comes when it fits or wraps by the key's own
  // choice) over the value cut as before.
  const int rows = RowsInside(H);
  TTextPlan captionPlan = captionFits ? captionPlans.front() : cutCaptionPlan;
  TTextPlan subPlan = subPlans.back();
  enum class TLayout : std::uint8_t { Loose, Close, Snug } layout = TLayout::Loose;
  const auto fits = [rows](TLayout how, int text, int box) {
    switch (how) {
      case TLayout::Loose: return text + (box ? 1 + box : 0) <= rows;
      // The caption from the bevel's top row, where only the font's leading falls, the box
      // right under it, its bottom edge on the bevel's bottom line (whose shade it nearly
      // has).
      case TLayout::Close: return box && text + box <= rows + 2;
      // The caption from the outline's row, the box's top edge on the caption's last row,
      // which the font leaves blank.
      case TLayout::Snug: return box && text + box <= rows + 4;
    }
    return false;
  };
  const auto choose = [&] {
    for (const TTextPlan& sub : subPlans) {
      const int box = SubCaption.empty() ? 0 : sub.Height + 2;
      for (TLayout how : {TLayout::Loose, TLayout::Close, TLayout::Snug}) {
        for (const TTextPlan& caption : captionPlans) {
          if (!fits(how, caption.Height, box)) continue;
          captionPlan = caption;
          subPlan = sub;
          layout = how;
          return;
        }
      }
    }
  };
  if (!captionFits || !subFits) choose();

  const int ch = captionPlan.Height;
  TRect captionBox{0, 0, captionPlan.Width, ch};

  TRect result;
  if (!SubCaption.empty()) {
    TRect subBox{0, 0, subPlan.Width, subPlan.Height + 2};
    switch (layout) {
      case TLayout::Loose:
        captionBox = OffsetRect(captionBox, captionPlan.Left + o, o + (H - ch - 1 - (subPlan.Height + 2)) / 2);
        subBox = OffsetRect(subBox, subPlan.Left + o, captionBox.Bottom + 1);
        break;
      case TLayout::Close:
        captionBox = OffsetRect(captionBox, captionPlan.Left + o, o + 1);
        subBox = OffsetRect(subBox, subPlan.Left + o, captionBox.Bottom);
        break;
      case TLayout::Snug:
        captionBox = OffsetRect(captionBox, captionPlan.Left + o, o);
        subBox = OffsetRect(subBox, subPlan.Left + o, captionBox.Bottom - 1);
        break;
    }
    result = subBox;

    Canvas.Brush.Style = TBrushStyle::Solid;
    Canvas.Brush.Color = CP(110);
    Canvas.Pen.Color = CP(75);
    Canvas.Rectangle(subBox);
    Canvas.Pen.Color = CP(130);
    PolyLine(Canvas, {{subBox.Left, subBox.Bottom - 1}, {subBox.Right - 1, subBox.Bottom - 1}, {subBox.Right - 1, subBox.Top}});

    Canvas.Brush.Style = TBrushStyle::Clear;
    TRect textBox = OffsetRect(subBox, 1, 1);
    Canvas.DrawText(subPlan.Text, textBox, dtCenter | dtWordBreak | dtNoPrefix);
  } else {
    captionBox = OffsetRect(captionBox, captionPlan.Left + o, o + (H - ch - 1) / 2);
  }
  const std::string& caption = captionPlan.Text;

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
