#include "ui/LimitEdit.h"

#include "traces/LimitLine.h"
#include "ui/LimitEditShared.h"

using namespace limit_edit;

TLimitEdit::TLimitEdit(QWidget* parent) : TBottomPanelFrame(parent, 700, 154) {
  TEmiStringGrid* g = Grid();
  g->SetColCount(6);
  const int widths[] = {30, 60, 159, 159, 130, 126};
  for (int c = 0; c < 6; ++c) g->SetColWidths(c, widths[c]);
  ShowTable(nullptr);
}

TLimitLine* TLimitEdit::Table() const { return Trace ? Trace->LimitLine.get() : nullptr; }

void TLimitEdit::ShowTable(TTrace* trace) {
  Trace = trace;
  TEmiStringGrid& g = *Grid();
  const TLimitLine* table = Table();
  FillRows(g, trace, table, [table](int i) {
    return std::vector<double>{table->GetResponseBeg(i), table->GetResponseEnd(i)};
  });
  FillHeader(g, {Tr("Type"), Tr("Begin Stimulus"), Tr("End Stimulus"), Tr("Begin Response"), Tr("End Response")});
}

QWidget* TLimitEdit::OpenCellEditor() {
  TTrace* trace = Trace;
  TLimitLine* table = Table();
  const int col = Grid()->Col();
  if (!table || col < 1 || col > 5) return nullptr;
  const int row = EditedRow(*table, GetSelectedRow(), [table](int i) { table->InsertSegment(i); });
  if (row < 0) return nullptr;
  const auto alive = [this, trace, table, row] { return Trace == trace && Table() == table && row < table->Count(); };
  if (col == 1)
    return OpenChoiceList(TypeItems({Tr("OFF"), Tr("MIN"), Tr("MAX")}), static_cast<int>(table->GetType(row)),
                          [alive, table, row](int index) {
                            if (alive() && index >= 0 && index <= 2) table->SetType(row, static_cast<TLimitType>(index));
                          });
  const bool time = trace->AxisKind == AxisKind::Time;
  const auto stimulus = [trace](double& x, int rate) { StimulusStep(*trace, x, rate); };
  const auto response = [trace](double& x, int rate) { trace->StepValue(x, rate); };
  switch (col) {
    case 2:
    case 3: {
      TStimulusCell cell = StimulusCell(table, row, col);
      return OpenNumberEditor(alive, std::move(cell.Get), std::move(cell.Set), stimulus, true, false, !time);
    }
    case 4:
      return OpenNumberEditor(
          alive, [table, row] { return table->GetResponseBeg(row); },
          [table, row](double x) { table->SetResponseBeg(row, x); }, response, true, false, false);
    default:
      return OpenNumberEditor(
          alive, [table, row] { return table->GetResponseEnd(row); },
          [table, row](double x) { table->SetResponseEnd(row, x); }, response, true, false, false);
  }
}

void TLimitEdit::AfterClick() {
  if (OnSelect) OnSelect(this);
}
