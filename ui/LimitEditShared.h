#pragma once
// What the limit line and ripple limit editors share: the table filled from a trace with
// its empty last row, the row added when that row is edited, the type list and the
// stimulus columns. Only their .cpp files include it.

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "controls/model/Inplaced.h"
#include "core/NumberText.h"
#include "traces/Trace.h"
#include "traces/TraceTypes.h"
#include "ui/BottomPanelFrame.h"

namespace limit_edit {

// Header texts after the row number's column, translated.
inline void FillHeader(TEmiStringGrid& g, const std::vector<std::string>& titles) {
  for (std::size_t c = 0; c < titles.size(); ++c) g.SetCells(static_cast<int>(c) + 1, 0, titles[c]);
}

// Rows from the table: number, type, begin and end stimulus, then the value columns.
template <class TTable, class Values>
void FillRows(TEmiStringGrid& g, const TTrace* trace, const TTable* table, Values&& values) {
  const int n = table ? table->Count() : 0;
  g.SetRowCount(n + 2);
  g.SetFixedRows(1);
  for (int r = 1; r < g.RowCount(); ++r)
    for (int c = 0; c < g.ColCount(); ++c) g.SetCells(c, r, "");
  if (!trace || !table) {
    g.SetCells(0, 1, "1");
    return;
  }
  const std::string axis = trace->GetAxisUnitText();
  const std::string unit = trace->GetValueUnitText();
  for (int i = 0; i < n; ++i) {
    const int row = i + 1;
    g.SetCells(0, row, std::to_string(row));
    g.SetCells(1, row, table->GetTypeText(i));
    g.SetCells(2, row, Str_Mult(table->GetStimulusBeg(i)) + axis);
    g.SetCells(3, row, Str_Mult(table->GetStimulusEnd(i)) + axis);
    int col = 4;
    for (double v : values(i)) g.SetCells(col++, row, Str_Mult(v) + unit);
  }
  g.SetCells(0, n + 1, std::to_string(n + 1));
}

// The table row the editor of the current cell works on, appending one first on the
// empty last row; -1 when none can be appended.
template <class TTable, class Insert>
int EditedRow(TTable& table, int selectedRow, Insert&& insert) {
  if (selectedRow < 0) return -1;
  if (selectedRow < table.Count()) return selectedRow;
  const int before = table.Count();
  insert(before - 1);
  return table.Count() > before ? table.Count() - 1 : -1;
}

// A stimulus step: the axis kind's spin step within the trace's axis limits.
inline void StimulusStep(const TTrace& trace, double& x, int rate) {
  IncrementValue(x, rate, trace.AxisKind, false);
  const double lo = trace.GetAxisMinLimit(), hi = trace.GetAxisMaxLimit();
  x = std::clamp(x, std::min(lo, hi), std::max(lo, hi));
}

// The value and the setter of a stimulus cell: column 2 the begin, 3 the end of the row.
struct TStimulusCell {
  std::function<double()> Get;
  std::function<void(double)> Set;
};
template <class TTable>
TStimulusCell StimulusCell(TTable* table, int row, int col) {
  if (col == 2)
    return {[table, row] { return table->GetStimulusBeg(row); }, [table, row](double x) { table->SetStimulusBeg(row, x); }};
  return {[table, row] { return table->GetStimulusEnd(row); }, [table, row](double x) { table->SetStimulusEnd(row, x); }};
}

// The type list's items: each translated word between one blank and two.
inline std::vector<std::string> TypeItems(const std::vector<std::string>& words) {
  std::vector<std::string> items;
  for (const std::string& w : words) items.push_back(" " + w + "  ");
  return items;
}

}  // namespace limit_edit
