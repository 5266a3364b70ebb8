#pragma once
// The string grid without its widget: cells and titles, sizes and the cursor, the text
// layout and merge arithmetic, and the drawing of every cell on a canvas. The widget
// (controls/EmiStringGrid.h) adds scrolling, keys and the mouse; tests draw through the
// recording canvas.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Canvas.h"

enum TCellAlignment : std::uint8_t {
  caTopLeft = 0,
  caTopCenter = 1,
  caTopRight = 2,
  caMiddleLeft = 3,
  caCenter = 4,
  caMiddleRight = 5,
  caBottomLeft = 6,
  caBottomCenter = 7,
  caBottomRight = 8,
};

enum TFixedColStyle : std::uint8_t { fcsNone = 0, fcsPointer = 1, fcsNumeric = 2, fcsMerge = 3 };

// The current row's brushes: the selected cell and the rest of the row.
inline constexpr TColor SelectedCellColor = 6299680;
inline constexpr TColor CurrentRowColor = 15786208;

// Text flags of an alignment, dtNoPrefix always; an alignment outside 0..8 lays out as
// caTopLeft.
unsigned CellAlignmentFlags(int alignment);

// Where and how DrawCellText lays a text of `textWidth` pixels (its one-line width) out
// in the cell rectangle: inset by one pixel, a centred text too wide for a one-line cell
// falls back to the left of its row, left alignments start 2 pixels in and right ones end
// 2 pixels in; one line adds dtSingleLine (so the vertical alignment works), a multi-line
// cell whose text is too wide wraps with dtWordBreak.
struct TCellTextLayout {
  TRect Area;
  unsigned Flags = 0;
  friend bool operator==(const TCellTextLayout&, const TCellTextLayout&) = default;
};
TCellTextLayout LayoutCellText(int textWidth, const TRect& rect, bool multiLine, int alignment);

// The coupled alignment and multi-line switches: wrapping needs a top alignment.
struct TCellTextMode {
  TCellAlignment Alignment = caTopLeft;
  bool MultiLine = false;
  friend bool operator==(const TCellTextMode&, const TCellTextMode&) = default;
};
// A middle or bottom alignment switches multi-line off.
TCellTextMode WithAlignment(TCellTextMode mode, TCellAlignment alignment);
// Switching multi-line on moves a middle or bottom alignment to the top of its column.
TCellTextMode WithMultiLine(TCellTextMode mode, bool multiLine);

// The extents a merge walks over: a cell's neighbours whose text equals its own, each
// adding its width (or height) plus one pixel of grid line. `equal(i)` tells whether
// neighbour i (column or row index) has the same text; the walk stays within first..last.
struct TMergeSpan {
  int Before = 0;  // pixels added before (left of or above) the cell
  int After = 0;   // pixels added after it
  friend bool operator==(const TMergeSpan&, const TMergeSpan&) = default;
};
TMergeSpan MergeSpan(int index, int first, int last, const std::vector<int>& sizes,
                     const std::function<bool(int)>& equal);

struct TGridDrawState {
  bool Selected = false;
  bool Focused = false;
  bool Fixed = false;
};

// The grid options the program uses: its lines, and goTabs, with which Tab and Shift+Tab
// walk the cells rather than move the focus on.
enum : unsigned {
  goFixedVertLine = 1u << 0,
  goFixedHorzLine = 1u << 1,
  goVertLine = 1u << 2,
  goHorzLine = 1u << 3,
  goTabs = 1u << 4,
};

class TEmiGridModel {
 public:
  TEmiGridModel();
  virtual ~TEmiGridModel() = default;
  TEmiGridModel(const TEmiGridModel&) = delete;
  TEmiGridModel& operator=(const TEmiGridModel&) = delete;

  // --- The string grid's part.
  int RowCount() const { return FRowCount; }
  int ColCount() const { return FColCount; }
  void SetRowCount(int value);
  void SetColCount(int value);
  int FixedRows() const { return FFixedRows; }
  int FixedCols() const { return FFixedCols; }
  void SetFixedRows(int value);
  void SetFixedCols(int value);
  // An empty text for cells outside the grid; writes there are ignored.
  const std::string& Cells(int col, int row) const;
  void SetCells(int col, int row, const std::string& text);
  int ColWidths(int col) const;
  void SetColWidths(int col, int width);
  int RowHeights(int row) const;
  int DefaultRowHeight() const { return FDefaultRowHeight; }
  // Every row takes the new height.
  void SetDefaultRowHeight(int value);
  int DefaultColWidth() const { return FDefaultColWidth; }
  void SetDefaultColWidth(int value);
  // The cursor; always on a non-fixed cell while one exists.
  int Row() const { return FRow; }
  int Col() const { return FCol; }
  void SetRow(int value) { FocusCell(FCol, value, false); }
  void SetCol(int value) { FocusCell(value, FRow, false); }
  // The first non-fixed row and column in view.
  int TopRow() const { return FTopRow; }
  int LeftCol() const { return FLeftCol; }
  void SetTopRow(int value);
  void SetLeftCol(int value);
  TColor FixedColor() const { return FFixedColor; }
  void SetFixedColor(TColor value);
  TColor Color() const { return FColor; }
  void SetColor(TColor value);
  bool DefaultDrawing() const { return FDefaultDrawing; }
  void SetDefaultDrawing(bool value);
  bool Ctl3D() const { return FCtl3D; }
  void SetCtl3D(bool value);
  unsigned Options() const { return FOptions; }
  void SetOptions(unsigned value);
  // The current cell is drawn selected also while the grid has the focus.
  bool DrawFocusSelected() const { return FDrawFocusSelected; }
  void SetDrawFocusSelected(bool value);
  const TFont& Font() const { return FFont; }
  void SetFont(const TFont& value);
  // The widget reports its focus here; the current cell's look depends on it.
  bool GridFocused() const { return FFocused; }
  void SetGridFocused(bool value);
  // The size of the area the cells are drawn in.
  int ClientWidth() const { return FClientWidth; }
  int ClientHeight() const { return FClientHeight; }
  void SetClientSize(int width, int height);

  // The cell's rectangle in the client area; empty when it is not in view.
  TRect CellRect(int col, int row) const;
  // The cell at a client point; false outside every cell in view.
  bool MouseToCell(int x, int y, int& col, int& row) const;
  // The sum of the fixed columns' widths plus one pixel each, and the same for the rows.
  int FixedWidth() const;
  int FixedHeight() const;
  // Non-fixed rows and columns wholly in view from TopRow and LeftCol (at least one).
  int VisibleRowCount() const;
  int VisibleColCount() const;

  // How many rows and columns every cell placement so far has walked over; a placement
  // walks only what lies in view before the cell.
  std::uint64_t PlacementSteps() const { return FPlacementSteps; }

  // Moves the cursor to a non-fixed cell (clamped) through SelectCell, brings it into view
  // and, when `click`, fires OnClick as the grid does for a mouse selection.
  void FocusCell(int col, int row, bool click);

  // --- Its own part.
  std::function<void(TEmiGridModel* Sender, int ARow, int ACol, TGridDrawState AState, TCellAlignment& Alignment,
                     TColor& CellColor, TColor& TextColor)>
      OnGetCellColor;
  // Draws a cell while DefaultDrawing is off.
  std::function<void(TEmiGridModel* Sender, TCanvas& Canvas, int ACol, int ARow, const TRect& Rect,
                     TGridDrawState State)>
      OnDrawCell;
  std::function<void(TEmiGridModel* Sender)> OnClick;

  const std::vector<std::string>& RowTitles() const { return FRowTitles; }
  const std::vector<std::string>& ColTitles() const { return FColTitles; }
  void SetRowTitles(const std::vector<std::string>& value);
  void SetColTitles(const std::vector<std::string>& value);
  TCellAlignment DefaultCellsAlignment() const { return FMode.Alignment; }
  void SetDefaultCellsAlignment(TCellAlignment value);
  bool DefaultMultiLineCells() const { return FMode.MultiLine; }
  void SetDefaultMultiLineCells(bool value);
  TColor CellsColor() const { return FCellsColor; }
  void SetCellsColor(TColor value);
  TFixedColStyle FixedColStyle() const { return FFixedColStyle; }
  void SetFixedColStyle(TFixedColStyle value);
  bool CompositeHeader() const { return FCompositeHeader; }
  void SetCompositeHeader(bool value);

  // After the form's settings: the titles go into the cells.
  void Loaded();
  void FillTitles();
  // Repaints the old and the new current row whole; true lets the cursor move.
  virtual bool SelectCell(int col, int row);

  // Draws every cell in view, its grid lines and the empty rest of the client area.
  void Paint(TCanvas& canvas);
  void DrawCell(TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState state);
  void DrawCellText(TCanvas& canvas, const std::string& text, const TRect& rect, bool multiLine, int alignment,
                    TGridDrawState state);
  void Draw3D(TCanvas& canvas, const TRect& rect);

  // --- Repaint requests, which the widget turns into updates.
  virtual void InvalidateCell(int col, int row) { (void)col, (void)row; }
  virtual void InvalidateGrid() {}
  // The view (TopRow, LeftCol) or the grid's extent changed.
  virtual void ViewChanged() {}

 private:
  void Resize();
  void ClampCursor();
  void ScrollInView();
  // The cell's rectangle when it is in view.
  bool CellPlace(int col, int row, TRect& rect) const;
  bool AxisOffset(int index, int fixed, int first, const std::vector<int>& sizes, int extent, int& offset) const;
  // The fixed indexes, then the scrolling ones from `first`, while they start within
  // `extent` pixels.
  std::vector<int> ShownIndexes(int count, int fixed, int first, const std::vector<int>& sizes, int extent) const;
  TRect MergeRect(int col, int row, const TRect& cell, bool fixedColumnMerge) const;
  template <class T>
  void Store(T& field, const T& value);

  int FRowCount = 5;
  int FColCount = 5;
  int FFixedRows = 1;
  int FFixedCols = 1;
  int FDefaultRowHeight = 24;
  int FDefaultColWidth = 64;
  std::vector<int> FColWidths;
  std::vector<int> FRowHeights;
  std::vector<std::vector<std::string>> FCells;  // [row][col]
  int FRow = 1;
  int FCol = 1;
  int FTopRow = 1;
  int FLeftCol = 1;
  TColor FFixedColor = clBtnFace;
  TColor FColor = RGBColor(255, 255, 255);
  bool FDefaultDrawing = true;
  bool FCtl3D = true;
  bool FDrawFocusSelected = false;
  unsigned FOptions = goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine;
  TFont FFont;
  bool FFocused = false;
  int FClientWidth = 0;
  int FClientHeight = 0;

  std::vector<std::string> FRowTitles;
  std::vector<std::string> FColTitles;
  TCellTextMode FMode;
  TColor FCellsColor = RGBColor(255, 255, 255);
  TFixedColStyle FFixedColStyle = fcsNone;
  bool FCompositeHeader = false;
  mutable std::uint64_t FPlacementSteps = 0;
};
