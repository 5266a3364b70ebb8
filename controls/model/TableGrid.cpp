/*
 * Keeps the columns, cell texts, multi-level header, merged ranges and pixel layout of a table
 * grid, and asks for repaints through virtual hooks. A change to a column goes from TTableColumn
 * through TTableColumns to the grid: a change that can move other cells runs UpdateHeader, which
 * ends in Recalculate, while one that touches a single column repaints just its strip. Recalculate
 * re-marks merged cells, sizes the columns, and sets the scroll limits and the areas that later
 * repaints use. FUpdating holds header rebuilds back until EndUpdate does them in one go. Texts
 * live in the columns, whose lists may be shorter than FRowCount, so readers treat a missing entry
 * as empty and writers grow the list first.
 */
#include "controls/model/TableGrid.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "controls/model/TableGridText.h"
#include "core/FloatText.h"
#include "core/Types.h"

namespace {

// No title uses it, so the first column of a row never joins a cell before it.
const std::string HeaderSentinel = "^%%%%%^******^";

std::string Trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// Reads "." and "," alike; a text holding both, or not finite, is no number.
bool ReadNumber(const std::string& text, double& out) {
  const std::string t = Trimmed(text);
  if (t.empty()) return false;
  if (t.find('.') != std::string::npos && t.find(',') != std::string::npos) return false;
  // Parsing goes into a local, so out keeps the caller's value on every failure.
  double v = 0.0;
  if (!TryParseFloat(t, v) || !std::isfinite(v)) return false;
  out = v;
  return true;
}

}  // namespace

// Empty pieces are kept, so n separators give n + 1 pieces: "A,,B" split at a comma gives "A", ""
// and "B", and an empty text gives one empty piece.
std::vector<std::string> SplitAt(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string::size_type start = 0;
  for (;;) {
    const auto p = s.find(sep, start);
    out.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
    if (p == std::string::npos) break;
    start = p + 1;
  }
  return out;
}

// ---- column -------------------------------------------------------------------------

TTableColumn::TTableColumn(TTableColumns* owner) : FOwner(owner) {
  // Width, font and colour are copied from the grid once, at creation. A column without an owner,
  // or whose owner has no grid, keeps the defaults of its fields.
  if (const TTableGridModel* g = Grid()) {
    FWidth = g->DefColWidth();
    FFont = g->Font();
    FColor = g->Color();
  }
}

TTableGridModel* TTableColumn::Grid() const { return FOwner ? FOwner->GetOwner() : nullptr; }
int TTableColumn::Index() const { return FOwner ? FOwner->IndexOf(this) : -1; }

void TTableColumn::ChangedAll() {
  if (TTableGridModel* g = Grid()) g->ColumnsChanged();
}
void TTableColumn::ChangedOne() {
  if (TTableGridModel* g = Grid()) g->ColumnChanged(Index());
}

// A title can join or split header cells with its neighbours, so the whole header is rebuilt; a
// footer text stays within its own column.
void TTableColumn::SetTitle(const std::string& v) {
  if (StoreChanged(FTitle, v)) ChangedAll();
}
void TTableColumn::SetFooter(const std::string& v) {
  if (StoreChanged(FFooter, v)) ChangedOne();
}
void TTableColumn::SetWidth(int v) {
  if (StoreChanged(FWidth, v)) ChangedAll();
}
void TTableColumn::SetFont(const TFont& v) {
  FFont = v;
  ChangedOne();
}
void TTableColumn::SetColor(TColor v) {
  if (StoreChanged(FColor, v)) ChangedOne();
}
void TTableColumn::SetHorzAlign(THorzAlign v) {
  if (StoreChanged(FHorzAlign, v)) ChangedOne();
}
void TTableColumn::SetVertAlign(TVertAlign v) {
  if (StoreChanged(FVertAlign, v)) ChangedOne();
}
void TTableColumn::SetVisible(bool v) {
  if (!StoreChanged(FVisible, v)) return;
  // Only the column switched last may carry the mark, so it is cleared everywhere first. It must
  // be set before ChangedAll, because that call can run FitColumns, which reads the mark and
  // clears it.
  if (FOwner)
    for (int i = 0; i < FOwner->Count(); ++i) (*FOwner)[i].FVisibilityChanged = false;
  FVisibilityChanged = true;
  ChangedAll();
}

// Replaces the whole list, and the object slots start again at 0. The grid's row count does not
// follow the number of texts.
void TTableColumn::SetStrings(const std::vector<std::string>& texts) {
  Strings.clear();
  for (const auto& t : texts) Strings.push_back({t, 0});
  ChangedOne();
}

std::string TTableColumn::GetDisplayName() const {
  return FTitle.empty() ? "Column " + std::to_string(Index()) : FTitle;
}

// Copies the content but neither the owner nor the visibility mark, so the column stays in its own
// list. The fields are written directly to give one notification at the end instead of one for
// each setter.
void TTableColumn::Assign(const TTableColumn& o) {
  if (&o == this) return;
  FTitle = o.FTitle;
  FFooter = o.FFooter;
  FWidth = o.FWidth;
  FFont = o.FFont;
  FColor = o.FColor;
  FHorzAlign = o.FHorzAlign;
  FVertAlign = o.FVertAlign;
  FVisible = o.FVisible;
  Tag = o.Tag;
  Hint = o.Hint;
  Strings = o.Strings;
  Format = o.Format;
  CanResize = o.CanResize;
  ReadOnly = o.ReadOnly;
  ChangedAll();
}

// ---- columns ------------------------------------------------------------------------

TTableColumn& TTableColumns::Add() {
  FItems.push_back(std::make_unique<TTableColumn>(this));
  if (FGrid) FGrid->ColumnsChanged();
  return *FItems.back();
}

// The column is given this owner before it enters the list, so its later changes reach this grid.
// An index outside 0 to Count() appends. The returned reference survives later insertions, because
// the list holds pointers and the column itself does not move.
TTableColumn& TTableColumns::AddItem(std::unique_ptr<TTableColumn> column, int index) {
  if (!column) return Add();
  column->FOwner = this;
  const int at = index < 0 || index > Count() ? Count() : index;
  auto it = FItems.insert(FItems.begin() + at, std::move(column));
  if (FGrid) FGrid->ColumnsChanged();
  return **it;
}

void TTableColumns::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  FItems.erase(FItems.begin() + index);
  if (FGrid) FGrid->ColumnsChanged();
}

void TTableColumns::Clear() {
  FItems.clear();
  if (FGrid) FGrid->ColumnsChanged();
}

int TTableColumns::IndexOf(const TTableColumn* c) const {
  for (int i = 0; i < Count(); ++i)
    if (FItems[static_cast<std::size_t>(i)].get() == c) return i;
  return -1;
}

// Makes new columns owned by this list instead of sharing those of the other one; references to
// the former columns end here.
void TTableColumns::Assign(const TTableColumns& other) {
  if (&other == this) return;
  FItems.clear();
  for (int i = 0; i < other.Count(); ++i) {
    FItems.push_back(std::make_unique<TTableColumn>(this));
    FItems.back()->Assign(other[i]);
  }
  if (FGrid) FGrid->ColumnsChanged();
}

// ---- grid ---------------------------------------------------------------------------

TTableGridModel::TTableGridModel() : Columns(this) {}
TTableGridModel::~TTableGridModel() = default;

void TTableGridModel::ColumnsChanged() { UpdateHeader(); }

// Repaints the column's strip over the full client height, since its header and footer cells lie
// outside the cell rows. Index -1 means a column that is not in the list. Under the update lock
// nothing is done, as EndUpdate repaints everything.
void TTableGridModel::ColumnChanged(int index) {
  if (index < 0 || FUpdating) return;
  const TRect r = CellRectToClient(GetCellRect(index, 0));
  InvalidateRect({r.Left - 3, 0, r.Right + 3, FClientH});
}

void TTableGridModel::CheckBounds(int col, int row) const {
  if (col < 0 || row < 0 || col >= ColCount() || row >= FRowCount) throw ETableGridError();
}

std::string TTableGridModel::GetCell(int col, int row) const {
  CheckBounds(col, row);
  return SafeGetCell(col, row);
}

// Never throws: a negative index, a column outside the table or a row without a stored text reads
// as empty. The row is checked against the stored list, not against FRowCount.
std::string TTableGridModel::SafeGetCell(int col, int row) const {
  if (col < 0 || row < 0 || col >= ColCount()) return {};
  const auto& s = Columns[col].Strings;
  return static_cast<std::size_t>(row) < s.size() ? s[static_cast<std::size_t>(row)].Text : std::string();
}

// Writes one cell. With notify set, a read-only column refuses the write and the events run in
// order: OnCellChanging may veto, OnCellChange may replace the text, and OnCellAssignment then
// gets the replaced text. SetCell passes notify false, so a program can fill read-only columns
// without events. An empty table ignores the write, while a wrong index in a filled one throws.
void TTableGridModel::InternalSetCell(int col, int row, const std::string& value, bool notify, bool assignment) {
  if (ColCount() == 0 || FRowCount == 0) return;
  CheckBounds(col, row);
  TTableColumn& c = Columns[col];
  if (notify && c.ReadOnly) return;
  if (c.Strings.size() <= static_cast<std::size_t>(row)) c.Strings.resize(static_cast<std::size_t>(row) + 1);
  // An unchanged text stops here, before any event is raised or the cell is redrawn.
  if (c.Strings[static_cast<std::size_t>(row)].Text == value) return;
  std::string text = value;
  if (notify) {
    bool canChange = true;
    if (OnCellChanging) OnCellChanging(col, row, canChange);
    if (!canChange) return;
    if (OnCellChange) OnCellChange(col, row, text);
    if (assignment && OnCellAssignment) OnCellAssignment(col, row, text);
  }
  // An event may have changed the table's shape; the cell is written only if it still exists.
  if (col >= ColCount() || row >= FRowCount) return;
  // The list is looked up again rather than reached through c, because a handler may have deleted
  // or replaced the column that c refers to.
  auto& list = Columns[col].Strings;
  if (list.size() <= static_cast<std::size_t>(row)) list.resize(static_cast<std::size_t>(row) + 1);
  list[static_cast<std::size_t>(row)].Text = text;
  if (!FUpdating) RedrawCell(col, row);
}

// A text that is no number reads as 0.0, just like a real zero; GetIsNumber tells the two apart.
double TTableGridModel::GetValues(int col, int row) const {
  double v = 0.0;
  return ReadNumber(SafeGetCell(col, row), v) ? v : 0.0;
}

bool TTableGridModel::GetIsNumber(int col, int row) const {
  double v = 0.0;
  return ReadNumber(SafeGetCell(col, row), v);
}

std::intptr_t TTableGridModel::GetObject(int col, int row) const {
  CheckBounds(col, row);
  const auto& s = Columns[col].Strings;
  return static_cast<std::size_t>(row) < s.size() ? s[static_cast<std::size_t>(row)].Object : 0;
}

void TTableGridModel::SetObject(int col, int row, std::intptr_t object) {
  CheckBounds(col, row);
  auto& s = Columns[col].Strings;
  if (s.size() <= static_cast<std::size_t>(row)) s.resize(static_cast<std::size_t>(row) + 1);
  s[static_cast<std::size_t>(row)].Object = object;
}

// Drops texts and object slots together, but keeps the columns, the row count and the formats.
void TTableGridModel::Clear() {
  for (int c = 0; c < ColCount(); ++c) Columns[c].Strings.clear();
  if (!FUpdating) InvalidateRect(FCellArea);
}

std::string TTableGridModel::SafeGetFormat(int col, int row) const {
  if (col < 0 || row < 0 || col >= ColCount()) return {};
  const auto& f = Columns[col].Format;
  return static_cast<std::size_t>(row) < f.size() ? f[static_cast<std::size_t>(row)] : std::string();
}

void TTableGridModel::SetSetFormat(TSetFormat v) {
  if (!StoreChanged(FSetFormat, v)) return;
  const std::string item = v == sfGridAll ? "=" : " ";
  for (int c = 0; c < ColCount(); ++c) {
    auto& f = Columns[c].Format;
    // The list is only ever lengthened, so each row of the table gets an entry and entries past
    // the last row are overwritten too.
    if (f.size() < static_cast<std::size_t>(FRowCount)) f.resize(static_cast<std::size_t>(FRowCount));
    for (auto& s : f) s = item;
  }
  InvalidateAll();
}

// Brings the current cell back into the table and shrinks the selection to it. An empty table
// gives -1 for both; once it has rows and columns, -1 is clamped to 0, so the first cell becomes
// current.
void TTableGridModel::ClampCurrent() {
  if (ColCount() == 0 || FRowCount == 0) {
    FCol = FRow = -1;
  } else {
    FCol = std::clamp(FCol, 0, ColCount() - 1);
    FRow = std::clamp(FRow, 0, FRowCount - 1);
  }
  FMoveCol = FCol;
  FMoveRow = FRow;
  FSelect = {FCol, FRow, FCol, FRow};
}

void TTableGridModel::SetColCount(int n) {
  n = std::max(0, n);
  if (n == ColCount()) return;
  ForceEditEnd();
  // The former lock state is put back afterwards, so a call between BeginUpdate and EndUpdate does
  // not lift the lock; UpdateHeader then returns at once and EndUpdate does the rebuild.
  const bool was = FUpdating;
  FUpdating = true;  // one header rebuild for the whole change
  while (ColCount() > n) Columns.Delete(ColCount() - 1);
  while (ColCount() < n) Columns.Add();
  FUpdating = was;
  FHorzOffset = FVertOffset = 0;
  ClampCurrent();
  UpdateHeader();
  InvalidateAll();
  if (OnColRowChanged) OnColRowChanged();
}

// Changes only the count: texts below a smaller count stay in the columns and belong to the table
// again when it grows.
void TTableGridModel::SetRowCount(int n) {
  n = std::max(0, n);
  if (n == FRowCount) return;
  ForceEditEnd();
  FRowCount = n;
  ClampCurrent();
  Recalculate();
  InvalidateAll();
  if (OnColRowChanged) OnColRowChanged();
}

// The corners may come in any order. Colour and font start as the grid's, and the caller can
// adjust them through the returned reference, which stays valid until ClearMergeCells because each
// range is allocated on its own. Under the update lock the covered cells are marked later, when
// EndUpdate reaches Recalculate.
TMergeCell& TTableGridModel::MergeCells(int col1, int row1, int col2, int row2, const std::string& text) {
  auto m = std::make_unique<TMergeCell>();
  m->Left = std::min(col1, col2);
  m->Right = std::max(col1, col2);
  m->Top = std::min(row1, row2);
  m->Bottom = std::max(row1, row2);
  m->Color = FColor;
  m->Font = FFont;
  m->Text = text;
  FMerges.push_back(std::move(m));
  TMergeCell& r = *FMerges.back();
  if (!FUpdating) {
    Recalculate();
    InvalidateAll();
  }
  return r;
}

// Zeroes the object slot of every cell, so values stored with SetObject go along with the merge
// marks. Texts that the merge emptied do not come back.
void TTableGridModel::ClearMergeCells() {
  for (int c = 0; c < ColCount(); ++c)
    for (auto& item : Columns[c].Strings) item.Object = 0;
  FMerges.clear();
  if (!FUpdating) InvalidateAll();
}

// The lock is a flag, not a count: the first EndUpdate lifts it, however many BeginUpdate calls
// came before.
void TTableGridModel::BeginUpdate() {
  FUpdating = true;
  ForceEditEnd();
}

void TTableGridModel::EndUpdate() {
  // The lock has to be lifted first, or UpdateHeader would return without doing anything.
  FUpdating = false;
  UpdateHeader();
  InvalidateAll();
}

// Builds the header cells column by column, top level first. A part equal to the one above it in
// the same column extends that cell down; one equal to the last cell noted for its row extends
// that cell right; otherwise a new cell starts. With two header lines, "A\B" and "A\C" give A over
// columns 0 and 1 in row 0, with B and C below it in row 1.
void TTableGridModel::UpdateHeader() {
  if (FUpdating) return;
  FHeader.clear();
  const int lines = std::max(0, FHeaderLine);
  std::vector<int> last(static_cast<std::size_t>(lines), -1);  // -1: the sentinel
  auto textOf = [&](int i) -> const std::string& {
    return i < 0 ? HeaderSentinel : FHeader[static_cast<std::size_t>(i)].Text;
  };
  for (int c = 0; c < ColCount(); ++c) {
    const TTableColumn& col = Columns[c];
    if (!col.Visible()) {
      // A hidden column breaks the run, so equal titles on both sides of it get separate cells.
      std::fill(last.begin(), last.end(), -1);
      continue;
    }
    // A title with too few levels repeats its last part: "X" on two lines becomes X, X, and the
    // second joins the first into one tall cell. Levels beyond the header lines are not used.
    std::vector<std::string> parts =
        col.Title().empty() ? std::vector<std::string>{std::string()} : SplitAt(col.Title(), '\\');
    while (static_cast<int>(parts.size()) < lines) parts.push_back(parts.back());
    int upper = -1;
    for (int r = 0; r < lines; ++r) {
      const std::string& text = parts[static_cast<std::size_t>(r)];
      if (text == textOf(upper)) {
        auto& h = FHeader[static_cast<std::size_t>(upper)];
        h.Bottom = std::min(std::max(h.Bottom, r), lines - 1);
        continue;
      }
      int& rowLast = last[static_cast<std::size_t>(r)];
      if (text == textOf(rowLast)) {
        ++FHeader[static_cast<std::size_t>(rowLast)].Right;
      } else {
        FHeader.push_back({text, c, r, c, r});
        rowLast = static_cast<int>(FHeader.size()) - 1;
      }
      upper = rowLast;
    }
  }
  Recalculate();
}

void TTableGridModel::BuildMergeData() {
  // Row operations move the marks with their texts while merges keep their place: marks
  // left outside every merge are dropped before the merges are marked again.
  for (int c = 0; c < ColCount(); ++c)
    for (auto& item : Columns[c].Strings)
      if (item.Object == MergedCellMark) item.Object = 0;
  // The ranges are clipped to the table, so a merge may reach past its edges. Covered cells lose
  // their own text, and since this runs at each Recalculate, a text written into one is gone after
  // the next layout.
  for (const auto& m : FMerges) {
    for (int c = std::max(0, m->Left); c <= m->Right && c < ColCount(); ++c) {
      auto& list = Columns[c].Strings;
      for (int r = std::max(0, m->Top); r <= m->Bottom && r < FRowCount; ++r) {
        if (list.size() <= static_cast<std::size_t>(r)) list.resize(static_cast<std::size_t>(r) + 1);
        list[static_cast<std::size_t>(r)] = {std::string(), MergedCellMark};
      }
    }
  }
}

// Spreads the difference one pixel per column and pass, so resizable columns change evenly. Three
// columns of 30 in a room of 100 grow to 33 each, total 99, and the first takes the last pixel,
// giving 34, 33 and 33. FWidth is written directly because SetWidth would lead back into
// Recalculate and so into this method.
void TTableGridModel::FitColumns(int room) {
  int total = TotalWidth();
  while (total < room) {
    bool changed = false;
    for (int c = 0; c < ColCount() && total < room; ++c) {
      TTableColumn& col = Columns[c];
      if (!col.FVisible || !col.CanResize) continue;
      ++col.FWidth;
      ++total;
      changed = true;
    }
    // A pass that changed nothing means no column can give or take more; without this exit the
    // loop would not end.
    if (!changed) break;
  }
  // Never below the least width: a room narrower than the columns leaves the rest to the
  // horizontal bar instead of negative cells.
  while (total > room) {
    bool changed = false;
    for (int c = 0; c < ColCount() && total > room; ++c) {
      TTableColumn& col = Columns[c];
      if (!col.FVisible || !col.CanResize || col.FVisibilityChanged || col.FWidth <= MinColWidth) continue;
      --col.FWidth;
      --total;
      changed = true;
    }
    if (!changed) break;
  }
  // The marks protect a column for one pass only.
  for (int c = 0; c < ColCount(); ++c) Columns[c].FVisibilityChanged = false;
}

// The order matters: widths are settled first, then the scroll limits that depend on them, then
// the offsets clamped to those limits, and last the scroll bars and areas.
void TTableGridModel::Recalculate() {
  BuildMergeData();
  const int h = FDefRowHeight;
  // Without a visible column there is nothing to lay out, so the bars are hidden and reset.
  if (GetFirstVisible() < 0) {
    FHeaderH = FGutterW = FRowsH = 0;
    ShowHideScrollBar(false, false);
    SetScrollBar(0, 0, 0);
    SetScrollBar(1, 0, 0);
    return;
  }
  if (FAutoColWidth) {
    for (int c = 0; c < ColCount(); ++c) {
      TTableColumn& col = Columns[c];
      // The default width, but at least 20, is the floor. With the model's 6 pixels a character, a
      // text of 20 characters asks for 127.
      int w = std::max(FDefColWidth, 20);
      for (const auto& item : col.Strings) w = std::max(w, TextWidth(FFont, item.Text) + 7);
      col.FWidth = w;
    }
  }
  FGutterW = FGutterKind != gkNone ? FGutterWidth : 0;
  FHeaderH = FHeaderLine * h;
  FRowsH = FRowCount * h;
  const int footerH = FShowFooter ? h : 0;
  const int roomW = FClientW - FGutterW;
  const int roomH = FClientH - FHeaderH - footerH;
  if (FFitToWidth) FitColumns(roomW);
  const int colsW = TotalWidth();
  if (colsW <= roomW) FHorzOffset = 0;
  if (FRowsH <= roomH) FVertOffset = 0;
  ShowHideScrollBar(colsW > roomW, FRowsH > roomH);
  FMaxHorzOffset = std::max(0, colsW + FGutterW - FClientW);
  FMaxVertOffset = std::max(0, FRowsH + FHeaderH + footerH - FClientH);
  // Rounds the limit up to whole rows, matching SetVertOffset, so the last row can be scrolled
  // fully into view. With 20 rows of 18, a header of 18 and a height of 200, the overhang of 178
  // becomes 180.
  if (h > 0) FMaxVertOffset = (FMaxVertOffset + h - 1) / h * h;
  // When the rows do not fit, the footer takes the last whole row of the client area: height 200
  // and rows of 18 give (11 - 1) * 18 = 180. Otherwise it follows the last row, at 108 for one
  // header line and five rows.
  if (FShowFooter)
    FFooterTop = FRowsH > roomH && h > 0 ? (FClientH / h - 1) * h : (FHeaderLine + FRowCount) * h;
  FHorzOffset = std::clamp(FHorzOffset, 0, FMaxHorzOffset);
  FVertOffset = std::clamp(FVertOffset, 0, FMaxVertOffset);
  SetScrollBar(0, FMaxHorzOffset, FHorzOffset);
  SetScrollBar(1, FMaxVertOffset, FVertOffset);
  FUsedW = std::min(FClientW, colsW + FGutterW);
  FUsedH = std::min(FClientH, FRowsH + FHeaderH + footerH);
  FCellArea = {FGutterW, FHeaderH, FClientW, FShowFooter ? FFooterTop : FClientH};
}

// Coordinates start at 1, leaving a pixel for the left grid line, which TotalWidth takes off
// again. Hidden columns add nothing.
int TTableGridModel::GetColCoord(int n) const {
  int x = 1;
  for (int c = 0; c < n && c < ColCount(); ++c)
    if (Columns[c].Visible()) x += Columns[c].Width();
  return x;
}

// The rectangle includes the grid lines on both sides, so neighbours overlap by one pixel: with
// columns of 80, column 0 spans 0 to 81 and column 1 spans 80 to 161. The result is in unscrolled
// table coordinates; CellRectToClient shifts it by gutter, header and scroll offsets.
TRect TTableGridModel::GetCellRect(int col, int row) const {
  if (col < 0 || row < 0 || col >= ColCount()) return {};
  const int h = FDefRowHeight;
  const int x = GetColCoord(col);
  const int w = Columns[col].Visible() ? Columns[col].Width() : 0;
  return {x - 1, row * h, x + w, row * h + h + 1};
}

TRect TTableGridModel::CellRectToClient(const TRect& r) const {
  return OffsetRect(r, FGutterW - FHorzOffset, FHeaderH - FVertOffset);
}

void TTableGridModel::SetColWidths(int col, int width) {
  // With automatic widths the next Recalculate would overwrite the value, so it is refused.
  if (FAutoColWidth || col < 0 || col >= ColCount()) return;
  Columns[col].SetWidth(width);
}

int TTableGridModel::TotalWidth() const { return GetColCoord(ColCount()) - 1; }

int TTableGridModel::GetFirstVisible() const {
  for (int c = 0; c < ColCount(); ++c)
    if (Columns[c].Visible()) return c;
  return -1;
}
int TTableGridModel::GetLastVisible() const {
  for (int c = ColCount() - 1; c >= 0; --c)
    if (Columns[c].Visible()) return c;
  return -1;
}
// Returns col itself when no visible column follows, so a caller can step without testing for -1;
// GetPrevVisible does the same to the left.
int TTableGridModel::GetNextVisible(int col) const {
  for (int c = col + 1; c < ColCount(); ++c)
    if (Columns[c].Visible()) return c;
  return col;
}
int TTableGridModel::GetPrevVisible(int col) const {
  // The cap lets a col past the end start the search at the last column.
  for (int c = std::min(col, ColCount()) - 1; c >= 0; --c)
    if (Columns[c].Visible()) return c;
  return col;
}

void TTableGridModel::SetHorzOffset(int x) {
  if (x == FHorzOffset) return;
  FHorzOffset = std::clamp(x, 0, FMaxHorzOffset);
  SetScrollBar(0, FMaxHorzOffset, FHorzOffset);
  // The header moves sideways with the cells, so the strip starts at the top; the gutter stays.
  InvalidateRect({FGutterW, 0, FClientW, FClientH});
}

void TTableGridModel::SetVertOffset(int y) {
  if (y == FVertOffset) return;
  y = std::clamp(y, 0, FMaxVertOffset);
  // Rows scroll whole: with a height of 18, an offset of 40 becomes 36.
  if (FDefRowHeight > 0) y = y / FDefRowHeight * FDefRowHeight;
  FVertOffset = y;
  SetScrollBar(1, FMaxVertOffset, FVertOffset);
  // The gutter moves with the rows, so the strip starts at the left edge; the header stays.
  InvalidateRect({0, FHeaderH, FClientW, FClientH});
}

void TTableGridModel::SetClientSize(int width, int height) {
  FClientW = width;
  FClientH = height;
  Recalculate();
  InvalidateAll();
}

void TTableGridModel::SetEnabled(bool v) {
  if (StoreChanged(FEnabled, v)) InvalidateAll();
}
// Existing columns keep the colour they copied at creation, whereas SetFont overwrites the font of
// every column.
void TTableGridModel::SetColor(TColor v) {
  if (StoreChanged(FColor, v)) InvalidateAll();
}
void TTableGridModel::SetAlternateColor(TColor v) {
  if (StoreChanged(FAlternateColor, v)) InvalidateRect(FCellArea);
}
void TTableGridModel::SetGridColor(TColor v) {
  if (StoreChanged(FGridColor, v)) InvalidateRect(FCellArea);
}
void TTableGridModel::SetSelectionColor(TColor v) {
  if (StoreChanged(FSelectionColor, v)) InvalidateRect(FCellArea);
}
void TTableGridModel::SetShowGrid(bool v) {
  if (StoreChanged(FShowGrid, v)) InvalidateRect(FCellArea);
}
void TTableGridModel::SetHeaderColor(TColor v) {
  if (StoreChanged(FHeaderColor, v)) InvalidateAll();
}
void TTableGridModel::SetAutoColWidth(bool v) {
  if (!StoreChanged(FAutoColWidth, v)) return;
  Recalculate();
  InvalidateAll();
}
void TTableGridModel::SetShowFooter(bool v) {
  if (!StoreChanged(FShowFooter, v)) return;
  Recalculate();
  InvalidateAll();
}
void TTableGridModel::SetGutterWidth(int v) {
  if (!StoreChanged(FGutterWidth, v)) return;
  Recalculate();
  InvalidateAll();
}
void TTableGridModel::SetDefColWidth(int v) {
  if (!StoreChanged(FDefColWidth, v)) return;
  if (!FAutoColWidth) {
    Recalculate();
    InvalidateAll();
  }
}
void TTableGridModel::SetDefRowHeight(int v) {
  if (!StoreChanged(FDefRowHeight, v)) return;
  // The scroll steps follow the row height: one row and five rows.
  FSmallStep = v;
  FLargeStep = 5 * v;
  Recalculate();
  InvalidateAll();
}
void TTableGridModel::SetFitToWidth(bool v) {
  if (!StoreChanged(FFitToWidth, v)) return;
  FHorzOffset = 0;
  Recalculate();
  InvalidateAll();
}
void TTableGridModel::SetHeaderLine(int v) {
  if (v == FHeaderLine) return;
  FHeaderLine = std::max(0, v);
  // The titles are padded or cut to the number of lines, so the header cells have to be built
  // anew, not just laid out.
  UpdateHeader();
  InvalidateAll();
}
void TTableGridModel::SetGutterKind(TGutterKind v) {
  if (v == FGutterKind) return;
  // Between two shown kinds the gutter width stays the same and no cell moves, so repainting the
  // gutter is enough. Showing or hiding it shifts everything.
  const bool both = FGutterKind != gkNone && v != gkNone;
  FGutterKind = v;
  Recalculate();
  if (both)
    InvalidateRect({0, 0, FGutterW + 1, FClientH});
  else
    InvalidateAll();
}
void TTableGridModel::SetFont(const TFont& v) {
  FFont = v;
  // Written directly into the columns, so the single InvalidateAll below replaces a repaint for
  // each column.
  for (int c = 0; c < ColCount(); ++c) Columns[c].FFont = v;
  InvalidateAll();
}
void TTableGridModel::SetHeaderFont(const TFont& v) {
  FHeaderFont = v;
  InvalidateRect({0, 0, FClientW, FHeaderH});
}
void TTableGridModel::SetFooterFont(const TFont& v) {
  FFooterFont = v;
  if (FShowFooter) InvalidateRect({0, FFooterTop, FClientW, FClientH});
}
void TTableGridModel::SetGutterFont(const TFont& v) {
  FGutterFont = v;
  InvalidateRect({0, 0, FGutterW + 1, FClientH});
}
void TTableGridModel::SetGutterStrings(const std::vector<std::string>& v) {
  FGutterStrings = v;
  // The strings are shown only by the gkString gutter, so other kinds need no repaint.
  if (FGutterKind == gkString) InvalidateRect({0, 0, FGutterW + 1, FClientH});
}
