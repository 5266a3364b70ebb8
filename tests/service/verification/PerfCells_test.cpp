// The grid-cell operations the protocols share: cell keys, block save and load, number
// texts and the extremum with its completeness code.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/model/TableGrid.h"
#include "core/FastIni.h"
#include "service/model/verification/PerfCells.h"

namespace {

// A grid of `cols` x `rows` whose cells are filled column by column from `texts`.
struct TCellGrid {
  TCellGrid(int cols, int rows, const std::vector<std::string>& texts = {}) {
    Grid.SetColCount(cols);
    Grid.SetRowCount(rows);
    std::size_t i = 0;
    for (int c = 0; c < cols; ++c) {
      for (int r = 0; r < rows && i < texts.size(); ++r) Grid.SetCell(c, r, texts[i++]);
    }
  }
  TTableGridModel Grid;
};

struct TExtremumCase {
  const char* Name;
  std::vector<std::string> Cells;  // one column, row by row
  bool ByMagnitude;
  int Code;
  double Result;  // 123 when the result stays as it was
};

TEST(PerfCells, RangeExtremumTakesTheNumericCellsAndTellsCompleteness) {
  const std::vector<TExtremumCase> cases{
      {"some missing, by value", {"4", "", "-9"}, false, ExtremumPartial, 4},
      {"some missing, by magnitude", {"4", "", "-9"}, true, ExtremumPartial, -9},
      {"tie in magnitude keeps the first", {"-3", "3"}, true, ExtremumComplete, -3},
      {"text between numbers", {"-31", "abc", "-28"}, false, ExtremumPartial, -28},
      {"magnitude keeps the sign", {"-31", "28"}, true, ExtremumComplete, -31},
      {"no number leaves the result", {"x", "y"}, false, ExtremumNone, 123},
      {"not numbers: nan, inf, overflow", {"nan", "inf", "1e999", " "}, false, ExtremumNone, 123},
      {"comma and blanks", {" 1,5 ", "-2.25"}, false, ExtremumComplete, 1.5},
      {"exponent", {"1E-3", "-5e-4"}, true, ExtremumComplete, 1e-3},
  };
  for (const TExtremumCase& c : cases) {
    TCellGrid cells(1, static_cast<int>(c.Cells.size()), c.Cells);
    double result = 123;
    EXPECT_EQ(RangeExtremum(result, 0, 0, 0, static_cast<int>(c.Cells.size()) - 1, &cells.Grid, c.ByMagnitude), c.Code)
        << c.Name;
    EXPECT_DOUBLE_EQ(result, c.Result) << c.Name;
  }
}

TEST(PerfCells, AnEmptyBlockOrListGivesTwoAndLeavesTheResult) {
  TCellGrid cells(2, 2, {"1", "2", "3", "4"});
  double result = 123;
  EXPECT_EQ(RangeExtremum(result, 1, 0, 0, 1, &cells.Grid, false), ExtremumEmpty);
  EXPECT_EQ(ListExtremum(result, nullptr, nullptr, true, &cells.Grid, 0), ExtremumEmpty);
  EXPECT_EQ(result, 123);
}

TEST(PerfCells, ABlockIsReadColumnByColumnAndAListInItsOrder) {
  // (0,1) = -7 and (1,0) = 7: equal magnitudes, so the first one read stays.
  TCellGrid cells(2, 2, {"1", "-7", "7", "2"});
  double result = 0;
  EXPECT_EQ(RangeExtremum(result, 0, 0, 1, 1, &cells.Grid, true), ExtremumComplete);
  EXPECT_EQ(result, -7);
  const int cols[] = {1, 0};
  const int rows[] = {0, 1};
  EXPECT_EQ(ListExtremum(result, cols, rows, true, &cells.Grid, 2), ExtremumComplete);
  EXPECT_EQ(result, 7);
  // A list may name a missing cell: the code says so, the value is the others'.
  cells.Grid.SetCell(1, 0, "");
  EXPECT_EQ(ListExtremum(result, cols, rows, false, &cells.Grid, 2), ExtremumPartial);
  EXPECT_EQ(result, -7);
}

TEST(PerfCells, SavedCellsGoColumnByColumnAndOnlyWhenNotEmpty) {
  TCellGrid cells(3, 2, {"a", "", "-1.5", "x y", "", ""});
  TFastIni ini("");
  EXPECT_TRUE(SaveGridCells(&ini, "S", &cells.Grid, 0, 0, 2, 1));
  EXPECT_EQ(ini.GetStrings(), (TStrings{"[S]", "Cell[0][0]=a", "Cell[1][0]=-1.5", "Cell[1][1]=x y", ""}));
  TFastIni none("");
  EXPECT_FALSE(SaveGridCells(&none, "S", &cells.Grid, 2, 0, 2, 1));
  EXPECT_TRUE(none.GetStrings().empty());

  // Loading gives every cell of the block its key or the empty text; others stay.
  TCellGrid target(3, 2, {"old", "old", "old", "old", "keep", "keep"});
  LoadGridCells(&ini, "S", &target.Grid, 0, 0, 1, 1);
  EXPECT_EQ(target.Grid.GetCell(0, 0), "a");
  EXPECT_EQ(target.Grid.GetCell(0, 1), "");
  EXPECT_EQ(target.Grid.GetCell(1, 1), "x y");
  EXPECT_EQ(target.Grid.GetCell(2, 0), "keep");
  ClearGridCells(&target.Grid, 0, 0, 2, 0);
  EXPECT_EQ(target.Grid.GetCell(0, 0), "");
  EXPECT_EQ(target.Grid.GetCell(2, 0), "");
  EXPECT_EQ(target.Grid.GetCell(2, 1), "keep");
}

TEST(PerfCells, ProgramNumbersAreShortWithAPointAndAtMostFifteenDigits) {
  EXPECT_EQ(PerfValueText(0.1), "0.1");
  EXPECT_EQ(PerfValueText(-2.5), "-2.5");
  EXPECT_EQ(PerfValueText(-120), "-120");
  EXPECT_EQ(PerfValueText(1.0 / 3.0), "0.333333333333333");
  EXPECT_EQ(PerfValueText(0.1 + 0.2), "0.3");
  EXPECT_EQ(PerfCellKey(4, 12), "Cell[4][12]");
}

}  // namespace
