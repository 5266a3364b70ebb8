#include "controls/model/TableGrid.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/FloatText.h"

namespace {

// No title uses it, so the first column of a row never joins a cell before it.
const std::string HeaderSentinel = "^%%%%%^******^";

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
  double v = 0.0;
  if (!TryParseFloat(t, v) || !std::isfinite(v)) return false;
  out = v;
  return true;
}

}  // namespace

// ---- column -------------------------------------------------------------------------

TTableColumn::TTableColumn(TTableColumns* owner) : FOwner(owner) {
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

void TTableColumn::SetTitle(const std::string& v) {
  if (v == FTitle) return;
  FTitle = v;
  ChangedAll();
}
void TTableColumn::SetFooter(const std::string& v) {
  if (v == FFooter) return;
  FFooter = v;
  ChangedOne();
}
void TTableColumn::SetWidth(int v) {
  if (v == FWidth) return;
  FWidth = v;
  ChangedAll();
}
void TTableColumn::SetFont(const TFont& v) {
  FFont = v;
  ChangedOne();
}
void TTableColumn::SetColor(TColor v) {
  if (v == FColor) return;
  FColor = v;
  ChangedOne();
}
void TTableColumn::SetHorzAlign(THorzAlign v) {
  if (v == FHorzAlign) return;
  FHorzAlign = v;
  ChangedOne();
}
void TTableColumn::SetVertAlign(TVertAlign v) {
  if (v == FVertAlign) return;
  FVertAlign = v;
  ChangedOne();
}
void TTableColumn::SetVisible(bool v) {
  if (v == FVisible) return;
  FVisible = v;
  if (FOwner)
    for (int i = 0; i < FOwner->Count(); ++i) (*FOwner)[i].FVisibilityChanged = false;
  FVisibilityChanged = true;
  ChangedAll();
}

void TTableColumn::SetStrings(const std::vector<std::string>& texts) {
  Strings.clear();
  for (const auto& t : texts) Strings.push_back({t, 0});
  ChangedOne();
}

std::string TTableColumn::GetDisplayName() const {
  return FTitle.empty() ? "Column " + std::to_string(Index()) : FTitle;
}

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

std::string TTableGridModel::SafeGetCell(int col, int row) const {
  if (col < 0 || row < 0 || col >= ColCount()) return {};
  const auto& s = Columns[col].Strings;
  return static_cast<std::size_t>(row) < s.size() ? s[static_cast<std::size_t>(row)].Text : std::string();
}

void TTableGridModel::InternalSetCell(int col, int row, const std::string& value, bool notify, bool assignment) {
  if (ColCount() == 0 || FRowCount == 0) return;
  CheckBounds(col, row);
  TTableColumn& c = Columns[col];
  if (notify && c.ReadOnly) return;
  if (c.Strings.size() <= static_cast<std::size_t>(row)) c.Strings.resize(static_cast<std::size_t>(row) + 1);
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
  auto& list = Columns[col].Strings;
  if (list.size() <= static_cast<std::size_t>(row)) list.resize(static_cast<std::size_t>(row) + 1);
  list[static_cast<std::size_t>(row)].Text = text;
  if (!FUpdating) RedrawCell(col, row);
}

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
  if (v == FSetFormat) return;
  FSetFormat = v;
  const std::string item = v == sfGridAll ? "=" : " ";
  for (int c = 0; c < ColCount(); ++c) {
    auto& f = Columns[c].Format;
    if (f.size() < static_cast<std::size_t>(FRowCount)) f.resize(static_cast<std::size_t>(FRowCount));
    for (auto& s : f) s = item;
  }
  InvalidateAll();
}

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

void TTableGridModel::ClearMergeCells() {
  for (int c = 0; c < ColCount(); ++c)
    for (auto& item : Columns[c].Strings) item.Object = 0;
  FMerges.clear();
  if (!FUpdating) InvalidateAll();
}

void TTableGridModel::BeginUpdate() {
  FUpdating = true;
  ForceEditEnd();
}

void TTableGridModel::EndUpdate() {
  FUpdating = false;
  UpdateHeader();
  InvalidateAll();
}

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
      std::fill(last.begin(), last.end(), -1);
      continue;
    }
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
  for (int c = 0; c < ColCount(); ++c) Columns[c].FVisibilityChanged = false;
}

void TTableGridModel::Recalculate() {
  BuildMergeData();
  const int h = FDefRowHeight;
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
  if (h > 0) FMaxVertOffset = (FMaxVertOffset + h - 1) / h * h;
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

int TTableGridModel::GetColCoord(int n) const {
  int x = 1;
  for (int c = 0; c < n && c < ColCount(); ++c)
    if (Columns[c].Visible()) x += Columns[c].Width();
  return x;
}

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
int TTableGridModel::GetNextVisible(int col) const {
  for (int c = col + 1; c < ColCount(); ++c)
    if (Columns[c].Visible()) return c;
  return col;
}
int TTableGridModel::GetPrevVisible(int col) const {
  for (int c = std::min(col, ColCount()) - 1; c >= 0; --c)
    if (Columns[c].Visible()) return c;
  return col;
}

void TTableGridModel::SetHorzOffset(int x) {
  if (x == FHorzOffset) return;
  FHorzOffset = std::clamp(x, 0, FMaxHorzOffset);
  SetScrollBar(0, FMaxHorzOffset, FHorzOffset);
  InvalidateRect({FGutterW, 0, FClientW, FClientH});
}

void TTableGridModel::SetVertOffset(int y) {
  if (y == FVertOffset) return;
  y = std::clamp(y, 0, FMaxVertOffset);
  if (FDefRowHeight > 0) y = y / FDefRowHeight * FDefRowHeight;
  FVertOffset = y;
  SetScrollBar(1, FMaxVertOffset, FVertOffset);
  InvalidateRect({0, FHeaderH, FClientW, FClientH});
}

void TTableGridModel::SetClientSize(int width, int height) {
  FClientW = width;
  FClientH = height;
  Recalculate();
  InvalidateAll();
}

void TTableGridModel::SetEnabled(bool v) {
  if (v == FEnabled) return;
  FEnabled = v;
  InvalidateAll();
}
void TTableGridModel::SetColor(TColor v) {
  if (v == FColor) return;
  FColor = v;
  InvalidateAll();
}
void TTableGridModel::SetAlternateColor(TColor v) {
  if (v == FAlternateColor) return;
  FAlternateColor = v;
  InvalidateRect(FCellArea);
}
void TTableGridModel::SetGridColor(TColor v) {
  if (v == FGridColor) return;
  FGridColor = v;
  InvalidateRect(FCellArea);
}
void TTableGridModel::SetSelectionColor(TColor v) {
  if (v == FSelectionColor) return;
  FSelectionColor = v;
  InvalidateRect(FCellArea);
}
void TTableGridModel::SetShowGrid(bool v) {
  if (v == FShowGrid) return;
  FShowGrid = v;
  InvalidateRect(FCellArea);
}
void TTableGridModel::SetHeaderColor(TColor v) {
  if (v == FHeaderColor) return;
  FHeaderColor = v;
  InvalidateAll();
}
void TTableGridModel::SetAutoColWidth(bool v) {
  if (v == FAutoColWidth) return;
  FAutoColWidth = v;
  Recalculate();
  InvalidateAll();
}
void TTableGridModel::SetShowFooter(bool v) {
  if (v == FShowFooter) return;
  FShowFooter = v;
  Recalculate();
  InvalidateAll();
}
void TTableGridModel::SetGutterWidth(int v) {
  if (v == FGutterWidth) return;
  FGutterWidth = v;
  Recalculate();
  InvalidateAll();
}
void TTableGridModel::SetDefColWidth(int v) {
  if (v == FDefColWidth) return;
  FDefColWidth = v;
  if (!FAutoColWidth) {
    Recalculate();
    InvalidateAll();
  }
}
void TTableGridModel::SetDefRowHeight(int v) {
  if (v == FDefRowHeight) return;
  FDefRowHeight = v;
  FSmallStep = v;
  FLargeStep = 5 * v;
  Recalculate();
  InvalidateAll();
}
void TTableGridModel::SetFitToWidth(bool v) {
  if (v == FFitToWidth) return;
  FFitToWidth = v;
  FHorzOffset = 0;
  Recalculate();
  InvalidateAll();
}
void TTableGridModel::SetHeaderLine(int v) {
  if (v == FHeaderLine) return;
  FHeaderLine = std::max(0, v);
  UpdateHeader();
  InvalidateAll();
}
void TTableGridModel::SetGutterKind(TGutterKind v) {
  if (v == FGutterKind) return;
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
  if (FGutterKind == gkString) InvalidateRect({0, 0, FGutterW + 1, FClientH});
}

// ---- painting -----------------------------------------------------------------------

namespace {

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
  canvas.SetClipRect(saved ? Intersect(r, OffsetRect(*saved, -o.X, -o.Y)) : r);
  draw();
  if (saved)
    canvas.SetClipRect(OffsetRect(*saved, -o.X, -o.Y));
  else
    canvas.ClearClipRect();
}

}  // namespace

TPoint TTableGridModel::DrawString(TCanvas& canvas, const std::string& text, const TRect& r, bool rightWhenWider,
                              TVertAlign va, THorzAlign ha) {
  const int tw = canvas.TextWidth(text);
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
  const std::vector<std::string> lines = SplitAt(text, ';');
  const int n = static_cast<int>(lines.size());
  const int th = canvas.TextExtent("gM").Height;
  for (int i = 0; i < n; ++i) {
    const std::string& line = lines[static_cast<std::size_t>(i)];
    int y = r.Top + i * th;
    if (va == vaCenter) y = r.Top + (r.Bottom - r.Top - n * th) / 2 + i * th;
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
  if (color == FColor && row % 2 == 1) color = FAlternateColor;
  const bool current = col == FCol && row == FRow;
  if (FEnabled && !current && col >= FSelect.Left && col <= FSelect.Right && row >= FSelect.Top &&
      row <= FSelect.Bottom)
    color = FSelectionColor;
  canvas.Brush = {color, TBrushStyle::Solid};
  bool handled = false;
  if (OnDrawCell) OnDrawCell(canvas, col, row, r, handled);
  if (handled) return;
  if (FShowGrid) {
    const std::string format = SafeGetFormat(col, row);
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
  r = {r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
  canvas.FillRect(r);
  canvas.Brush.Style = TBrushStyle::Clear;
  r = {r.Left + 3, r.Top + 1, r.Right - 3, r.Bottom - 1};
  DrawString(canvas, SafeGetCell(col, row), r, FEditing && current, column.VertAlign(), column.HorzAlign());
}

void TTableGridModel::DrawMergedCell(TCanvas& canvas, int index) {
  const TMergeCell& m = *FMerges.at(static_cast<std::size_t>(index));
  const int h = FDefRowHeight;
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
    const TRect r = OffsetRect({GetColCoord(hc.Left) - 1, hc.Top * h, GetColCoord(hc.Right + 1), (hc.Bottom + 1) * h + 1},
                               FGutterW - FHorzOffset, 0);
    if (Meets(r, client)) DrawFixCell(canvas, r, hc.Text, OnDrawHeader, FHeaderFont);
  }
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
  switch (FHandleAt) {
    case THandleAt::BottomRight: FFillHandle = {r.Right - 3, r.Bottom - 3, r.Right + 3, r.Bottom + 3}; break;
    case THandleAt::TopRight: FFillHandle = {r.Right - 3, r.Top + 2, r.Right + 3, r.Top + 8}; break;
    case THandleAt::BottomLeft: FFillHandle = {r.Left + 2, r.Bottom - 3, r.Left + 8, r.Bottom + 3}; break;
  }
  FHandleAt = THandleAt::BottomRight;
  canvas.Pen = {RGBColor(255, 255, 255), 1, TPenStyle::Solid};
  canvas.Brush = {ink, TBrushStyle::Solid};
  canvas.Rectangle(FFillHandle);
  if (FFillSource.Left >= 0) {
    const TRect a = CellRectToClient(GetCellRect(FFillSource.Left, FFillSource.Top));
    const TRect b = CellRectToClient(GetCellRect(FFillSource.Right, FFillSource.Bottom));
    canvas.Pen = {RGBColor(0, 0, 0), 1, TPenStyle::Dot};
    canvas.Brush.Style = TBrushStyle::Clear;
    canvas.Rectangle({a.Left, a.Top, b.Right, b.Bottom});
  }
}

// ---- interaction --------------------------------------------------------------------

namespace {

int FloorMod(int a, int n) { return ((a % n) + n) % n; }

TGridSelection Box(int c1, int r1, int c2, int r2) {
  return {std::min(c1, c2), std::min(r1, r2), std::max(c1, c2), std::max(r1, r2)};
}

}  // namespace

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

int HeaderLinesOfTitle(const std::string& title) {
  if (title.empty()) return 1;
  const std::vector<std::string> levels = SplitAt(title, '\\');
  const std::string& last = levels.back();
  return static_cast<int>(levels.size()) - 1 + static_cast<int>(std::count(last.begin(), last.end(), ';')) + 1;
}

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
  while (i < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", i);
    const std::string line = text.substr(i, end == std::string::npos ? std::string::npos : end - i);
    out.push_back(SplitAt(line, '\t'));
    widest = std::max(widest, out.back().size());
    if (end == std::string::npos) break;
    i = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return out;
}

}  // namespace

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

void TTableGridModel::SetCol(int col) {
  if (col == FCol || col < 0 || col >= ColCount() || FRow < 0) return;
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
  InvalidateRect({0, FHeaderH, FClientW, FClientH});
  if (OnColRowChanged) OnColRowChanged();
}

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
  InvalidateRect({std::min(o.Left, n.Left) - 3, std::min(o.Top, n.Top) - 3, std::max(o.Right, n.Right) + 3,
                  std::max(o.Bottom, n.Bottom) + 3});
  if (FGutterKind == gkPointer) InvalidateRect({0, 0, FGutterW + 1, FClientH});
}

void TTableGridModel::EnsureVisible(int col, int row) {
  if (col < 0 || row < 0 || col >= ColCount() || FDefRowHeight <= 0) return;
  if (FUsedW < FClientW && FUsedH < FClientH) return;
  const int h = FDefRowHeight;
  const int t = FVertOffset / h;
  const int n = (FClientH - FHeaderH) / h + (FShowFooter ? 0 : 1) - 2;
  int v = FVertOffset;
  if (row < t)
    v = row * h;
  else if (row > t + n)
    v = (row - n) * h;
  const int x = FGutterW + GetColCoord(col) - FHorzOffset;
  const int right = x + (Columns[col].Visible() ? Columns[col].Width() : 0);
  int hz = FHorzOffset;
  if (x < FGutterW)
    hz = std::max(0, x + FHorzOffset - FGutterW);
  else if (right > FClientW)
    hz = std::min(FMaxHorzOffset, FHorzOffset + right - FClientW + 1);
  const bool vert = v != FVertOffset;
  const bool horz = hz != FHorzOffset;
  if (vert && !horz) SetVertOffset(v);
  if (horz && !vert) SetHorzOffset(hz);
  if (vert && horz) {
    FVertOffset = std::clamp(v, 0, FMaxVertOffset);
    FHorzOffset = std::clamp(hz, 0, FMaxHorzOffset);
    SetScrollBar(0, FMaxHorzOffset, FHorzOffset);
    SetScrollBar(1, FMaxVertOffset, FVertOffset);
    InvalidateAll();
  }
}

void TTableGridModel::ForceEditEnd() {
  if (!FEditing) return;
  // Off first: the handlers below may move or lock, which ends editing again.
  FEditing = false;
  if (FCol >= 0 && FRow >= 0 && FCol < ColCount() && FRow < FRowCount) {
    const std::string before = SafeGetCell(FCol, FRow);
    std::string text = before;
    if (OnCellAssignment) OnCellAssignment(FCol, FRow, text);
    if (text != before && FCol < ColCount() && FRow < FRowCount) InternalSetCell(FCol, FRow, text, true, false);
  }
  HideCaret();
}

void TTableGridModel::ForceShowCaret() {
  if (FCol < 0 || FRow < 0) return;
  FEditing = true;
  PlaceCaret();
}

void TTableGridModel::ForceHideCaret() {
  HideCaret();
  FEditing = false;
}

void TTableGridModel::MouseWheel(int delta) {
  ForceEditEnd();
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
    if (FDefRowHeight > 0) v = v / FDefRowHeight * FDefRowHeight;
    SetVertOffset(v);
  }
}

void TTableGridModel::MoveCurrent(int col, int row) {
  ForceEditEnd();
  FCol = FMoveCol = col;
  FRow = FMoveRow = row;
  FSelect = {col, row, col, row};
  const bool was = FUpdating;
  FUpdating = true;
  EnsureVisible(col, row);
  FUpdating = was;
  if (!FUpdating) InvalidateAll();
  if (OnColRowChanged) OnColRowChanged();
}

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
  FCol = c;
  FRow = r;
  EnsureVisible(c, r);
  RepaintCells();
  if (OnColRowChanged) OnColRowChanged();
}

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
      if (FEditing || FReadOnly) return true;
      const bool was = FUpdating;
      FUpdating = true;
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

void TTableGridModel::PlaceCaret() {
  if (FCol < 0 || FRow < 0) return;
  const TTableColumn& column = Columns[FCol];
  TRect r = CellRectToClient(GetCellRect(FCol, FRow));
  r = {r.Left + 4, r.Top + 2, r.Right - 4, r.Bottom - 2};
  const std::string text = SafeGetCell(FCol, FRow);
  const int tw = TextWidth(column.Font(), text);
  const int th = TextHeight(column.Font());
  int x = r.Left;
  if (column.HorzAlign() == haLeft && tw > r.Right - r.Left) x = r.Right - tw;
  if (column.HorzAlign() == haCenter) x = r.Left + (r.Right - r.Left - tw) / 2;
  if (column.HorzAlign() == haRight) x = r.Right - tw;
  int y = r.Top;
  if (column.VertAlign() == vaCenter) y = r.Top + (r.Bottom - r.Top - th) / 2;
  if (column.VertAlign() == vaBottom) y = r.Bottom - th;
  ShowCaret({std::min(x + tw + 1, r.Right), y - 1});
}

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
    FEditing = false;
    SetCell(FCol, FRow, FTextBefore);
    HideCaret();
  } else if (static_cast<unsigned char>(chr[0]) >= 32) {
    std::string c = chr;
    bool allowed = true;
    if (OnFilterChar) OnFilterChar(FCol, FRow, c, allowed);
    if (!allowed) return;
    WriteTyped(work + c);
  }
}

void TTableGridModel::CellAt(int x, int y, int& col, int& row) const {
  const int cx = x - FGutterW + FHorzOffset;
  col = GetFirstVisible();
  for (int c = 0; c < ColCount(); ++c)
    if (Columns[c].Visible() && cx >= GetColCoord(c) - 1) col = c;
  const int h = std::max(1, FDefRowHeight);
  const int cy = y - FHeaderH + FVertOffset;
  row = std::clamp(cy < 0 ? 0 : cy / h, 0, std::max(0, FRowCount - 1));
}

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
  if (x >= FFillHandle.Left && x < FFillHandle.Right && y >= FFillHandle.Top && y < FFillHandle.Bottom) return 6;
  if (FResizeCol >= 0 && Columns[FResizeCol].CanResize) return 5;
  const int rowsEnd = FHeaderH + FRowsH - FVertOffset;
  const int colsEnd = FGutterW + TotalWidth() - FHorzOffset;
  if (x < FGutterW && y < FHeaderH) return 1;
  if (x < FGutterW && y >= FHeaderH && y < rowsEnd) return 2;
  if (y < FHeaderH && x >= FGutterW && x < colsEnd) return 3;
  if (x >= FGutterW && y >= FHeaderH && x < colsEnd && y < rowsEnd) return 4;
  return 0;
}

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
    case TGridCursor::Cross: FFillSource = FSelect; break;
    case TGridCursor::Right:
      FRow = r;
      FCol = 0;
      FDragRef = r;
      FMoveCol = lastCol;
      FMoveRow = r;
      FHandleAt = THandleAt::BottomLeft;
      AdjustSelection({0, r, lastCol, r}, true);
      if (OnColRowChanged) OnColRowChanged();
      if (OnGutterClick) OnGutterClick(r, button, shift);
      break;
    case TGridCursor::Down:
      FCol = c;
      FRow = 0;
      FDragRef = c;
      FMoveCol = c;
      FMoveRow = lastRow;
      FHandleAt = THandleAt::TopRight;
      AdjustSelection({c, 0, c, lastRow}, true);
      if (OnColRowChanged) OnColRowChanged();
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
      if (FResizeCol >= 0) FResizeLeft = GetColCoord(FResizeCol) - 1;
      break;
    case TGridCursor::Default: break;
  }
}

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
      const int w = std::max(MinColWidth, x + FHorzOffset - FResizeLeft - FGutterW);
      TTableColumn& col = Columns[FResizeCol];
      if (!FFitToWidth) {
        col.FWidth = w;
      } else {
        const int next = GetNextVisible(FResizeCol);
        if (next == FResizeCol) break;
        TTableColumn& right = Columns[next];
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

void TTableGridModel::FillRelease() {
  const TGridSelection src = FFillSource;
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
    const int sc = sources[static_cast<std::size_t>(FloorMod(static_cast<int>(i) - origin, n))];
    for (int r = std::max(0, FSelect.Top); r <= FSelect.Bottom && r < FRowCount; ++r) {
      const int sr = src.Top + FloorMod(r - src.Top, srcRows);
      if (targets[i] < ColCount()) InternalSetCell(targets[i], r, SafeGetCell(sc, sr), true, true);
    }
  }
  FUpdating = was;
  RepaintCells();
}

void TTableGridModel::MouseUp(int x, int y) {
  if (FCursor == TGridCursor::Cross && FFillSource.Left >= 0) FillRelease();
  SetCursor(CursorOfZone(GetHitTestInfo(x, y)));
  FDragRef = -1;
}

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

void TTableGridModel::PasteText(const std::string& text) {
  if (text.empty() || FCol < 0 || FRow < 0) return;
  ForceEditEnd();
  std::size_t widest = 0;
  const auto lines = SplitClipboardText(text, widest);
  if (lines.empty()) return;
  auto field = [&](const std::vector<std::string>& line, std::size_t f) {
    return f < line.size() ? line[f] : std::string();
  };
  const bool was = FUpdating;
  FUpdating = true;
  const TGridSelection s = FSelect;
  if (s.Left == s.Right && s.Top == s.Bottom) {
    for (std::size_t k = 0; k < lines.size() && FRow + static_cast<int>(k) < FRowCount; ++k) {
      int c = FCol;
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
      const auto& line = lines[static_cast<std::size_t>((r - s.Top) % n)];
      std::size_t f = 0;
      for (int c = std::max(0, s.Left); c <= s.Right && c < ColCount(); ++c) {
        if (!Columns[c].Visible()) continue;
        InternalSetCell(c, r, field(line, f), true, true);
        f = (f + 1) % widest;
      }
    }
  }
  FUpdating = was;
  RepaintCells();
}

int TTableGridModel::AddRow() {
  ForceEditEnd();
  for (int c = 0; c < ColCount(); ++c) {
    auto& list = Columns[c].Strings;
    if (list.size() < static_cast<std::size_t>(FRowCount) + 1) list.resize(static_cast<std::size_t>(FRowCount) + 1);
    list[static_cast<std::size_t>(FRowCount)] = {};
  }
  ++FRowCount;
  if (FRow < 0) ClampCurrent();
  Recalculate();
  InvalidateAll();
  return FRowCount - 1;
}

void TTableGridModel::InsertRow(int row) {
  if (row < 0 || row >= FRowCount) return;
  ForceEditEnd();
  for (int c = 0; c < ColCount(); ++c) {
    auto& list = Columns[c].Strings;
    if (list.size() < static_cast<std::size_t>(row)) list.resize(static_cast<std::size_t>(row));
    list.insert(list.begin() + row, TCellItem{});
  }
  ++FRowCount;
  Recalculate();  // drops the covered-cell marks that moved out of their merge
  InvalidateAll();
}

void TTableGridModel::DeleteRow(int row) {
  if (row < 0 || row >= FRowCount) return;
  ForceEditEnd();
  for (int c = 0; c < ColCount(); ++c) {
    auto& list = Columns[c].Strings;
    if (list.size() <= static_cast<std::size_t>(row)) continue;
    for (std::size_t i = static_cast<std::size_t>(row); i + 1 < list.size(); ++i) list[i].Text = list[i + 1].Text;
    list.back().Text.clear();
  }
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
