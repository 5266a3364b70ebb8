// The delete keys of the bottom panel's limit, ripple and loss tables follow the row the
// operator clicked or moved to: a table row can be deleted, the empty row after the table
// cannot.

#include "calibration/CalData.h"
#include "traces/Trace.h"
#include "ui/model/Main.h"
#include "ui/model/softkeys/KeyWriter.h"
#include "ui/model/softkeys/SoftKeys.h"

namespace {

// `rows` counts the table's rows; nothing without the keys or the editor.
template <class Editor>
void SyncDeleteKey(ISoftKeys* keys, KeyId deleteKey, const Editor* editor, int rows) {
  if (keys && editor) keys->SetEnabled(deleteKey, IsTableRow(editor->GetSelectedRow(), rows));
}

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
  const TTrace* trace = ActiveTrace();
  const int segments = trace && trace->LimitLine ? trace->LimitLine->Count() : 0;
  SyncDeleteKey(FrameKeys(), KeyId::btLimitDelete, Sender, segments);
}

void TMain::SyncRippleEditKeys(IRippleLimitEdit* Sender) {
  const TTrace* trace = ActiveTrace();
  const int bands = trace && trace->RippleLimit ? trace->RippleLimit->Count() : 0;
  SyncDeleteKey(FrameKeys(), KeyId::btRippleLimitDelete, Sender, bands);
}

void TMain::SyncLossEditKeys(ILossCompenEdit* Sender) {
  const TCalData* data = ActiveCalData();
  const TLossCompen* loss = data ? data->PowerCalLossTable() : nullptr;
  SyncDeleteKey(FrameKeys(), KeyId::btLossCompenDelete, Sender, loss ? loss->Count() : 0);
}
