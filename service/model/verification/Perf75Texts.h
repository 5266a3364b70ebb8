#pragma once
// The column titles and fixed cell texts of the source, port, directivity and noise
// pages' grids in both languages: the models shape their grids with the Russian ones, the
// English table of the form takes the English ones.

#include <vector>

#include "service/model/verification/PerfEnglish.h"
#include "service/model/verification/PerfReport.h"

// The columns of one of the pages' grids; empty for another grid.
std::vector<TPerfGridColumnText> Perf75GridColumns(TPerfGrid grid, bool english);
// Titles and fixed strings put into the grid.
void ApplyPerf75GridColumns(TPerfReport& report, TPerfGrid grid);
// The pages' English captions, memos and grids, appended to the form's table.
void AppendPerf75EnglishTexts(std::vector<TPerfEnglishText>& table);
