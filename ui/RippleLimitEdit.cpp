/*
 * Lists the ripple limit bands of a trace in a grid and opens the editor that suits the selected
 * cell. ShowTable sets the trace, and Table looks its limit table up afresh on each call. The
 * editors hold the trace, table and row they opened on, with a check that these are still the ones
 * shown.
 */
#include "ui/RippleLimitEdit.h"

#include "traces/RippleLimit.h"
#include "ui/LimitEditShared.h"

using namespace limit_edit;

TRippleLimitEdit::TRippleLimitEdit(QWidget* parent) : TBottomPanelFrame(parent, 574, 154) {
  TEmiStringGrid* g = Grid();
  g->SetColCount(5);
  const int widths[] = {30, 60, 159, 159, 130};
  for (int c = 0; c < 5; ++c) g->SetColWidths(c, widths[c]);
  ShowTable(nullptr);
}

TRippleLimit* TRippleLimitEdit::Table() const { return Trace ? Trace->RippleLimit.get() : nullptr; }

void TRippleLimitEdit::ShowTable(TTrace* trace) {
  Trace = trace;
  TEmiStringGrid& g = *Grid();
  const TRippleLimit* table = Table();
  FillRows(g, trace, table, [table](int i) { return std::vector<double>{table->GetValue(i)}; });
  FillHeader(g, {Tr("Type"), Tr("Begin Stimulus"), Tr("End Stimulus"), Tr("Ripple Limit")});
}

QWidget* TRippleLimitEdit::OpenCellEditor() {
  TTrace* trace = Trace;
  TRippleLimit* table = Table();
  const int col = Grid()->Col();
  // Column 0 has no editor.
  if (!table || col < 1 || col > 4) return nullptr;
  // A full table adds no band, and then no editor opens.
  const int row = EditedRow(*table, GetSelectedRow(), [table](int i) { table->InsertBand(i); });
  if (row < 0) return nullptr;
  // The pointers are compared first, so the old table is not asked for its count once another has
  // replaced it.
  const auto alive = [this, trace, table, row] { return Trace == trace && Table() == table && row < table->Count(); };
  if (col == 1)
    return OpenChoiceList(TypeItems({Tr("OFF"), Tr("ON")}), static_cast<int>(table->GetType(row)),
                          [alive, table, row](int index) {
                            // The index becomes the enum value, so only 0 (OFF) and 1 (ON) may
                            // pass; a list with nothing chosen could give -1.
                            if (alive() && index >= 0 && index <= 1)
                              table->SetType(row, static_cast<TRippleLimitType>(index));
                          });
  // A time axis turns off the last flag of the stimulus editor.
  const bool time = trace->AxisKind == AxisKind::Time;
  const auto stimulus = [trace](double& x, int rate) { StimulusStep(*trace, x, rate); };
  switch (col) {
    case 2:
    case 3: {
      TStimulusCell cell = StimulusCell(table, row, col);
      return OpenNumberEditor(alive, std::move(cell.Get), std::move(cell.Set), stimulus, true, false, !time);
    }
    default:
      return OpenNumberEditor(
          alive, [table, row] { return table->GetValue(row); }, [table, row](double x) { table->SetValue(row, x); },
          [trace](double& x, int rate) { trace->StepValue(x, rate); }, true, false, false);
  }
}

void TRippleLimitEdit::AfterClick() {
  if (OnSelect) OnSelect(this);
}
