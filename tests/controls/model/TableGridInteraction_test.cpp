// The table grid's keys, typing, mouse, fill handle, clipboard text and row operations,
// driven through the model's handlers.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "controls/model/TableGrid.h"
#include "platform/RecordingCanvas.h"

namespace {

// A grid with a clipboard of its own; columns of 100, rows of 18, 300 x 200 client.
class TProbe : public TTableGridModel {
 public:
  std::string Clipboard;
  int Carets = 0;
  void SetClipboardText(const std::string& t) override { Clipboard = t; }
  std::string GetClipboardText() const override { return Clipboard; }
  void ShowCaret(TPoint) override { ++Carets; }
};

// GoogleTest builds a new fixture for each test, so grid, clipboard and handlers start fresh.
struct Interaction : ::testing::Test {
  TProbe g;
  // The counts come first because the columns must exist before their widths can be set; the
  // update bracket groups the changes.
  void Shape(int cols, int rows) {
    g.BeginUpdate();
    g.SetColCount(cols);
    g.SetRowCount(rows);
    for (int c = 0; c < cols; ++c) g.Columns[c].SetWidth(100);
    g.SetClientSize(300, 200);
    g.EndUpdate();
  }
  // The client point inside a cell.
  std::pair<int, int> At(int col, int row) {
    // Five pixels in keeps the point off the column borders, where a resize starts, and off the
    // bottom right corner, where the fill handle sits.
    const TRect r = g.CellRectToClient(g.GetCellRect(col, row));
    return {r.Left + 5, r.Top + 5};
  }
  void Click(int col, int row) {
    const auto [x, y] = At(col, row);
    g.MouseMove(x, y, false);
    g.MouseDown(x, y, TGridButton::Left, false);
    g.MouseUp(x, y);
  }
  // The click makes the first corner the current cell; setting the area afterwards widens the
  // selection and leaves the current cell there.
  void Select(int c1, int r1, int c2, int r2) {
    Click(c1, r1);
    g.SetSelectArea({c1, r1, c2, r2});
  }
  // The data is written row by row as it looks on screen, while SetCell takes the column first.
  void Fill(const std::vector<std::vector<std::string>>& rows) {
    for (std::size_t r = 0; r < rows.size(); ++r)
      for (std::size_t c = 0; c < rows[r].size(); ++c) g.SetCell(static_cast<int>(c), static_cast<int>(r), rows[r][c]);
  }
};

// Enter goes down a column, then to the top of the next one, and from the last cell back to the
// first. Six presses therefore visit the 2 x 3 area once and return to (0, 0), with the selection
// untouched.
TEST_F(Interaction, EnterWalksTheSelectionBothWays) {
  Shape(3, 4);
  Select(0, 0, 1, 2);
  std::vector<std::pair<int, int>> forward;
  for (int i = 0; i < 6; ++i) {
    g.KeyDown(TGridKey::Enter, false, false);
    forward.push_back({g.Col(), g.Row()});
  }
  EXPECT_EQ(forward, (std::vector<std::pair<int, int>>{{0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}, {0, 0}}));
  EXPECT_EQ(g.SelectArea(), (TGridSelection{0, 0, 1, 2}));
  std::vector<std::pair<int, int>> backward;
  for (int i = 0; i < 6; ++i) {
    // The second argument of KeyDown is Shift and the third is Ctrl; Shift runs the same walk in
    // reverse.
    g.KeyDown(TGridKey::Enter, true, false);
    backward.push_back({g.Col(), g.Row()});
  }
  EXPECT_EQ(backward, (std::vector<std::pair<int, int>>{{1, 2}, {1, 1}, {1, 0}, {0, 2}, {0, 1}, {0, 0}}));

  // One cell: Enter moves down within the table and collapses.
  Click(2, 3);
  // Row 3 is the last one, so without an area to walk Enter stays there and does not wrap.
  g.KeyDown(TGridKey::Enter, false, false);
  EXPECT_EQ(g.Row(), 3);
  g.KeyDown(TGridKey::Enter, true, false);
  EXPECT_EQ(g.Row(), 2);
}

TEST_F(Interaction, TypingEscapeAndBackspace) {
  Shape(2, 3);
  g.SetCell(0, 0, "9");
  std::vector<std::string> changes;
  // The handler gets the whole new text after each character, not the character alone.
  g.OnCellChange = [&](int, int, std::string& s) { changes.push_back(s); };
  ASSERT_EQ(g.Col(), 0);  // current without a press, so typing replaces the text
  g.KeyPress("4");
  g.KeyPress("5");
  EXPECT_EQ(g.GetCell(0, 0), "45");
  EXPECT_EQ(changes, (std::vector<std::string>{"4", "45"}));
  EXPECT_TRUE(g.Editing());
  // Escape brings back the text from before the editing began, not just before the last character.
  g.KeyPress("\x1b");
  EXPECT_EQ(g.GetCell(0, 0), "9");
  EXPECT_FALSE(g.Editing());

  g.SetCell(1, 1, "idle");
  Click(1, 1);
  // On a cell that is not being edited, Backspace clears the whole text and starts editing; it
  // does not take one character off.
  g.KeyPress("\b");
  EXPECT_EQ(g.GetCell(1, 1), "");
  EXPECT_TRUE(g.Editing());

  // A press on the current cell starts editing: the next character is appended.
  g.SetCell(0, 2, "7");
  // The first click makes this cell current, the second is the press that starts editing.
  Click(0, 2);
  Click(0, 2);
  g.KeyPress("1");
  EXPECT_EQ(g.GetCell(0, 2), "71");
}

TEST_F(Interaction, FilterRefusesAndAssignmentRunsOnLeavingTheCell) {
  Shape(2, 3);
  int assigned = 0;
  // The filter sees a character before it enters the cell, and setting ok to false drops it, so x
  // never reaches the text.
  g.OnFilterChar = [](int, int, std::string& c, bool& ok) { ok = c[0] >= '0' && c[0] <= '9'; };
  // The handler may rewrite the text through the reference. It runs once when the cell is left,
  // not per character, which is why the count is still 0 after typing.
  g.OnCellAssignment = [&](int, int, std::string& s) {
    ++assigned;
    s = "[" + s + "]";
  };
  Click(0, 0);
  g.KeyPress("1");
  g.KeyPress("x");
  g.KeyPress("2");
  EXPECT_EQ(g.GetCell(0, 0), "12");
  EXPECT_EQ(assigned, 0);
  g.KeyDown(TGridKey::Enter, false, false);
  EXPECT_EQ(assigned, 1);
  EXPECT_EQ(g.GetCell(0, 0), "[12]");
  EXPECT_EQ(g.Row(), 1);
}

TEST_F(Interaction, DeleteSkipsReadOnlyColumns) {
  Shape(3, 2);
  Fill({{"a", "b", "c"}, {"d", "e", "f"}});
  // A read-only column inside the selection is passed over; it does not stop the deletion in the
  // columns on either side.
  g.Columns[1].ReadOnly = true;
  Select(0, 0, 2, 1);
  g.KeyDown(TGridKey::Delete, false, false);
  for (int r = 0; r < 2; ++r) {
    EXPECT_EQ(g.GetCell(0, r), "");
    EXPECT_EQ(g.GetCell(2, r), "");
  }
  EXPECT_EQ(g.GetCell(1, 0), "b");
  EXPECT_EQ(g.GetCell(1, 1), "e");
}

TEST_F(Interaction, DisabledOrEmptyGridIgnoresKeys) {
  Shape(2, 3);
  // The result tells whether the key was handled. This press moves to row 1, and the disabled grid
  // must leave it there.
  EXPECT_TRUE(g.KeyDown(TGridKey::Down, false, false));
  g.SetEnabled(false);
  EXPECT_FALSE(g.KeyDown(TGridKey::Down, false, false));
  EXPECT_EQ(g.Row(), 1);
  g.SetEnabled(true);
  // Without rows there is no current cell: Row is -1, and typing must not reach for one.
  g.SetRowCount(0);
  EXPECT_FALSE(g.KeyDown(TGridKey::Down, false, false));
  g.KeyPress("a");
  EXPECT_EQ(g.Row(), -1);
}

TEST(TableClipboard, TextBuiltAndParsed) {
  // Tabs stand between cells, and every row ends in CR LF, the last one too.
  EXPECT_EQ(TableClipboardText({{"a", "b", "c"}, {"d", "e", "f"}}), "a\tb\tc\r\nd\te\tf\r\n");
  using L = std::vector<std::vector<std::string>>;
  // A short row is padded with empty cells to the width of the widest one. CR, LF and CR LF each
  // end one row, and an ending after the last row adds none.
  EXPECT_EQ(ParseTableClipboardText("a\tb\r\nc"), (L{{"a", "b"}, {"c", ""}}));
  EXPECT_EQ(ParseTableClipboardText("a\rb\nc\r\n"), (L{{"a"}, {"b"}, {"c"}}));
  // An empty line in the middle is a row of its own. Empty text gives no rows at all, while a lone
  // line ending gives one row with one empty cell.
  EXPECT_EQ(ParseTableClipboardText("a\n\nb\n"), (L{{"a"}, {""}, {"b"}}));
  EXPECT_EQ(ParseTableClipboardText(""), L{});
  EXPECT_EQ(ParseTableClipboardText("\r\n"), (L{{""}}));
}

TEST_F(Interaction, CopyAndPasteBoundedByTheTable) {
  Shape(4, 3);
  Fill({{"a", "b", "c"}, {"d", "e", "f"}});
  Select(0, 0, 2, 1);
  g.KeyDown(TGridKey::C, false, true);
  EXPECT_EQ(g.Clipboard, "a\tb\tc\r\nd\te\tf\r\n");

  Click(2, 2);  // second-to-last column, last row
  // Of the 3 x 2 block, two columns and one row fit from (2, 2), so c and the second row are
  // dropped.
  g.KeyDown(TGridKey::V, false, true);
  EXPECT_EQ(g.GetCell(2, 2), "a");
  EXPECT_EQ(g.GetCell(3, 2), "b");

  // Any size or shape stays inside the table.
  g.Clipboard = std::string(5000, '\t') + "\n" + std::string(3000, '\n');
  Click(0, 0);
  EXPECT_NO_THROW(g.KeyDown(TGridKey::V, false, true));

  g.SetReadOnly(true);
  // The paste above overwrote the a in this cell with empty text, so a cell that is still empty
  // shows that z was refused.
  g.Clipboard = "z";
  g.KeyDown(TGridKey::V, false, true);
  EXPECT_EQ(g.GetCell(0, 0), "");
}

// The block of one column and two rows is laid like tiles from the top left corner of the
// selection: both columns get it, and the fifth row gets the start of a third copy, x. Row 5 lies
// outside the selection and stays empty.
TEST_F(Interaction, PasteRepeatsOverALargerSelection) {
  Shape(2, 6);
  g.Clipboard = "x\r\ny\r\n";
  Select(0, 0, 1, 4);
  g.PasteFromClipboard();
  for (int c = 0; c < 2; ++c)
    for (int r = 0; r < 5; ++r) EXPECT_EQ(g.GetCell(c, r), r % 2 == 0 ? "x" : "y") << c << "," << r;
  EXPECT_EQ(g.GetCell(0, 5), "");
}

TEST_F(Interaction, CutClearsTheCopiedCells) {
  Shape(2, 2);
  Fill({{"a", "b"}});
  Select(0, 0, 1, 0);
  g.KeyDown(TGridKey::X, false, true);
  // The text has to be taken before the cells are cleared, or the clipboard would hold empty
  // cells.
  EXPECT_EQ(g.Clipboard, "a\tb\r\n");
  EXPECT_EQ(g.GetCell(0, 0), "");
  EXPECT_EQ(g.GetCell(1, 0), "");
}

TEST_F(Interaction, FillRepeatsTheSourceBothWays) {
  Shape(1, 7);
  g.SetCell(0, 2, "A");
  g.SetCell(0, 3, "B");
  Select(0, 2, 0, 3);
  TRecordingCanvas canvas;
  g.Paint(canvas);  // places the fill handle
  const TRect bottom = g.CellRectToClient(g.GetCellRect(0, 3));
  // The handle sits on the last pixel inside the bottom right corner of the selection.
  const int hx = bottom.Right - 1;
  const int hy = bottom.Bottom - 1;
  EXPECT_EQ(g.GetHitTestInfo(hx, hy), 6);
  g.MouseMove(hx, hy, false);
  g.MouseDown(hx, hy, TGridButton::Left, false);
  EXPECT_EQ(g.FillSource(), (TGridSelection{0, 2, 0, 3}));
  // The drag goes above the source first and then below it. The selection is measured from the
  // source each time, so the detour to row 0 leaves nothing behind and the result is rows 2 to 6.
  g.MouseMove(At(0, 0).first, At(0, 0).second, true);
  g.MouseMove(At(0, 6).first, At(0, 6).second, true);
  EXPECT_EQ(g.SelectArea(), (TGridSelection{0, 2, 0, 6}));
  // Dragging back over the top, the selection still spans the source.
  g.SetSelectArea({0, 0, 0, 6});
  g.MouseUp(At(0, 6).first, At(0, 6).second);
  std::string seen;
  for (int r = 0; r < 7; ++r) seen += g.GetCell(0, r);
  // The pattern keeps its phase from the source in both directions: row 4 is two below A and gets
  // A, row 1 is one above A and gets B.
  EXPECT_EQ(seen, "ABABABA");
  // Releasing the button ends the fill, and a Left of -1 marks that there is no source.
  EXPECT_EQ(g.FillSource().Left, -1);
}

TEST_F(Interaction, FillAcrossColumns) {
  Shape(6, 1);
  // Six columns of 40 take 240 of the 300 pixels, so the last one can be reached without
  // scrolling.
  for (int c = 0; c < 6; ++c) g.Columns[c].SetWidth(40);
  g.SetCell(0, 0, "A");
  g.SetCell(1, 0, "B");
  Select(0, 0, 1, 0);
  TRecordingCanvas canvas;
  // The handle gets its place during painting, so the press below would miss it without this call.
  g.Paint(canvas);
  const TRect r = g.CellRectToClient(g.GetCellRect(1, 0));
  g.MouseMove(r.Right - 1, r.Bottom - 1, false);
  g.MouseDown(r.Right - 1, r.Bottom - 1, TGridButton::Left, false);
  const TRect last = g.CellRectToClient(g.GetCellRect(5, 0));
  g.MouseMove(last.Left + 5, last.Top + 5, true);
  g.MouseUp(last.Left + 5, last.Top + 5);
  std::string seen;
  for (int c = 0; c < 6; ++c) seen += g.GetCell(c, 0);
  EXPECT_EQ(seen, "ABABAB");
}

TEST_F(Interaction, GutterAndHeaderPresses) {
  Shape(3, 5);
  g.SetGutterKind(gkNumber);
  std::vector<std::string> events;
  g.OnColRowChanged = [&] { events.push_back("changed"); };
  g.OnGutterClick = [&](int row, TGridButton, bool) { events.push_back("gutter " + std::to_string(row)); };
  g.OnHeaderClick = [&](int col, TGridButton, bool) { events.push_back("header " + std::to_string(col)); };
  const int y = At(0, 2).second;
  // An x of 5 lies in the gutter, left of the first column.
  g.MouseMove(5, y, false);
  EXPECT_EQ(g.Cursor(), TGridCursor::Right);
  g.MouseDown(5, y, TGridButton::Left, false);
  g.MouseUp(5, y);
  // A gutter press selects its whole row across all three columns. The change of the current cell
  // is reported before the click itself, and the header press keeps the same order.
  EXPECT_EQ(g.SelectArea(), (TGridSelection{0, 2, 2, 2}));
  EXPECT_EQ(g.Row(), 2);
  EXPECT_EQ(events, (std::vector<std::string>{"changed", "gutter 2"}));

  events.clear();
  const int x = At(1, 0).first;
  g.MouseMove(x, 5, false);
  EXPECT_EQ(g.Cursor(), TGridCursor::Down);
  g.MouseDown(x, 5, TGridButton::Left, false);
  EXPECT_EQ(g.SelectArea(), (TGridSelection{1, 0, 1, 4}));
  EXPECT_EQ(events, (std::vector<std::string>{"changed", "header 1"}));

  // Where gutter and header meet, a press selects the whole table.
  g.MouseMove(5, 5, false);
  EXPECT_EQ(g.Cursor(), TGridCursor::LeftTop);
  g.MouseDown(5, 5, TGridButton::Left, false);
  EXPECT_EQ(g.SelectArea(), (TGridSelection{0, 0, 2, 4}));
}

TEST_F(Interaction, WheelMovesByPixelsAndScrollBarsByRows) {
  Shape(2, 40);
  // The thumb position is cut to a whole row: 250 / 18 is 13, and 13 x 18 = 234. 240 gives the
  // same row.
  g.Scroll(1, TScrollAction::Thumb, 250);
  EXPECT_EQ(g.VertOffset(), 234);
  g.Scroll(1, TScrollAction::Thumb, 240);
  EXPECT_EQ(g.VertOffset(), 234);
  // The wheel is not cut to rows and has the opposite sign: 234 + 6 = 240, then 240 - 120 = 120. A
  // turn past the top stops at 0.
  g.MouseWheel(-6);
  EXPECT_EQ(g.VertOffset(), 240);
  g.MouseWheel(120);
  EXPECT_EQ(g.VertOffset(), 120);
  g.MouseWheel(1200);
  EXPECT_EQ(g.VertOffset(), 0);
  g.Scroll(1, TScrollAction::PageDown);
  // Here a page is five rows of 18, and a line takes one row off again: 90 - 18 = 72.
  EXPECT_EQ(g.VertOffset(), 90);
  g.Scroll(1, TScrollAction::LineUp);
  EXPECT_EQ(g.VertOffset(), 72);
  g.Scroll(1, TScrollAction::Thumb, 100000);
  EXPECT_EQ(g.VertOffset(), g.MaxVertOffset());
}

TEST_F(Interaction, ResizeDragSharesWithTheNeighbourUnderFitToWidth) {
  Shape(3, 2);
  for (int c = 0; c < 3; ++c) g.Columns[c].CanResize = true;
  // Three columns of 100 already fill the client width of 300, so fitting leaves the widths as
  // they are.
  g.SetFitToWidth(true);
  const int border = g.GetColCoord(1) - 1;
  g.MouseMove(border, 30, false);
  ASSERT_EQ(g.Cursor(), TGridCursor::Split);
  g.MouseDown(border, 30, TGridButton::Left, false);
  g.MouseMove(150, 30, true);
  // What one column gains its neighbour loses, so the two keep their sum of 200. A drag to 198
  // would leave the neighbour 2 pixels; it stops at the least width of 5, which holds the first
  // column at 195.
  EXPECT_EQ(g.Columns[0].Width(), 150);
  EXPECT_EQ(g.Columns[1].Width(), 50);
  g.MouseMove(198, 30, true);
  EXPECT_EQ(g.Columns[0].Width(), 195);
  EXPECT_EQ(g.Columns[1].Width(), 5);
}

TEST_F(Interaction, EnsureVisibleScrollsRowsIntoView) {
  Shape(2, 40);
  Click(0, 0);
  // With 40 rows this single press goes from the first row to the last, and PageUp below brings
  // the view back to the top.
  g.KeyDown(TGridKey::PageDown, false, false);
  EXPECT_EQ(g.Row(), 39);
  // 200 high, header 18: ten whole rows, nine of them counted in view.
  EXPECT_EQ(g.VertOffset(), (39 - 9) * 18);
  g.KeyDown(TGridKey::PageUp, false, false);
  EXPECT_EQ(g.VertOffset(), 0);
}

TEST_F(Interaction, RowOperations) {
  Shape(2, 4);
  Fill({{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}});
  // The index of the new row is the old row count.
  EXPECT_EQ(g.AddRow(), 4);
  EXPECT_EQ(g.RowCount(), 5);
  g.InsertRow(1);
  EXPECT_EQ(g.GetCell(0, 1), "");
  EXPECT_EQ(g.GetCell(0, 2), "b");
  // An index past the end inserts nothing: the count stays at the 6 reached by the insertion
  // before.
  g.InsertRow(9);
  EXPECT_EQ(g.RowCount(), 6);
  g.DeleteRow(1);
  EXPECT_EQ(g.GetCell(0, 1), "b");
  EXPECT_EQ(g.RowCount(), 5);

  Click(1, 4);
  // The current row was the last one and is now gone, so the current cell moves up to the new last
  // row.
  g.DeleteRow(4);
  EXPECT_EQ(g.Row(), 3);
  EXPECT_EQ(g.RowCount(), 4);
}

TEST_F(Interaction, InsertedRowAboveAMergeLeavesNoStaleMark) {
  Shape(2, 5);
  // The merge covers two columns by two rows, so four cells carry the mark.
  g.MergeCells(0, 2, 1, 3, "M");
  g.InsertRow(0);
  int covered = 0;
  for (int c = 0; c < 2; ++c)
    for (int r = 0; r < 6; ++r) covered += g.GetObject(c, r) == MergedCellMark ? 1 : 0;
  EXPECT_EQ(covered, 4);
  // A mark that moved down with its row would have gone from (0, 3) to (0, 4). That cell must be
  // clear while the number of marked cells is still four.
  EXPECT_EQ(g.GetObject(0, 4), 0);
  TRecordingCanvas canvas;
  g.Paint(canvas);
  // Every uncovered cell gets its inside filled.
  int fills = 0;
  for (int c = 0; c < 2; ++c)
    for (int r = 0; r < 6; ++r) {
      const TRect x = g.CellRectToClient(g.GetCellRect(c, r));
      // Looks for a fill of exactly the cell's own rectangle less one pixel on each side. All 12
      // cells lie within the client area, so the eight uncovered ones must each match once and the
      // covered ones not at all.
      for (const auto& f : canvas.RecordsOf(TCanvasOp::FillRect))
        if (f.Rect == TRect{x.Left + 1, x.Top + 1, x.Right - 1, x.Bottom - 1}) ++fills;
    }
  EXPECT_EQ(fills, 12 - 4);
}


TEST_F(Interaction, ShiftArrowsMoveTheCornerWithinTheVisibleColumns) {
  Shape(5, 4);
  g.Columns[2].SetVisible(false);
  Click(1, 1);
  int changed = 0;
  g.OnColRowChanged = [&] { ++changed; };
  struct Step {
    TGridKey Key;
    TPoint Corner;
    TGridSelection Selection;
  };
  // The cell (1, 1) stays the fixed corner while the other one moves. The selection is kept in
  // order, so once the moving corner passes to column 0, the fixed column 1 becomes the right
  // edge. The hidden column 2 is skipped in both directions.
  const Step steps[] = {
      {TGridKey::Right, {3, 1}, {1, 1, 3, 1}},  // over the hidden column
      {TGridKey::Right, {4, 1}, {1, 1, 4, 1}},  {TGridKey::Right, {4, 1}, {1, 1, 4, 1}},  // the last visible
      {TGridKey::Down, {4, 2}, {1, 1, 4, 2}},   {TGridKey::Down, {4, 3}, {1, 1, 4, 3}},
      {TGridKey::Down, {4, 3}, {1, 1, 4, 3}},   // the last row
      {TGridKey::Left, {3, 3}, {1, 1, 3, 3}},   {TGridKey::Left, {1, 3}, {1, 1, 1, 3}},
      {TGridKey::Left, {0, 3}, {0, 1, 1, 3}},   {TGridKey::Left, {0, 3}, {0, 1, 1, 3}},
      {TGridKey::Up, {0, 2}, {0, 1, 1, 2}},     {TGridKey::Up, {0, 1}, {0, 1, 1, 1}},
      {TGridKey::Up, {0, 0}, {0, 0, 1, 1}},     {TGridKey::Up, {0, 0}, {0, 0, 1, 1}},
  };
  for (const Step& s : steps) {
    // At an edge the key still counts as handled although corner and selection stay as they are.
    EXPECT_TRUE(g.KeyDown(s.Key, true, false));
    EXPECT_EQ(g.MovingCorner(), s.Corner) << static_cast<int>(s.Key);
    EXPECT_EQ(g.SelectArea(), s.Selection) << static_cast<int>(s.Key);
  }
  // The current cell stayed, and only moves of the current cell report.
  EXPECT_EQ(g.Col(), 1);
  EXPECT_EQ(g.Row(), 1);
  EXPECT_EQ(changed, 0);
  // A plain arrow starts from the current cell, not from the moving corner at (0, 0): from column
  // 1 it skips the hidden one to column 3, collapses the selection and reports once.
  g.KeyDown(TGridKey::Right, false, false);
  EXPECT_EQ(g.SelectArea(), (TGridSelection{3, 1, 3, 1}));
  EXPECT_EQ(g.MovingCorner(), (TPoint{3, 1}));
  EXPECT_EQ(changed, 1);
}

TEST_F(Interaction, ShiftDownScrollsTheMovingCornerIntoView) {
  Shape(2, 40);
  Click(0, 0);
  // The view follows the moving corner; the current cell stays in row 0 and scrolls out of sight.
  for (int i = 0; i < 20; ++i) g.KeyDown(TGridKey::Down, true, false);
  EXPECT_EQ(g.MovingCorner(), (TPoint{0, 20}));
  EXPECT_EQ(g.Row(), 0);
  // Nine rows counted in view above the corner, as for the current cell.
  EXPECT_EQ(g.VertOffset(), (20 - 9) * 18);
}

TEST_F(Interaction, CtrlHomeAndEndGoToTheVisibleCornersAndCollapse) {
  Shape(5, 6);
  // Columns 1 to 3 remain visible, so the corners to reach are (1, 0) and (3, 5), not the outer
  // ones of the table.
  g.Columns[0].SetVisible(false);
  g.Columns[4].SetVisible(false);
  Select(1, 1, 3, 3);
  std::vector<std::pair<int, int>> reported;
  // The handler reads the position itself, so the recorded pairs also show that the cell has
  // already moved when the report comes.
  g.OnColRowChanged = [&] { reported.push_back({g.Col(), g.Row()}); };
  EXPECT_TRUE(g.KeyDown(TGridKey::End, false, true));
  EXPECT_EQ(g.SelectArea(), (TGridSelection{3, 5, 3, 5}));
  EXPECT_EQ(g.MovingCorner(), (TPoint{3, 5}));
  EXPECT_TRUE(g.KeyDown(TGridKey::Home, false, true));
  EXPECT_EQ(g.SelectArea(), (TGridSelection{1, 0, 1, 0}));
  EXPECT_EQ(reported, (std::vector<std::pair<int, int>>{{3, 5}, {1, 0}}));
  // Plain Home and End keep the row.
  g.SetRow(2);
  g.KeyDown(TGridKey::End, false, false);
  EXPECT_EQ(std::pair(g.Col(), g.Row()), std::pair(3, 2));
  g.KeyDown(TGridKey::Home, false, false);
  EXPECT_EQ(std::pair(g.Col(), g.Row()), std::pair(1, 2));
}

TEST_F(Interaction, ResizeDragWithoutFitToWidthSetsTheOneColumn) {
  Shape(3, 2);
  g.SetGutterKind(gkNumber);  // 20 pixels: the drag measures from the column's left edge
  g.Columns[1].CanResize = true;
  // Only a resizable column's border is a border zone.
  const int border0 = 20 + g.GetColCoord(1) - 1;
  g.MouseMove(border0, 30, false);
  EXPECT_EQ(g.Cursor(), TGridCursor::Plus);
  const int border1 = 20 + g.GetColCoord(2) - 1;
  // The border zone reaches one pixel to either side of 219.
  for (const int x : {border1 - 1, border1, border1 + 1}) {
    g.MouseMove(x, 30, false);
    EXPECT_EQ(g.Cursor(), TGridCursor::Split) << x;
  }
  g.MouseDown(border1, 30, TGridButton::Left, false);
  struct Case {
    int X, Width;
  };
  // The column starts at 20 + 100 = 120, so its width is X - 120: 260 gives 140 and 130 gives 10.
  // 121 would give 1 and 0 would give -120; both stop at 5. The neighbours keep their 100, unlike
  // under fit to width.
  for (const Case c : {Case{260, 140}, Case{300, 180}, Case{130, 10}, Case{121, 5}, Case{0, 5}}) {
    g.MouseMove(c.X, 30, true);
    EXPECT_EQ(g.Columns[1].Width(), c.Width) << c.X;
    EXPECT_EQ(g.Columns[0].Width(), 100);
    EXPECT_EQ(g.Columns[2].Width(), 100);
  }
  g.MouseMove(300, 30, true);
  g.MouseUp(300, 30);
  // Wider than the client: the horizontal bar takes the rest.
  EXPECT_EQ(g.MaxHorzOffset(), 20 + 100 + 180 + 100 - 300);
  // Moves off the border first, so that the Split cursor cannot be left over from the drag.
  g.MouseMove(50, 30, false);
  // The column may still be resized by its own flag; automatic widths alone turn its border zone
  // off. The position is asked for again because the widths may have changed.
  g.SetAutoColWidth(true);
  g.MouseMove(20 + g.GetColCoord(2) - 1, 30, false);
  EXPECT_NE(g.Cursor(), TGridCursor::Split);
}

}  // namespace
