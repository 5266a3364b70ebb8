// The table grid's model: cells and their events, header cells from the titles, merges and
// the layout arithmetic, without a widget.

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "controls/model/TableGrid.h"

namespace {

// A fresh model has five rows and no columns, so a test that needs cells must set the column count
// at least.
void Shape(TTableGridModel& g, int cols, int rows) {
  g.SetColCount(cols);
  g.SetRowCount(rows);
}

TEST(TableGridCells, BoundsReadEmptyOrRaise) {
  TTableGridModel g;
  // Valid columns are 0 to 3 and valid rows 0 to 4, so the calls below sit just outside on either
  // side.
  Shape(g, 4, 5);
  EXPECT_THROW(g.GetCell(4, 0), ETableGridError);
  EXPECT_THROW(g.GetCell(0, -1), ETableGridError);
  // EXPECT_THROW checks only the type, so the message needs a catch of its own.
  try {
    (void)g.GetCell(4, 0);
  } catch (const ETableGridError& e) {
    EXPECT_STREQ(e.what(), "Cell Index out of bound.");
  }
  EXPECT_EQ(g.SafeGetCell(4, 0), "");
  EXPECT_EQ(g.SafeGetCell(-1, 0), "");
  EXPECT_EQ(g.SafeGetCell(0, 99), "");
  EXPECT_EQ(g.SafeGetFormat(-3, -3), "");
  EXPECT_EQ(g.GetCell(1, 4), "");  // inside the table, past the column's list

  // Writing row 3 grows the column's list to 3 + 1 = 4 entries, not to the table's five rows.
  // Reading a row past the list gives an empty text, so lists may stay shorter than the table.
  g.SetCell(2, 3, "x");
  EXPECT_EQ(g.Columns[2].Strings.size(), 4U);  // the writer pads
  EXPECT_EQ(g.GetCell(2, 3), "x");
  EXPECT_THROW(g.SetCell(0, 5, "y"), ETableGridError);
  EXPECT_THROW(g.SetObject(4, 0, 1), ETableGridError);

  // A table without cells has its own rules: a negative count becomes 0, the current column is -1,
  // and a plain write is dropped where a filled table would raise. Reading or writing the active
  // cell still raises.
  TTableGridModel empty;
  empty.SetColCount(0);
  empty.SetRowCount(-3);
  EXPECT_EQ(empty.RowCount(), 0);
  EXPECT_EQ(empty.Col(), -1);
  EXPECT_NO_THROW(empty.SetCell(0, 0, "ignored"));
  EXPECT_THROW((void)empty.GetActiveCell(), ETableGridError);
  EXPECT_THROW(empty.SetActiveCell("a"), ETableGridError);
}

TEST(TableGridCells, EventsVetoAlterAndReadOnly) {
  TTableGridModel g;
  Shape(g, 2, 3);
  g.SetCell(0, 0, "keep");
  std::vector<std::string> seen;
  int assignments = 0;
  bool veto = true;
  // The handler answers through its reference argument. A refusal ends the write before
  // OnCellChange, which is why seen stays empty below.
  g.OnCellChanging = [&](int, int, bool& can) { can = !veto; };
  // The text is passed by reference, and what the handler leaves in it is stored: "new" becomes
  // "new!".
  g.OnCellChange = [&](int, int, std::string& s) {
    seen.push_back(s);
    s += "!";
  };
  g.OnCellAssignment = [&](int, int, std::string&) { ++assignments; };

  g.InternalSetCell(0, 0, "new", true, true);
  EXPECT_EQ(g.GetCell(0, 0), "keep");
  EXPECT_TRUE(seen.empty());

  veto = false;
  // The last argument decides whether OnCellAssignment fires: false here leaves the count at 0,
  // true in the next write raises it to 1.
  g.InternalSetCell(0, 0, "new", true, false);
  EXPECT_EQ(g.GetCell(0, 0), "new!");
  EXPECT_EQ(assignments, 0);
  g.InternalSetCell(0, 0, "two", true, true);
  EXPECT_EQ(g.GetCell(0, 0), "two!");
  EXPECT_EQ(assignments, 1);

  // A plain write fires nothing and stores the text as it is.
  g.SetCell(0, 1, "plain");
  EXPECT_EQ(g.GetCell(0, 1), "plain");
  EXPECT_EQ(seen.size(), 2U);

  // ReadOnly stops InternalSetCell only; SetCell still writes to the column.
  g.Columns[1].ReadOnly = true;
  g.InternalSetCell(1, 0, "no", true, true);
  EXPECT_EQ(g.GetCell(1, 0), "");
  g.SetCell(1, 0, "yes");
  EXPECT_EQ(g.GetCell(1, 0), "yes");
}

TEST(TableGridCells, EventShrinkingTheTableLeavesItConsistent) {
  TTableGridModel g;
  Shape(g, 2, 4);
  // The handler removes row 3 while a write to that row is under way. The bounds checked before
  // the event no longer hold after it, so the write has to end without storing or raising.
  g.OnCellChange = [&](int, int, std::string&) { g.SetRowCount(1); };
  EXPECT_NO_THROW(g.InternalSetCell(1, 3, "gone", true, false));
  EXPECT_EQ(g.RowCount(), 1);
  EXPECT_EQ(g.SafeGetCell(1, 3), "");
}

class TableGridNumbers : public ::testing::TestWithParam<const char*> {};

TEST_P(TableGridNumbers, AnySeparatorWhateverTheLocale) {
  // The name is copied into a string because a later setlocale call may overwrite the buffer the
  // pointer refers to.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  // A failed setlocale returns null and leaves the locale as it was, so skipping here needs no
  // restore.
  if (!std::setlocale(LC_ALL, GetParam())) GTEST_SKIP() << GetParam() << " not installed";
  TTableGridModel g;
  Shape(g, 1, 8);
  // Either comma or point is taken as the decimal separator, and blanks around the number are
  // ignored. A text with both separators is refused, as is "inf", although strtod would read it.
  // Whatever is not a number has the value 0.
  const struct {
    const char* text;
    bool number;
    double value;
  } cases[] = {{" 2,25 ", true, 2.25}, {"3.5e2", true, 350.0}, {"1.5", true, 1.5},
               {"1.000,5", false, 0},  {"", false, 0},          {"abc", false, 0},
               {"inf", false, 0},      {"-0,5", true, -0.5}};
  for (int r = 0; r < 8; ++r) g.SetCell(0, r, cases[r].text);
  for (int r = 0; r < 8; ++r) {
    SCOPED_TRACE(cases[r].text);
    EXPECT_EQ(g.GetIsNumber(0, r), cases[r].number);
    EXPECT_DOUBLE_EQ(g.GetValues(0, r), cases[r].value);
  }
  // Cells outside the table answer as not a number and 0 instead of raising.
  EXPECT_FALSE(g.GetIsNumber(-1, -1));
  EXPECT_EQ(g.GetValues(5, 99), 0.0);
  // The locale belongs to the whole process, so it must be put back for the tests that follow. The
  // checks above are EXPECTs, so a failed case still gets here.
  std::setlocale(LC_ALL, before.c_str());
}

// The two locales differ in their decimal separator, a point in "C" and a comma in German, and
// every text must read the same under both.
INSTANTIATE_TEST_SUITE_P(Locales, TableGridNumbers, ::testing::Values("C", "de_DE.UTF-8"));

TEST(TableGridModel, DefaultsAndColumns) {
  TTableGridModel g;
  EXPECT_EQ(g.RowCount(), 5);
  EXPECT_EQ(g.DefRowHeight(), 18);
  EXPECT_EQ(g.DefColWidth(), 80);
  EXPECT_EQ(g.HeaderLine(), 1);
  EXPECT_EQ(g.GutterWidth(), 20);
  EXPECT_EQ(g.SelectionColor(), RGBColor(255, 255, 202));
  EXPECT_EQ(g.Color(), clWindow);
  EXPECT_EQ(g.AlternateColor(), clWindow);
  EXPECT_EQ(g.HeaderColor(), clWindow);
  EXPECT_EQ(g.GridColor(), RGBColor(0, 0, 0));
  EXPECT_TRUE(g.ShowGrid());
  EXPECT_TRUE(g.Enabled());

  // These are set before the column is added, because the new column is expected to start with the
  // grid's width and colour.
  g.SetDefColWidth(60);
  g.SetColor(RGBColor(1, 2, 3));
  // This reference is used again after Insert has added a second column, so a column must keep its
  // address when the list grows.
  TTableColumn& c = g.Columns.Add();
  EXPECT_EQ(c.Width(), 60);
  EXPECT_EQ(c.Color(), RGBColor(1, 2, 3));
  EXPECT_EQ(c.HorzAlign(), haLeft);
  EXPECT_EQ(c.VertAlign(), vaCenter);
  EXPECT_EQ(c.GetDisplayName(), "Column 0");
  c.SetTitle("Freq");
  EXPECT_EQ(c.GetDisplayName(), "Freq");

  TTableColumn& d = g.Columns.Insert(0);  // made at the end whatever the index
  EXPECT_EQ(d.Index(), 1);
  c.SetStrings({"a", "b"});
  c.ReadOnly = true;
  // Assign carries over the title, the texts and the read-only flag, so "b" now also reads from
  // column 1, row 1.
  d.Assign(c);
  EXPECT_EQ(d.Title(), "Freq");
  EXPECT_EQ(g.GetCell(1, 1), "b");
  EXPECT_TRUE(d.ReadOnly);
  EXPECT_EQ(g.HeaderCellsCount(), 1);  // the equal titles side by side share one cell
}

TEST(TableGridModel, SetFormatFillsEveryColumnToTheRowCount) {
  TTableGridModel g;
  Shape(g, 2, 3);
  // Each column gets one string per row, three here. Clearing writes a single space, not an empty
  // string, and the two differ: an empty format still draws the left and right lines.
  g.SetSetFormat(sfGridAll);
  EXPECT_EQ(g.Columns[1].Format, (std::vector<std::string>{"=", "=", "="}));
  g.SetSetFormat(sfClearAll);
  EXPECT_EQ(g.SafeGetFormat(0, 2), " ");
}

// Builds a throwaway model and returns its header cells by value, so they outlive it. The column
// count comes first because titles and visibility are set on existing columns; hidden = -1 hides
// none.
std::vector<THeaderInfo> HeadersOf(const std::vector<std::string>& titles, int lines,
                                   int hidden = -1) {
  TTableGridModel g;
  g.BeginUpdate();
  g.SetColCount(static_cast<int>(titles.size()));
  for (std::size_t i = 0; i < titles.size(); ++i) g.Columns[static_cast<int>(i)].SetTitle(titles[i]);
  if (hidden >= 0) g.Columns[hidden].SetVisible(false);
  g.SetHeaderLine(lines);
  g.EndUpdate();
  return g.GetHeaderInfo();
}

// Enough header rows for a title: its upper levels one row each, its last level a row a
// line, so that every level and every line of the header shows.
TEST(TableGridHeader, LinesOfATitleCountItsLevelsAndTheLinesOfItsLast) {
  // A backslash starts a new level and a semicolon a new line. "|S21|\Measured;Valie;;[dB]" has
  // one upper level and four lines in its last, the empty one included, which gives 5. A trailing
  // backslash still opens a level, so "Level\" gives 2.
  const std::pair<const char*, int> cases[] = {
      {"", 1},
      {"Port #", 1},
      {"Specified;Frequency;[MHz]", 3},
      {"Accuracy\\Measured", 2},
      {"Measured RF Output Level [dBm]\\Frequency [MHz]\\0.3", 3},
      {"Reflection Magnitude [dB]\\|S11|\\Meas 1", 3},
      {"|S21|\\Measured;Valie;;[dB]", 5},
      {"Frequency;;;;[MHz]", 5},
      {"Level\\", 2},
  };
  for (const auto& [title, lines] : cases) {
    EXPECT_EQ(HeaderLinesOfTitle(title), lines) << title;
    // With that many rows the last level's cell reaches the bottom row.
    const auto headers = HeadersOf({title}, lines);
    // back() on an empty vector is undefined, so the test must stop here if there are none.
    ASSERT_FALSE(headers.empty()) << title;
    EXPECT_EQ(headers.back().Bottom, lines - 1) << title;
  }
}

TEST(TableGridHeader, LevelsMergeSideBySideAndDown) {
  // The numbers are left column, top row, right column and bottom row, all inclusive: "Port 1"
  // spans columns 0 to 1 in row 0.
  EXPECT_EQ(HeadersOf({"Port 1\\S11", "Port 1\\S21", "Port 2\\S12"}, 2),
            (std::vector<THeaderInfo>{{"Port 1", 0, 0, 1, 0},
                                      {"S11", 0, 1, 0, 1},
                                      {"S21", 1, 1, 1, 1},
                                      {"Port 2", 2, 0, 2, 0},
                                      {"S12", 2, 1, 2, 1}}));
  // A title with fewer levels than header rows stretches its last level down to the bottom, here
  // rows 0 to 2.
  EXPECT_EQ(HeadersOf({"Freq"}, 3), (std::vector<THeaderInfo>{{"Freq", 0, 0, 0, 2}}));
  // With column 1 hidden, its neighbours do not join across the gap: "Port 1" appears twice, once
  // over each visible column, and the hidden column adds no cell.
  const auto split = HeadersOf({"Port 1\\A", "Port 1\\B", "Port 1\\C"}, 2, 1);
  int ports = 0;
  for (const auto& h : split) ports += h.Text == "Port 1" ? 1 : 0;
  EXPECT_EQ(ports, 2);
  EXPECT_EQ(split.size(), 4U);
  // More levels than header rows: the surplus is not shown.
  EXPECT_EQ(HeadersOf({"a\\b\\c"}, 1), (std::vector<THeaderInfo>{{"a", 0, 0, 0, 0}}));
}

std::vector<int> Widths(const TTableGridModel& g) {
  std::vector<int> w;
  for (int c = 0; c < g.ColCount(); ++c) w.push_back(g.Columns[c].Width());
  return w;
}

TEST(TableGridGeometry, FitToWidthGrowsAndSqueezesRoundRobin) {
  // Spare or missing pixels are shared out evenly, and the remainder goes one pixel each from the
  // first column on. Widths of 180 in 200 leave 20, so the columns gain 7, 7 and 6. In the second
  // case 50 must go: the column shown last keeps its 100, and the other two give up 25 each.
  struct Case {
    std::vector<int> widths;
    int client;
    int lastShown;  // the column made visible last, -1 for none
    std::vector<int> expected;
  } cases[] = {
      {{50, 60, 70}, 200, -1, {57, 67, 76}},
      {{100, 100, 100}, 250, 1, {75, 100, 75}},
      {{100, 100}, 301, -1, {151, 150}},
  };
  for (const auto& k : cases) {
    TTableGridModel g;
    g.BeginUpdate();
    g.SetColCount(static_cast<int>(k.widths.size()));
    for (int c = 0; c < g.ColCount(); ++c) {
      g.Columns[c].SetWidth(k.widths[static_cast<std::size_t>(c)]);
      g.Columns[c].CanResize = true;
    }
    g.SetClientSize(k.client, 200);
    if (k.lastShown >= 0) {
      // Hiding the column and showing it again is what makes it the one shown last.
      g.Columns[k.lastShown].SetVisible(false);
      g.Columns[k.lastShown].SetVisible(true);
    }
    // Fitting is turned on last, still under the lock, so it starts from the widths given above.
    g.SetFitToWidth(true);
    g.EndUpdate();
    EXPECT_EQ(Widths(g), k.expected);
  }
}

TEST(TableGridGeometry, SqueezeStopsAtTheLeastWidth) {
  TTableGridModel g;
  g.SetColCount(3);
  for (int c = 0; c < 3; ++c) g.Columns[c].CanResize = true;
  g.SetGutterKind(gkNumber);
  g.SetFitToWidth(true);
  g.SetClientSize(10, 200);  // room of -10
  for (int w : Widths(g)) EXPECT_EQ(w, TTableGridModel::MinColWidth);
  // The three columns at their least width take 15 in all. Less a room of 10 - 20 = -10, that
  // leaves 25 to scroll.
  EXPECT_EQ(g.MaxHorzOffset(), 15 + 20 - 10);
  g.SetClientSize(0, 0);
  for (int w : Widths(g)) EXPECT_GE(w, TTableGridModel::MinColWidth);
}

TEST(TableGridGeometry, FooterAndWholeRowOffsets) {
  TTableGridModel g;
  g.SetColCount(2);
  g.SetRowCount(10);
  g.SetShowFooter(true);
  g.SetClientSize(300, 100);
  // Ten rows of 18 make 180, and the cell area from 18 to 72 shows three whole rows, 54. The rest,
  // 126, is seven rows.
  EXPECT_EQ(g.MaxVertOffset(), 126);
  EXPECT_EQ(g.FooterTop(), 72);
  EXPECT_EQ(g.CellArea(), (TRect{0, 18, 300, 72}));
  // Offsets are cut down to whole rows: 50 becomes 2 * 18 = 36. Beyond the maximum they stop at
  // 126.
  g.SetVertOffset(50);
  EXPECT_EQ(g.VertOffset(), 36);
  g.SetVertOffset(1000);
  EXPECT_EQ(g.VertOffset(), 126);

  // Rows that fit: the footer right under the last row, offsets back to 0.
  g.SetRowCount(2);
  EXPECT_EQ(g.FooterTop(), 54);
  EXPECT_EQ(g.VertOffset(), 0);
  EXPECT_EQ(g.MaxVertOffset(), 0);
}

TEST(TableGridGeometry, CellRectanglesShareBordersAndSkipHiddenColumns) {
  TTableGridModel g;
  g.SetColCount(3);
  g.SetGutterKind(gkBlank);
  g.Columns[1].SetVisible(false);
  // Row 1 starts at 18 because these rectangles leave out header and gutter. The right edge is one
  // past the width, 81 for 80, so that neighbours overlap on the border pixel.
  EXPECT_EQ(g.GetCellRect(0, 1), (TRect{0, 18, 81, 37}));
  // A hidden column keeps only that border pixel, and the next visible one starts at the same x.
  EXPECT_EQ(g.GetCellRect(1, 1), (TRect{80, 18, 81, 37}));
  EXPECT_EQ(g.GetCellRect(2, 1), (TRect{80, 18, 161, 37}));
  EXPECT_EQ(g.GetCellRect(-1, 0), TRect{});
  // The client rectangle adds the gutter's 20 to x and the header's 18 to y.
  EXPECT_EQ(g.CellRectToClient(g.GetCellRect(0, 0)), (TRect{20, 18, 101, 37}));
  EXPECT_EQ(g.TotalWidth(), 160);
  EXPECT_EQ(g.GetNextVisible(0), 2);
  EXPECT_EQ(g.GetPrevVisible(2), 0);
  // With no visible column further on, the given index comes back.
  EXPECT_EQ(g.GetNextVisible(2), 2);
  g.Columns[0].SetVisible(false);
  g.Columns[2].SetVisible(false);
  EXPECT_EQ(g.GetFirstVisible(), -1);
  EXPECT_EQ(g.HeaderHeight(), 0);
}

TEST(TableGridMerge, MarksCoveredCellsInsideTheTableOnly) {
  TTableGridModel g;
  Shape(g, 3, 4);
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 4; ++r) g.SetCell(c, r, "t");
  // The corners may come in any order: (1, 3) and (0, 1) become columns 0 to 1 and rows 1 to 3,
  // which is 2 * 3 = 6 cells.
  const TMergeCell& m = g.MergeCells(1, 3, 0, 1, "M");
  EXPECT_EQ((std::vector<int>{m.Left, m.Top, m.Right, m.Bottom}), (std::vector<int>{0, 1, 1, 3}));
  EXPECT_EQ(m.HorzAlign, haCenter);
  int covered = 0;
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 4; ++r)
      if (g.GetObject(c, r) == MergedCellMark) {
        ++covered;
        EXPECT_EQ(g.GetCell(c, r), "");
      }
  EXPECT_EQ(covered, 6);

  // Only cell (2, 3) of this range lies in the table. It alone is marked, and the column's list is
  // not padded out to row 9.
  g.MergeCells(2, 3, 9, 9, "out");
  EXPECT_EQ(g.GetObject(2, 3), MergedCellMark);
  EXPECT_EQ(g.Columns[2].Strings.size(), 4U);

  // A mark moved away from its merge (as a row operation does) is dropped on recalculating.
  g.SetObject(2, 0, MergedCellMark);
  g.Recalculate();
  EXPECT_EQ(g.GetObject(2, 0), 0);
  EXPECT_EQ(g.GetObject(1, 2), MergedCellMark);

  g.ClearMergeCells();
  EXPECT_EQ(g.GetObject(1, 2), 0);
  EXPECT_TRUE(g.GetMergedCellsData().empty());
}

TEST(TableGridModel, CountsClampTheCurrentCellAndReport) {
  TTableGridModel g;
  int reports = 0;
  g.OnColRowChanged = [&] { ++reports; };
  g.SetColCount(3);
  // The first columns give the grid a current cell, which counts as one change. Setting the same
  // count again reports nothing, and losing all rows moves the row to -1 and reports once more.
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(g.Col(), 0);
  EXPECT_EQ(g.Row(), 0);
  g.SetColCount(3);
  EXPECT_EQ(reports, 1);
  g.SetRowCount(0);
  EXPECT_EQ(g.Row(), -1);
  EXPECT_EQ(g.SelectArea(), (TGridSelection{-1, -1, -1, -1}));
  EXPECT_EQ(reports, 2);
}

}  // namespace
