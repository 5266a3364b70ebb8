// The delete keys of the bottom panel's limit, ripple and loss tables follow the row the
// operator clicked: a table row can be deleted, the empty row after the table cannot.

#include "calibration/CalData.h"
#include "traces/Trace.h"
#include "ui/model/Main.h"
#include "ui/model/SoftKeys.h"

namespace {

bool IsTableRow(int row, int count) { return row >= 0 && row < count; }

}  // namespace

void TMain::InstallEditorSelectHandlers() {
  if (LimitEdit1) LimitEdit1->OnSelect = [this](ILimitEdit* sender) { SyncLimitEditKeys(sender); };
  if (RippleLimitEdit1) RippleLimitEdit1->OnSelect = [this](IRippleLimitEdit* sender) { SyncRippleEditKeys(sender); };
  if (LossCompenEdit1) LossCompenEdit1->OnCellSelect = [this](ILossCompenEdit* sender) { SyncLossEditKeys(sender); };
}

void TMain::DetachEditorSelectHandlers() {
  if (LimitEdit1) LimitEdit1->OnSelect = nullptr;
  if (RippleLimitEdit1) RippleLimitEdit1->OnSelect = nullptr;
  if (LossCompenEdit1) LossCompenEdit1->OnCellSelect = nullptr;
}

void TMain::SyncLimitEditKeys(ILimitEdit* Sender) {
  ISoftKeys* keys = Frame ? Frame->Keys() : nullptr;
  const TTrace* trace = ActiveTrace();
  if (!keys || !Sender) return;
  const int segments = trace && trace->LimitLine ? trace->LimitLine->Count() : 0;
  keys->SetEnabled(KeyId::btLimitDelete, IsTableRow(Sender->GetSelectedRow(), segments));
}

void TMain::SyncRippleEditKeys(IRippleLimitEdit* Sender) {
  ISoftKeys* keys = Frame ? Frame->Keys() : nullptr;
  const TTrace* trace = ActiveTrace();
  if (!keys || !Sender) return;
  const int bands = trace && trace->RippleLimit ? trace->RippleLimit->Count() : 0;
  keys->SetEnabled(KeyId::btRippleLimitDelete, IsTableRow(Sender->GetSelectedRow(), bands));
}

void TMain::SyncLossEditKeys(ILossCompenEdit* Sender) {
  ISoftKeys* keys = Frame ? Frame->Keys() : nullptr;
  const TCalData* data = ActiveCalData();
  if (!keys || !Sender) return;
  const TLossCompen* loss = data ? data->LossCompen[data->PowerCalPort == 1 ? 1 : 0].get() : nullptr;
  keys->SetEnabled(KeyId::btLossCompenDelete, IsTableRow(Sender->GetSelectedRow(), loss ? loss->Count() : 0));
}
