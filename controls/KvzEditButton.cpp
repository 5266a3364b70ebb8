/*
 * Opens an editor over a key's value line and tracks it until it ends. A click runs the key's own
 * click, then BeginEdit, which gets the place from EditBox, creates the editor on the key's parent
 * and passes it to Adopt. The editor's OnEnd leads to Notification, which forgets it; a click
 * while it is open closes it instead.
 */
#include "controls/KvzEditButton.h"

#include <QImage>
#include <QPainter>

#include "controls/QPainterCanvas.h"

namespace {

constexpr TColor EditorWhite = 0xFFFFFF;

}  // namespace

TKvzCustomEdit::TKvzCustomEdit(QWidget* parent) : TKvzSpeedButton(parent) {}

TKvzCustomEdit::~TKvzCustomEdit() {
  // The parent widget may have deleted the editor already, which leaves FEditor null. OnEnd
  // captures this key, so it is unhooked before the delete.
  if (FEditor) {
    FEditor->OnEnd = nullptr;
    delete FEditor.data();
  }
}

void TKvzCustomEdit::Click() {
  if (FEditor) {
    FEditor->Close(true);
  } else if (!FSwallowClick) {
    // The key's own click may delete the key; BeginEdit must not run then.
    QPointer<TKvzCustomEdit> alive(this);
    TKvzSpeedButton::Click();
    if (!alive) return;
    BeginEdit();
  }
  FSwallowClick = false;
}

void TKvzCustomEdit::Execute() {
  if (!FEditor) {
    if (auto* page = dynamic_cast<TKvzButtonBar*>(parentWidget())) page->SetTopmost(true);
    SetSelected(true);
  }
  if (isEnabled()) Click();
}

void TKvzCustomEdit::Notification(TInplacedEdit* ending) {
  if (ending != FEditor) return;
  FEditor = nullptr;
  if (Pressed()) FSwallowClick = true;
}

void TKvzCustomEdit::Adopt(TInplacedEdit* editor) {
  FEditor = editor;
  editor->OnEnd = [this](TInplacedEdit* ending) { Notification(ending); };
  if (MeaningOfEdit) editor->BindMeaning(MeaningOfEdit);
}

TRect TKvzCustomEdit::EditBox() const {
  // Laid out as the face painter lays out the value line, from the key's state now, so a
  // key that was not painted since a change still opens over its box.
  const TKvzFaceBand band = KvzFaceBand(Break(), BreakHide(), height());
  if (width() <= 0 || band.FaceHeight <= 0) return {};
  QImage scratch(width(), band.FaceHeight, QImage::Format_RGB32);
  QPainter painter(&scratch);
  TQPainterCanvas canvas(painter);
  // An empty value is measured as "0", so the painter still has a value line to lay out.
  const std::string value = SubCaption().empty() ? std::string("0") : SubCaption();
  const TRect box = KvzPaintButton(canvas, width(), band.FaceHeight, NumGlyphs(), Glyph(), false, isEnabled(), WordWrap(),
                                   Link() != nullptr, false, Style(), Selected() ? SelectColor() : Color(), Font(),
                                   DisplayCaption(), value, Margin(), Spacing(), Checked(), RadioItem());
  return OffsetRect(box, 0, band.FaceTop);
}

void TKvzEditButton::BeginEdit() {
  if (Editor() || !parentWidget()) return;
  const TRect box = EditBox();
  // A box from 10 to 50 gives an editor that starts at 8 with width 42 and so ends at 50.
  Adopt(new TInplacedEdit(parentWidget(), x() + box.Left - 2, y() + box.Top - 2, box.Right - box.Left + 2,
                          box.Bottom - box.Top + 2, UseSufficses, DelayedIncrement, OnGetValue, OnSetValue,
                          OnIncrement, BigValue));
}

void TKvzTextButton::BeginEdit() {
  if (Editor() || !parentWidget()) return;
  const TRect box = EditBox();
  // The empty box of a key without area would give a size of -2; it is held at 0.
  Adopt(new TInplacedEdit(parentWidget(), x() + box.Left, y() + box.Top, std::max(box.Right - box.Left - 2, 0),
                          std::max(box.Bottom - box.Top - 2, 0), EditorWhite, SubCaption(), "", edNone, OnSetText, OnEnter,
                          OnExit));
}
