#pragma once
// The table grid of the service and verification protocols without its widget: columns
// holding the cell texts, the multi-level header built from the titles, merged ranges and
// the layout arithmetic. The widget adds the scroll bars, painting device and events
// through the virtual hooks below; tests drive the model directly.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Canvas.h"

enum THorzAlign : std::uint8_t { haLeft, haCenter, haRight };
enum TVertAlign : std::uint8_t { vaTop, vaCenter, vaBottom };
enum TGutterKind : std::uint8_t { gkNone, gkBlank, gkPointer, gkNumber, gkString };
enum TSetFormat : std::uint8_t { sfClearAll, sfGridAll };

// The object slot of a cell covered by a merged range.
inline constexpr std::intptr_t MergedCellMark = -2;

// Raised by the cell accessors for an index outside the table; the forms catch it apart
// from command errors.
class ETableGridError : public std::runtime_error {
 public:
  ETableGridError() : std::runtime_error("Cell Index out of bound.") {}
};

struct TCellItem {
  std::string Text;
  std::intptr_t Object = 0;
};

class TTableGridModel;
class TTableColumns;

// What a press does and which cursor shows, by the zone under the mouse.
enum class TGridCursor : std::uint8_t { Default, LeftTop, Right, Down, Plus, Split, Cross };
// The hit zones: 0 nowhere, 1 corner, 2 gutter, 3 header, 4 cells, 5 column border, 6 fill handle.
TGridCursor CursorOfZone(int zone);

// Keys the grid handles, apart from the characters typed.
enum class TGridKey : std::uint8_t { Other, Left, Right, Up, Down, Home, End, PageUp, PageDown, Enter, Delete, C, V, X };
enum class TScrollAction : std::uint8_t { LineUp, LineDown, PageUp, PageDown, Thumb };
enum class TGridButton : std::uint8_t { Left, Right, Middle };

// Clipboard text of a block: fields joined by tabs, every line ended by CR LF.
std::string TableClipboardText(const std::vector<std::vector<std::string>>& lines);
// The block of a clipboard text: lines end at CR LF, CR or LF (a final line break adds no
// empty line), fields at tabs; every line is padded to the largest field count.
std::vector<std::vector<std::string>> ParseTableClipboardText(const std::string& text);

// The header rows a column title needs: one for each level above the last ("\\"
// separates levels) and one for each line of the last level (";" breaks a line), which
// fills the rows left below the upper levels. An empty title needs one.
int HeaderLinesOfTitle(const std::string& title);

class TTableColumn {
 public:
  explicit TTableColumn(TTableColumns* owner);

  TTableGridModel* Grid() const;
  int Index() const;

  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& v);
  const std::string& Footer() const { return FFooter; }
  void SetFooter(const std::string& v);
  int Width() const { return FWidth; }
  void SetWidth(int v);
  const TFont& Font() const { return FFont; }
  void SetFont(const TFont& v);
  TColor Color() const { return FColor; }
  void SetColor(TColor v);
  THorzAlign HorzAlign() const { return FHorzAlign; }
  void SetHorzAlign(THorzAlign v);
  TVertAlign VertAlign() const { return FVertAlign; }
  void SetVertAlign(TVertAlign v);
  bool Visible() const { return FVisible; }
  void SetVisible(bool v);
  int Tag = 0;
  std::string Hint;
  bool CanResize = false;
  bool ReadOnly = false;

  // The cells' texts with their object slots, and their grid-line formats, by row; both
  // may be shorter than the row count.
  std::vector<TCellItem> Strings;
  std::vector<std::string> Format;
  void SetStrings(const std::vector<std::string>& texts);

  std::string GetDisplayName() const;
  void Assign(const TTableColumn& other);

 private:
  friend class TTableGridModel;
  friend class TTableColumns;
  void ChangedAll();
  void ChangedOne();

  TTableColumns* FOwner;
  std::string FTitle;
  std::string FFooter;
  int FWidth = 80;
  TFont FFont;
  TColor FColor = clWindow;
  THorzAlign FHorzAlign = haLeft;
  TVertAlign FVertAlign = vaCenter;
  bool FVisible = true;
  // Set by the last change of Visible: the next fit-to-width pass does not shrink it.
  bool FVisibilityChanged = false;
};

class TTableColumns {
 public:
  explicit TTableColumns(TTableGridModel* grid) : FGrid(grid) {}
  TTableGridModel* GetOwner() const { return FGrid; }
  int Count() const { return static_cast<int>(FItems.size()); }
  TTableColumn& operator[](int i) { return *FItems.at(static_cast<std::size_t>(i)); }
  const TTableColumn& operator[](int i) const { return *FItems.at(static_cast<std::size_t>(i)); }
  TTableColumn& Add();
  // Moves `column` (taken over) to `index`, the end for a negative one; without a column
  // a new one is made at the end, whatever the index.
  TTableColumn& AddItem(std::unique_ptr<TTableColumn> column, int index);
  TTableColumn& Insert(int index) { return AddItem(nullptr, index); }
  void Delete(int index);
  void Clear();
  int IndexOf(const TTableColumn* c) const;
  void Assign(const TTableColumns& other);

 private:
  TTableGridModel* FGrid;
  std::vector<std::unique_ptr<TTableColumn>> FItems;
};

struct THeaderInfo {
  std::string Text;
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  friend bool operator==(const THeaderInfo&, const THeaderInfo&) = default;
};

struct TMergeCell {
  std::string Text;
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  TColor Color = clWindow;
  TFont Font;
  THorzAlign HorzAlign = haCenter;
  TVertAlign VertAlign = vaCenter;
};

struct TGridSelection {
  int Left = -1;
  int Top = -1;
  int Right = -1;
  int Bottom = -1;
  friend bool operator==(const TGridSelection&, const TGridSelection&) = default;
};

class TTableGridModel {
 public:
  TTableGridModel();
  virtual ~TTableGridModel();
  TTableGridModel(const TTableGridModel&) = delete;
  TTableGridModel& operator=(const TTableGridModel&) = delete;

  TTableColumns Columns;

  // Events (single subscriber each).
  std::function<void(int col, int row, bool& canChange)> OnCellChanging;
  std::function<void(int col, int row, std::string& text)> OnCellChange;
  std::function<void(int col, int row, std::string& text)> OnCellAssignment;
  std::function<void()> OnColRowChanged;
  std::function<void(int col, int row, std::string& chr, bool& allowed)> OnFilterChar;
  std::function<void(int col, TGridButton button, bool shift)> OnHeaderClick;
  std::function<void(int row, TGridButton button, bool shift)> OnGutterClick;
  // Custom painting: a handler that painted the cell itself sets handled.
  std::function<void(TCanvas& canvas, int col, int row, const TRect& rc, bool& handled)> OnDrawCell;
  using TDrawFixedEvent =
      std::function<void(TCanvas& canvas, const TRect& rc, const std::string& text, bool& handled)>;
  TDrawFixedEvent OnDrawHeader;
  TDrawFixedEvent OnDrawGutter;
  TDrawFixedEvent OnDrawFooter;

  // Painting of the whole client area; nothing under the update lock.
  void Paint(TCanvas& canvas);
  void DrawCell(TCanvas& canvas, int col, int row);
  void DrawMergedCell(TCanvas& canvas, int index);
  void RenderHeader(TCanvas& canvas);
  void RenderGutter(TCanvas& canvas);
  void RenderFooter(TCanvas& canvas);
  void DrawSelection(TCanvas& canvas);
  // Text laid out in r and clipped to it; returns the caret point after the text.
  static TPoint DrawString(TCanvas& canvas, const std::string& text, const TRect& r, bool rightWhenWider,
                           TVertAlign va, THorzAlign ha);
  static void DrawStringMulti(TCanvas& canvas, const std::string& text, const TRect& r, TVertAlign va,
                              THorzAlign ha);

  // Cells.
  std::string GetCell(int col, int row) const;
  std::string SafeGetCell(int col, int row) const;
  void SetCell(int col, int row, const std::string& value) { InternalSetCell(col, row, value, false, false); }
  void InternalSetCell(int col, int row, const std::string& value, bool notify, bool assignment);
  std::string GetActiveCell() const { return GetCell(FCol, FRow); }
  void SetActiveCell(const std::string& value) {
    CheckBounds(FCol, FRow);
    SetCell(FCol, FRow, value);
  }
  double GetValues(int col, int row) const;
  bool GetIsNumber(int col, int row) const;
  std::intptr_t GetObject(int col, int row) const;
  void SetObject(int col, int row, std::intptr_t object);
  void Clear();
  std::string SafeGetFormat(int col, int row) const;
  TSetFormat SetFormat() const { return FSetFormat; }
  void SetSetFormat(TSetFormat v);

  // Structure.
  int ColCount() const { return Columns.Count(); }
  void SetColCount(int n);
  int RowCount() const { return FRowCount; }
  void SetRowCount(int n);
  TMergeCell& MergeCells(int col1, int row1, int col2, int row2, const std::string& text);
  void ClearMergeCells();
  const std::vector<std::unique_ptr<TMergeCell>>& GetMergedCellsData() const { return FMerges; }
  THeaderInfo HeaderCells(int i) const { return FHeader.at(static_cast<std::size_t>(i)); }
  int HeaderCellsCount() const { return static_cast<int>(FHeader.size()); }
  const std::vector<THeaderInfo>& GetHeaderInfo() const { return FHeader; }
  void BeginUpdate();
  void EndUpdate();
  bool Updating() const { return FUpdating; }
  void UpdateHeader();
  void BuildMergeData();
  virtual void Recalculate();

  // Geometry.
  int GetColCoord(int n) const;
  TRect GetCellRect(int col, int row) const;
  TRect CellRectToClient(const TRect& r) const;
  int GetColWidths(int col) const { return Columns[col].Width(); }
  void SetColWidths(int col, int width);
  int TotalWidth() const;
  int GetFirstVisible() const;
  int GetLastVisible() const;
  int GetNextVisible(int col) const;
  int GetPrevVisible(int col) const;
  int HorzOffset() const { return FHorzOffset; }
  int VertOffset() const { return FVertOffset; }
  void SetHorzOffset(int x);
  void SetVertOffset(int y);
  int MaxHorzOffset() const { return FMaxHorzOffset; }
  int MaxVertOffset() const { return FMaxVertOffset; }
  int GutterWidthInEffect() const { return FGutterW; }
  int HeaderHeight() const { return FHeaderH; }
  int RowsHeight() const { return FRowsH; }
  int UsedWidth() const { return FUsedW; }
  int UsedHeight() const { return FUsedH; }
  int FooterTop() const { return FFooterTop; }
  const TRect& CellArea() const { return FCellArea; }
  int SmallStep() const { return FSmallStep; }
  int LargeStep() const { return FLargeStep; }
  void SetClientSize(int width, int height);
  int ClientWidth() const { return FClientW; }
  int ClientHeight() const { return FClientH; }

  // Current cell and selection.
  int Col() const { return FCol; }
  int Row() const { return FRow; }
  const TGridSelection& SelectArea() const { return FSelect; }
  void SetCol(int col);
  void SetRow(int row);
  void SetSelectArea(const TGridSelection& r) { AdjustSelection(r, false); }
  void AdjustSelection(const TGridSelection& r, bool force);
  void EnsureVisible(int col, int row);
  void ForceEditEnd();
  // The caret at the end of the current cell's text with editing on; hidden with it off.
  void ForceShowCaret();
  void ForceHideCaret();
  bool Editing() const { return FEditing; }
  TPoint MovingCorner() const { return {FMoveCol, FMoveRow}; }

  // Handlers of the widget's events. KeyDown tells whether the key was the grid's.
  bool KeyDown(TGridKey key, bool shift, bool ctrl);
  // One typed character (UTF-8), "\b" for Backspace, "\x1b" for Esc.
  void KeyPress(const std::string& chr);
  void MouseDown(int x, int y, TGridButton button, bool shift);
  void MouseMove(int x, int y, bool leftHeld);
  void MouseUp(int x, int y);
  // Wheel delta in pixels, positive away from the user (120 a notch).
  void MouseWheel(int delta);
  // Bar 0 horizontal, 1 vertical.
  void Scroll(int bar, TScrollAction action, int position = 0);
  int GetHitTestInfo(int x, int y);
  TGridCursor Cursor() const { return FCursor; }
  int ResizeCol() const { return FResizeCol; }
  const TGridSelection& FillSource() const { return FFillSource; }

  std::string SelectionText() const;
  void CopyToClipboard();
  void CutToClipboard();
  void PasteFromClipboard();
  void PasteText(const std::string& text);

  int AddRow();
  void InsertRow(int row);
  void DeleteRow(int row);

  // Properties.
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool v);
  TColor Color() const { return FColor; }
  void SetColor(TColor v);
  TColor AlternateColor() const { return FAlternateColor; }
  void SetAlternateColor(TColor v);
  TColor GridColor() const { return FGridColor; }
  void SetGridColor(TColor v);
  TColor SelectionColor() const { return FSelectionColor; }
  void SetSelectionColor(TColor v);
  bool ShowGrid() const { return FShowGrid; }
  void SetShowGrid(bool v);
  TColor HeaderColor() const { return FHeaderColor; }
  void SetHeaderColor(TColor v);
  int DefRowHeight() const { return FDefRowHeight; }
  void SetDefRowHeight(int v);
  int DefColWidth() const { return FDefColWidth; }
  void SetDefColWidth(int v);
  int HeaderLine() const { return FHeaderLine; }
  void SetHeaderLine(int v);
  bool FitToWidth() const { return FFitToWidth; }
  void SetFitToWidth(bool v);
  bool AutoColWidth() const { return FAutoColWidth; }
  void SetAutoColWidth(bool v);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool v) { FReadOnly = v; }
  TGutterKind GutterKind() const { return FGutterKind; }
  void SetGutterKind(TGutterKind v);
  int GutterWidth() const { return FGutterWidth; }
  void SetGutterWidth(int v);
  bool ShowFooter() const { return FShowFooter; }
  void SetShowFooter(bool v);
  const TFont& Font() const { return FFont; }
  void SetFont(const TFont& v);
  const TFont& HeaderFont() const { return FHeaderFont; }
  void SetHeaderFont(const TFont& v);
  const TFont& FooterFont() const { return FFooterFont; }
  void SetFooterFont(const TFont& v);
  const TFont& GutterFont() const { return FGutterFont; }
  void SetGutterFont(const TFont& v);
  const std::vector<std::string>& GutterStrings() const { return FGutterStrings; }
  void SetGutterStrings(const std::vector<std::string>& v);

  // The least width a squeeze or the resize drag leaves a column.
  static constexpr int MinColWidth = 5;

 protected:
  // Hooks of the widget; the model alone repaints nothing.
  virtual void InvalidateAll() {}
  virtual void InvalidateRect(const TRect&) {}
  virtual void RedrawCell(int, int) {}
  virtual void SetScrollBar(int /*bar*/, int /*max*/, int /*pos*/) {}
  virtual void ShowHideScrollBar(bool /*horz*/, bool /*vert*/) {}
  // Pixel width of a text in a font; the widget measures, the model counts 6 a character.
  virtual int TextWidth(const TFont&, const std::string& text) const { return 6 * static_cast<int>(text.size()); }
  // Whether the widget has the keyboard focus (the selection frame is black then).
  virtual bool Focused() const { return false; }
  virtual int TextHeight(const TFont&) const { return 13; }
  // The caret of the cell being edited, in client coordinates.
  virtual void ShowCaret(TPoint) {}
  virtual void HideCaret() {}
  virtual void CursorChanged(TGridCursor) {}
  virtual void SetClipboardText(const std::string&) {}
  virtual std::string GetClipboardText() const { return {}; }

 private:
  friend class TTableColumn;
  friend class TTableColumns;
  void ColumnsChanged();
  void ColumnChanged(int index);
  void CheckBounds(int col, int row) const;
  void ClampCurrent();
  void FitColumns(int roomWidth);
  void MoveCurrent(int col, int row);
  void EnterWalk(bool backwards);
  void SetCursor(TGridCursor c);
  void CellAt(int x, int y, int& col, int& row) const;
  void WriteTyped(const std::string& text);
  void PlaceCaret();
  void FillRelease();
  void RepaintCells() { if (!FUpdating) InvalidateRect(FCellArea); }
  void DrawFixCell(TCanvas& canvas, const TRect& r, const std::string& text, const TDrawFixedEvent& event,
                   const TFont& font);

 protected:
  // Where the fill handle goes on the next paint, and where it was painted (client).
  enum class THandleAt : std::uint8_t { BottomRight, TopRight, BottomLeft };
  THandleAt FHandleAt = THandleAt::BottomRight;
  // A press on the gutter or the header: the whole row or column `line` selected, the
  // cursor on its first cell, the moving end on its last, the fill handle at `handle`.
  void SelectLine(const TGridSelection& line, int dragRef, THandleAt handle);
  TRect FFillHandle{-1, -1, -1, -1};
  TGridSelection FFillSource;

  // The text of the cell being edited is drawn right-aligned when wider than its cell.
  bool FEditing = false;
  std::string FTextBefore;
  int FMoveCol = -1;
  int FMoveRow = -1;
  int FResizeCol = -1;
  int FResizeLeft = 0;
  int FDragRef = -1;
  TGridCursor FCursor = TGridCursor::Plus;

 private:

  int FRowCount = 5;
  int FDefRowHeight = 18;
  int FDefColWidth = 80;
  TColor FColor = clWindow;
  TColor FAlternateColor = clWindow;
  TColor FGridColor = RGBColor(0, 0, 0);
  bool FShowGrid = true;
  int FHeaderLine = 1;
  TColor FHeaderColor = clWindow;
  TColor FSelectionColor = 13303807;
  TSetFormat FSetFormat = sfClearAll;
  bool FFitToWidth = false;
  bool FAutoColWidth = false;
  bool FReadOnly = false;
  bool FEnabled = true;
  TGutterKind FGutterKind = gkNone;
  int FGutterWidth = 20;
  bool FShowFooter = false;
  TFont FFont;
  TFont FHeaderFont;
  TFont FFooterFont;
  TFont FGutterFont;
  std::vector<std::string> FGutterStrings;

  int FClientW = 200;
  int FClientH = 200;
  int FHorzOffset = 0;
  int FVertOffset = 0;
  int FMaxHorzOffset = 0;
  int FMaxVertOffset = 0;
  int FGutterW = 0;
  int FHeaderH = 18;
  int FRowsH = 0;
  int FUsedW = 0;
  int FUsedH = 0;
  int FFooterTop = 0;
  TRect FCellArea;
  int FSmallStep = 18;
  int FLargeStep = 90;

  int FCol = -1;
  int FRow = -1;
  TGridSelection FSelect;
  bool FUpdating = false;
  std::vector<THeaderInfo> FHeader;
  std::vector<std::unique_ptr<TMergeCell>> FMerges;
};
