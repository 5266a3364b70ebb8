// The table grid painted on the recording canvas (6 pixels a character, lines 13 high).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/model/TableGrid.h"
#include "platform/RecordingCanvas.h"

namespace {

constexpr TColor Alternate = RGBColor(230, 230, 250);

// Three columns of 60, four rows, no gutter, 300 x 200 client.
struct PaintFixture : ::testing::Test {
  // All sizes are set under one update lock, which is released before the test body runs, because
  // Paint records nothing while a lock is held.
  TTableGridModel g;
  TRecordingCanvas canvas;
  void SetUp() override {
    g.BeginUpdate();
    g.SetColCount(3);
    g.SetRowCount(4);
    for (int c = 0; c < 3; ++c) g.Columns[c].SetWidth(60);
    g.SetClientSize(300, 200);
    g.EndUpdate();
  }
  std::vector<TCanvasRecord> Texts(const std::string& text) {
    std::vector<TCanvasRecord> out;
    for (const auto& r : canvas.RecordsOf(TCanvasOp::TextOut))
      if (r.Text == text) out.push_back(r);
    return out;
  }
  // The fill of a cell's inside: the cell rectangle less its border lines.
  std::vector<TCanvasRecord> FillsOf(int col, int row) {
    // Cell (0, 0) lies at (0, 18)-(61, 37) on the client, so its inside is (1, 19)-(60, 36). The
    // match is exact: a fill of any other size is not counted.
    const TRect r = g.CellRectToClient(g.GetCellRect(col, row));
    const TRect inner{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
    std::vector<TCanvasRecord> out;
    for (const auto& f : canvas.RecordsOf(TCanvasOp::FillRect))
      if (f.Rect == inner) out.push_back(f);
    return out;
  }
};

TEST_F(PaintFixture, FormatsDecideTheCellLines) {
  // One string per row: "=" gives the full rectangle, "-_" the top and bottom lines, and an empty
  // string only the left and right ones.
  g.Columns[0].Format = {"=", "-_", "", ""};
  g.Paint(canvas);
  const TRect c0 = g.CellRectToClient(g.GetCellRect(0, 0));
  const TRect c1 = g.CellRectToClient(g.GetCellRect(0, 1));
  // Row 1 ends at y = 55, so its bottom line is drawn on 54, which is also the top of row 2. Row 3
  // starts at 72, clear of that line, so missing horizontal lines can be checked there.
  const TRect c2 = g.CellRectToClient(g.GetCellRect(0, 3));  // row 2 shares row 1's bottom line
  auto hasRect = [&](const TRect& r) {
    for (const auto& x : canvas.RecordsOf(TCanvasOp::Rectangle))
      if (x.Rect == r) return true;
    return false;
  };
  auto hasLine = [&](int x1, int y1, int x2, int y2) {
    for (const auto& x : canvas.RecordsOf(TCanvasOp::Line))
      if (x.Rect == TRect{x1, y1, x2, y2}) return true;
    return false;
  };
  EXPECT_TRUE(hasRect(c0));
  EXPECT_FALSE(hasRect(c1));
  EXPECT_TRUE(hasLine(c1.Left, c1.Top, c1.Right, c1.Top));
  EXPECT_TRUE(hasLine(c1.Left, c1.Bottom - 1, c1.Right, c1.Bottom - 1));
  EXPECT_TRUE(hasLine(c2.Left, c2.Top, c2.Left, c2.Bottom));
  EXPECT_TRUE(hasLine(c2.Right - 1, c2.Top, c2.Right - 1, c2.Bottom));
  EXPECT_FALSE(hasLine(c2.Left, c2.Top, c2.Right, c2.Top));
  EXPECT_FALSE(hasLine(c2.Left, c2.Bottom - 1, c2.Right, c2.Bottom - 1));
}

TEST_F(PaintFixture, AlternateRowsAndSelectionColours) {
  g.SetAlternateColor(Alternate);
  g.Columns[2].SetColor(RGBColor(1, 2, 3));  // a column of its own colour does not alternate
  g.Paint(canvas);
  for (int r = 0; r < 4; ++r) {
    SCOPED_TRACE(r);
    // ASSERT stops the test here, since the next line reads element 0.
    ASSERT_EQ(FillsOf(0, r).size(), 1U);
    // Rows count from 0, so 1 and 3 take the alternate colour.
    EXPECT_EQ(FillsOf(0, r)[0].Brush.Color, r % 2 == 1 ? Alternate : g.Color());
    EXPECT_EQ(FillsOf(2, r)[0].Brush.Color, RGBColor(1, 2, 3));
  }
}

TEST_F(PaintFixture, MergeEmptiesItsCellsAndDrawsOneCentredText) {
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 4; ++r) g.SetCell(c, r, "c" + std::to_string(c) + std::to_string(r));
  // The corners are given as column, row, column, row: columns 0 to 1 and rows 1 to 2, four cells.
  g.MergeCells(0, 1, 1, 2, "M");
  g.Paint(canvas);
  for (const char* gone : {"c01", "c02", "c11", "c12"}) EXPECT_TRUE(Texts(gone).empty()) << gone;
  EXPECT_EQ(Texts("c00").size(), 1U);
  EXPECT_EQ(Texts("c21").size(), 1U);
  ASSERT_EQ(Texts("M").size(), 1U);
  // Range (0, 35)-(121, 72) on the client less 4 and 2: 6 pixels centred in 113 x 33.
  const TCanvasRecord m = Texts("M")[0];
  // Integer division rounds the halves down: left is 4 + 53 = 57 and top is 37 + 10 = 47.
  EXPECT_EQ(m.Rect.Left, 4 + (113 - 6) / 2);
  EXPECT_EQ(m.Rect.Top, 18 + 17 + 2 + (33 - 13) / 2);
  EXPECT_TRUE(FillsOf(0, 1).empty());
}

TEST_F(PaintFixture, DisabledGridPaintsTextInGridColourAndNoFrame) {
  g.SetGridColor(RGBColor(90, 90, 90));
  g.SetCell(0, 0, "a");
  g.Paint(canvas);
  EXPECT_FALSE(canvas.RecordsOf(TCanvasOp::Rectangle).empty());
  auto frames = [&] {
    int n = 0;
    // The frame is told from the cell borders by its pen width of 3.
    for (const auto& r : canvas.RecordsOf(TCanvasOp::Rectangle)) n += r.Pen.Width == 3 ? 1 : 0;
    return n;
  };
  EXPECT_EQ(frames(), 1);
  // Records pile up from one paint to the next, so the first paint's frame must go before the
  // second is counted.
  canvas.Clear();
  g.SetEnabled(false);
  g.Paint(canvas);
  EXPECT_EQ(frames(), 0);
  ASSERT_EQ(Texts("a").size(), 1U);
  EXPECT_EQ(Texts("a")[0].Font.Color, RGBColor(90, 90, 90));
}

TEST_F(PaintFixture, GutterPointerAndSemicolonHeader) {
  g.SetGutterKind(gkPointer);
  g.Columns[0].SetTitle("Top;Bottom");
  g.Paint(canvas);
  // Pointer on row 0: x = 6, b = 5; gutter cell (0, 18)-(21, 37).
  std::vector<TCanvasRecord> pointer;
  for (const auto& r : canvas.RecordsOf(TCanvasOp::Line))
    if (r.Pen.Color == RGBColor(128, 128, 128) || r.Pen.Color == RGBColor(192, 192, 192)) pointer.push_back(r);
  ASSERT_EQ(pointer.size(), 3U);
  // The lines run end to end and close a triangle. Its left side goes from 18 + 5 = 23 to 37 - 5 =
  // 32, and its tip is at (18 + 37) / 2 = 27.
  EXPECT_EQ(pointer[0].Rect, (TRect{6, 32, 6, 23}));
  EXPECT_EQ(pointer[1].Rect, (TRect{6, 23, 14, 27}));
  EXPECT_EQ(pointer[2].Rect, (TRect{14, 27, 6, 32}));
  EXPECT_EQ(pointer[2].Pen.Color, RGBColor(192, 192, 192));

  const auto top = Texts("Top");
  const auto bottom = Texts("Bottom");
  ASSERT_EQ(top.size(), 1U);
  ASSERT_EQ(bottom.size(), 1U);
  // The lines are one text height apart. "Top" is 18 wide and starts at 41; "Bottom" is 36 wide
  // and starts at 32.
  EXPECT_EQ(bottom[0].Rect.Top - top[0].Rect.Top, 13);
  // Header cell (20, 0)-(81, 19) less 2/3: 56 wide; both lines centred in it.
  EXPECT_EQ(top[0].Rect.Left, 22 + (56 - 18) / 2);
  EXPECT_EQ(bottom[0].Rect.Left, 22 + (56 - 36) / 2);
}

TEST_F(PaintFixture, TextIsClippedToItsCell) {
  g.SetCell(0, 0, "a text far wider than sixty pixels");
  g.Paint(canvas);
  // The 34 characters take 204 pixels against a clip 53 wide. The record holds the whole text, so
  // the cut shows only in the clip.
  const auto t = Texts("a text far wider than sixty pixels");
  ASSERT_EQ(t.size(), 1U);
  ASSERT_TRUE(t[0].Clip.has_value());
  const TRect r = g.CellRectToClient(g.GetCellRect(0, 0));
  EXPECT_EQ(*t[0].Clip, (TRect{r.Left + 4, r.Top + 2, r.Right - 4, r.Bottom - 2}));
  // A text clip left set would carry over to later fills.
  EXPECT_FALSE(canvas.RecordsOf(TCanvasOp::FillRect).back().Clip.has_value());
}

TEST_F(PaintFixture, NothingUnderTheUpdateLock) {
  g.BeginUpdate();
  g.Paint(canvas);
  EXPECT_TRUE(canvas.Records().empty());
}

}  // namespace
