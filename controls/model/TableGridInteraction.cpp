/*
 * Turns mouse, keyboard, scroll, clipboard and row commands into changes to a table grid's current
 * cell, selection, offsets and cell text. FCol and FRow are the fixed corner of a selection,
 * FMoveCol and FMoveRow its moving end, and FSelect the resulting box. A move without the button
 * stores a cursor in FCursor; the following press and drag take that cursor as their mode, and the
 * release completes a fill and picks the cursor again. Typing writes straight into the cell, so
 * ForceEditEnd has to run while FCol and FRow still name the edited cell. Bulk writes hold
 * FUpdating and repaint once afterwards.
 */
#include "controls/model/TableGrid.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "controls/model/TableGridText.h"

namespace {

// The % operator keeps the sign of a, so n is added before a second %: for a = -1 and n = 3 the
// steps give -1, 2, 2. Needs n above zero.
int FloorMod(int a, int n) { return ((a % n) + n) % n; }

// Accepts the corners in either order: (4, 2) and (1, 5) become Left 1, Top 2, Right 4, Bottom 5.
// Loops over a selection rely on Left <= Right and Top <= Bottom.
TGridSelection Box(int c1, int r1, int c2, int r2) {
  return {std::min(c1, c2), std::min(r1, r2), std::max(c1, c2), std::max(r1, r2)};
}

}  // namespace

// The numbers are the results of GetHitTestInfo, so both switches must change together. Zone 0,
// outside the table, falls to Default.
TGridCursor CursorOfZone(int zone) {
  switch (zone) {
    case 1: return TGridCursor::LeftTop;
    case 2: return TGridCursor::Right;
    case 3: return TGridCursor::Down;
    case 4: return TGridCursor::Plus;
    case 5: return TGridCursor::Split;
    case 6: return TGridCursor::Cross;
    default: return TGridCursor::Default;
  }
}

// Backslashes separate stacked levels and semicolons break lines, but only semicolons in the last
// level add to the count. A title of A, backslash, B;C has two levels and one semicolon: 2 - 1 + 1
// + 1 = 3 lines. An empty title still takes one line.
int HeaderLinesOfTitle(const std::string& title) {
  if (title.empty()) return 1;
  const std::vector<std::string> levels = SplitAt(title, '\\');
  const std::string& last = levels.back();
  return static_cast<int>(levels.size()) - 1 + static_cast<int>(std::count(last.begin(), last.end(), ';')) + 1;
}

// The last line gets a line break too. SplitClipboardText adds no line for a closing break, so the
// line count survives a round trip.
std::string TableClipboardText(const std::vector<std::vector<std::string>>& lines) {
  std::string out;
  for (const auto& line : lines) {
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (i > 0) out += '\t';
      out += line[i];
    }
    out += "\r\n";
  }
  return out;
}

namespace {

// The lines unpadded, and the largest field count; padding a huge text to its widest line
// would cost far more than the table can take.
std::vector<std::vector<std::string>> SplitClipboardText(const std::string& text, std::size_t& widest) {
  std::vector<std::vector<std::string>> out;
  std::size_t i = 0;
  widest = 0;
  // Stopping at the end of the text keeps a closing break from producing an extra empty line,
  // while a blank line in the middle is kept as a line of its own.
  while (i < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", i);
    const std::string line = text.substr(i, end == std::string::npos ? std::string::npos : end - i);
    out.push_back(SplitAt(line, '\t'));
    widest = std::max(widest, out.back().size());
    if (end == std::string::npos) break;
    // CR followed by LF is one break; a CR or LF alone also counts as one. Skipping just one
    // character of the pair would insert an empty line after each row.
    i = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return out;
}

}  // namespace

// Gives a rectangle: shorter lines are filled with empty strings up to the widest one. Empty text
// gives no lines at all.
std::vector<std::vector<std::string>> ParseTableClipboardText(const std::string& text) {
  std::size_t widest = 0;
  auto out = SplitClipboardText(text, widest);
  for (auto& line : out) line.resize(widest);
  return out;
}

void TTableGridModel::SetCursor(TGridCursor c) {
  if (c == FCursor) return;
  FCursor = c;
  CursorChanged(c);
}

// Collapses the selection onto the new cell in the same row. An unchanged or out-of-range column,
// or having no current row, leaves everything as it was, and OnColRowChanged is not called.
void TTableGridModel::SetCol(int col) {
  if (col == FCol || col < 0 || col >= ColCount() || FRow < 0) return;
  // Must come before FCol changes, because ForceEditEnd finds the edited cell through FCol and
  // FRow.
  ForceEditEnd();
  FCol = FMoveCol = col;
  FMoveRow = FRow;
  FSelect = {FCol, FRow, FCol, FRow};
  InvalidateRect({FGutterW, 0, FClientW, FClientH});
  if (OnColRowChanged) OnColRowChanged();
}

void TTableGridModel::SetRow(int row) {
  if (row == FRow || row < 0 || row >= FRowCount || FCol < 0) return;
  ForceEditEnd();
  FRow = FMoveRow = row;
  FMoveCol = FCol;
  FSelect = {FCol, FRow, FCol, FRow};
  // Unlike SetCol, the area starts at x = 0, so the gutter is repainted along with the rows; the
  // header is left out.
  InvalidateRect({0, FHeaderH, FClientW, FClientH});
  if (OnColRowChanged) OnColRowChanged();
}

// With force the box is repainted even if it is equal to the old one, which callers need when the
// current cell changed inside the same box. While FUpdating is set the box is only stored, and
// painting is left to whoever set the flag.
void TTableGridModel::AdjustSelection(const TGridSelection& r, bool force) {
  if (r == FSelect && !force) return;
  ForceEditEnd();
  const TGridSelection old = FSelect;
  FSelect = r;
  if (FUpdating) return;
  auto client = [&](const TGridSelection& s) {
    const TRect a = CellRectToClient(GetCellRect(s.Left, s.Top));
    const TRect b = CellRectToClient(GetCellRect(s.Right, s.Bottom));
    return TRect{a.Left, a.Top, b.Right, b.Bottom};
  };
  const TRect o = client(old);
  const TRect n = client(r);
  // Covers the old and the new box together, so the old marking is erased as the new one is drawn;
  // the 3 pixels on each side take in what is painted just outside the cells.
  InvalidateRect({std::min(o.Left, n.Left) - 3, std::min(o.Top, n.Top) - 3, std::max(o.Right, n.Right) + 3,
                  std::max(o.Bottom, n.Bottom) + 3});
  if (FGutterKind == gkPointer) InvalidateRect({0, 0, FGutterW + 1, FClientH});
}

// Scrolls only as far as needed to bring the cell into view, and not at all when the content fits
// the client area in both directions.
void TTableGridModel::EnsureVisible(int col, int row) {
  if (col < 0 || row < 0 || col >= ColCount() || FDefRowHeight <= 0) return;
  if (FUsedW < FClientW && FUsedH < FClientH) return;
  const int h = FDefRowHeight;
  const int t = FVertOffset / h;
  // With 20-pixel rows, a client height of 220, a header of 20 and no footer, n = 10 + 1 - 2 = 9.
  // At offset 0, row 9 needs no scrolling, while row 12 sets the offset to (12 - 9) * 20 = 60,
  // which puts row 3 at the top. A footer lowers n by one.
  const int n = (FClientH - FHeaderH) / h + (FShowFooter ? 0 : 1) - 2;
  int v = FVertOffset;
  if (row < t)
    v = row * h;
  else if (row > t + n)
    v = (row - n) * h;
  const int x = FGutterW + GetColCoord(col) - FHorzOffset;
  const int right = x + (Columns[col].Visible() ? Columns[col].Width() : 0);
  // A column cut off on the left is aligned with the gutter's edge; one cut off on the right moves
  // in by its overhang plus one pixel. The left test comes first, so a column wider than the view
  // does not have its left edge pushed out when that edge is already hidden.
  int hz = FHorzOffset;
  if (x < FGutterW)
    hz = std::max(0, x + FHorzOffset - FGutterW);
  else if (right > FClientW)
    hz = std::min(FMaxHorzOffset, FHorzOffset + right - FClientW + 1);
  const bool vert = v != FVertOffset;
  const bool horz = hz != FHorzOffset;
  if (vert && !horz) SetVertOffset(v);
  if (horz && !vert) SetHorzOffset(hz);
  // When both directions change, the offsets are stored together so that one InvalidateAll serves
  // both. Bar 0 is horizontal and bar 1 vertical.
  if (vert && horz) {
    FVertOffset = std::clamp(v, 0, FMaxVertOffset);
    FHorzOffset = std::clamp(hz, 0, FMaxHorzOffset);
    SetScrollBar(0, FMaxHorzOffset, FHorzOffset);
    SetScrollBar(1, FMaxVertOffset, FVertOffset);
    InvalidateAll();
  }
}

// Typed text is already in the cell, so ending the edit only lets OnCellAssignment replace it; the
// cell is written again only if the handler changed the text.
void TTableGridModel::ForceEditEnd() {
  if (!FEditing) return;
  // Off first: the handlers below may move or lock, which ends editing again.
  FEditing = false;
  if (FCol >= 0 && FRow >= 0 && FCol < ColCount() && FRow < FRowCount) {
    const std::string before = SafeGetCell(FCol, FRow);
    std::string text = before;
    if (OnCellAssignment) OnCellAssignment(FCol, FRow, text);
    // The upper bounds are tested again because the handler may have removed rows or columns.
    if (text != before && FCol < ColCount() && FRow < FRowCount) InternalSetCell(FCol, FRow, text, true, false);
  }
  HideCaret();
}

void TTableGridModel::ForceShowCaret() {
  if (FCol < 0 || FRow < 0) return;
  FEditing = true;
  PlaceCaret();
}

// Leaves editing without calling OnCellAssignment, in contrast to ForceEditEnd.
void TTableGridModel::ForceHideCaret() {
  HideCaret();
  FEditing = false;
}

void TTableGridModel::MouseWheel(int delta) {
  ForceEditEnd();
  // A positive delta scrolls towards the top. The offset is not rounded to whole rows here, as it
  // is in Scroll.
  FVertOffset = std::clamp(FVertOffset - delta, 0, FMaxVertOffset);
  SetScrollBar(1, FMaxVertOffset, FVertOffset);
  InvalidateAll();
}

void TTableGridModel::Scroll(int bar, TScrollAction action, int position) {
  ForceEditEnd();
  const int old = bar == 0 ? FHorzOffset : FVertOffset;
  int v = old;
  switch (action) {
    case TScrollAction::LineUp: v -= FSmallStep; break;
    case TScrollAction::LineDown: v += FSmallStep; break;
    case TScrollAction::PageUp: v -= FLargeStep; break;
    case TScrollAction::PageDown: v += FLargeStep; break;
    case TScrollAction::Thumb: v = position; break;
  }
  if (bar == 0) {
    SetHorzOffset(v);
  } else {
    v = std::clamp(v, 0, FMaxVertOffset);
    // Integer division rounds down to a row boundary: with 20-pixel rows, 47 becomes 2 * 20 = 40.
    if (FDefRowHeight > 0) v = v / FDefRowHeight * FDefRowHeight;
    SetVertOffset(v);
  }
}

// Does no range check, so callers clamp the cell first. The selection shrinks to this one cell.
void TTableGridModel::MoveCurrent(int col, int row) {
  ForceEditEnd();
  FCol = FMoveCol = col;
  FRow = FMoveRow = row;
  FSelect = {col, row, col, row};
  // FUpdating is held during the scroll, then one InvalidateAll paints scroll and selection
  // together. Restoring the old value instead of writing false keeps an outer update in force.
  const bool was = FUpdating;
  FUpdating = true;
  EnsureVisible(col, row);
  FUpdating = was;
  if (!FUpdating) InvalidateAll();
  if (OnColRowChanged) OnColRowChanged();
}

// For a single cell this steps one row and stops at the first or last. In a larger selection it
// goes down a column, then on to the next visible one, and wraps around: with columns 1-2 and rows
// 3-4 the order is (1,3), (1,4), (2,3), (2,4), (1,3). Going back reverses it.
void TTableGridModel::EnterWalk(bool back) {
  ForceEditEnd();
  const TGridSelection s = FSelect;
  if (s.Left == s.Right && s.Top == s.Bottom) {
    MoveCurrent(FCol, std::clamp(FRow + (back ? -1 : 1), 0, FRowCount - 1));
    return;
  }
  int c = FCol;
  int r = FRow;
  const int span = s.Right - s.Left + 1;
  auto step = [&](int col) {
    // The span bounds the search, so it ends even if no column of the selection is visible.
    for (int k = 0; k < span; ++k) {
      if (back)
        col = col <= s.Left ? s.Right : col - 1;
      else
        col = col >= s.Right ? s.Left : col + 1;
      if (col >= 0 && col < ColCount() && Columns[col].Visible()) break;
    }
    return col;
  };
  if (!back && r < s.Bottom) {
    ++r;
  } else if (back && r > s.Top) {
    --r;
  } else {
    r = back ? s.Bottom : s.Top;
    c = step(c);
  }
  // Set directly, since MoveCurrent would collapse the selection being walked through.
  FCol = c;
  FRow = r;
  EnsureVisible(c, r);
  RepaintCells();
  if (OnColRowChanged) OnColRowChanged();
}

// Returns true when the key was consumed, even if it had no effect, such as a paste into a
// read-only grid. Ctrl is tested before Shift, so with both held the Ctrl meaning applies.
bool TTableGridModel::KeyDown(TGridKey key, bool shift, bool ctrl) {
  if (!FEnabled || ColCount() == 0 || FRowCount == 0 || GetFirstVisible() < 0) return false;
  const int first = GetFirstVisible();
  const int last = GetLastVisible();
  if (ctrl) {
    switch (key) {
      case TGridKey::End: MoveCurrent(last, FRowCount - 1); return true;
      case TGridKey::Home: MoveCurrent(first, 0); return true;
      case TGridKey::C: CopyToClipboard(); return true;
      case TGridKey::V:
        if (!FReadOnly) PasteFromClipboard();
        return true;
      case TGridKey::X:
        if (!FReadOnly) CutToClipboard();
        return true;
      default: return false;
    }
  }
  if (shift) {
    // Shift moves the free end and leaves FCol and FRow in place, so the box can shrink and turn
    // over to the other side of the current cell.
    int c = FMoveCol;
    int r = FMoveRow;
    switch (key) {
      case TGridKey::Left: c = std::clamp(GetPrevVisible(c), first, last); break;
      case TGridKey::Right: c = std::clamp(GetNextVisible(c), first, last); break;
      case TGridKey::Up: r = std::max(0, r - 1); break;
      case TGridKey::Down: r = std::min(FRowCount - 1, r + 1); break;
      case TGridKey::Enter: EnterWalk(true); return true;
      default: return false;
    }
    ForceEditEnd();
    FMoveCol = c;
    FMoveRow = r;
    AdjustSelection(Box(FCol, FRow, c, r), false);
    EnsureVisible(c, r);
    return true;
  }
  switch (key) {
    case TGridKey::Up: MoveCurrent(FCol, std::max(0, FRow - 1)); return true;
    case TGridKey::Down: MoveCurrent(FCol, std::min(FRowCount - 1, FRow + 1)); return true;
    case TGridKey::Left: MoveCurrent(std::clamp(GetPrevVisible(FCol), first, last), FRow); return true;
    case TGridKey::Right: MoveCurrent(std::clamp(GetNextVisible(FCol), first, last), FRow); return true;
    case TGridKey::Home: MoveCurrent(first, FRow); return true;
    case TGridKey::End: MoveCurrent(last, FRow); return true;
    case TGridKey::PageUp: MoveCurrent(FCol, 0); return true;
    case TGridKey::PageDown: MoveCurrent(FCol, FRowCount - 1); return true;
    case TGridKey::Enter: EnterWalk(false); return true;
    case TGridKey::Delete: {
      // While a cell is being edited, Delete is consumed without clearing the selection.
      if (FEditing || FReadOnly) return true;
      const bool was = FUpdating;
      FUpdating = true;
      // A copy is used because a cell write can run handlers that change FSelect during the loop.
      const TGridSelection s = FSelect;
      for (int c = s.Left; c <= s.Right && c < ColCount(); ++c)
        for (int r = s.Top; r <= s.Bottom && r < FRowCount; ++r) InternalSetCell(c, r, std::string(), true, true);
      FUpdating = was;
      RepaintCells();
      return true;
    }
    default: return false;
  }
}

// Puts the caret behind the last character by repeating the text's alignment inside the cell,
// inset by 4 pixels at the sides and 2 above and below.
void TTableGridModel::PlaceCaret() {
  if (FCol < 0 || FRow < 0) return;
  const TTableColumn& column = Columns[FCol];
  TRect r = CellRectToClient(GetCellRect(FCol, FRow));
  r = {r.Left + 4, r.Top + 2, r.Right - 4, r.Bottom - 2};
  const std::string text = SafeGetCell(FCol, FRow);
  const int tw = TextWidth(column.Font(), text);
  const int th = TextHeight(column.Font());
  int x = r.Left;
  // Left-aligned text too wide for the cell is placed by its right end, so that the end being
  // typed at stays in view.
  if (column.HorzAlign() == haLeft && tw > r.Right - r.Left) x = r.Right - tw;
  // For an inner area from 4 to 96 and text 30 wide, x = 4 + (92 - 30) / 2 = 35, and the caret
  // goes to 35 + 30 + 1 = 66.
  if (column.HorzAlign() == haCenter) x = r.Left + (r.Right - r.Left - tw) / 2;
  if (column.HorzAlign() == haRight) x = r.Right - tw;
  int y = r.Top;
  if (column.VertAlign() == vaCenter) y = r.Top + (r.Bottom - r.Top - th) / 2;
  if (column.VertAlign() == vaBottom) y = r.Bottom - th;
  ShowCaret({std::min(x + tw + 1, r.Right), y - 1});
}

// Takes the cell's entire new text, not just the added character, and switches editing on. The
// position is saved first so that a handler moving the current cell is noticed and the new cell is
// not put into editing.
void TTableGridModel::WriteTyped(const std::string& text) {
  const int col = FCol;
  const int row = FRow;
  InternalSetCell(col, row, text, true, false);
  if (FCol != col || FRow != row || FCol < 0) return;  // a handler moved on
  EnsureVisible(col, row);
  FEditing = true;
  if (!FUpdating) RedrawCell(col, row);
  PlaceCaret();
}

void TTableGridModel::KeyPress(const std::string& chr) {
  if (!FEnabled || ColCount() == 0 || FRowCount == 0 || FCol < 0 || FRow < 0 || FReadOnly ||
      Columns[FCol].ReadOnly || chr.empty())
    return;
  // Stays empty when editing has not begun, so the first character replaces the old text, while
  // FTextBefore keeps that text for Escape. In a cell holding abc, typing x then y gives xy, and
  // Escape brings back abc.
  std::string work;
  if (FEditing) {
    work = SafeGetCell(FCol, FRow);
  } else {
    FTextBefore = SafeGetCell(FCol, FRow);
  }
  if (chr == "\b") {
    WriteTyped(DropLastCharacter(work));
  } else if (chr == "\x1b") {
    if (!FEditing) return;
    // Cleared before the old text goes back, so a ForceEditEnd reached from that write returns at
    // once instead of running OnCellAssignment.
    FEditing = false;
    SetCell(FCol, FRow, FTextBefore);
    HideCaret();
  } else if (static_cast<unsigned char>(chr[0]) >= 32) {
    std::string c = chr;
    bool allowed = true;
    // The handler may replace the character as well as refuse it; whatever it leaves in c is
    // appended.
    if (OnFilterChar) OnFilterChar(FCol, FRow, c, allowed);
    if (!allowed) return;
    WriteTyped(work + c);
  }
}

// Finds the nearest cell instead of reporting a miss, so a drag beyond the table still reaches its
// edge cells. The column is the last visible one starting at or before the point, with one pixel
// of tolerance. With no visible column, col is whatever GetFirstVisible returns, which callers
// rule out beforehand.
void TTableGridModel::CellAt(int x, int y, int& col, int& row) const {
  const int cx = x - FGutterW + FHorzOffset;
  col = GetFirstVisible();
  for (int c = 0; c < ColCount(); ++c)
    if (Columns[c].Visible() && cx >= GetColCoord(c) - 1) col = c;
  const int h = std::max(1, FDefRowHeight);
  // With a header of 20, an offset of 40 and 20-pixel rows, y = 65 gives cy = 85 and row 4.
  const int cy = y - FHeaderH + FVertOffset;
  row = std::clamp(cy < 0 ? 0 : cy / h, 0, std::max(0, FRowCount - 1));
}

// Besides returning the zone, this stores the column whose right border is under the point in
// FResizeCol, or -1. A resize drag depends on that value, so calling this during one would change
// the column being sized.
int TTableGridModel::GetHitTestInfo(int x, int y) {
  FResizeCol = -1;
  if (!FAutoColWidth) {
    const int cx = x - FGutterW + FHorzOffset;
    for (int c = 0; c < ColCount(); ++c) {
      if (!Columns[c].Visible()) continue;
      const int border = GetColCoord(c + 1) - 1;
      if (cx >= border - 1 && cx <= border + 1) FResizeCol = c;
    }
  }
  // The fill handle and the column borders lie over the cell areas, so they must be tested before
  // the general zones.
  if (x >= FFillHandle.Left && x < FFillHandle.Right && y >= FFillHandle.Top && y < FFillHandle.Bottom) return 6;
  if (FResizeCol >= 0 && Columns[FResizeCol].CanResize) return 5;
  // Ends of the rows and columns in client coordinates after scrolling; points past them belong to
  // no zone.
  const int rowsEnd = FHeaderH + FRowsH - FVertOffset;
  const int colsEnd = FGutterW + TotalWidth() - FHorzOffset;
  if (x < FGutterW && y < FHeaderH) return 1;
  if (x < FGutterW && y >= FHeaderH && y < rowsEnd) return 2;
  if (y < FHeaderH && x >= FGutterW && x < colsEnd) return 3;
  if (x >= FGutterW && y >= FHeaderH && x < colsEnd && y < rowsEnd) return 4;
  return 0;
}

// Makes a whole row or column the selection, with its first cell current. The selection is forced
// because the box may be unchanged while the current cell is not. dragRef records the pressed row
// or column for MouseMove.
void TTableGridModel::SelectLine(const TGridSelection& line, int dragRef, THandleAt handle) {
  FCol = line.Left;
  FRow = line.Top;
  FDragRef = dragRef;
  FMoveCol = line.Right;
  FMoveRow = line.Bottom;
  FHandleAt = handle;
  AdjustSelection(line, true);
  if (OnColRowChanged) OnColRowChanged();
}

// Does no hit test of its own: the cursor left by the last MouseMove or MouseUp decides what the
// press means.
void TTableGridModel::MouseDown(int x, int y, TGridButton button, bool shift) {
  if (!FEnabled || ColCount() == 0 || FRowCount == 0 || GetFirstVisible() < 0) return;
  int c = 0;
  int r = 0;
  CellAt(x, y, c, r);
  if (c != FCol || r != FRow) ForceEditEnd();
  const int lastCol = ColCount() - 1;
  const int lastRow = FRowCount - 1;
  switch (FCursor) {
    case TGridCursor::Plus:
      // Pressing the cell that is already current starts editing; pressing another one only
      // selects it.
      if (c == FCol && r == FRow) {
        EnsureVisible(c, r);
        if (!FReadOnly && !Columns[c].ReadOnly && !FEditing) {
          FTextBefore = SafeGetCell(c, r);
          FEditing = true;
          if (!FUpdating) RedrawCell(c, r);
          PlaceCaret();
        }
      } else {
        EnsureVisible(c, r);
        FCol = FMoveCol = c;
        FRow = FMoveRow = r;
        AdjustSelection({c, r, c, r}, true);
      }
      if (OnColRowChanged) OnColRowChanged();
      break;
    // Remembers the box to copy from, as dragging enlarges FSelect.
    case TGridCursor::Cross: FFillSource = FSelect; break;
    case TGridCursor::Right:
      SelectLine({0, r, lastCol, r}, r, THandleAt::BottomLeft);
      if (OnGutterClick) OnGutterClick(r, button, shift);
      break;
    case TGridCursor::Down:
      SelectLine({c, 0, c, lastRow}, c, THandleAt::TopRight);
      if (OnHeaderClick) OnHeaderClick(c, button, shift);
      break;
    case TGridCursor::LeftTop:
      FCol = FRow = 0;
      EnsureVisible(0, 0);
      FMoveCol = lastCol;
      FMoveRow = lastRow;
      AdjustSelection({0, 0, lastCol, lastRow}, true);
      if (OnColRowChanged) OnColRowChanged();
      break;
    case TGridCursor::Split:
      // Kept in content coordinates, without gutter or scroll offset, so the width during a drag
      // follows from the pointer alone.
      if (FResizeCol >= 0) FResizeLeft = GetColCoord(FResizeCol) - 1;
      break;
    case TGridCursor::Default: break;
  }
}

// The cursor is chosen only while the button is up; during a drag it stays fixed, so the operation
// continues when the pointer leaves the zone it began in.
void TTableGridModel::MouseMove(int x, int y, bool leftHeld) {
  if (!FEnabled) {
    SetCursor(TGridCursor::Default);
    return;
  }
  if (!leftHeld) {
    SetCursor(CursorOfZone(GetHitTestInfo(x, y)));
    return;
  }
  if (ColCount() == 0 || FRowCount == 0 || FCol < 0 || GetFirstVisible() < 0) return;
  int c = 0;
  int r = 0;
  CellAt(x, y, c, r);
  switch (FCursor) {
    case TGridCursor::Plus:
      FMoveCol = c;
      FMoveRow = r;
      AdjustSelection(Box(FCol, FRow, c, r), false);
      EnsureVisible(c, r);
      break;
    case TGridCursor::Cross:
      if (FFillSource.Left < 0) break;
      FMoveCol = c;
      FMoveRow = r;
      // The box always contains the whole source. A source of columns 2-3 in row 1 with the
      // pointer on column 5, row 4 gives columns 2-5, rows 1-4.
      AdjustSelection({std::min(FFillSource.Left, c), std::min(FFillSource.Top, r), std::max(FFillSource.Right, c),
                       std::max(FFillSource.Bottom, r)},
                      false);
      EnsureVisible(c, r);
      break;
    case TGridCursor::Right:
      if (FDragRef >= 0 && r != FDragRef) {
        AdjustSelection({0, std::min(r, FRow), ColCount() - 1, std::max(r, FRow)}, true);
        FHandleAt = THandleAt::BottomLeft;
      }
      break;
    case TGridCursor::Down:
      if (FDragRef >= 0 && c != FDragRef) {
        AdjustSelection({std::min(c, FCol), 0, std::max(c, FCol), FRowCount - 1}, true);
        FHandleAt = THandleAt::TopRight;
      }
      break;
    case TGridCursor::Split: {
      if (FResizeCol < 0 || FResizeCol >= ColCount()) break;
      // With FResizeLeft 99, a gutter of 30 and no scrolling, x = 209 gives 209 - 99 - 30 = 80,
      // raised to MinColWidth if that is larger.
      const int w = std::max(MinColWidth, x + FHorzOffset - FResizeLeft - FGutterW);
      TTableColumn& col = Columns[FResizeCol];
      if (!FFitToWidth) {
        col.FWidth = w;
      } else {
        const int next = GetNextVisible(FResizeCol);
        if (next == FResizeCol) break;
        TTableColumn& right = Columns[next];
        // The room the column and its right neighbour divide between them, so the other columns
        // keep their widths. With a client width of 400, a gutter of 20 and 200 taken by the
        // others, share is 180; a width of 130 leaves 50 for the neighbour. If that falls below
        // MinColWidth, the neighbour gets the minimum and the column the rest.
        const int share = FClientW - FGutterW - (TotalWidth() - col.FWidth - right.FWidth);
        if (share <= 10) break;
        if (share - w < MinColWidth) {
          right.FWidth = MinColWidth;
          col.FWidth = share - MinColWidth;
        } else {
          col.FWidth = w;
          right.FWidth = share - w;
        }
      }
      Recalculate();
      InvalidateRect({FGutterW, 0, FClientW, FClientH});
      break;
    }
    case TGridCursor::LeftTop:
    case TGridCursor::Default: break;
  }
}

// Repeats the source box over the enlarged selection. Source cells map onto themselves, so writing
// in place does not disturb the pattern still being read.
void TTableGridModel::FillRelease() {
  const TGridSelection src = FFillSource;
  // Cleared before the first return, so the fill is over even when nothing gets written.
  FFillSource = {-1, -1, -1, -1};
  if (FReadOnly) return;
  std::vector<int> targets;
  for (int c = FSelect.Left; c <= FSelect.Right && c < ColCount(); ++c)
    if (c >= 0 && Columns[c].Visible()) targets.push_back(c);
  std::vector<int> sources;
  for (int c = src.Left; c <= src.Right && c < ColCount(); ++c)
    if (c >= 0 && Columns[c].Visible()) sources.push_back(c);
  const int srcRows = src.Bottom - src.Top + 1;
  if (sources.empty() || srcRows <= 0) return;
  // Target columns count from the source's first visible column, so those left of the
  // source read its right end; only cells of the source are read.
  int origin = 0;
  for (std::size_t i = 0; i < targets.size(); ++i)
    if (targets[i] == sources.front()) origin = static_cast<int>(i);
  const int n = static_cast<int>(sources.size());
  const bool was = FUpdating;
  FUpdating = true;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    // For source columns 2-3 and targets 1-5, all visible, origin is 1: column 1 gives -1 mod 2 =
    // 1 and reads column 3, while column 4 gives 2 mod 2 = 0 and reads column 2.
    const int sc = sources[static_cast<std::size_t>(FloorMod(static_cast<int>(i) - origin, n))];
    for (int r = std::max(0, FSelect.Top); r <= FSelect.Bottom && r < FRowCount; ++r) {
      const int sr = src.Top + FloorMod(r - src.Top, srcRows);
      // The column count is tested again because an earlier write may have run a handler that
      // removed columns.
      if (targets[i] < ColCount()) InternalSetCell(targets[i], r, SafeGetCell(sc, sr), true, true);
    }
  }
  FUpdating = was;
  RepaintCells();
}

void TTableGridModel::MouseUp(int x, int y) {
  // Must precede SetCursor, which overwrites the mode tested here.
  if (FCursor == TGridCursor::Cross && FFillSource.Left >= 0) FillRelease();
  SetCursor(CursorOfZone(GetHitTestInfo(x, y)));
  FDragRef = -1;
}

// Hidden columns are left out, so the copied fields match what the user sees. Without a current
// cell the result is empty.
std::string TTableGridModel::SelectionText() const {
  std::vector<std::vector<std::string>> lines;
  if (FCol < 0 || FRow < 0) return {};
  for (int r = FSelect.Top; r <= FSelect.Bottom; ++r) {
    std::vector<std::string> line;
    for (int c = FSelect.Left; c <= FSelect.Right; ++c)
      if (c >= 0 && c < ColCount() && Columns[c].Visible()) line.push_back(SafeGetCell(c, r));
    lines.push_back(std::move(line));
  }
  return TableClipboardText(lines);
}

void TTableGridModel::CopyToClipboard() { SetClipboardText(SelectionText()); }

void TTableGridModel::CutToClipboard() {
  CopyToClipboard();
  const bool was = FUpdating;
  FUpdating = true;
  const TGridSelection s = FSelect;
  for (int r = std::max(0, s.Top); r <= s.Bottom && r < FRowCount; ++r)
    for (int c = std::max(0, s.Left); c <= s.Right && c < ColCount(); ++c)
      if (Columns[c].Visible()) InternalSetCell(c, r, std::string(), true, true);
  FUpdating = was;
  RepaintCells();
}

void TTableGridModel::PasteFromClipboard() { PasteText(GetClipboardText()); }

// With one cell selected, the text spreads right and down from it and is cut off at the table's
// edge; no rows are added. With a larger selection, the text is repeated or cut to fill exactly
// that box.
void TTableGridModel::PasteText(const std::string& text) {
  if (text.empty() || FCol < 0 || FRow < 0) return;
  ForceEditEnd();
  std::size_t widest = 0;
  const auto lines = SplitClipboardText(text, widest);
  if (lines.empty()) return;
  // Missing fields read as empty, so a short line clears the cells up to the widest line's width
  // instead of leaving old text there.
  auto field = [&](const std::vector<std::string>& line, std::size_t f) {
    return f < line.size() ? line[f] : std::string();
  };
  const bool was = FUpdating;
  FUpdating = true;
  const TGridSelection s = FSelect;
  if (s.Left == s.Right && s.Top == s.Bottom) {
    for (std::size_t k = 0; k < lines.size() && FRow + static_cast<int>(k) < FRowCount; ++k) {
      int c = FCol;
      // Hidden columns are passed over without using up a field, the counterpart of what
      // SelectionText does.
      for (std::size_t f = 0; f < widest; ++f) {
        while (c < ColCount() && !Columns[c].Visible()) ++c;
        if (c >= ColCount()) break;
        InternalSetCell(c, FRow + static_cast<int>(k), field(lines[k], f), true, true);
        ++c;
      }
    }
  } else {
    const int n = static_cast<int>(lines.size());
    for (int r = std::max(0, s.Top); r <= s.Bottom && r < FRowCount; ++r) {
      // Two lines pasted over five selected rows are used in the order 0, 1, 0, 1, 0.
      const auto& line = lines[static_cast<std::size_t>((r - s.Top) % n)];
      std::size_t f = 0;
      for (int c = std::max(0, s.Left); c <= s.Right && c < ColCount(); ++c) {
        if (!Columns[c].Visible()) continue;
        InternalSetCell(c, r, field(line, f), true, true);
        // Wraps at the widest line, not at this one, so the repeats stay aligned between rows: two
        // fields with a widest of 3 fill four columns as first, second, empty, first.
        f = (f + 1) % widest;
      }
    }
  }
  FUpdating = was;
  RepaintCells();
}

// Appends an empty row and returns its index. A column's Strings may be shorter or longer than
// FRowCount, so the list is grown if needed.
int TTableGridModel::AddRow() {
  ForceEditEnd();
  for (int c = 0; c < ColCount(); ++c) {
    auto& list = Columns[c].Strings;
    if (list.size() < static_cast<std::size_t>(FRowCount) + 1) list.resize(static_cast<std::size_t>(FRowCount) + 1);
    // DeleteRow leaves the lists at their old length, so this slot may hold a leftover item that
    // has to be reset.
    list[static_cast<std::size_t>(FRowCount)] = {};
  }
  ++FRowCount;
  if (FRow < 0) ClampCurrent();
  Recalculate();
  InvalidateAll();
  return FRowCount - 1;
}

// Inserts before an existing row; an index equal to FRowCount is refused, and appending is left to
// AddRow.
void TTableGridModel::InsertRow(int row) {
  if (row < 0 || row >= FRowCount) return;
  ForceEditEnd();
  for (int c = 0; c < ColCount(); ++c) {
    auto& list = Columns[c].Strings;
    // A short list is filled up first so the insert position exists: two items and row 4 give four
    // items, then five.
    if (list.size() < static_cast<std::size_t>(row)) list.resize(static_cast<std::size_t>(row));
    list.insert(list.begin() + row, TCellItem{});
  }
  ++FRowCount;
  Recalculate();  // drops the covered-cell marks that moved out of their merge
  InvalidateAll();
}

// Moves only the Text of the following items up by one; their other fields stay with the row
// position. Lists too short to reach the row have nothing to move.
void TTableGridModel::DeleteRow(int row) {
  if (row < 0 || row >= FRowCount) return;
  ForceEditEnd();
  for (int c = 0; c < ColCount(); ++c) {
    auto& list = Columns[c].Strings;
    if (list.size() <= static_cast<std::size_t>(row)) continue;
    for (std::size_t i = static_cast<std::size_t>(row); i + 1 < list.size(); ++i) list[i].Text = list[i + 1].Text;
    list.back().Text.clear();
  }
  // Compared with the old count, so it must come before the decrement. Deleting the only row takes
  // FRow to -1, and ClampCurrent then deals with the empty table.
  if (FRow == FRowCount - 1) --FRow;
  --FRowCount;
  if (FRowCount == 0) {
    ClampCurrent();
  } else {
    FMoveRow = std::min(FMoveRow, FRowCount - 1);
    FSelect.Top = std::min(FSelect.Top, FRowCount - 1);
    FSelect.Bottom = std::min(FSelect.Bottom, FRowCount - 1);
  }
  Recalculate();
  InvalidateAll();
}
