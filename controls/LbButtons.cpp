/*
 * Turns mouse, keyboard and shortcut input into clicks for two kinds of button and paints both
 * from one face description. The speed button goes down on the press and clicks on the release,
 * and it skips the repaint when most of its properties are set to the value they have. In
 * TLbButton each input route first sets FPressed and then calls Click, which does nothing without
 * it and clears it before the handler runs. TLbButton also filters the key events of its window,
 * so that it can answer Enter and Esc without having the focus.
 */
#include "controls/LbButtons.h"

#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QShortcutEvent>

#include "controls/ButtonWidgetPaint.h"

namespace {

// Shared by all buttons. A change affects later calls of TLbSpeedButton::SetStyle; styles already
// stored stay as they are.
int DepthOverride = 0;

// The caption's accelerator ("&S" of "&Save"), or an empty sequence.
QKeySequence Accelerator(const std::string& caption) { return QKeySequence::mnemonic(QString::fromStdString(caption)); }

void PopupAtBottomLeft(QWidget* w, QMenu* menu) {
  // popup returns at once, so the caller goes on while the menu is open. It takes screen
  // coordinates, hence mapToGlobal.
  if (menu) menu->popup(w->mapToGlobal(QPoint(0, w->height())));
}

// A button without a parent has nothing to ask and counts as showing.
bool ParentShowing(const QWidget* w) { return w->parentWidget() == nullptr || w->parentWidget()->isVisible(); }

// The face as both buttons have it; each sets its own state (down, hot, enabled) and its
// spacing and margin.
template <class Button>
TLbButtonFace LbFaceOf(const Button& b) {
  TLbButtonFace face;
  face.Width = b.width();
  face.Height = b.height();
  face.NumGlyphs = b.NumGlyphs();
  face.Glyph = b.Glyph();
  face.Flat = b.Flat();
  face.WordWrap = b.WordWrap();
  // Read anew for each paint, so the arrow goes with the menu, also when the menu was deleted and
  // the QPointer became null.
  face.DropDownArrow = b.PopupMenu() != nullptr;
  face.Style = b.Style();
  face.Color = b.Color();
  face.ColorWhenDown = b.ColorWhenDown();
  face.HotTrackColor = b.HotTrackColor();
  face.LightColor = b.LightColor();
  face.ShadowColor = b.ShadowColor();
  face.Font = b.Font();
  face.Layout = b.Layout();
  face.Caption = b.Caption();
  face.Alignment = b.Alignment();
  return face;
}

}  // namespace

int LbDisplayDepth() {
  if (DepthOverride > 0) return DepthOverride;
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Without a screen 32 is assumed, which is above the limit of 8 in SetStyle, so styles are kept.
  return screen ? screen->depth() : 32;
}

void SetLbDisplayDepth(int bitsPerPixel) { DepthOverride = bitsPerPixel > 0 ? bitsPerPixel : 0; }

// ---------------------------------------------------------------------------------------
// TLbSpeedButton

TLbSpeedButton::TLbSpeedButton(QWidget* parent) : QWidget(parent) {
  resize(100, 23);
  setFocusPolicy(Qt::NoFocus);
}

// Counts requests, not paints: Qt may merge several update calls into one paint, while repaint
// paints before it returns.
void TLbSpeedButton::Repaint(bool now) {
  ++FRepaintCount;
  if (now)
    repaint();
  else
    update();
}

void TLbSpeedButton::SetAlignment(TAlignment value) {
  if (StoreChanged(FAlignment, value)) Repaint();
}
void TLbSpeedButton::SetCaption(const std::string& value) {
  if (!StoreChanged(FCaption, value)) return;
  // The old accelerator is released first, or it would go on triggering the button. From "&Save"
  // to "&Open" the key changes from Alt+S to Alt+O; a caption without one leaves FShortcut 0.
  if (FShortcut != 0) releaseShortcut(FShortcut);
  const QKeySequence key = Accelerator(FCaption);
  FShortcut = key.isEmpty() ? 0 : grabShortcut(key);
  Repaint();
}
void TLbSpeedButton::SetColor(TColor value) {
  if (StoreChanged(FColor, value)) Repaint();
}
void TLbSpeedButton::SetColorWhenDown(TColor value) {
  if (StoreChanged(FColorWhenDown, value)) Repaint();
}
void TLbSpeedButton::SetFlat(bool value) {
  if (StoreChanged(FFlat, value)) Repaint();
}
void TLbSpeedButton::SetWordWrap(bool value) {
  if (StoreChanged(FWordWrap, value)) Repaint();
}
void TLbSpeedButton::SetGlyph(const TBitmap* value) {
  FGlyph = value ? *value : TBitmap();
  // Written directly instead of through SetNumGlyphs, so that the change asks for one repaint and
  // not two.
  if (!value) FNumGlyphs = 0;
  Repaint();
}
// Joining a group leaves every Down as it is; the others are released when a button of the group
// next changes to down.
void TLbSpeedButton::SetGroupIndex(int value) {
  if (StoreChanged(FGroupIndex, value)) Repaint();
}
void TLbSpeedButton::SetHotTrackColor(TColor value) {
  if (StoreChanged(FHotTrackColor, value)) Repaint();
}
void TLbSpeedButton::SetLayout(TLbSpeedButtonLayout value) {
  if (StoreChanged(FLayout, value)) Repaint();
}
void TLbSpeedButton::SetLightColor(TColor value) {
  if (StoreChanged(FLightColor, value)) Repaint();
}
void TLbSpeedButton::SetNumGlyphs(int value) {
  if (StoreChanged(FNumGlyphs, value)) Repaint();
}
void TLbSpeedButton::SetShadowColor(TColor value) {
  if (StoreChanged(FShadowColor, value)) Repaint();
}
void TLbSpeedButton::SetTransparent(bool value) {
  if (StoreChanged(FTransparent, value)) Repaint();
}
void TLbSpeedButton::SetSpacing(int value) {
  if (StoreChanged(FSpacing, value)) Repaint();
}
void TLbSpeedButton::SetMargin(int value) {
  if (StoreChanged(FMargin, value)) Repaint();
}
void TLbSpeedButton::SetFont(const TFont& value) {
  if (StoreChanged(FFont, value)) Repaint();
}
void TLbSpeedButton::SetPopupMenu(QMenu* value) {
  FPopupMenu = value;
  Repaint();
}

void TLbSpeedButton::SetDown(bool value) {
  // The new state is stored before the siblings are visited, and they are called with false, which
  // skips the loop, so the calls cannot run in circles. With A down in group 1, pressing B stores
  // B as down and then releases A; a third button that is already up returns here without a
  // repaint.
  if (!StoreChanged(FDown, value)) return;
  if (value && FGroupIndex != 0 && parentWidget()) {
    for (QObject* child : parentWidget()->children()) {
      auto* other = dynamic_cast<TLbSpeedButton*>(child);
      if (other && other != this && other->FGroupIndex == FGroupIndex) other->SetDown(false);
    }
  }
  Repaint();
}

void TLbSpeedButton::SetStyle(TLbSpeedButtonStyle value) {
  // Lowered before the comparison, so asking for bsModern on an 8-bit display changes nothing and
  // asks no repaint when the button is bsNormal already.
  if (LbDisplayDepth() <= 8) value = TLbSpeedButtonStyle::bsNormal;
  if (StoreChanged(FStyle, value)) Repaint();
}

void TLbSpeedButton::SetColorStyle(TLbColorStyle value) {
  if (value == lcsCustom) return;
  bool modern = false;
  // The preset fills the fields directly, past the setters, so one repaint covers all of them.
  GetPreDefinedColors(value, FColor, FLightColor, FShadowColor, FColorWhenDown, FHotTrackColor, FFlat, modern);
  // Straight, without the depth test: a preset says what it looks like.
  FStyle = modern ? TLbSpeedButtonStyle::bsModern : TLbSpeedButtonStyle::bsNormal;
  Repaint();
}

void TLbSpeedButton::Click() {
  PopupAtBottomLeft(this, FPopupMenu);
  if (OnClick) OnClick(this);
}

bool TLbSpeedButton::event(QEvent* e) {
  if (e->type() == QEvent::Shortcut) {
    if (isEnabled() && isVisible() && ParentShowing(this)) {
      // The press is only shown: FDown is set past SetDown, so the group's other buttons stay as
      // they are. Both repaints are immediate, because a queued one would run after FDown is
      // restored and the pressed look would not appear.
      const bool down = FDown;
      FDown = true;
      Repaint(true);
      Click();
      FDown = down;
      Repaint(true);
    }
    // The shortcut counts as handled even when the button is disabled or hidden.
    return true;
  }
  return QWidget::event(e);
}

void TLbSpeedButton::paintEvent(QPaintEvent*) {
  PaintOffscreen(this, [this](TCanvas& canvas) {
    TLbButtonFace face = LbFaceOf(*this);
    face.Down = FDown;
    face.Hot = FMouseInside;
    face.Enabled = isEnabled();
    face.Spacing = FSpacing;
    face.Margin = FMargin;
    LbPaintButton(canvas, face);
  });
}

void TLbSpeedButton::mousePressEvent(QMouseEvent* e) {
  QWidget::mousePressEvent(e);
  // A graphic control: the press is the button's alone. Passed on, it would reach the
  // widget underneath, whose own press may take the keyboard from the edit the button
  // serves (a page's press gives its title key the keyboard).
  e->accept();
  const QPoint p = e->position().toPoint();
  if (OnMouseDown) OnMouseDown(this, e->button(), p.x(), p.y());
  if (e->button() != Qt::LeftButton) return;
  // Remembers that the press began here; a release without it is no click.
  FHeld = true;
  // A press puts the button down, unless it is grouped and down already. Then it comes up if
  // AllowAllUp is set and otherwise stays down, so the group keeps its choice.
  if (FGroupIndex == 0 || !FDown)
    SetDown(true);
  else if (AllowAllUp)
    SetDown(false);
}

void TLbSpeedButton::mouseMoveEvent(QMouseEvent* e) {
  QWidget::mouseMoveEvent(e);
  const QPoint p = e->position().toPoint();
  // Only the left button is reported; a move with just the right one held arrives as NoButton.
  if (OnMouseMove) OnMouseMove(this, e->buttons() & Qt::LeftButton ? Qt::LeftButton : Qt::NoButton, p.x(), p.y());
}

void TLbSpeedButton::mouseReleaseEvent(QMouseEvent* e) {
  QWidget::mouseReleaseEvent(e);
  const QPoint p = e->position().toPoint();
  // Decided before FHeld is cleared. A press that is dragged off the button and released there
  // gives no click, but OnMouseUp still runs.
  const bool click = e->button() == Qt::LeftButton && FHeld && rect().contains(p);
  if (e->button() == Qt::LeftButton) FHeld = false;
  // OnClick and OnMouseUp may each delete the button, so it is tested after both.
  QPointer<TLbSpeedButton> alive(this);
  if (click) Click();
  if (!alive) return;
  if (OnMouseUp) OnMouseUp(this, e->button(), p.x(), p.y());
  if (!alive) return;
  // An ungrouped button comes up only after its handlers, which therefore still see it down. A
  // grouped one keeps the state the press gave it.
  if (e->button() == Qt::LeftButton && FGroupIndex == 0) SetDown(false);
}

void TLbSpeedButton::enterEvent(QEnterEvent* e) {
  QWidget::enterEvent(e);
  FMouseInside = true;
  // An opaque button shows its hot look at once; a transparent one queues the repaint.
  Repaint(!FTransparent);
  if (OnMouseEnter) OnMouseEnter(this);
}

void TLbSpeedButton::leaveEvent(QEvent* e) {
  QWidget::leaveEvent(e);
  FMouseInside = false;
  Repaint(!FTransparent);
  if (OnMouseExit) OnMouseExit(this);
}

// ---------------------------------------------------------------------------------------
// TLbButton

namespace {

// What a kind sets: the name LbPicture looks up, the caption and the dialog result, where 0 leaves
// the dialog open. The rows must keep the order of TLbButtonKind, since SetKind finds them by
// position.
struct TKindRow {
  const char* Picture;
  const char* Caption;
  int ModalResult;
};

// bkCustom has no row.
const TKindRow KindRows[] = {
    {"LBOK", "OK", 1},           {"LBCANCEL", "Abbrechen", 2}, {"LBHELP", "Hilfe", 0},
    {"LBYES", "Ja", 6},          {"LBNO", "Nein", 7},          {"LBCLOSE", "Schließen", 0},
    {"LBABORT", "Abbrechen", 3}, {"LBRETRY", "Wiederholen", 4}, {"LBIGNORE", "Ignorieren", 5},
    {"LBALL", "Alle", 8},
};

}  // namespace

TLbButton::TLbButton(QWidget* parent) : QWidget(parent) {
  resize(100, 23);
  setFocusPolicy(Qt::StrongFocus);
  // Without a parent the button is its own window and nothing is watched yet; ParentChange and
  // Show call this again.
  WatchWindow();
}

// Like the other setters of this class it does not compare with the old value; update only queues
// a paint, and Qt merges repeated requests.
void TLbButton::SetAlignment(TAlignment value) {
  FAlignment = value;
  update();
}
void TLbButton::SetShadowColor(TColor value) {
  FShadowColor = value;
  update();
}
void TLbButton::SetCaption(const std::string& value) {
  FCaption = value;
  if (FShortcut != 0) releaseShortcut(FShortcut);
  const QKeySequence key = Accelerator(FCaption);
  FShortcut = key.isEmpty() ? 0 : grabShortcut(key);
  update();
}
void TLbButton::SetColor(TColor value) {
  FColor = value;
  update();
}
void TLbButton::SetColorWhenDown(TColor value) {
  FColorWhenDown = value;
  update();
}
// QWidget's own enabled state is not touched, so a button disabled here still receives input
// events and each route has to test FEnabled.
void TLbButton::SetEnabled(bool value) {
  FEnabled = value;
  update();
}
void TLbButton::SetFlat(bool value) {
  FFlat = value;
  update();
}
void TLbButton::SetWordWrap(bool value) {
  FWordWrap = value;
  update();
}
void TLbButton::SetGlyph(const TBitmap* value) {
  FGlyph = value ? *value : TBitmap();
  if (!value) FNumGlyphs = 0;
  FKind = bkCustom;
  update();
}
void TLbButton::SetHotTrackColor(TColor value) {
  FHotTrackColor = value;
  update();
}
void TLbButton::SetKind(TLbButtonKind value) {
  FKind = value;
  if (value != bkCustom && value <= bkAll) {
    // bkCustom has no row, so the index is one less than the kind: value 1 reads KindRows[0], with
    // caption "OK" and result 1.
    const TKindRow& row = KindRows[value - 1];
    FNumGlyphs = 2;
    // Picture and result go straight into the fields, because SetGlyph and SetModalResult would
    // set the kind back to bkCustom.
    FGlyph = LbPicture(row.Picture);
    SetCaption(row.Caption);
    FModalResult = row.ModalResult;
  }
  update();
}
void TLbButton::SetLayout(TLbButtonLayout value) {
  FLayout = value;
  update();
}
void TLbButton::SetLightColor(TColor value) {
  FLightColor = value;
  update();
}
void TLbButton::SetModalResult(int value) {
  FModalResult = value;
  FKind = bkCustom;
  update();
}
void TLbButton::SetNumGlyphs(int value) {
  FNumGlyphs = value;
  update();
}
void TLbButton::SetColorStyle(TLbColorStyle value) {
  if (value == lcsCustom) return;
  bool modern = false;
  GetPreDefinedColors(value, FColor, FLightColor, FShadowColor, FColorWhenDown, FHotTrackColor, FFlat, modern);
  FStyle = modern ? TLbButtonStyle::bsModern : TLbButtonStyle::bsNormal;
  update();
}
void TLbButton::SetStyle(TLbButtonStyle value) {
  FStyle = value;
  update();
}
void TLbButton::SetDefault(bool value) {
  FDefault = value;
  update();
}
void TLbButton::SetCancel(bool value) {
  FCancel = value;
  update();
}
void TLbButton::SetFont(const TFont& value) {
  FFont = value;
  update();
}
void TLbButton::SetPopupMenu(QMenu* value) {
  FPopupMenu = value;
  update();
}

void TLbButton::Click() {
  if (!isVisible() || !FEnabled || !FPressed) return;
  // Cleared before OnClick, so a further Click from within the handler, without a new press, does
  // nothing.
  FPressed = false;
  update();
  QPointer<TLbButton> alive(this);
  if (OnClick) OnClick(this);
  if (!alive) return;
  if (FModalResult != 0) {
    // Only a QDialog takes the result; in any other window it has no effect. Closing may delete
    // the button too, hence the second test of alive.
    if (auto* dialog = qobject_cast<QDialog*>(window())) dialog->done(FModalResult);
  }
  if (alive) PopupAtBottomLeft(this, FPopupMenu);
}

// Moves the event filter to the window the button is in now. It can be called any number of times,
// since an unchanged window returns at once.
void TLbButton::WatchWindow() {
  QWidget* top = window();
  if (top == FWatched) return;
  if (FWatched) FWatched->removeEventFilter(this);
  FWatched = top != this ? top : nullptr;
  if (FWatched) FWatched->installEventFilter(this);
}

bool TLbButton::eventFilter(QObject* watched, QEvent* e) {
  // Enter and Esc that no control of the window took are the dialog's keys.
  if (watched == FWatched && e->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(e);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // Esc counts only without modifiers, Enter with any.
    const bool esc = key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier;
    if ((enter && FDefault) || (esc && FCancel && isVisible() && FEnabled)) {
      // Click requires a pressed button, so the key stands in for the press. Returning true then
      // keeps the key from the window itself.
      FPressed = true;
      update();
      Click();
      return true;
    }
    if (enter || esc) {
      // The key was not for this button; a press still pending is dropped, so its later release
      // does not click.
      FPressed = false;
      update();
    }
  }
  return QWidget::eventFilter(watched, e);
}

bool TLbButton::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::ParentChange:
    // Show is needed besides ParentChange: when an ancestor moves to another window, the button's
    // own parent stays the same.
    case QEvent::Show:
      WatchWindow();
      break;
    case QEvent::Shortcut:
      if (isVisible() && FEnabled && ParentShowing(this)) {
        FPressed = true;
        Click();
      }
      return true;
    default:
      break;
  }
  return QWidget::event(e);
}

void TLbButton::paintEvent(QPaintEvent*) {
  PaintOffscreen(this, [this](TCanvas& canvas) {
    TLbButtonFace face = LbFaceOf(*this);
    face.Down = FPressed;
    // The focus also gives the hot look, which shows keyboard users where they are.
    face.Hot = FMouseInside || hasFocus();
    face.Enabled = FEnabled;
    face.Spacing = 4;
    face.Margin = 4;
    LbPaintButton(canvas, face);
  });
}

void TLbButton::mousePressEvent(QMouseEvent* e) {
  QWidget::mousePressEvent(e);
  if (e->button() != Qt::LeftButton || !FEnabled) return;
  FPressed = true;
  setFocus(Qt::MouseFocusReason);
  update();
}

void TLbButton::mouseReleaseEvent(QMouseEvent* e) {
  QWidget::mouseReleaseEvent(e);
  if (e->button() != Qt::LeftButton) return;
  QPointer<TLbButton> alive(this);
  // Click tests FPressed itself, so a release whose press went elsewhere does nothing. Released
  // outside, the button just comes up.
  if (rect().contains(e->position().toPoint())) Click();
  if (!alive) return;
  FPressed = false;
  update();
}

void TLbButton::keyPressEvent(QKeyEvent* e) {
  const int k = e->key();
  // Holding the key presses once, as auto-repeats go to the base class. The first press is not
  // passed on, so a focused button takes Enter before the window's default button sees it.
  if ((k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Space) && !e->isAutoRepeat()) {
    if (FEnabled) FPressed = true;
    update();
    return;
  }
  QWidget::keyPressEvent(e);
}

void TLbButton::keyReleaseEvent(QKeyEvent* e) {
  const int k = e->key();
  if ((k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Space) && !e->isAutoRepeat()) {
    // The click comes on the release, as with the mouse, and needs the press to have reached this
    // button.
    Click();
    update();
    return;
  }
  QWidget::keyReleaseEvent(e);
}

void TLbButton::enterEvent(QEnterEvent* e) {
  QWidget::enterEvent(e);
  FMouseInside = true;
  update();
  if (OnMouseEnter) OnMouseEnter(this);
}

void TLbButton::leaveEvent(QEvent* e) {
  QWidget::leaveEvent(e);
  FMouseInside = false;
  update();
  if (OnMouseExit) OnMouseExit(this);
}

void TLbButton::focusInEvent(QFocusEvent* e) {
  QWidget::focusInEvent(e);
  // The hot look depends on the focus, so gaining or losing it needs a repaint.
  update();
}

void TLbButton::focusOutEvent(QFocusEvent* e) {
  QWidget::focusOutEvent(e);
  update();
}
