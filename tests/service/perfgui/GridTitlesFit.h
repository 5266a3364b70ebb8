#pragma once
// The check that a protocol grid's header is whole: every line of a column's last title
// level fits the column, and every title over equal neighbours the columns under it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/TableGrid.h"
#include "controls/model/TableGridText.h"

inline void ExpectTitlesFit(TTableGrid& grid, int room) {
  const int count = grid.ColCount();
  std::vector<std::vector<std::string>> levels;
  for (int c = 0; c < count; ++c) {
    levels.push_back(SplitAt(grid.Columns[c].Title(), '\\'));
    for (const std::string& line : SplitAt(levels.back().back(), ';'))
      EXPECT_LE(grid.HeaderTextWidth(line) + room, grid.Columns[c].Width()) << c << " " << line;
  }
  const auto under = [&levels](int c, std::size_t depth, const std::string& text) {
    const auto& own = levels[static_cast<std::size_t>(c)];
    return own.size() > depth + 1 && own[depth] == text;
  };
  for (int c = 0; c < count; ++c) {
    for (std::size_t depth = 0; depth + 1 < levels[static_cast<std::size_t>(c)].size(); ++depth) {
      const std::string& text = levels[static_cast<std::size_t>(c)][depth];
      if (c > 0 && under(c - 1, depth, text)) continue;  // measured from the first column under it
      int total = 0;
      for (int n = c; n < count && under(n, depth, text); ++n) total += grid.Columns[n].Width();
      EXPECT_LE(grid.HeaderTextWidth(text) + room, total) << c << " " << text;
    }
  }
}
