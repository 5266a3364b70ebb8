#include "ui/LossCompenEdit.h"

#include <QFontMetrics>
#include <algorithm>

#include "calibration/CalData.h"
#include "calibration/LossCompen.h"
#include "controls/Inplaced.h"
#include "controls/QPainterCanvas.h"
#include "controls/model/Inplaced.h"
#include "core/FloatText.h"
#include "core/Lang.h"
#include "core/NumberText.h"
#include "engine/link/Device.h"
#include "platform/OperatorNotifier.h"

// The row number's column as made; wider when the numbers need it.
constexpr int LossNumberColumnWidth = 30;

TLossCompenEdit::TLossCompenEdit(QWidget* parent) : TBottomPanelFrame(parent, 444, 154) {
  TEmiStringGrid* g = Grid();
  g->SetColCount(3);
  g->SetRowCount(4);
  const int widths[] = {LossNumberColumnWidth, 155, 91};
  for (int c = 0; c < 3; ++c) g->SetColWidths(c, widths[c]);
  g->SetRowTitles({"", "1", "2", "3"});
  g->SetColTitles({"", "Frequency", "Loss", ""});
  g->Loaded();
}

TLossCompen* TLossCompenEdit::Table() const {
  return CalData ? CalData->PowerCalLossTable() : nullptr;
}

void TLossCompenEdit::ShowTable(TCalData* data) {
  // Another channel's or port's table, or points a client or a file replaced: an edit
  // open on the old ones never reaches these, and goes.
  CalData = data;
  TableShown();
}

void TLossCompenEdit::FillGrid() {
  TEmiStringGrid* g = Grid();
  TLossCompen* table = Table();
  const int n = table ? table->Count() : 0;
  g->SetRowCount(n + 2);
  for (int r = 0; r < g->RowCount(); ++r)
    for (int c = 0; c < g->ColCount(); ++c) g->SetCells(c, r, "");
  g->SetCells(1, 0, Tr("Frequency"));
  g->SetCells(2, 0, Tr("Loss"));
  const char* hz = LangText("Hz", "Гц");
  const char* db = LangText("dB", "дБ");
  for (int i = 0; i < n; ++i) {
    g->SetCells(0, i + 1, std::to_string(i + 1));
    g->SetCells(1, i + 1, Str_Mult(table->GetFrequency(i)) + hz);
    g->SetCells(2, i + 1, FormatGeneral(table->GetLoss(i), 11) + " " + db);
  }
  g->SetCells(0, n + 1, std::to_string(n + 1));
  FitNumberColumn();
}

const void* TLossCompenEdit::TableObject() const { return Table(); }

TChangeStamp TLossCompenEdit::TableStamp() const {
  const TLossCompen* table = Table();
  return table ? table->Stamp() : TChangeStamp{};
}

int TLossCompenEdit::TableRows() const {
  const TLossCompen* table = Table();
  return table ? table->Count() : 0;
}

std::uint64_t TLossCompenEdit::HeadPrint() const { return (TRowPrint(-1) << TableRows()).Value(); }

std::uint64_t TLossCompenEdit::RowPrint(int row) const {
  const TLossCompen& table = *Table();
  return (TRowPrint(row) << table.GetFrequency(row) << table.GetLoss(row)).Value();
}

void TLossCompenEdit::SetFontHeight(int pixels) {
  TBottomPanelFrame::SetFontHeight(pixels);
  FitNumberColumn();
}

// The row numbers run to the empty row's, six digits for the longest table: the column
// grows to hold them whole, beside the cell's margin of one pixel and a little room.
void TLossCompenEdit::FitNumberColumn() {
  TEmiStringGrid* g = Grid();
  const int last = std::max(g->RowCount() - 1, 1);
  const int numbers = QFontMetrics(ToQFont(g->Font())).horizontalAdvance(QString::number(last));
  g->SetColWidths(0, std::max(LossNumberColumnWidth, numbers + 4));
}

QWidget* TLossCompenEdit::OpenCellEditor() {
  TLossCompen* table = Table();
  const int col = Grid()->Col();
  if (!table || col < 1 || col > 2) return nullptr;
  int row = GetSelectedRow();
  if (row >= table->Count()) {
    if (!table->InsertPoint(table->Count() - 1)) {
      ShowOperatorMessage(TLossCompen::FullText());
      return nullptr;
    }
    // The table may have been shown anew meanwhile; the new point is the last one.
    table = Table();
    if (!table) return nullptr;
    row = table->Count() - 1;
  }
  // The editor keeps to the table and point it opened on, across a change of channel,
  // port or table size.
  const auto alive = [this, table, row] { return Table() == table && row < table->Count(); };
  if (col == 1)
    return OpenNumberEditor(
        row, alive, [table, row] { return table->GetFrequency(row); },
        [table, row](double hz) { table->SetFrequency(row, hz); },
        [](double& hz, int rate) {
          IncrementValue(hz, rate, 0, false);
          if (Device) hz = std::clamp(hz, Device->MinFrequency, Device->GetMaxFrequency());
        },
        true, false, true);
  return OpenNumberEditor(
      row, alive, [table, row] { return table->GetLoss(row); }, [table, row](double db) { table->SetLoss(row, db); },
      [](double& db, int rate) { db += 0.1 * rate; }, true, false, false);
}

void TLossCompenEdit::AfterSelect() {
  if (OnCellSelect) OnCellSelect(this);
}
