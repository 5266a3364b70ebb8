/*
 * Gives key handlers their view of the main window: each lookup reads the model at the moment of
 * the call, so a handler gets the current active object or null. The bottom-panel calls first turn
 * an editor name into the main window's editor pointer, then act on it.
 */
#include "ui/model/keys/KeyContext.h"

#include "display/model/View.h"
#include "platform/OperatorNotifier.h"
#include "ui/model/BottomPanel.h"
#include "ui/model/Main.h"

KeyContext::KeyContext(TMain& main, ISoftKeys& keys, TServiceMode mode) : Main(main), Keys(keys), Lookup(mode) {}

TView* KeyContext::ActiveView() const {
  const int index = Main.ActiveViewIndex;
  // The range test comes before the cast because a negative index would become a huge unsigned
  // one.
  return index >= 0 && index < TMain::ViewCount ? Main.Views[static_cast<std::size_t>(index)] : nullptr;
}

TChannel* KeyContext::ActiveChannel() const { return Main.ActiveChannel(); }
TTrace* KeyContext::ActiveTrace() const { return Main.ActiveTrace(); }
TScanRange* KeyContext::ActiveScanRange() const { return Main.ActiveScanRange(); }

int KeyContext::PositionOn(PageId page, KeyId key) const {
  // The index range is checked first, so an id that stands for no key never reaches the catalogue
  // lookups.
  if (Index(key) < 0 || Index(key) >= KeyCount || PageOf(key) != page) return -1;
  return PositionOf(key);
}

void KeyContext::ShowMessage(const std::string& text) const { ShowOperatorMessage(text); }

bool KeyContext::AskYesNo(const std::string& caption, const std::string& text) const {
  return Main.AskYesNo(caption, text);
}

IBottomPanelEditor* KeyContext::Editor(TBottomEditor editor) const {
  switch (editor) {
    case TBottomEditor::Segments:
      return Main.SegmEdit1;
    case TBottomEditor::Limits:
      return Main.LimitEdit1;
    case TBottomEditor::RippleLimits:
      return Main.RippleLimitEdit1;
    case TBottomEditor::Losses:
      return Main.LossCompenEdit1;
  }
  // Reached only for a value outside the enumeration.
  return nullptr;
}

void KeyContext::FocusEditorGrid(TBottomEditor editor) const {
  if (IBottomPanelEditor* target = Editor(editor)) target->FocusGrid();
}

void KeyContext::ShowBottomEditor(TBottomEditor editor) const { ShowBottomPanelEditor(Main, Editor(editor)); }

void KeyContext::HideBottomEditor(TBottomEditor editor) const { HideBottomPanelEditor(Main, Editor(editor)); }
