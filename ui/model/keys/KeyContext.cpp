#include "ui/model/keys/KeyContext.h"

#include "display/model/View.h"
#include "platform/OperatorNotifier.h"
#include "ui/model/Main.h"

KeyContext::KeyContext(TMain& main, ISoftKeys& keys, TServiceMode mode) : Main(main), Keys(keys), Lookup(mode) {}

TView* KeyContext::ActiveView() const {
  const int index = Main.ActiveViewIndex;
  return index >= 0 && index < TMain::ViewCount ? Main.Views[static_cast<std::size_t>(index)] : nullptr;
}

TChannel* KeyContext::ActiveChannel() const { return Main.ActiveChannel(); }
TTrace* KeyContext::ActiveTrace() const { return Main.ActiveTrace(); }
TScanRange* KeyContext::ActiveScanRange() const { return Main.ActiveScanRange(); }

int KeyContext::PositionOn(PageId page, KeyId key) const {
  if (Index(key) < 0 || Index(key) >= KeyCount || PageOf(key) != page) return -1;
  return PositionOf(key);
}

void KeyContext::ShowMessage(const std::string& text) const { ShowOperatorMessage(text); }

bool KeyContext::AskYesNo(const std::string& caption, const std::string& text) const {
  return Main.AskYesNo(caption, text);
}

void KeyContext::FocusEditorGrid(TBottomEditor editor) const {
  IBottomPanelEditor* target = nullptr;
  switch (editor) {
    case TBottomEditor::Segments:
      target = Main.SegmEdit1;
      break;
    case TBottomEditor::Limits:
      target = Main.LimitEdit1;
      break;
    case TBottomEditor::RippleLimits:
      target = Main.RippleLimitEdit1;
      break;
    case TBottomEditor::Losses:
      target = Main.LossCompenEdit1;
      break;
  }
  if (target) target->FocusGrid();
}
