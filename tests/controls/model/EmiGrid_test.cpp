// The string grid's model drawn on the recording canvas (6 pixels a character).

#include <gtest/gtest.h>

#include <set>

#include "controls/model/EmiGrid.h"
#include "platform/RecordingCanvas.h"

namespace {

constexpr TColor Black = RGBColor(0, 0, 0);
constexpr TColor White = RGBColor(255, 255, 255);
constexpr TColor Gray = RGBColor(128, 128, 128);
constexpr TColor Silver = RGBColor(192, 192, 192);

// A grid that remembers which cells it was asked to repaint.
class TProbeGrid : public TEmiGridModel {
 public:
  // A set, so a cell invalidated twice counts once and the order of the calls does not matter.
  std::set<std::pair<int, int>> Invalid;
  int WholeRepaints = 0;
  void InvalidateCell(int col, int row) override { Invalid.insert({col, row}); }
  void InvalidateGrid() override { ++WholeRepaints; }
};

// Gives the grid its size, column widths and one row height. widths needs an entry for each
// column, as it is indexed unchecked. A one pixel line follows each column and row: with a first
// width of 30 and rows of 17, cell (1, 1) starts at (31, 18).
void Shape(TEmiGridModel& g, int cols, int rows, std::vector<int> widths, int rowHeight = 17) {
  g.SetColCount(cols);
  g.SetRowCount(rows);
  for (int c = 0; c < cols; ++c) g.SetColWidths(c, widths[static_cast<std::size_t>(c)]);
  g.SetDefaultRowHeight(rowHeight);
  g.SetClientSize(600, 300);
}

// Copies of the text records whose string matches exactly; an empty result means the text was not
// drawn.
std::vector<TCanvasRecord> TextsOf(const TRecordingCanvas& c, const std::string& text) {
  std::vector<TCanvasRecord> out;
  for (const auto& r : c.RecordsOf(TCanvasOp::DrawText))
    if (r.Text == text) out.push_back(r);
  return out;
}

TEST(EmiGrid, FillTitlesWalksColumnTitlesByRowThenRowTitlesByColumn) {
  TEmiGridModel g;
  Shape(g, 4, 3, {30, 40, 40, 40});
  // Lies outside the titles given below and must be gone afterwards: filling clears the grid
  // first.
  g.SetCells(2, 2, "stale");
  // Five titles for four columns, so the last one wraps into the next row.
  g.SetColTitles({"", "A", "B", "C", "x"});
  // "1" lands in column 0 under the wrapped "x"; the empty title and "r" go on in column 1, at
  // rows 1 and 2.
  g.SetRowTitles({"1", "2", "", "r"});
  // Indexed by row and then column, whereas Cells takes the column first.
  const std::vector<std::vector<std::string>> expected = {
      {" ", "A", "B", "C"},
      {"x", " ", "", ""},   // the fifth column title starts row 1; an empty row title is a blank
      {"1", "r", "", ""},   // "2" finds no empty cell left in column 0
  };
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(g.Cells(c, r), expected[r][c]) << c << "," << r;
}

TEST(EmiGrid, MultiLineAndAlignmentPullEachOther) {
  TProbeGrid g;
  g.SetDefaultCellsAlignment(caBottomRight);
  // Multi-line text exists only with a top alignment, so bottom right becomes top right; the
  // horizontal part is kept.
  g.SetDefaultMultiLineCells(true);
  EXPECT_EQ(g.DefaultCellsAlignment(), caTopRight);
  EXPECT_TRUE(g.DefaultMultiLineCells());
  // The other way round, choosing a middle alignment switches multi-line off.
  g.SetDefaultCellsAlignment(caMiddleLeft);
  EXPECT_FALSE(g.DefaultMultiLineCells());
  EXPECT_EQ(WithMultiLine({caCenter, false}, true), (TCellTextMode{caTopCenter, true}));
  EXPECT_EQ(WithMultiLine({caBottomLeft, false}, true), (TCellTextMode{caTopLeft, true}));
  EXPECT_EQ(WithAlignment({caTopLeft, true}, caTopCenter), (TCellTextMode{caTopCenter, true}));
  // Setters are silent when nothing changes.
  const int before = g.WholeRepaints;
  // From here on the calls pass the values already in force, and none may ask for a repaint.
  g.SetDefaultCellsAlignment(caMiddleLeft);
  g.SetCellsColor(g.CellsColor());
  g.SetCompositeHeader(false);
  g.SetFixedColStyle(fcsNone);
  EXPECT_EQ(g.WholeRepaints, before);
  // Turning the composite header on switches the three-dimensional look off.
  g.SetCompositeHeader(true);
  EXPECT_FALSE(g.Ctl3D());
}

TEST(EmiGrid, TextLayoutInsetsMovesAndFallsBack) {
  const TRect cell{0, 0, 40, 17};  // text area 38 wide: six characters fit
  const unsigned one = dtNoPrefix | dtSingleLine;
  // The cell shrinks by one pixel on each side to {1, 1, 39, 16}. Left aligned text starts two
  // pixels further in, at 3, and right aligned text ends at 37. Centred text wider than 38 pixels
  // falls back to the left inset but keeps its vertical placement.
  struct TCase {
    int Chars;
    bool Multi;
    int Alignment;
    TCellTextLayout Expected;
  } cases[] = {
      {3, false, caTopCenter, {{1, 1, 39, 16}, dtCenter | one}},
      {10, false, caTopCenter, {{3, 1, 39, 16}, dtLeft | one}},             // too wide: left, one line
      {10, false, caCenter, {{3, 1, 39, 16}, dtVCenter | one}},
      {10, false, caBottomCenter, {{3, 1, 39, 16}, dtBottom | one}},
      {10, true, caTopCenter, {{1, 1, 39, 16}, dtCenter | dtWordBreak | dtNoPrefix}},  // wraps
      {3, true, caTopCenter, {{1, 1, 39, 16}, dtCenter | one}},
      {3, false, caTopLeft, {{3, 1, 39, 16}, dtLeft | one}},
      {3, false, caMiddleRight, {{1, 1, 37, 16}, dtRight | dtVCenter | one}},
      {10, false, caBottomRight, {{1, 1, 37, 16}, dtRight | dtBottom | one}},
      {3, false, 12, {{3, 1, 39, 16}, dtLeft | one}},  // out of range: top-left
      {3, false, -1, {{3, 1, 39, 16}, dtLeft | one}},
  };
  // The layout takes the text's width in pixels, here 6 for each character: three make 18, ten
  // make 60.
  for (const TCase& c : cases)
    EXPECT_EQ(LayoutCellText(c.Chars * 6, cell, c.Multi, c.Alignment), c.Expected)
        << c.Chars << " chars, alignment " << c.Alignment << (c.Multi ? " multi" : "");
}

TEST(EmiGrid, CyrillicTextIsMeasuredInCharacters) {
  TEmiGridModel g;
  Shape(g, 2, 2, {30, 40});
  g.SetDefaultCellsAlignment(caTopCenter);
  g.SetCells(1, 1, "Частота");  // 7 characters, 14 bytes: 42 pixels, too wide for 38
  TRecordingCanvas c;
  g.DrawCell(c, 1, 1, {31, 18, 71, 35}, {});
  const auto texts = TextsOf(c, "Частота");
  ASSERT_EQ(texts.size(), 1u);
  // Too wide to be centred, so it is drawn from the left.
  EXPECT_EQ(texts[0].Flags, dtLeft | dtNoPrefix | dtSingleLine);
  g.SetCells(1, 1, "Порт");  // 24 pixels fit
  TRecordingCanvas c2;
  g.DrawCell(c2, 1, 1, {31, 18, 71, 35}, {});
  // Counted in bytes, the four letters would measure 48 pixels and lose their centring; as
  // characters they take 24 and keep it.
  EXPECT_EQ(TextsOf(c2, "Порт")[0].Flags, dtCenter | dtNoPrefix | dtSingleLine);
}

TEST(EmiGrid, CompositeHeaderMergesEqualTitlesIntoOneRaisedClippedCell) {
  TEmiGridModel g;
  Shape(g, 5, 3, {30, 50, 50, 50, 50});
  g.SetCompositeHeader(true);
  g.SetCells(1, 0, "Gain");
  g.SetCells(2, 0, "Gain");
  g.SetCells(3, 0, "Phase");
  TRecordingCanvas c;
  g.Paint(c);
  // The left edge is the fixed column's 30 plus its line, the right edge 31 + 50 + 1 + 50 = 132.
  const TRect merged{31, 0, 132, 17};  // two cells of 50 plus the line between
  int fills = 0;
  for (const auto& r : c.RecordsOf(TCanvasOp::FillRect))
    if (r.Rect == merged) {
      ++fills;
      ASSERT_TRUE(r.Clip.has_value());
      // Each fill is clipped to the merged cell, so neither painting spills over its neighbours.
      EXPECT_EQ(*r.Clip, merged);
    }
  EXPECT_EQ(fills, 2);  // each of the two cells paints the whole merge
  const auto gain = TextsOf(c, "Gain");
  ASSERT_EQ(gain.size(), 2u);
  // The text is laid out in the merged rectangle: 31 + 1 + 2 = 34 on the left, 132 - 1 = 131 on
  // the right.
  EXPECT_EQ(gain[0].Rect, (TRect{34, 1, 131, 16}));
  EXPECT_EQ(TextsOf(c, "Phase")[0].Rect, (TRect{136, 1, 182, 16}));
  // Raised: white top and left edges, gray bottom and right.
  EXPECT_EQ(c.PixelAt(31, 8), White);
  EXPECT_EQ(c.PixelAt(80, 0), White);
  EXPECT_EQ(c.PixelAt(80, 16), Gray);   // the bottom runs under the line between the cells
  EXPECT_EQ(c.PixelAt(131, 8), Gray);
  // x = 81 is where the line between the two columns would run if they were not merged.
  EXPECT_EQ(c.PixelAt(81, 8), ColorToRGB(clBtnFace));  // no line inside the merge

  // Scrolled by one column, the merge reaches back over the fixed column and is clipped
  // beside it.
  g.SetLeftCol(2);
  TRecordingCanvas s;
  g.Paint(s);
  // Column 2 now starts at 31 and its merged partner one column before it, at 31 - 51 = -20. The
  // rectangle keeps its full width for placing the text, and the clip alone hides what lies under
  // the fixed column.
  bool found = false;
  for (const auto& r : s.RecordsOf(TCanvasOp::FillRect))
    if (r.Rect == TRect{-20, 0, 81, 17}) {
      found = true;
      EXPECT_EQ(*r.Clip, (TRect{31, 0, 81, 17}));
    }
  EXPECT_TRUE(found);
  // The fixed column still shows its own face and has not been painted over by the merge.
  EXPECT_EQ(s.PixelAt(10, 8), ColorToRGB(clBtnFace));
  EXPECT_EQ(s.PixelAt(30, 8), Black);  // the fixed column's line stays
}

TEST(EmiGrid, AmpersandTitlesDrawInTheSymbolFont) {
  TEmiGridModel g;
  Shape(g, 3, 2, {30, 40, 40});
  g.SetCompositeHeader(true);
  // The ampersand marks a title for the symbol font and is not drawn itself.
  g.SetCells(1, 0, "&W");
  // With nothing after it the ampersand is an ordinary character: it stays in the grid's font, and
  // dtNoPrefix keeps it from being taken as an accelerator mark.
  g.SetCells(2, 0, "&");
  TRecordingCanvas c;
  g.Paint(c);
  ASSERT_EQ(TextsOf(c, "W").size(), 1u);
  EXPECT_EQ(TextsOf(c, "W")[0].Font.Name, "Kvezo Symbol");
  ASSERT_EQ(TextsOf(c, "&").size(), 1u);
  EXPECT_EQ(TextsOf(c, "&")[0].Font.Name, g.Font().Name);
  EXPECT_EQ(TextsOf(c, "&")[0].Flags & dtNoPrefix, dtNoPrefix);
}

TEST(EmiGrid, FixedColumnMergeStaysBelowTheFixedRows) {
  TEmiGridModel g;
  Shape(g, 3, 4, {30, 40, 40});
  g.SetFixedColStyle(fcsMerge);
  // The equal texts begin in row 0, which is a fixed header row, so the merge reaches into it.
  for (int r = 0; r < 3; ++r) g.SetCells(0, r, "Port 1 in");
  TRecordingCanvas c;
  // The third state flag marks a fixed cell.
  g.DrawCell(c, 0, 1, g.CellRect(0, 1), {false, false, true});
  const auto fill = c.RecordsOf(TCanvasOp::FillRect).at(0);
  // Three rows of 17 with two lines between them make 53.
  EXPECT_EQ(fill.Rect, (TRect{0, 0, 30, 53}));  // rows 0..2
  // The clip starts at 18, below the header row, although the merge itself starts at 0.
  EXPECT_EQ(*fill.Clip, (TRect{0, 18, 30, 53}));
  // Taller than a cell: multi-line, so a text wider than the column wraps.
  EXPECT_EQ(TextsOf(c, "Port 1 in").at(0).Flags & (dtSingleLine | dtWordBreak), unsigned{dtWordBreak});
}

TEST(EmiGrid, CheckBoxesInDataCellsOnly) {
  TEmiGridModel g;
  // Without fixed rows and columns cell (0, 0) is a data cell, which is what turns the words into
  // check boxes.
  g.SetFixedRows(0);
  g.SetFixedCols(0);
  Shape(g, 2, 2, {40, 40});
  for (const char* text : {"Unchecked", "Checked"}) {
    g.SetCells(0, 0, text);
    TRecordingCanvas c;
    g.DrawCell(c, 0, 0, {0, 0, 40, 17}, {});
    const auto squares = c.RecordsOf(TCanvasOp::Rectangle);
    ASSERT_EQ(squares.size(), 1u) << text;
    // The square is 11 pixels wide and centred: (40 - 11) / 2 = 14 and (17 - 11) / 2 = 3.
    EXPECT_EQ(squares[0].Rect, (TRect{14, 3, 25, 14}));
    EXPECT_EQ(squares[0].Pen.Color, Silver);
    EXPECT_EQ(squares[0].Brush.Color, White);
    EXPECT_TRUE(c.RecordsOf(TCanvasOp::DrawText).empty());
    const auto ticks = c.RecordsOf(TCanvasOp::Polyline);
    if (std::string(text) == "Unchecked") {
      EXPECT_TRUE(ticks.empty());
    } else {
      // The tick is the same bent line drawn three times, each one pixel lower, which gives it its
      // thickness.
      ASSERT_EQ(ticks.size(), 3u);
      for (int k = 0; k < 3; ++k)
        EXPECT_EQ(ticks[k].Points, (std::vector<TPoint>{{16, 7 + k}, {18, 9 + k}, {23, 4 + k}})) << k;
    }
  }
  // Odd leftovers round toward zero.
  g.SetCells(0, 0, "Checked");
  TRecordingCanvas odd;
  g.DrawCell(odd, 0, 0, {0, 0, 20, 12}, {});
  // (20 - 11) / 2 = 4 and (12 - 11) / 2 = 0, so the spare pixel ends up on the right and at the
  // bottom.
  EXPECT_EQ(odd.RecordsOf(TCanvasOp::Rectangle).at(0).Rect, (TRect{4, 0, 15, 11}));

  // Keeps the default fixed row and column, so cell (1, 0) is a header and its word is drawn as
  // plain text.
  TEmiGridModel fixed;
  Shape(fixed, 2, 2, {40, 40});
  fixed.SetCells(1, 0, "Checked");
  TRecordingCanvas c;
  fixed.DrawCell(c, 1, 0, {41, 0, 81, 17}, {false, false, true});
  EXPECT_TRUE(c.RecordsOf(TCanvasOp::Rectangle).empty());
  EXPECT_EQ(TextsOf(c, "Checked").size(), 1u);
}

TEST(EmiGrid, CurrentRowColoursAndTheOwnersChoice) {
  TEmiGridModel g;
  Shape(g, 3, 4, {30, 40, 40});
  g.SetCellsColor(RGBColor(1, 2, 3));
  // Makes row 2 the current one. The last argument says whether the move counts as a click.
  g.FocusCell(1, 2, false);
  for (int i = 1; i <= 2; ++i) g.SetCells(i, 2, "v");
  g.SetCells(1, 1, "v");
  // The selected cell, another cell of the current row and a cell of an ordinary row; just the
  // last one takes the grid's own cell colour.
  struct TCase {
    int Col, Row;
    TGridDrawState State;
    TColor Brush, Text;
  } cases[] = {
      {1, 2, {true, false, false}, SelectedCellColor, White},
      {2, 2, {false, false, false}, CurrentRowColor, Black},
      {1, 1, {false, false, false}, RGBColor(1, 2, 3), Black},
  };
  for (const TCase& k : cases) {
    TRecordingCanvas c;
    g.DrawCell(c, k.Col, k.Row, g.CellRect(k.Col, k.Row), k.State);
    EXPECT_EQ(c.RecordsOf(TCanvasOp::FillRect).at(0).Brush.Color, k.Brush) << k.Col << "," << k.Row;
    EXPECT_EQ(TextsOf(c, "v").at(0).Font.Color, k.Text);
    // Brush and font are reset for whoever draws next.
    EXPECT_EQ(c.Brush.Color, White);
    EXPECT_EQ(c.Font.Color, Black);
  }
  TColor seenBrush = 0, seenText = 0;
  // The handler receives the colours the grid has already chosen and may replace them, along with
  // the alignment, before anything is drawn.
  g.OnGetCellColor = [&](TEmiGridModel*, int, int, TGridDrawState, TCellAlignment& a, TColor& brush, TColor& text) {
    seenBrush = brush;
    seenText = text;
    a = caTopRight;
    brush = RGBColor(9, 9, 9);
    text = RGBColor(7, 7, 7);
  };
  TRecordingCanvas c;
  g.DrawCell(c, 1, 2, g.CellRect(1, 2), {true, false, false});
  EXPECT_EQ(seenBrush, SelectedCellColor);
  EXPECT_EQ(seenText, White);
  EXPECT_EQ(c.RecordsOf(TCanvasOp::FillRect).at(0).Brush.Color, RGBColor(9, 9, 9));
  EXPECT_EQ(TextsOf(c, "v").at(0).Font.Color, RGBColor(7, 7, 7));
  EXPECT_EQ(TextsOf(c, "v").at(0).Flags, dtRight | dtNoPrefix | dtSingleLine);
  g.OnGetCellColor = [](TEmiGridModel*, int, int, TGridDrawState, TCellAlignment& a, TColor&, TColor&) {
    // Not a valid alignment. The grid has to fall back to top left and not pass the number on.
    a = static_cast<TCellAlignment>(42);
  };
  TRecordingCanvas bad;
  g.DrawCell(bad, 1, 2, g.CellRect(1, 2), {});
  EXPECT_EQ(TextsOf(bad, "v").at(0).Flags, dtLeft | dtNoPrefix | dtSingleLine);
}

TEST(EmiGrid, OwnerDrawsWhenDefaultDrawingIsOff) {
  TEmiGridModel g;
  Shape(g, 2, 2, {30, 40});
  g.SetDefaultDrawing(false);
  int calls = 0;
  // Replaces the whole drawing of the cell; the model prepares the brush first and then leaves the
  // canvas to the handler.
  g.OnDrawCell = [&](TEmiGridModel*, TCanvas& canvas, int col, int row, const TRect& r, TGridDrawState) {
    ++calls;
    EXPECT_EQ(col, 1);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(r, (TRect{31, 18, 71, 35}));
    EXPECT_EQ(canvas.Brush.Color, SelectedCellColor);  // the colours are prepared first
  };
  TRecordingCanvas c;
  g.DrawCell(c, 1, 1, {31, 18, 71, 35}, {true, false, false});
  EXPECT_EQ(calls, 1);
  // The handler draws nothing, so any record here would be the model's own.
  EXPECT_TRUE(c.Records().empty());
}

TEST(EmiGrid, PointerOnTheCurrentRowAndEdgeLines) {
  TEmiGridModel g;
  Shape(g, 3, 4, {20, 40, 40});
  g.SetFixedColStyle(fcsPointer);
  g.SetFixedColor(RGBColor(200, 200, 200));
  g.FocusCell(1, 2, false);
  TRecordingCanvas other;
  g.DrawCell(other, 0, 1, g.CellRect(0, 1), {false, false, true});
  // Row 1 is not the current row, so its fixed cell shows no pointer.
  EXPECT_TRUE(other.RecordsOf(TCanvasOp::Line).empty());
  TRecordingCanvas c;
  const TRect cell = g.CellRect(0, 2);  // {0, 36, 20, 53}: inner {1, 37, 19, 52}
  g.DrawCell(c, 0, 2, cell, {false, false, true});
  // The first fill covers the whole cell, the second its inside.
  EXPECT_EQ(c.RecordsOf(TCanvasOp::FillRect).at(1).Rect, (TRect{1, 37, 19, 52}));
  // The pointer is 6 wide and 11 high, centred in the 18 by 15 inside: x = 1 + 6 = 7 and y = 37 +
  // 2 = 39.
  const int x = 1 + (18 - 6) / 2, y = 37 + (15 - 11) / 2;
  const auto lines = c.RecordsOf(TCanvasOp::Line);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0].Rect, (TRect{x, y, x, y + 11}));
  EXPECT_EQ(lines[1].Rect, (TRect{x + 1, y, x + 6, y + 5}));
  EXPECT_EQ(lines[2].Rect, (TRect{x + 1, y + 10, x + 7, y + 4}));
  EXPECT_EQ(lines[2].Pen.Color, White);
  // Numbers in the numeric style.
  g.SetFixedColStyle(fcsNumeric);
  TRecordingCanvas n;
  g.DrawCell(n, 0, 3, g.CellRect(0, 3), {false, false, true});
  // The number shown is the row's index, although the cell holds no text.
  EXPECT_EQ(TextsOf(n, "3").size(), 1u);
  // The last column and row close with black lines one pixel past the cell.
  TRecordingCanvas last;
  g.DrawCell(last, 2, 3, {61, 54, 101, 71}, {});
  const auto edges = last.RecordsOf(TCanvasOp::Line);
  ASSERT_EQ(edges.size(), 2u);
  // Both lines go one pixel beyond the cell, so that they meet at (101, 71) and leave no gap in
  // the corner.
  EXPECT_EQ(edges[0].Rect, (TRect{101, 54, 101, 72}));
  EXPECT_EQ(edges[1].Rect, (TRect{61, 71, 102, 71}));
  EXPECT_EQ(edges[0].Pen.Color, Black);
}

TEST(EmiGrid, EmptyCellsPaintNothing) {
  TEmiGridModel g;
  Shape(g, 2, 2, {30, 0});
  g.SetCells(1, 1, "x");
  // No width, a right edge left of the left one, and a bottom above the top: inverted rectangles
  // count as empty too.
  for (const TRect r : {TRect{31, 18, 31, 35}, TRect{31, 18, 20, 35}, TRect{31, 18, 60, 10}}) {
    TRecordingCanvas c;
    g.DrawCell(c, 1, 1, r, {});
    EXPECT_TRUE(c.Records().empty());
  }
}

TEST(EmiGrid, CursorMovesRepaintBothRowsWhole) {
  TProbeGrid g;
  Shape(g, 4, 6, {30, 40, 40, 40});
  g.FocusCell(2, 2, false);
  // Shaping the grid and the first move have invalidated cells of their own, which must not mix
  // with those of the next move.
  g.Invalid.clear();
  int clicks = 0;
  g.OnClick = [&](TEmiGridModel*) { ++clicks; };
  g.FocusCell(1, 4, true);
  // The old row 2 and the new row 4 across all four columns, the fixed one included, because the
  // current row has its own colour.
  std::set<std::pair<int, int>> expected;
  for (int c = 0; c < 4; ++c) {
    expected.insert({c, 2});
    expected.insert({c, 4});
  }
  EXPECT_EQ(g.Invalid, expected);
  EXPECT_EQ(clicks, 1);
  // A click on the current cell is still a click.
  g.FocusCell(1, 4, true);
  EXPECT_EQ(clicks, 2);
}

TEST(EmiGrid, CursorStaysOnADataCellWhenTheGridShrinks) {
  TEmiGridModel g;
  Shape(g, 5, 8, {30, 40, 40, 40, 40});
  g.FocusCell(4, 7, false);
  // The cursor sits in the last row and column, so each cut forces it back to the new last one,
  // index 2.
  g.SetRowCount(3);
  g.SetColCount(3);
  EXPECT_EQ(g.Row(), 2);
  EXPECT_EQ(g.Col(), 2);
  g.FocusCell(-3, -3, false);
  // Too small a position is moved to the first data cell, not to the fixed cell (0, 0).
  EXPECT_EQ(g.Row(), 1);
  EXPECT_EQ(g.Col(), 1);
  // As the class library's grid: one row left, it is no longer fixed.
  g.SetRowCount(1);
  EXPECT_EQ(g.FixedRows(), 0);
  EXPECT_EQ(g.Row(), 0);
  g.SetColCount(1);
  EXPECT_EQ(g.FixedCols(), 0);
  EXPECT_EQ(g.Col(), 0);
}

// A grid made with the usual fixed first row and column and then given none shows and
// selects from cell (0, 0): the freed column and row are not left out of sight.
TEST(EmiGrid, ChangingTheFixedCountsStartsTheViewAtTheFirstScrollingCell) {
  TEmiGridModel g;
  Shape(g, 6, 4, {30, 40, 40, 40, 40, 40});
  // With one fixed column the view starts at column 1; without the reset it would stay there once
  // that column is freed.
  ASSERT_EQ(g.LeftCol(), 1);
  g.SetFixedCols(0);
  g.SetFixedRows(0);
  EXPECT_EQ(g.LeftCol(), 0);
  EXPECT_EQ(g.TopRow(), 0);
  EXPECT_EQ(g.Col(), 0);
  EXPECT_EQ(g.Row(), 0);
  g.FocusCell(4, 3, false);
  g.SetFixedRows(2);
  EXPECT_EQ(g.TopRow(), 2);
  // The cursor was in row 3, which is still a data row, yet it returns to the first scrolling row.
  // The column is untouched until the fixed columns change.
  EXPECT_EQ(g.Row(), 2);
  EXPECT_EQ(g.Col(), 4);
  g.SetFixedCols(2);
  EXPECT_EQ(g.LeftCol(), 2);
  EXPECT_EQ(g.Col(), 2);
  EXPECT_EQ(g.Row(), 2);
}

TEST(EmiGrid, ScrollingKeepsTheCursorInViewWithFixedCellsFrozen) {
  TEmiGridModel g;
  Shape(g, 6, 30, {30, 100, 100, 100, 100, 100});
  // The rows fill the height exactly, 18 + 4 * 18 = 90; the columns take 31 + 2 * 101 = 233 of the
  // 250 pixels.
  g.SetClientSize(250, 90);  // header + four rows of 18; fixed 31 + two columns of 101
  EXPECT_EQ(g.VisibleRowCount(), 4);
  EXPECT_EQ(g.VisibleColCount(), 2);
  g.FocusCell(4, 10, false);
  // Scrolled just far enough to make row 10 the last of four, 10 - 4 + 1 = 7, and column 4 the
  // second of two, 4 - 2 + 1 = 3.
  EXPECT_EQ(g.TopRow(), 7);
  EXPECT_EQ(g.LeftCol(), 3);
  // x is 31 + 101 = 132 with column 3 before it; y is 18 + 3 * 18 = 72 with rows 7 to 9 above.
  EXPECT_EQ(g.CellRect(4, 10), (TRect{132, 72, 232, 89}));
  EXPECT_EQ(g.CellRect(0, 10), (TRect{0, 72, 30, 89}));
  EXPECT_EQ(g.CellRect(1, 0), (TRect{}));  // scrolled away
  int col = 0, row = 0;
  // y = 20 is just under the header, so the point falls in the top visible row, 7.
  ASSERT_TRUE(g.MouseToCell(140, 20, col, row));
  EXPECT_EQ(col, 4);
  EXPECT_EQ(row, 7);
  ASSERT_TRUE(g.MouseToCell(5, 5, col, row));
  EXPECT_EQ(col, 0);
  EXPECT_EQ(row, 0);
  g.FocusCell(1, 2, false);
  // Going back, the view moves until the cursor's row is the first one shown, and no further.
  EXPECT_EQ(g.TopRow(), 2);
  EXPECT_EQ(g.LeftCol(), 1);
}

// A cell's place by walking every row and column before it, as a grid without a
// scroll position would: the reference the bounded placement must match.
TRect PlaceByFullWalk(const TEmiGridModel& g, int col, int row) {
  // A cell that is neither fixed nor reached yet by the scroll position has no place.
  if ((col >= g.FixedCols() && col < g.LeftCol()) || (row >= g.FixedRows() && row < g.TopRow())) return {};
  int x = 0, y = 0;
  for (int c = 0; c < col; ++c)
    if (c < g.FixedCols() || c >= g.LeftCol()) x += g.ColWidths(c) + 1;
  for (int r = 0; r < row; ++r)
    if (r < g.FixedRows() || r >= g.TopRow()) y += g.RowHeights(r) + 1;
  // A cell that begins beyond the client area has none either; one that begins inside keeps its
  // full size, even where it sticks out.
  if (x >= g.ClientWidth() || y >= g.ClientHeight()) return {};
  return {x, y, x + g.ColWidths(col), y + g.RowHeights(row)};
}

TEST(EmiGrid, PlacingACellWalksOnlyWhatIsInViewHoweverLongTheTable) {
  TEmiGridModel g;
  constexpr int Rows = 100'002;  // the longest loss table, its header and its empty row
  Shape(g, 3, Rows, {30, 155, 91});
  // 300 pixels of 18-pixel rows: at most 17 rows and 3 columns lie before a cell in view.
  constexpr std::uint64_t Bound = 17 + 3;
  struct TCase {
    int Top, Col, Row;
  };
  // Covers the first and last rows, fixed cells and cells scrolled past. With row 70'000 on top,
  // row 70'016 starts at 18 + 16 * 18 = 306, past the 300 pixels, so it is among the cells without
  // a place.
  const TCase cases[] = {{1, 2, 1},          {1, 1, 10},         {1, 1, Rows - 1},  {50'000, 2, 50'005},
                         {50'000, 0, 50'000}, {50'000, 1, 49'999}, {50'000, 2, 0},      {Rows - 1, 2, Rows - 1},
                         {Rows - 1, 1, 3},    {70'000, 1, 70'016}, {70'000, 1, 70'017}, {70'000, 1, 90'000}};
  for (const TCase& k : cases) {
    g.SetTopRow(k.Top);
    // The counter keeps running, so the cost of a single call is the difference between two
    // readings.
    const std::uint64_t before = g.PlacementSteps();
    const TRect rect = g.CellRect(k.Col, k.Row);
    EXPECT_LE(g.PlacementSteps() - before, Bound) << k.Top << " " << k.Row;
    EXPECT_EQ(rect, PlaceByFullWalk(g, k.Col, k.Row)) << k.Top << " " << k.Row;
    // Finds the way back: a point just inside the placed rectangle must lead to the same cell.
    // Cells without a place have no such point.
    int col = -1, row = -1;
    if (!IsRectEmpty(rect)) {
      ASSERT_TRUE(g.MouseToCell(rect.Left + 1, rect.Top + 1, col, row));
      EXPECT_EQ(col, k.Col);
      EXPECT_EQ(row, k.Row);
    }
  }
  // Painting places the cells in view only.
  g.SetTopRow(80'000);
  TRecordingCanvas canvas;
  const std::uint64_t before = g.PlacementSteps();
  g.Paint(canvas);
  // Allows two placements for each of the 3 * 17 cells in view, each within the bound: 2040 steps,
  // far fewer than the table has rows.
  EXPECT_LE(g.PlacementSteps() - before, 3 * 2 * 17 * Bound);
  const std::string text = "x";
  // One row below the top one, so the second painting must show it. The first left no such text on
  // the canvas.
  g.SetCells(1, 80'001, text);
  g.Paint(canvas);
  EXPECT_FALSE(TextsOf(canvas, text).empty());
}

}  // namespace
