/*
 * Keeps one map from cursor numbers to Qt cursors: four stock shapes and the ones drawn here.
 * LoadCustomCursors fills the map once, and ScreenCursor makes sure of that before it looks a
 * number up. For each entry of Customs, DrawCursor chooses lines and arrow heads by number, and
 * TCursorPainter collects them and paints them together at the end. CustomCursorName reads only
 * the table, so it needs no loading.
 */
#include "display/ScreenCursors.h"

#include <QPainter>
#include <QPainterPath>
#include <array>
#include <map>

namespace {

constexpr int Size = 32;

struct TCustomCursor {
  TCursor Number;
  const char* Name;
  int HotX, HotY;
};

// The hot spot (15, 15) is where the shafts are centred in the 32 pixel picture. A number added
// here also needs a case in DrawCursor, or its cursor is fully transparent.
constexpr std::array<TCustomCursor, 9> Customs = {{{crVScale, "VScaleCur", 15, 15},
                                                    {crLeftBound, "LeftBoundCur", 15, 15},
                                                    {crRightBound, "RightBoundCur", 15, 15},
                                                    {crHCenter, "HCenterCur", 15, 15},
                                                    {crHSpan, "HSpanCur", 15, 15},
                                                    {crScrollDown, "ScrollDownCur", 15, 15},
                                                    {crScrollUp, "ScrollUpCur", 15, 15},
                                                    {crVReference, "VReferenceCur", 15, 15},
                                                    {crVPosition, "VPositionCur", 15, 15}}};

// Made at the first call. The pixmap cursors put into it need a running QGuiApplication, so it
// must not be filled during static initialisation.
std::map<TCursor, QCursor>& Registry() {
  static std::map<TCursor, QCursor> registry;
  return registry;
}

// Arrow heads and shafts, black on a white rim so they show on the dark and the light
// graph backgrounds.
class TCursorPainter {
 public:
  TCursorPainter() : Picture(Size, Size) { Picture.fill(Qt::transparent); }
  void Line(int x1, int y1, int x2, int y2) { Lines.push_back({QPoint(x1, y1), QPoint(x2, y2)}); }
  // A head at (x, y) pointing by (dx, dy), one of the four directions.
  void Head(int x, int y, int dx, int dy) {
    // The tip, then two base corners 5 pixels back and 4 to either side. Head(15, 3, 0, -1) gives
    // (15, 3), (11, 8) and (19, 8). Swapping dx and dy for the sideways step is right only along
    // the axes.
    Heads.push_back(QPolygon({QPoint(x, y), QPoint(x - 5 * dx + 4 * dy, y - 5 * dy + 4 * dx),
                              QPoint(x - 5 * dx - 4 * dy, y - 5 * dy - 4 * dx)}));
  }
  QPixmap Done() {
    QPainter p(&Picture);
    // All shapes are painted wide in white first, then all thin in black, leaving a one-pixel rim.
    // Doing both passes shape by shape would let a later rim cut through an earlier black line.
    for (const auto& [pen, grow] : {std::pair{QColor(Qt::white), 3}, std::pair{QColor(Qt::black), 1}}) {
      p.setPen(QPen(pen, grow, Qt::SolidLine, Qt::SquareCap));
      p.setBrush(pen);
      for (const auto& [a, b] : Lines) p.drawLine(a, b);
      for (const QPolygon& h : Heads) p.drawPolygon(h);
    }
    // The painter must let go of the pixmap before it is copied out.
    p.end();
    return Picture;
  }

 private:
  QPixmap Picture;
  std::vector<std::pair<QPoint, QPoint>> Lines;
  std::vector<QPolygon> Heads;
};

QPixmap DrawCursor(TCursor number) {
  TCursorPainter c;
  // The tips lie at y 3 and 27, one pixel beyond the shaft's ends and equally far from the hot
  // spot at 15.
  const auto vertical = [&] {
    c.Line(15, 4, 15, 26);
    c.Head(15, 3, 0, -1);
    c.Head(15, 27, 0, 1);
  };
  // Takes the ends of the shaft; the tips lie one pixel further out, so (14, 26) puts them at 13
  // and 27.
  const auto horizontal = [&](int left, int right) {
    c.Line(left, 15, right, 15);
    c.Head(left - 1, 15, -1, 0);
    c.Head(right + 1, 15, 1, 0);
  };
  switch (number) {
    case crVScale:  // a double arrow over a scale's ticks
      vertical();
      for (int y : {8, 15, 22}) c.Line(18, y, 22, y);
      break;
    case crLeftBound:
      c.Line(8, 6, 8, 24);
      horizontal(14, 26);
      break;
    case crRightBound:
      // The left bound's picture mirrored in the 32 pixels: the line at 8 moves to 31 - 8 = 23,
      // the tips at 13 and 27 to 18 and 4.
      c.Line(23, 6, 23, 24);
      horizontal(5, 17);
      break;
    case crHCenter:
      horizontal(5, 26);
      c.Line(15, 9, 15, 21);
      break;
    case crHSpan:  // two bounds moving apart
      c.Line(13, 8, 13, 22);
      c.Line(18, 8, 18, 22);
      // The shaft is drawn in two pieces that leave the space between the bounds open, which the
      // horizontal helper cannot do.
      c.Line(5, 15, 10, 15);
      c.Head(4, 15, -1, 0);
      c.Line(21, 15, 26, 15);
      c.Head(27, 15, 1, 0);
      break;
    case crScrollDown:
      c.Line(15, 4, 15, 24);
      c.Head(15, 27, 0, 1);
      break;
    case crScrollUp:
      // Scroll down mirrored: the shaft from 4 to 24 becomes 7 to 27, and the tip at 27 becomes 4.
      c.Line(15, 7, 15, 27);
      c.Head(15, 4, 0, -1);
      break;
    case crVReference:  // a double arrow through the reference line
      vertical();
      c.Line(6, 15, 24, 15);
      break;
    case crVPosition:  // a double arrow beside the reference mark
      vertical();
      c.Head(11, 15, 1, 0);
      break;
    default:
      break;
  }
  return c.Done();
}

}  // namespace

void LoadCustomCursors() {
  auto& registry = Registry();
  // A filled map is the only sign that loading is done, so nothing else may add entries before
  // this runs.
  if (!registry.empty()) return;
  registry.emplace(crDefault, QCursor(Qt::ArrowCursor));
  registry.emplace(crHandPoint, QCursor(Qt::PointingHandCursor));
  registry.emplace(crSizeWE, QCursor(Qt::SizeHorCursor));
  registry.emplace(crSizeNS, QCursor(Qt::SizeVerCursor));
  for (const TCustomCursor& c : Customs) registry.emplace(c.Number, QCursor(DrawCursor(c.Number), c.HotX, c.HotY));
}

QCursor ScreenCursor(TCursor cursor) {
  LoadCustomCursors();
  const auto& registry = Registry();
  const auto it = registry.find(cursor);
  return it != registry.end() ? it->second : QCursor(Qt::ArrowCursor);
}

std::string CustomCursorName(TCursor cursor) {
  for (const TCustomCursor& c : Customs)
    if (c.Number == cursor) return c.Name;
  return {};
}
