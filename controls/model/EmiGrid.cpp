/*
 * Holds the sizes, texts and cursor of a grid with fixed and scrolling cells, finds where cells
 * lie and paints them. Counts and sizes change through setters that keep arrays, cursor and first
 * visible cell consistent and then report the change. Placement, hit testing and painting share
 * one layout: the fixed cells, then the scrolling ones from the first in view, each taking its
 * size plus one pixel for the grid line. Paint draws the lines first and then the cells through
 * DrawCell, which may spread one title over equal neighbours.
 */
#include "controls/model/EmiGrid.h"

#include <algorithm>

#include "core/Types.h"

namespace {

constexpr TColor Black = RGBColor(0, 0, 0);
constexpr TColor White = RGBColor(255, 255, 255);
constexpr TColor Gray = RGBColor(128, 128, 128);
constexpr TColor Silver = RGBColor(192, 192, 192);
constexpr int CheckSize = 11;

// Alignments run in three rows of three: the quotient by 3 gives top, middle or bottom, the
// remainder left, centre or right. The tables and arithmetic below depend on this order.
bool ValidAlignment(int a) { return a >= 0 && a <= 8; }
bool CentredAlignment(int a) { return a == caTopCenter || a == caCenter || a == caBottomCenter; }
bool LeftAlignment(int a) { return a == caTopLeft || a == caMiddleLeft || a == caBottomLeft; }
bool RightAlignment(int a) { return a == caTopRight || a == caMiddleRight || a == caBottomRight; }

}  // namespace

// For example 5 gives right and vertically centred. A value out of range is treated as top left,
// and an ampersand in the text is drawn as it stands.
unsigned CellAlignmentFlags(int alignment) {
  static constexpr unsigned Flags[9] = {
      dtLeft,               dtCenter,                 dtRight,
      dtVCenter,            dtCenter | dtVCenter,     dtRight | dtVCenter,
      dtBottom,             dtCenter | dtBottom,      dtRight | dtBottom,
  };
  return (ValidAlignment(alignment) ? Flags[alignment] : Flags[caTopLeft]) | dtNoPrefix;
}

// Works on the rectangle less one pixel on each side: a cell 50 wide leaves 48, so a text of 49 is
// too wide. A multi-line cell then breaks the text into words, while a single line that was
// centred moves to the left, so that its beginning stays visible.
TCellTextLayout LayoutCellText(int textWidth, const TRect& rect, bool multiLine, int alignment) {
  if (!ValidAlignment(alignment)) alignment = caTopLeft;
  TCellTextLayout out;
  out.Area = {rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1};
  const bool tooWide = textWidth > out.Area.Right - out.Area.Left;
  unsigned extra = dtSingleLine;
  if (multiLine) {
    if (tooWide) extra = dtWordBreak;
  } else if (tooWide && CentredAlignment(alignment)) {
    // The left alignment of the same row is one below the centred one.
    alignment -= 1;
  }
  if (LeftAlignment(alignment)) out.Area.Left += 2;
  if (RightAlignment(alignment)) out.Area.Right -= 2;
  out.Flags = CellAlignmentFlags(alignment) | extra;
  return out;
}

// Together with WithMultiLine it keeps one rule: multi-line text goes only with the three top
// alignments. Whichever of the two is set last wins, and the other gives way.
TCellTextMode WithAlignment(TCellTextMode mode, TCellAlignment alignment) {
  mode.Alignment = alignment;
  if (alignment > caTopRight) mode.MultiLine = false;
  return mode;
}

// The remainder by 3 keeps the horizontal side and moves to the top row: 5, middle right, becomes
// 2, top right.
TCellTextMode WithMultiLine(TCellTextMode mode, bool multiLine) {
  mode.MultiLine = multiLine;
  if (multiLine && mode.Alignment > caTopRight && mode.Alignment <= caBottomRight)
    mode.Alignment = static_cast<TCellAlignment>(mode.Alignment % 3);
  return mode;
}

// Walks outwards from the index in both directions and stops at the first unequal cell, so equal
// cells beyond a different one do not join. Each neighbour adds its size and one line pixel: with
// sizes 40, 30, 20, all equal, index 1 gives 41 before and 21 after.
TMergeSpan MergeSpan(int index, int first, int last, const std::vector<int>& sizes,
                     const std::function<bool(int)>& equal) {
  const auto size = [&](int i) {
    return i >= 0 && i < static_cast<int>(sizes.size()) ? std::max(sizes[static_cast<std::size_t>(i)], 0) : 0;
  };
  TMergeSpan span;
  for (int i = index - 1; i >= first && equal(i); --i) span.Before += size(i) + 1;
  for (int i = index + 1; i <= last && equal(i); ++i) span.After += size(i) + 1;
  return span;
}

TEmiGridModel::TEmiGridModel() { Resize(); }

// For properties that alter only the look: the grid is redrawn, but the view is not reported as
// changed.
template <class T>
void TEmiGridModel::Store(T& field, const T& value) {
  if (StoreChanged(field, value)) InvalidateGrid();
}

// Brings the arrays into line with the counts. Lines that remain keep their sizes and texts, added
// ones get the default size and empty cells, and removed ones lose their contents. The cursor is
// clamped before the notifications, so that whoever reacts to them sees valid indexes.
void TEmiGridModel::Resize() {
  FColWidths.resize(static_cast<std::size_t>(FColCount), FDefaultColWidth);
  FRowHeights.resize(static_cast<std::size_t>(FRowCount), FDefaultRowHeight);
  FCells.resize(static_cast<std::size_t>(FRowCount));
  for (auto& row : FCells) row.resize(static_cast<std::size_t>(FColCount));
  ClampCursor();
  InvalidateGrid();
  ViewChanged();
}

void TEmiGridModel::ClampCursor() {
  // std::clamp needs its lower bound not above the upper one. A grid without rows has the bounds 0
  // and -1, and the result is then 0.
  const auto clamp = [](int v, int lo, int hi) { return hi < lo ? lo : std::clamp(v, lo, hi); };
  FRow = clamp(FRow, FFixedRows, FRowCount - 1);
  FCol = clamp(FCol, FFixedCols, FColCount - 1);
  FTopRow = clamp(FTopRow, FFixedRows, FRowCount - 1);
  FLeftCol = clamp(FLeftCol, FFixedCols, FColCount - 1);
}

namespace {
// A count of rows or of columns: not below 0; the fixed ones cut to all but one of them.
bool StoreLineCount(int value, int& count, int& fixed) {
  // Cutting 5 rows with 3 fixed ones down to 2 leaves 1 fixed row.
  if (!StoreChanged(count, std::max(value, 0))) return false;
  fixed = std::min(fixed, std::max(count - 1, 0));
  return true;
}

// Fixed rows or columns: at most all but one of them. The view and the cursor start again
// at the first scrolling line: left where they were, fewer fixed lines would keep the lines
// they freed out of sight.
bool StoreFixedLines(int value, int count, int& fixed, int& first, int& current) {
  if (!StoreChanged(fixed, std::clamp(value, 0, std::max(count - 1, 0)))) return false;
  first = current = fixed;
  return true;
}
}  // namespace

void TEmiGridModel::SetRowCount(int value) {
  if (StoreLineCount(value, FRowCount, FFixedRows)) Resize();
}

void TEmiGridModel::SetColCount(int value) {
  if (StoreLineCount(value, FColCount, FFixedCols)) Resize();
}

void TEmiGridModel::SetFixedRows(int value) {
  // The counts are unchanged, so no array changes size here; Resize is called for its clamping and
  // its notifications.
  if (StoreFixedLines(value, FRowCount, FFixedRows, FTopRow, FRow)) Resize();
}

void TEmiGridModel::SetFixedCols(int value) {
  if (StoreFixedLines(value, FColCount, FFixedCols, FLeftCol, FCol)) Resize();
}

// Outside the grid the result is a shared empty string. Otherwise it refers to the stored cell
// itself, so it must not be held across a change of the counts.
const std::string& TEmiGridModel::Cells(int col, int row) const {
  static const std::string none;
  if (row < 0 || row >= FRowCount || col < 0 || col >= FColCount) return none;
  return FCells[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
}

void TEmiGridModel::SetCells(int col, int row, const std::string& text) {
  if (row < 0 || row >= FRowCount || col < 0 || col >= FColCount) return;
  std::string& cell = FCells[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
  if (cell == text) return;
  cell = text;
  InvalidateCell(col, row);
}

int TEmiGridModel::ColWidths(int col) const {
  return col >= 0 && col < FColCount ? FColWidths[static_cast<std::size_t>(col)] : 0;
}

// The width is stored as given. With 0 a column still takes the one pixel of its line; with -1 it
// takes no room at all, because the placement adds size + 1.
void TEmiGridModel::SetColWidths(int col, int width) {
  if (col < 0 || col >= FColCount) return;
  int& w = FColWidths[static_cast<std::size_t>(col)];
  if (w == width) return;
  w = width;
  InvalidateGrid();
  ViewChanged();
}

int TEmiGridModel::RowHeights(int row) const {
  return row >= 0 && row < FRowCount ? FRowHeights[static_cast<std::size_t>(row)] : 0;
}

// Overwrites the heights of all rows, including those set apart from the default, and also serves
// rows added later.
void TEmiGridModel::SetDefaultRowHeight(int value) {
  FDefaultRowHeight = value;
  std::fill(FRowHeights.begin(), FRowHeights.end(), value);
  InvalidateGrid();
  ViewChanged();
}

void TEmiGridModel::SetDefaultColWidth(int value) {
  FDefaultColWidth = value;
  std::fill(FColWidths.begin(), FColWidths.end(), value);
  InvalidateGrid();
  ViewChanged();
}

void TEmiGridModel::SetTopRow(int value) {
  // The upper bound is never below FFixedRows, so the clamp is valid on an empty grid too.
  value = std::clamp(value, FFixedRows, std::max(FRowCount - 1, FFixedRows));
  if (value == FTopRow) return;
  FTopRow = value;
  InvalidateGrid();
  ViewChanged();
}

void TEmiGridModel::SetLeftCol(int value) {
  value = std::clamp(value, FFixedCols, std::max(FColCount - 1, FFixedCols));
  if (value == FLeftCol) return;
  FLeftCol = value;
  InvalidateGrid();
  ViewChanged();
}

void TEmiGridModel::SetFixedColor(TColor value) { Store(FFixedColor, value); }
void TEmiGridModel::SetColor(TColor value) { Store(FColor, value); }
void TEmiGridModel::SetDefaultDrawing(bool value) { Store(FDefaultDrawing, value); }
void TEmiGridModel::SetCtl3D(bool value) { Store(FCtl3D, value); }
void TEmiGridModel::SetOptions(unsigned value) { Store(FOptions, value); }
void TEmiGridModel::SetDrawFocusSelected(bool value) { Store(FDrawFocusSelected, value); }
void TEmiGridModel::SetFont(const TFont& value) { Store(FFont, value); }
void TEmiGridModel::SetCellsColor(TColor value) { Store(FCellsColor, value); }

// Focus changes how the current cell is drawn, so redrawing its row is enough.
void TEmiGridModel::SetGridFocused(bool value) {
  if (!StoreChanged(FFocused, value)) return;
  for (int c = 0; c < FColCount; ++c) InvalidateCell(c, FRow);
}

void TEmiGridModel::SetClientSize(int width, int height) {
  if (width == FClientWidth && height == FClientHeight) return;
  FClientWidth = width;
  FClientHeight = height;
  ViewChanged();
}

// The lines are included, so the result is also the x of the first scrolling column: fixed columns
// of 40 and 20 give 62.
int TEmiGridModel::FixedWidth() const {
  int w = 0;
  for (int c = 0; c < FFixedCols; ++c) w += ColWidths(c) + 1;
  return w;
}

int TEmiGridModel::FixedHeight() const {
  int h = 0;
  for (int r = 0; r < FFixedRows; ++r) h += RowHeights(r) + 1;
  return h;
}

TRect TEmiGridModel::CellRect(int col, int row) const {
  TRect rect;
  return CellPlace(col, row, rect) ? rect : TRect{};
}

// A cell's offset along one axis: the fixed cells, then the scrolling ones from the first
// in view. The walk ends once the cells passed fill the client extent, so placing a cell
// costs what is in view, never the rows scrolled past or below.
bool TEmiGridModel::AxisOffset(int index, int fixed, int first, const std::vector<int>& sizes, int extent,
                               int& offset) const {
  offset = 0;
  const auto walk = [&](int from, int to) {
    for (int i = from; i < to; ++i) {
      // A tally of the walk's steps; it has no influence on the offset.
      ++FPlacementSteps;
      if (offset >= extent) return false;
      offset += sizes[static_cast<std::size_t>(i)] + 1;
    }
    return true;
  };
  // A fixed cell is reached through the fixed cells alone. With 1 fixed column and column 5 first
  // in view, column 7 lies after columns 0, 5 and 6.
  if (!walk(0, std::min(index, fixed))) return false;
  if (index >= fixed && !walk(first, index)) return false;
  // A cell that would start exactly at the extent is already out of view.
  return offset < extent;
}

// Makes the same walk as AxisOffset but collects the indexes, fixed ones first. The last one may
// be only partly in view, and fixed cells that fill the extent leave no room for scrolling ones.
std::vector<int> TEmiGridModel::ShownIndexes(int count, int fixed, int first, const std::vector<int>& sizes,
                                             int extent) const {
  std::vector<int> shown;
  int offset = 0;
  const auto walk = [&](int from, int to) {
    for (int i = from; i < to; ++i) {
      if (offset >= extent) return false;
      shown.push_back(i);
      offset += sizes[static_cast<std::size_t>(i)] + 1;
    }
    return true;
  };
  if (walk(0, std::min(fixed, count))) walk(std::max(first, fixed), count);
  return shown;
}

bool TEmiGridModel::CellPlace(int col, int row, TRect& rect) const {
  if (col < 0 || col >= FColCount || row < 0 || row >= FRowCount) return false;
  // Cells scrolled out must be refused before AxisOffset: its walk from the first cell in view
  // would be empty for them and give them that first cell's place.
  if (col >= FFixedCols && col < FLeftCol) return false;
  if (row >= FFixedRows && row < FTopRow) return false;
  int x = 0, y = 0;
  if (!AxisOffset(col, FFixedCols, FLeftCol, FColWidths, FClientWidth, x)) return false;
  if (!AxisOffset(row, FFixedRows, FTopRow, FRowHeights, FClientHeight, y)) return false;
  // A negative size gives an empty rectangle instead of an inverted one.
  rect = {x, y, x + std::max(ColWidths(col), 0), y + std::max(RowHeights(row), 0)};
  return true;
}

bool TEmiGridModel::MouseToCell(int x, int y, int& col, int& row) const {
  col = row = -1;
  if (x < 0 || y < 0) return false;
  const auto find = [](int at, const std::vector<int>& shown, const std::vector<int>& sizes) {
    int start = 0;
    for (int i : shown) {
      // The line after a cell belongs to that cell: with widths 40 and 30, x = 40 is still column
      // 0 and 41 is column 1.
      const int end = start + sizes[static_cast<std::size_t>(i)] + 1;
      if (at < end) return i;
      start = end;
    }
    return -1;
  };
  // Points past the client area still find the cell they fall in, as the whole grid does.
  col = find(x, ShownIndexes(FColCount, FFixedCols, FLeftCol, FColWidths, x + 1), FColWidths);
  row = find(y, ShownIndexes(FRowCount, FFixedRows, FTopRow, FRowHeights, y + 1), FRowHeights);
  // The two axes are searched separately, so on false one of the indexes may still be valid, as
  // for a point below the last row.
  return col >= 0 && row >= 0;
}

// Counts the scrolling rows that fit whole. The one extra pixel lets the last row's line fall
// outside: two rows of 19 end at 40 and both fit a height of 39. The result is at least 1, even
// when not a single row fits.
int TEmiGridModel::VisibleRowCount() const {
  int n = 0;
  int y = FixedHeight();
  for (int r = FTopRow; r < FRowCount; ++r) {
    y += RowHeights(r) + 1;
    if (y > FClientHeight + 1) break;
    ++n;
  }
  return std::max(n, 1);
}

int TEmiGridModel::VisibleColCount() const {
  int n = 0;
  int x = FixedWidth();
  for (int c = FLeftCol; c < FColCount; ++c) {
    x += ColWidths(c) + 1;
    if (x > FClientWidth + 1) break;
    ++n;
  }
  return std::max(n, 1);
}

// Moves the view as little as needed. Towards the start it jumps to the cursor; towards the end it
// advances line by line and counts again each time, since sizes differ. The test against the
// cursor ends the loop even when the current row is taller than the view.
void TEmiGridModel::ScrollInView() {
  if (FRow < FTopRow) {
    SetTopRow(FRow);
  } else {
    while (FTopRow < FRow && FRow >= FTopRow + VisibleRowCount()) SetTopRow(FTopRow + 1);
  }
  if (FCol < FLeftCol) {
    SetLeftCol(FCol);
  } else {
    while (FLeftCol < FCol && FCol >= FLeftCol + VisibleColCount()) SetLeftCol(FLeftCol + 1);
  }
}

// Clamps the target to the scrolling cells, so the cursor never enters a fixed one. The view is
// scrolled even when the cell stays the same or is refused, and a click is reported even when the
// grid has no scrolling cells.
void TEmiGridModel::FocusCell(int col, int row, bool click) {
  if (FRowCount > FFixedRows && FColCount > FFixedCols) {
    row = std::clamp(row, FFixedRows, FRowCount - 1);
    col = std::clamp(col, FFixedCols, FColCount - 1);
    // SelectCell is asked before the cursor moves, because it needs FRow to be still the old row.
    if ((row != FRow || col != FCol) && SelectCell(col, row)) {
      FRow = row;
      FCol = col;
    }
    ScrollInView();
  }
  if (click && OnClick) OnClick(this);
}

// Accepts every cell. The row being left and the row being entered are redrawn whole, since the
// current row has a colour of its own.
bool TEmiGridModel::SelectCell(int col, int row) {
  (void)col;
  for (int c = 0; c < FColCount; ++c) InvalidateCell(c, FRow);
  for (int c = 0; c < FColCount; ++c) InvalidateCell(c, row);
  return true;
}

void TEmiGridModel::SetRowTitles(const std::vector<std::string>& value) {
  if (!StoreChanged(FRowTitles, value)) return;
  FillTitles();
  InvalidateGrid();
}

void TEmiGridModel::SetColTitles(const std::vector<std::string>& value) {
  if (!StoreChanged(FColTitles, value)) return;
  FillTitles();
  InvalidateGrid();
}

void TEmiGridModel::SetDefaultCellsAlignment(TCellAlignment value) {
  Store(FMode, WithAlignment(FMode, value));
}

void TEmiGridModel::SetDefaultMultiLineCells(bool value) { Store(FMode, WithMultiLine(FMode, value)); }

void TEmiGridModel::SetFixedColStyle(TFixedColStyle value) {
  if (!StoreChanged(FFixedColStyle, value)) return;
  // Paint puts a raised edge around every single fixed cell while FCtl3D is set, which would cut a
  // merged title into pieces. The merged areas get their edges from Draw3D instead.
  if (value == fcsMerge) FCtl3D = false;
  InvalidateGrid();
}

void TEmiGridModel::SetCompositeHeader(bool value) {
  if (!StoreChanged(FCompositeHeader, value)) return;
  if (value) FCtl3D = false;
  InvalidateGrid();
}

void TEmiGridModel::Loaded() {
  if (FRowCount > 0 && FColCount > 0) FillTitles();
}

// Lays out both title lists again from the start. All cells are emptied first, data included, so
// the titles have to be set before the data is filled in.
void TEmiGridModel::FillTitles() {
  for (auto& row : FCells) std::fill(row.begin(), row.end(), std::string());
  // An empty title is stored as a space so that its cell counts as taken; otherwise the next title
  // would slip into it.
  const auto title = [](const std::string& t) { return t.empty() ? std::string(" ") : t; };
  const auto firstEmptyInRow = [&](int r) {
    auto& row = FCells[static_cast<std::size_t>(r)];
    for (auto& cell : row)
      if (cell.empty()) return &cell;
    return static_cast<std::string*>(nullptr);
  };
  const auto firstEmptyInCol = [&](int c) {
    for (auto& row : FCells)
      if (row[static_cast<std::size_t>(c)].empty()) return &row[static_cast<std::size_t>(c)];
    return static_cast<std::string*>(nullptr);
  };
  const std::size_t cols = static_cast<std::size_t>(FColCount);
  for (int r = 0; r < FRowCount; ++r)
    for (std::size_t c = 0; c < cols; ++c) {
      // Column titles are read row by row: with 3 columns, title 4 belongs to row 1, column 1. The
      // loop covers all rows, so a list longer than the header continues into the rows below it.
      const std::size_t k = c + static_cast<std::size_t>(r) * cols;
      if (k >= FColTitles.size()) continue;
      if (std::string* cell = firstEmptyInRow(r)) *cell = title(FColTitles[k]);
    }
  const std::size_t dataRows = static_cast<std::size_t>(std::max(FRowCount - FFixedRows, 0));
  for (int c = 0; c < FColCount; ++c)
    for (int r = FFixedRows; r < FRowCount; ++r) {
      // Row titles are read column by column: with 4 rows below the header, title 5 is the second
      // of column 1. Each goes into the topmost empty cell of its column, which lies below the
      // header once the column titles have filled it.
      const std::size_t k = static_cast<std::size_t>(r - FFixedRows) + static_cast<std::size_t>(c) * dataRows;
      if (k >= FRowTitles.size()) continue;
      if (std::string* cell = firstEmptyInCol(c)) *cell = title(FRowTitles[k]);
    }
  InvalidateGrid();
}

// Widens a cell's rectangle over its equal neighbours, counting those scrolled out of view as
// well, so callers must clip. With columns 1 to 3 equal, each 50 wide and side by side in view,
// column 2 at 100..150 gives 49..201, and the other two give the same.
TRect TEmiGridModel::MergeRect(int col, int row, const TRect& cell, bool fixedColumnMerge) const {
  const std::string& text = Cells(col, row);
  TRect merged = cell;
  // Along the row: over the whole row for a header, within the fixed columns otherwise.
  const int lastCol = fixedColumnMerge ? FFixedCols - 1 : FColCount - 1;
  const TMergeSpan across =
      MergeSpan(col, 0, lastCol, FColWidths, [&](int c) { return Cells(c, row) == text; });
  // Down the column: within the fixed rows for a header, over all rows otherwise.
  const int lastRow = fixedColumnMerge ? FRowCount - 1 : FFixedRows - 1;
  const TMergeSpan down =
      MergeSpan(row, 0, lastRow, FRowHeights, [&](int r) { return Cells(col, r) == text; });
  merged.Left -= across.Before;
  merged.Right += across.After;
  merged.Top -= down.Before;
  merged.Bottom += down.After;
  return merged;
}

void TEmiGridModel::Paint(TCanvas& canvas) {
  const TPen savedPen = canvas.Pen;
  const TBrush savedBrush = canvas.Brush;
  // The background past the last cell, and the grid lines under the cells.
  canvas.Brush = {FColor, TBrushStyle::Solid};
  canvas.FillRect({0, 0, FClientWidth, FClientHeight});
  std::vector<std::pair<int, int>> cells;
  TRect rect;
  const std::vector<int> rows = ShownIndexes(FRowCount, FFixedRows, FTopRow, FRowHeights, FClientHeight);
  const std::vector<int> cols = ShownIndexes(FColCount, FFixedCols, FLeftCol, FColWidths, FClientWidth);
  for (int r : rows)
    for (int c : cols)
      if (CellPlace(c, r, rect)) cells.emplace_back(c, r);
  // All lines are drawn before the first cell, so that a merged title can cover the lines between
  // the cells it spans.
  for (const auto& [c, r] : cells) {
    {
      CellPlace(c, r, rect);
      const bool fixed = r < FFixedRows || c < FFixedCols;
      const unsigned vert = fixed ? goFixedVertLine : goVertLine;
      const unsigned horz = fixed ? goFixedHorzLine : goHorzLine;
      canvas.Pen = {fixed ? Black : Silver, 1, TPenStyle::Solid};
      if (FOptions & vert) {
        // rect.Right is the first pixel past the cell, the one that the placement reserves for the
        // line.
        canvas.MoveTo(rect.Right, rect.Top);
        canvas.LineTo(rect.Right, rect.Bottom + 1);
      }
      if (FOptions & horz) {
        canvas.MoveTo(rect.Left, rect.Bottom);
        canvas.LineTo(rect.Right + 1, rect.Bottom);
      }
    }
  }
  for (const auto& [c, r] : cells) {
    {
      CellPlace(c, r, rect);
      const bool fixed = r < FFixedRows || c < FFixedCols;
      TGridDrawState state;
      state.Fixed = fixed;
      const bool current = r == FRow && c == FCol;
      state.Focused = current && FFocused;
      // A focused current cell gets the dotted frame and looks selected only with
      // FDrawFocusSelected; without focus it is shown as selected.
      state.Selected = current && !fixed && (FDrawFocusSelected || !FFocused);
      canvas.Brush = {fixed ? FFixedColor : FColor, TBrushStyle::Solid};
      canvas.Font = FFont;
      DrawCell(canvas, c, r, rect, state);
      // The edge has to follow DrawCell, whose fill would otherwise cover it.
      if (fixed && FCtl3D && FDefaultDrawing) {
        // The class library's raised inner edge of fixed cells.
        canvas.Pen = {White, 1, TPenStyle::Solid};
        canvas.MoveTo(rect.Left, rect.Bottom - 1);
        canvas.LineTo(rect.Left, rect.Top);
        canvas.LineTo(rect.Right, rect.Top);
        canvas.Pen = {Gray, 1, TPenStyle::Solid};
        canvas.MoveTo(rect.Right - 1, rect.Top + 1);
        canvas.LineTo(rect.Right - 1, rect.Bottom - 1);
        canvas.LineTo(rect.Left, rect.Bottom - 1);
      }
      if (state.Focused && !fixed) {
        canvas.Pen = {Black, 1, TPenStyle::Dot};
        canvas.Brush.Style = TBrushStyle::Clear;
        canvas.Rectangle(rect);
      }
    }
  }
  canvas.Pen = savedPen;
  canvas.Brush = savedBrush;
}

// Paint has already set the brush and font for the kind of cell, and this method refines them.
// Colours are settled first and may be replaced by the owner; then either the owner draws or one
// of three cases does: a composite header, a merged fixed column or an ordinary cell.
void TEmiGridModel::DrawCell(TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState state) {
  // Zero or negative cells take nothing, not even their neighbours' merged titles.
  if (IsRectEmpty(rect)) return;
  const bool fixedRow = row < FFixedRows;
  const bool fixedCol = col < FFixedCols;
  // 1. Colours.
  TColor cellColor = canvas.Brush.Color;
  TColor textColor = state.Selected ? White : Black;
  // Fixed cells keep the brush set by Paint; only data cells take the colours of the current row
  // or the selection.
  if (!state.Fixed && !fixedRow && !fixedCol) {
    if (row != FRow)
      cellColor = FCellsColor;
    else
      cellColor = state.Selected ? SelectedCellColor : CurrentRowColor;
  }
  // 2. The owner's colours and alignment.
  TCellAlignment alignment = FMode.Alignment;
  // This handler takes the row before the column, while OnDrawCell takes the column first.
  if (OnGetCellColor) OnGetCellColor(this, row, col, state, alignment, cellColor, textColor);
  canvas.Brush = {cellColor, TBrushStyle::Solid};
  canvas.Font.Color = textColor;
  // 3. The owner draws.
  if (!FDefaultDrawing) {
    // The brush and the font colour are already set for the handler. With default drawing off
    // nothing more is drawn here, not even the closing lines at the grid's end.
    if (OnDrawCell) OnDrawCell(this, canvas, col, row, rect, state);
    return;
  }
  const std::string& text = Cells(col, row);
  const int fixedWidth = FixedWidth();
  const int fixedHeight = FixedHeight();
  const int cellHeight = rect.Bottom - rect.Top;
  if (FCompositeHeader && fixedRow) {
    // 4. A title over equal neighbours.
    const TRect merged = MergeRect(col, row, rect, false);
    std::string shown = text;
    // The leading ampersand selects the symbol font and is not shown; one standing alone is drawn
    // as text. Paint sets the font again before each cell, so the change does not reach the next
    // one.
    if (text.size() > 1 && text[0] == '&') {
      shown = text.substr(1);
      canvas.Font.Name = "Kvezo Symbol";
    }
    TRect clip = merged;
    // A title that begins among columns scrolled out of view reaches back under the fixed columns;
    // the clip keeps it from painting over them.
    if (!fixedCol && merged.Left < fixedWidth) clip.Left = fixedWidth;
    canvas.SetClipRect(clip);
    canvas.FillRect(merged);
    // The text may wrap only when the title really covers more than one row.
    DrawCellText(canvas, shown, merged, merged.Bottom - merged.Top > cellHeight, alignment, state);
    Draw3D(canvas, merged);
    canvas.ClearClipRect();
  } else if (FFixedColStyle == fcsMerge && fixedCol) {
    // 5. A fixed column's equal neighbours as one cell.
    const TRect merged = MergeRect(col, row, rect, true);
    TRect clip = merged;
    // The same protection for the fixed rows, against a merged cell that begins above the view.
    if (!fixedRow && merged.Top < fixedHeight) clip.Top = fixedHeight;
    canvas.SetClipRect(clip);
    canvas.FillRect(merged);
    DrawCellText(canvas, text, merged, merged.Bottom - merged.Top > cellHeight, alignment, state);
    Draw3D(canvas, merged);
    canvas.ClearClipRect();
  } else {
    // 6. Any other cell.
    canvas.FillRect(rect);
    const bool dataCell = !fixedRow && !fixedCol;
    // These two texts are not written but shown as a box, ticked or empty. They must match
    // exactly, and fixed cells show them as plain text.
    if (dataCell && (text == "Checked" || text == "Unchecked")) {
      const int left = rect.Left + (rect.Right - rect.Left - CheckSize) / 2;
      const int top = rect.Top + (rect.Bottom - rect.Top - CheckSize) / 2;
      const int bottom = top + CheckSize;
      canvas.Brush = {White, TBrushStyle::Solid};
      canvas.Pen = {Silver, 1, TPenStyle::Solid};
      canvas.Rectangle({left, top, left + CheckSize, bottom});
      if (text == "Checked") {
        canvas.Pen = {Black, 1, TPenStyle::Solid};
        // Three equal strokes, each one pixel lower, make the tick thicker.
        for (int k = 0; k < 3; ++k)
          canvas.Polyline({{left + 2, top + 4 + k}, {left + 4, bottom - 5 + k}, {left + 9, top + 1 + k}});
      }
    } else if (FFixedColStyle == fcsNone || FFixedCols == 0 || col != 0 || fixedRow) {
      // Only column 0 below the header can show a number or a pointer, and only when it is fixed;
      // other cells show their text.
      DrawCellText(canvas, text, rect, FMode.MultiLine, alignment, state);
    } else if (FFixedColStyle == fcsNumeric) {
      // Numbering starts at 1 below the header: with 1 fixed row, row 1 shows 1. The cell's own
      // text is not used.
      DrawCellText(canvas, std::to_string(row - FFixedRows + 1), rect, FMode.MultiLine, alignment, state);
    } else if (FFixedColStyle == fcsPointer) {
      const TRect inner{rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1};
      canvas.Brush = {FFixedColor, TBrushStyle::Solid};
      canvas.FillRect(inner);
      // The arrow, 6 wide and 11 high, is centred and appears only beside the current row; other
      // rows keep an empty face.
      if (row == FRow) {
        canvas.Brush.Style = TBrushStyle::Clear;
        const int x = inner.Left + (inner.Right - inner.Left - 6) / 2;
        const int y = inner.Top + (inner.Bottom - inner.Top - 11) / 2;
        canvas.Pen = {Gray, 1, TPenStyle::Solid};
        canvas.MoveTo(x, y);
        canvas.LineTo(x, y + 11);
        canvas.MoveTo(x + 1, y);
        canvas.LineTo(x + 6, y + 5);
        canvas.Pen = {White, 1, TPenStyle::Solid};
        canvas.MoveTo(x + 1, y + 10);
        canvas.LineTo(x + 7, y + 4);
      }
    }
    // Fixed cells that are not merged themselves get the same edges as the merged ones beside
    // them.
    if ((FCompositeHeader && fixedCol) || (FFixedColStyle == fcsMerge && fixedRow)) Draw3D(canvas, rect);
  }
  canvas.Pen = {Black, 1, TPenStyle::Solid};
  // The last column and row close the grid with a black line over the one drawn by Paint.
  if (col == FColCount - 1) {
    canvas.MoveTo(rect.Right, rect.Top);
    canvas.LineTo(rect.Right, rect.Bottom + 1);
  }
  if (row == FRowCount - 1) {
    canvas.MoveTo(rect.Left, rect.Bottom);
    canvas.LineTo(rect.Right + 1, rect.Bottom);
  }
  canvas.Brush = {White, TBrushStyle::Solid};
  canvas.Font.Color = Black;
}

void TEmiGridModel::DrawCellText(TCanvas& canvas, const std::string& text, const TRect& rect, bool multiLine,
                                 int alignment, TGridDrawState state) {
  (void)state;
  if (IsRectEmpty(rect)) return;
  // The width is measured in the canvas's present font, so a change of font has to come before
  // this call.
  TCellTextLayout layout = LayoutCellText(canvas.TextWidth(text), rect, multiLine, alignment);
  const TBrushStyle saved = canvas.Brush.Style;
  // With a clear brush the text leaves the cell's fill visible behind it.
  canvas.Brush.Style = TBrushStyle::Clear;
  canvas.DrawText(text, layout.Area, layout.Flags);
  canvas.Brush.Style = saved;
}

// Draws a raised edge just inside the rectangle. The white lines come second, so they lie on top
// at the bottom left corner, where both pairs meet.
void TEmiGridModel::Draw3D(TCanvas& canvas, const TRect& rect) {
  canvas.Pen = {Gray, 1, TPenStyle::Solid};
  canvas.MoveTo(rect.Left, rect.Bottom - 1);
  canvas.LineTo(rect.Right - 1, rect.Bottom - 1);
  canvas.LineTo(rect.Right - 1, rect.Top);
  canvas.Pen = {White, 1, TPenStyle::Solid};
  canvas.MoveTo(rect.Left, rect.Bottom - 1);
  canvas.LineTo(rect.Left, rect.Top);
  canvas.LineTo(rect.Right - 1, rect.Top);
}
