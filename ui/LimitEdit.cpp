#include "ui/LimitEdit.h"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "controls/Inplaced.h"
#include "controls/model/Inplaced.h"
#include "core/NumberText.h"
#include "traces/LimitLine.h"
#include "traces/RippleLimit.h"
#include "traces/Trace.h"
#include "traces/TraceTypes.h"

namespace {

// What sets the two editors apart: the frame's width, the table of the trace, the type
// words, how a row is added, and the value columns after the stimulus band.
template <class TTable>
struct TLimitEditKind;

// A value column: its header in English, and the cell's value and setter.
template <class TTable>
struct TValueColumn {
  const char* Title;
  double (TTable::*Get)(int) const;
  void (TTable::*Set)(int, double);
};

template <>
struct TLimitEditKind<TLimitLine> {
  static constexpr int FrameWidth = 700;
  static TLimitLine* Of(const TTrace& trace) { return trace.LimitLine.get(); }
  static std::vector<std::string> TypeWords() { return {"OFF", "MIN", "MAX"}; }
  static void SetType(TLimitLine& table, int row, int index) { table.SetType(row, static_cast<TLimitType>(index)); }
  static void Insert(TLimitLine& table, int row) { table.InsertSegment(row); }
  static constexpr TValueColumn<TLimitLine> Values[] = {
      {"Begin Response", &TLimitLine::GetResponseBeg, &TLimitLine::SetResponseBeg},
      {"End Response", &TLimitLine::GetResponseEnd, &TLimitLine::SetResponseEnd}};
};

template <>
struct TLimitEditKind<TRippleLimit> {
  static constexpr int FrameWidth = 574;
  static TRippleLimit* Of(const TTrace& trace) { return trace.RippleLimit.get(); }
  static std::vector<std::string> TypeWords() { return {"OFF", "ON"}; }
  static void SetType(TRippleLimit& table, int row, int index) {
    table.SetType(row, static_cast<TRippleLimitType>(index));
  }
  // A full table adds no band, and then no editor opens.
  static void Insert(TRippleLimit& table, int row) { table.InsertBand(row); }
  static constexpr TValueColumn<TRippleLimit> Values[] = {
      {"Ripple Limit", &TRippleLimit::GetValue, &TRippleLimit::SetValue}};
};

// The row number, type and stimulus band come before the value columns.
constexpr int FirstValueColumn = 4;
constexpr int ColumnWidths[] = {30, 60, 159, 159, 130, 126};

// Rows from the table: number, type, begin and end stimulus, then the value columns.
template <class TTable>
void FillRows(TEmiStringGrid& g, const TTrace* trace, const TTable* table) {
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
    int col = FirstValueColumn;
    for (const auto& value : TLimitEditKind<TTable>::Values) g.SetCells(col++, row, Str_Mult((table->*value.Get)(i)) + unit);
  }
  g.SetCells(0, n + 1, std::to_string(n + 1));
}

// The table row the editor of the current cell works on, appending one first on the
// empty last row; -1 when none can be appended.
template <class TTable>
int EditedRow(TTable& table, int selectedRow) {
  if (selectedRow < 0) return -1;
  if (selectedRow < table.Count()) return selectedRow;
  const int before = table.Count();
  TLimitEditKind<TTable>::Insert(table, before - 1);
  return table.Count() > before ? table.Count() - 1 : -1;
}

// A stimulus step: the axis kind's spin step within the trace's axis limits.
void StimulusStep(const TTrace& trace, double& x, int rate) {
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

}  // namespace

template <class TTable, class TFace>
TTraceLimitEdit<TTable, TFace>::TTraceLimitEdit(QWidget* parent)
    : TBottomPanelFrame(parent, TLimitEditKind<TTable>::FrameWidth, 154) {
  TEmiStringGrid* g = Grid();
  const int columns = FirstValueColumn + static_cast<int>(std::size(TLimitEditKind<TTable>::Values));
  g->SetColCount(columns);
  for (int c = 0; c < columns; ++c) g->SetColWidths(c, ColumnWidths[c]);
  ShowTable(nullptr);
}

template <class TTable, class TFace>
TTable* TTraceLimitEdit<TTable, TFace>::Table() const {
  return Trace ? TLimitEditKind<TTable>::Of(*Trace) : nullptr;
}

template <class TTable, class TFace>
void TTraceLimitEdit<TTable, TFace>::ShowTable(TTrace* trace) {
  // Another trace's table, or rows a client or a file replaced: an edit open on the old
  // ones never reaches these, and goes.
  Trace = trace;
  TableShown();
}

template <class TTable, class TFace>
void TTraceLimitEdit<TTable, TFace>::FillGrid() {
  TEmiStringGrid& g = *Grid();
  FillRows(g, Trace, static_cast<const TTable*>(Table()));
  // Header texts after the row number's column, translated.
  std::vector<std::string> titles = {"Type", "Begin Stimulus", "End Stimulus"};
  for (const auto& value : TLimitEditKind<TTable>::Values) titles.push_back(value.Title);
  for (std::size_t c = 0; c < titles.size(); ++c) g.SetCells(static_cast<int>(c) + 1, 0, Tr(titles[c]));
}

template <class TTable, class TFace>
const void* TTraceLimitEdit<TTable, TFace>::TableObject() const {
  return Table();
}

template <class TTable, class TFace>
TChangeStamp TTraceLimitEdit<TTable, TFace>::TableStamp() const {
  const TTable* table = Table();
  return table ? table->Stamp() : TChangeStamp{};
}

// The stimulus columns show the trace's axis unit, the value columns its value unit.
template <class TTable, class TFace>
std::string TTraceLimitEdit<TTable, TFace>::GridShape() const {
  return Trace ? Trace->GetAxisUnitText() + '\n' + Trace->GetValueUnitText() : std::string();
}

// A limit typed for one format or domain is a limit on another quantity in the next, even
// where both show the same unit text (Real and Imag, SWR and Lin Mag).
template <class TTable, class TFace>
TEditMeaning TTraceLimitEdit<TTable, TFace>::CellMeaning() const {
  TEditMeaning meaning = TBottomPanelFrame::CellMeaning();
  if (Trace) meaning << Trace << Trace->SetUpGeneration() << Trace->FormatType << Trace->Transform;
  return meaning;
}

template <class TTable, class TFace>
int TTraceLimitEdit<TTable, TFace>::TableRows() const {
  const TTable* table = Table();
  return table ? table->Count() : 0;
}

template <class TTable, class TFace>
std::uint64_t TTraceLimitEdit<TTable, TFace>::HeadPrint() const {
  return (TRowPrint(-1) << TableRows()).Value();
}

template <class TTable, class TFace>
std::uint64_t TTraceLimitEdit<TTable, TFace>::RowPrint(int row) const {
  const TTable& table = *Table();
  TRowPrint print(row);
  print << static_cast<double>(table.GetType(row)) << table.GetStimulusBeg(row) << table.GetStimulusEnd(row);
  for (const auto& value : TLimitEditKind<TTable>::Values) print << (table.*value.Get)(row);
  return print.Value();
}

template <class TTable, class TFace>
QWidget* TTraceLimitEdit<TTable, TFace>::OpenCellEditor() {
  using Kind = TLimitEditKind<TTable>;
  TTrace* trace = Trace;
  TTable* table = Table();
  const int col = Grid()->Col();
  const int valueColumns = static_cast<int>(std::size(Kind::Values));
  if (!table || col < 1 || col >= FirstValueColumn + valueColumns) return nullptr;
  const int row = EditedRow(*table, GetSelectedRow());
  if (row < 0) return nullptr;
  const auto alive = [this, trace, table, row] { return Trace == trace && Table() == table && row < table->Count(); };
  if (col == 1) {
    // The type list's items: each translated word between one blank and two.
    const std::vector<std::string> words = Kind::TypeWords();
    std::vector<std::string> items;
    for (const std::string& w : words) items.push_back(" " + Tr(w) + "  ");
    const int types = static_cast<int>(words.size());
    return OpenChoiceList(row, items, static_cast<int>(table->GetType(row)), [alive, table, row, types](int index) {
      if (alive() && index >= 0 && index < types) Kind::SetType(*table, row, index);
    });
  }
  if (col < FirstValueColumn) {
    const bool time = trace->AxisKind == AxisKind::Time;
    TStimulusCell cell = StimulusCell(table, row, col);
    return OpenNumberEditor(
        row, alive, std::move(cell.Get), std::move(cell.Set),
        [trace](double& x, int rate) { StimulusStep(*trace, x, rate); }, true, false, !time);
  }
  const auto get = Kind::Values[col - FirstValueColumn].Get;
  const auto set = Kind::Values[col - FirstValueColumn].Set;
  return OpenNumberEditor(
      row, alive, [table, row, get] { return (table->*get)(row); }, [table, row, set](double x) { (table->*set)(row, x); },
      [trace](double& x, int rate) { trace->StepValue(x, rate); }, true, false, false);
}

template <class TTable, class TFace>
void TTraceLimitEdit<TTable, TFace>::AfterSelect() {
  if (this->OnSelect) this->OnSelect(this);
}

template class TTraceLimitEdit<TLimitLine, ILimitEdit>;
template class TTraceLimitEdit<TRippleLimit, IRippleLimitEdit>;
