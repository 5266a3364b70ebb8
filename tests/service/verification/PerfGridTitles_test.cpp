// The protocol grids' column titles as their headers show them: every header line holds
// whole words, so a title breaks only between words, never inside one.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/model/TableGrid.h"
#include "controls/model/TableGridText.h"
#include "service/model/verification/Perf757a.h"
#include "service/model/verification/Perf757b.h"
#include "service/model/verification/Perf758.h"
#include "service/model/verification/Perf759.h"
#include "service/model/verification/Perf75Texts.h"
#include "service/model/verification/PerfReport.h"

namespace {

// The lines of a title's levels: levels split at "\", each level's lines at ";".
std::vector<std::string> HeaderLines(const std::string& title) {
  std::vector<std::string> lines;
  for (const std::string& level : SplitAt(title, '\\')) {
    for (const std::string& line : SplitAt(level, ';')) lines.push_back(line);
  }
  return lines;
}

// A line that ends in a hyphen after a letter carries half a word over to the next line.
bool EndsInAWordsHyphen(const std::string& line) {
  if (line.size() < 2 || line.back() != '-') return false;
  const unsigned char before = static_cast<unsigned char>(line[line.size() - 2]);
  return before >= 0x80 || std::isalpha(before);
}

// The column titles of a sub-test's grid as its page gives them.
std::vector<std::string> Titles(TPerfGrid grid, bool english) {
  TTableGridModel g;
  g.SetColCount(PerfGridCols(grid));
  g.SetRowCount(PerfGridRows(grid));
  switch (grid) {
    case TPerfGrid::T757a: FillPerf757aDesign(g, english); break;
    case TPerfGrid::T757b: FillPerf757bDesign(g, english); break;
    case TPerfGrid::T758: FillPerf758Design(g, english); break;
    case TPerfGrid::T759: FillPerf759Design(g, false, english); break;
    case TPerfGrid::T759s: FillPerf759Design(g, true, english); break;
    default: {
      std::vector<std::string> titles;
      for (const TPerfGridColumnText& column : Perf75GridColumns(grid, english)) titles.push_back(column.Title);
      return titles;
    }
  }
  std::vector<std::string> titles;
  for (int c = 0; c < g.ColCount(); ++c) titles.push_back(g.Columns[c].Title());
  return titles;
}

TEST(PerfGridTitles, NoHeaderLineCarriesHalfAWordInEitherLanguage) {
  int titles = 0;
  for (int g = static_cast<int>(TPerfGrid::T751); g <= static_cast<int>(TPerfGrid::T7511); ++g) {
    const auto grid = static_cast<TPerfGrid>(g);
    for (bool english : {false, true}) {
      for (const std::string& title : Titles(grid, english)) {
        ++titles;
        for (const std::string& line : HeaderLines(title))
          EXPECT_FALSE(EndsInAWordsHyphen(line)) << PerfGridName(grid) << " '" << title << "'";
      }
    }
  }
  EXPECT_GT(titles, 100);
}

// The titles that were broken inside a word read with the word whole, their unit still on
// the title's last line.
TEST(PerfGridTitles, TheAttenuatorAndEstimateTitlesKeepTheirWordsWhole) {
  const struct {
    TPerfGrid Grid;
    bool English;
    int Column;
    std::vector<std::string> Lines;
  } cases[] = {
      {TPerfGrid::T757a, false, 2, {"Установ.", "ослабление", "аттенюатора,", "", "", "дБ"}},
      {TPerfGrid::T757a, false, 3, {"Аттестов.", "ослабление", "аттенюатора,", "", "", "дБ"}},
      {TPerfGrid::T757b, false, 2, {"Уст.", "ослаблен.", "аттенюатора,", "", "", "дБ"}},
      {TPerfGrid::T757b, false, 11, {"Допустимая", "ошибка", "изм.,", "", "", "°"}},
      {TPerfGrid::T758, false, 2, {"Аттестов.", "ослаб.", "аттенюатора,", "", "", "", "дБ"}},
      {TPerfGrid::T758, false, 7, {"Допустим.", "погрешн.", "изм.,", "", "", "", "дБ"}},
      {TPerfGrid::T759, false, 1, {"Модуль коэффициента отражения, дБ", "Номинал."}},
      {TPerfGrid::T759, true, 1, {"Reflection Magnitude [dB]", "Estimated"}},
      {TPerfGrid::T759, true, 11, {"Reflection Phase [°]", "Estimated"}},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> titles = Titles(c.Grid, c.English);
    ASSERT_LT(c.Column, static_cast<int>(titles.size())) << PerfGridName(c.Grid);
    EXPECT_EQ(HeaderLines(titles[static_cast<std::size_t>(c.Column)]), c.Lines)
        << PerfGridName(c.Grid) << " column " << c.Column << (c.English ? " EN" : " RU");
  }
}

}  // namespace
