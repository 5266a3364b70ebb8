/*
 * Paints the grid back to front onto one canvas: background, plain cells, merged blocks,
 * selection, then the gutter, header and footer strips. Cells are tested against the cell area but
 * not clipped to it, so a partly scrolled cell spills into the space of the strips, which are
 * drawn later and cover it. Paint sets this order and the helpers rely on it. Text goes through
 * DrawString or DrawStringMulti, which clip it to its rectangle. Painting also changes state, as
 * DrawSelection stores the fill handle's rectangle and resets its corner.
 */
#include "controls/model/TableGrid.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "controls/model/TableGridText.h"

namespace {

// The comparisons are strict, so rectangles that only share an edge do not meet: for 0..10 and
// 10..20 the test 10 < 10 fails.
bool Meets(const TRect& a, const TRect& b) {
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

TRect Intersect(const TRect& a, const TRect& b) {
  return {std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
          std::min(a.Bottom, b.Bottom)};
}

// Draws with the clip narrowed to r, then puts the clip in force before back.
template <class Draw>
void Clipped(TCanvas& canvas, const TRect& r, Draw&& draw) {
  const std::optional<TRect> saved = canvas.GetClipRect();
  const TPoint o = canvas.GetOrigin();
  // GetClipRect reports the clip without the origin, while SetClipRect takes it relative to the
  // origin, hence the shift. Intersecting keeps a nested draw inside the clip already in force.
  canvas.SetClipRect(saved ? Intersect(r, OffsetRect(*saved, -o.X, -o.Y)) : r);
  draw();
  if (saved)
    canvas.SetClipRect(OffsetRect(*saved, -o.X, -o.Y));
  else
    canvas.ClearClipRect();
}

}  // namespace

// Returns the point just past the text's end, capped at r.Right, and one pixel above its top. With
// rightWhenWider, left-aligned text 80 wide in 10..60 starts at 60 - 80 = -20, so its end stays
// visible and the returned X is min(61, 60) = 60.
TPoint TTableGridModel::DrawString(TCanvas& canvas, const std::string& text, const TRect& r, bool rightWhenWider,
                              TVertAlign va, THorzAlign ha) {
  const int tw = canvas.TextWidth(text);
  // A fixed sample gives the height, so the vertical position does not depend on which letters the
  // text holds.
  const int th = canvas.TextExtent("gM").Height;
  int x = r.Left;
  switch (ha) {
    case haLeft:
      if (rightWhenWider && tw > r.Right - r.Left) x = r.Right - tw;
      break;
    case haCenter: x = r.Left + (r.Right - r.Left - tw) / 2; break;
    case haRight: x = r.Right - tw; break;
  }
  int y = r.Top;
  if (va == vaCenter) y = r.Top + (r.Bottom - r.Top - th) / 2;
  if (va == vaBottom) y = r.Bottom - th;
  Clipped(canvas, r, [&] { canvas.TextOut(x, y, text); });
  return {std::min(x + tw + 1, r.Right), y - 1};
}

void TTableGridModel::DrawStringMulti(TCanvas& canvas, const std::string& text, const TRect& r, TVertAlign va,
                                 THorzAlign ha) {
  if (text.find(';') == std::string::npos) {
    DrawString(canvas, text, r, false, va, ha);
    return;
  }
  // Empty parts are kept, so "A;;B" takes three line heights with a blank one in the middle.
  const std::vector<std::string> lines = SplitAt(text, ';');
  const int n = static_cast<int>(lines.size());
  const int th = canvas.TextExtent("gM").Height;
  for (int i = 0; i < n; ++i) {
    const std::string& line = lines[static_cast<std::size_t>(i)];
    int y = r.Top + i * th;
    if (va == vaCenter) y = r.Top + (r.Bottom - r.Top - n * th) / 2 + i * th;
    // With three lines of height 10 and Bottom at 100, the lines start at 70, 80 and 90.
    if (va == vaBottom) y = r.Bottom - th * (n - i);
    const int tw = canvas.TextWidth(line);
    int x = r.Left;
    if (ha == haCenter) x = r.Left + (r.Right - r.Left - tw) / 2;
    if (ha == haRight) x = r.Right - tw;
    Clipped(canvas, r, [&] { canvas.TextOut(x, y, line); });
  }
}

void TTableGridModel::Paint(TCanvas& canvas) {
  if (FUpdating) return;
  canvas.Brush = {FColor, TBrushStyle::Solid};
  canvas.FillRect({0, 0, FClientW, FClientH});
  if (ColCount() == 0 || FRowCount == 0) return;
  for (int c = 0; c < ColCount(); ++c) {
    if (!Columns[c].Visible()) continue;
    const auto& list = Columns[c].Strings;
    for (int r = 0; r < FRowCount; ++r) {
      // A column may store fewer strings than there are rows; a row beyond them counts as
      // uncovered and is still drawn.
      const bool covered =
          static_cast<std::size_t>(r) < list.size() && list[static_cast<std::size_t>(r)].Object == MergedCellMark;
      if (!covered) DrawCell(canvas, c, r);
    }
  }
  for (int i = 0; i < static_cast<int>(FMerges.size()); ++i) DrawMergedCell(canvas, i);
  if (FEnabled) DrawSelection(canvas);
  RenderGutter(canvas);
  RenderHeader(canvas);
  if (FShowFooter) RenderFooter(canvas);
}

void TTableGridModel::DrawCell(TCanvas& canvas, int col, int row) {
  TRect r = CellRectToClient(GetCellRect(col, row));
  if (!Meets(r, FCellArea)) return;
  const TTableColumn& column = Columns[col];
  canvas.Font = column.Font();
  if (!FEnabled) canvas.Font.Color = FGridColor;
  canvas.Pen = {FGridColor, 1, TPenStyle::Solid};
  TColor color = column.Color();
  // Striping applies only where the column has the grid's own colour. The selection colour then
  // overrides either one, except in the current cell.
  if (color == FColor && row % 2 == 1) color = FAlternateColor;
  const bool current = col == FCol && row == FRow;
  if (FEnabled && !current && col >= FSelect.Left && col <= FSelect.Right && row >= FSelect.Top &&
      row <= FSelect.Bottom)
    color = FSelectionColor;
  canvas.Brush = {color, TBrushStyle::Solid};
  bool handled = false;
  // Pen, brush and font are set before the call so that a handler can draw with them. Once it sets
  // handled, the grid lines, fill and text below are skipped.
  if (OnDrawCell) OnDrawCell(canvas, col, row, r, handled);
  if (handled) return;
  if (FShowGrid) {
    const std::string format = SafeGetFormat(col, row);
    // '=' draws a full box. Otherwise the two side lines are drawn, '-' adds the top and '_' the
    // bottom, so "-_" closes all four sides too.
    if (format.find('=') != std::string::npos) {
      canvas.Rectangle(r);
    } else {
      canvas.MoveTo(r.Left, r.Top);
      canvas.LineTo(r.Left, r.Bottom);
      canvas.MoveTo(r.Right - 1, r.Top);
      canvas.LineTo(r.Right - 1, r.Bottom);
      if (format.find('-') != std::string::npos) {
        canvas.MoveTo(r.Left, r.Top);
        canvas.LineTo(r.Right, r.Top);
      }
      if (format.find('_') != std::string::npos) {
        canvas.MoveTo(r.Left, r.Bottom - 1);
        canvas.LineTo(r.Right, r.Bottom - 1);
      }
    }
  }
  // The fill stays one pixel inside to leave the border lines intact. With the next inset, text
  // sits 4 pixels in at the sides and 2 at top and bottom, as in DrawMergedCell.
  r = {r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
  canvas.FillRect(r);
  canvas.Brush.Style = TBrushStyle::Clear;
  r = {r.Left + 3, r.Top + 1, r.Right - 3, r.Bottom - 1};
  DrawString(canvas, SafeGetCell(col, row), r, FEditing && current, column.VertAlign(), column.HorzAlign());
}

void TTableGridModel::DrawMergedCell(TCanvas& canvas, int index) {
  const TMergeCell& m = *FMerges.at(static_cast<std::size_t>(index));
  const int h = FDefRowHeight;
  // The last row and column are included. With h = 20, Top = 2 and Bottom = 3, the block runs from
  // 39 to 40 + 2 * 20 = 80 before conversion to client coordinates.
  TRect r = CellRectToClient({GetColCoord(m.Left) - 1, m.Top * h - 1, GetColCoord(m.Right + 1),
                              m.Top * h + (m.Bottom - m.Top + 1) * h});
  if (!Meets(r, FCellArea)) return;
  canvas.Font = m.Font;
  if (!FEnabled) canvas.Font.Color = FGridColor;
  canvas.Pen = {FGridColor, 1, TPenStyle::Solid};
  canvas.Brush = {m.Color, TBrushStyle::Solid};
  if (FShowGrid)
    canvas.Rectangle(r);
  else
    canvas.FillRect(r);
  r = {r.Left + 4, r.Top + 2, r.Right - 4, r.Bottom - 2};
  canvas.Brush.Style = TBrushStyle::Clear;
  DrawString(canvas, m.Text, r, false, m.VertAlign, m.HorzAlign);
}

// A handler that sets handled replaces both frame and text. Otherwise the text is centred, and a
// ';' in it starts a new line.
void TTableGridModel::DrawFixCell(TCanvas& canvas, const TRect& r, const std::string& text, const TDrawFixedEvent& event,
                             const TFont& font) {
  canvas.Pen = {FGridColor, 1, TPenStyle::Solid};
  canvas.Brush = {FHeaderColor, TBrushStyle::Solid};
  canvas.Font = font;
  bool handled = false;
  if (event) event(canvas, r, text, handled);
  if (handled) return;
  canvas.Rectangle(r);
  canvas.Brush.Style = TBrushStyle::Clear;
  DrawStringMulti(canvas, text, {r.Left + 2, r.Top + 2, r.Right - 3, r.Bottom - 3}, vaCenter, haCenter);
}

void TTableGridModel::RenderHeader(TCanvas& canvas) {
  const int h = FDefRowHeight;
  const TRect client{0, 0, FClientW, FClientH};
  for (const auto& hc : FHeader) {
    // Only the horizontal offset is applied, so the header stays put when rows scroll. A cell ends
    // at GetColCoord(c + 1) and its neighbour begins one pixel before that, so their borders fall
    // on one line.
    const TRect r = OffsetRect({GetColCoord(hc.Left) - 1, hc.Top * h, GetColCoord(hc.Right + 1), (hc.Bottom + 1) * h + 1},
                               FGutterW - FHorzOffset, 0);
    if (Meets(r, client)) DrawFixCell(canvas, r, hc.Text, OnDrawHeader, FHeaderFont);
  }
  // The corner comes last to cover header cells scrolled left into the gutter's width.
  DrawFixCell(canvas, {0, 0, FGutterW + 1, FHeaderH + 1}, std::string(), OnDrawHeader, FHeaderFont);
}

void TTableGridModel::RenderGutter(TCanvas& canvas) {
  if (FGutterKind == gkNone) return;
  const int h = FDefRowHeight;
  const TRect area{0, FCellArea.Top, FCellArea.Right, FCellArea.Bottom};
  for (int i = 0; i < FRowCount; ++i) {
    const TRect r = OffsetRect({0, i * h, FGutterWidth + 1, (i + 1) * h + 1}, 0, FHeaderH - FVertOffset);
    if (!Meets(r, area)) continue;
    std::string text;
    if (FGutterKind == gkNumber) text = std::to_string(i + 1);
    if (FGutterKind == gkString && static_cast<std::size_t>(i) < FGutterStrings.size())
      text = FGutterStrings[static_cast<std::size_t>(i)];
    DrawFixCell(canvas, r, text, OnDrawGutter, FGutterFont);
    // The pointer is drawn even where a handler took over the cell. With FGutterWidth and h both
    // 20, x and b are 6: the left side runs from Top + 15 up to Top + 6, and the tip is at 14, Top
    // + 10.
    if (FGutterKind == gkPointer && i == FRow) {
      const int x = (FGutterWidth - 8) / 2;
      const int b = (h - 8) / 2;
      canvas.Pen = {RGBColor(128, 128, 128), 1, TPenStyle::Solid};
      canvas.MoveTo(x, r.Bottom - b);
      canvas.LineTo(x, r.Top + b);
      canvas.LineTo(x + 8, r.Top + h / 2);
      canvas.Pen.Color = RGBColor(192, 192, 192);
      canvas.LineTo(x, r.Bottom - b);
    }
  }
}

void TTableGridModel::RenderFooter(TCanvas& canvas) {
  const int h = FDefRowHeight;
  for (int c = 0; c < ColCount(); ++c) {
    if (!Columns[c].Visible()) continue;
    const TRect r = OffsetRect({GetColCoord(c) - 1, FFooterTop, GetColCoord(c + 1), FFooterTop + h + 1},
                               FGutterW - FHorzOffset, 0);
    DrawFixCell(canvas, r, Columns[c].Footer(), OnDrawFooter, FFooterFont);
  }
  DrawFixCell(canvas, {0, FFooterTop, FGutterW + 1, FFooterTop + h + 1}, std::string(), OnDrawFooter, FFooterFont);
  // DrawFixCell leaves its own brush behind, so the background brush is set again before the fill
  // wipes whatever cells were painted below the footer strip.
  canvas.Brush = {FColor, TBrushStyle::Solid};
  canvas.FillRect({0, FFooterTop + h + 1, std::min(FUsedW, FClientW) + 1, FClientH});
}

void TTableGridModel::DrawSelection(TCanvas& canvas) {
  if (FCol < 0 || FRow < 0) return;
  const TRect tl = CellRectToClient(GetCellRect(FSelect.Left, FSelect.Top));
  const TRect br = CellRectToClient(GetCellRect(FSelect.Right, FSelect.Bottom));
  const TRect r{tl.Left, tl.Top, br.Right, br.Bottom};
  const TColor ink = Focused() ? RGBColor(0, 0, 0) : FGridColor;
  canvas.Pen = {ink, 3, TPenStyle::Solid};
  canvas.Brush.Style = TBrushStyle::Clear;
  canvas.Rectangle(r);
  // FHandleAt holds for one paint, then falls back to BottomRight, so another corner must be
  // requested before each paint that needs it. For a selection ending at 100, 60 the default
  // handle spans 97..103 by 57..63, centred on that corner.
  switch (FHandleAt) {
    case THandleAt::BottomRight: FFillHandle = {r.Right - 3, r.Bottom - 3, r.Right + 3, r.Bottom + 3}; break;
    case THandleAt::TopRight: FFillHandle = {r.Right - 3, r.Top + 2, r.Right + 3, r.Top + 8}; break;
    case THandleAt::BottomLeft: FFillHandle = {r.Left + 2, r.Bottom - 3, r.Left + 8, r.Bottom + 3}; break;
  }
  FHandleAt = THandleAt::BottomRight;
  canvas.Pen = {RGBColor(255, 255, 255), 1, TPenStyle::Solid};
  canvas.Brush = {ink, TBrushStyle::Solid};
  canvas.Rectangle(FFillHandle);
  // A negative Left means there is no fill source to frame.
  if (FFillSource.Left >= 0) {
    const TRect a = CellRectToClient(GetCellRect(FFillSource.Left, FFillSource.Top));
    const TRect b = CellRectToClient(GetCellRect(FFillSource.Right, FFillSource.Bottom));
    canvas.Pen = {RGBColor(0, 0, 0), 1, TPenStyle::Dot};
    canvas.Brush.Style = TBrushStyle::Clear;
    canvas.Rectangle({a.Left, a.Top, b.Right, b.Bottom});
  }
}
