/*
 * Draws the keys of a soft-key column and turns mouse and keyboard input into selections, clicks
 * and page changes. A soft key reports through OnSelect and OnChange to its page, which scrolls
 * the key into view, carries a radio choice up to the keys that link to the page, and returns the
 * focus to its title key. The title key hands key presses to the page's TopButtonKeyDown.
 * FirstIndex, VisibleCount and the hidden flags of the two scroll keys form the page's scroll
 * state, which Relayout recomputes. Loaded must run after the soft keys have become children,
 * because it lists them and wires their callbacks.
 */
#include "controls/KvzButton.h"

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <utility>

#include "controls/ButtonWidgetPaint.h"
#include "controls/Inplaced.h"
#include "controls/KvzEditButton.h"

namespace {

// Pixel height given to the title key and both scroll keys. PlaceButtons takes the title key's
// height for every soft key as well, so this also sets the row height of the column until the
// title key is resized.
constexpr int NavKeyHeight = 50;

}  // namespace

// ---------------------------------------------------------------------------------------
// TKvzButton

TKvzButton::TKvzButton(QWidget* parent) : QWidget(parent) {
  resize(100, 23);
  // The title key must accept focus, since FocusTitle parks the page's keyboard here.
  setFocusPolicy(Qt::StrongFocus);
}

void TKvzButton::SetCaption(const std::string& value) {
  FCaption = value;
  update();
}
void TKvzButton::SetSubCaption(const std::string& value) {
  FSubCaption = value;
  update();
}
void TKvzButton::SetChecked(bool value) {
  if (StoreChanged(FChecked, value)) update();
}
void TKvzButton::SetEnabled(bool value) {
  FEnabled = value;
  update();
}
void TKvzButton::SetFocusColor(TColor value) {
  FFocusColor = value;
  update();
}
void TKvzButton::SetColor(TColor value) {
  FColor = value;
  update();
}
void TKvzButton::SetGlyph(const TBitmap* value) {
  FGlyph = value ? *value : TBitmap();
  // The frames are taken to be square and side by side: a 96 by 24 picture gives 4. An empty
  // picture has height 0, so the test also avoids a division by zero. A caller with other frames
  // calls SetNumGlyphs after this, not before.
  FNumGlyphs = FGlyph.Height() > 0 ? FGlyph.Width() / FGlyph.Height() : 0;
  update();
}
void TKvzButton::SetLink(TKvzButtonBar* value) {
  FLink = value;
  update();
}
void TKvzButton::SetNumGlyphs(int value) {
  FNumGlyphs = value;
  update();
}
void TKvzButton::SetSpacing(int value) {
  if (StoreChanged(FSpacing, value)) update();
}
void TKvzButton::SetStyle(TKvzButtonStyle value) {
  FStyle = value;
  update();
}
void TKvzButton::SetWordWrap(bool value) {
  FWordWrap = value;
  update();
}
void TKvzButton::SetFont(const TFont& value) {
  FFont = value;
  update();
}

// Asks for the topmost widget at the pointer, so a key covered there by another widget, such as an
// editor lying on it, answers false.
bool TKvzButton::CursorOnButton() const { return QApplication::widgetAt(QCursor::pos()) == this; }

void TKvzButton::Click() {
  if (isHidden() || !FEnabled) return;
  // The handler runs before the linked page comes to the front, so it still sees the page
  // arrangement from before the click.
  if (OnClick) OnClick(this);
  FPressed = false;
  if (FLink) FLink->SetTopmost(true);
}

bool TKvzButton::event(QEvent* e) {
  // Tab and Backtab are the page's keys, not focus navigation.
  if (e->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(e);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      keyPressEvent(key);
      // Handled here because QWidget::event would use these keys to move the focus before
      // keyPressEvent saw them. The event is left ignored and false is returned, so Qt offers it
      // to the parent next, where TKvzButtonBar::event passes it on again.
      return false;
    }
  }
  return QWidget::event(e);
}

void TKvzButton::keyPressEvent(QKeyEvent* e) {
  if (OnKeyDown) OnKeyDown(this, e->key(), e->modifiers());
  // Passed on: the main window sees every key the page acted on.
  e->ignore();
}

void TKvzButton::paintEvent(QPaintEvent*) {
  PaintOffscreen(this, [this](TCanvas& canvas) { PaintFace(canvas); });
}

void TKvzButton::PaintFace(TCanvas& canvas) {
  // The focus colour replaces the key colour only while the widget has focus, which is why both
  // focus events ask for a repaint.
  KvzPaintButton(canvas, width(), height(), FNumGlyphs, FGlyph, FPressed, FEnabled, FWordWrap, false, FLink != nullptr,
                 FStyle, hasFocus() ? FFocusColor : FColor, FFont, FCaption, FSubCaption, 0, FSpacing, FChecked, false);
}

void TKvzButton::mousePressEvent(QMouseEvent* e) {
  QWidget::mousePressEvent(e);
  if (!FEnabled) return;
  FPressed = true;
  setFocus(Qt::MouseFocusReason);
  update();
}

void TKvzButton::mouseReleaseEvent(QMouseEvent* e) {
  QWidget::mouseReleaseEvent(e);
  // Qt sends the release to the widget that took the press even when the pointer has left it, so
  // dragging off the key before letting go cancels the click.
  if (rect().contains(e->position().toPoint())) Click();
  FPressed = false;
  update();
}

void TKvzButton::enterEvent(QEnterEvent* e) {
  QWidget::enterEvent(e);
  FMouseInside = true;
  if (OnMouseEnter) OnMouseEnter(this);
}

void TKvzButton::leaveEvent(QEvent* e) {
  QWidget::leaveEvent(e);
  FMouseInside = false;
  if (OnMouseExit) OnMouseExit(this);
}

void TKvzButton::focusInEvent(QFocusEvent* e) {
  QWidget::focusInEvent(e);
  update();
}

void TKvzButton::focusOutEvent(QFocusEvent* e) {
  QWidget::focusOutEvent(e);
  update();
}

// ---------------------------------------------------------------------------------------
// TKvzSpeedButton

TKvzSpeedButton::TKvzSpeedButton(QWidget* parent) : QWidget(parent), FSelectColor(ColorProcent(FColor, 60)) {
  // FColor is declared before FSelectColor in the class, so its default is already set when the
  // initializer derives the selected colour from it; keep that order. A later SetColor does not
  // derive it again.
  resize(100, 23);
  // A click on a soft key must not pull the keyboard away from the title key of the page.
  setFocusPolicy(Qt::NoFocus);
}

// Null when the key's parent is not a page; callers then skip whatever concerns the neighbouring
// keys.
TKvzButtonBar* TKvzSpeedButton::Page() const { return dynamic_cast<TKvzButtonBar*>(parentWidget()); }

void TKvzSpeedButton::Changed() {
  // On a listed key this is the page's ButtonChange, which may change the title key and the keys
  // of the parent page before this key repaints.
  if (OnChange) OnChange(this);
  update();
}

void TKvzSpeedButton::SetCaption(const std::string& value) {
  if (StoreChanged(FCaption, value)) Changed();
}
void TKvzSpeedButton::SetSubCaption(const std::string& value) {
  if (StoreChanged(FSubCaption, value)) Changed();
}
void TKvzSpeedButton::SetShortSubCaption(const std::string& value) {
  if (StoreChanged(FShortSubCaption, value)) Changed();
}

void TKvzSpeedButton::SetChecked(bool value) {
  // Stopping when nothing changes is what ends the recursion: checks climb to parent pages and
  // unchecks run across siblings and down into sub-pages through this same method.
  if (!StoreChanged(FChecked, value)) return;
  if (FRadioItem) {
    if (value) {
      if (TKvzButtonBar* page = Page()) {
        for (TKvzSpeedButton* other : page->Buttons) {
          // The other radio keys are cleared before Changed reports this one, so the title's
          // sub-caption is first emptied by the old choice and then filled by the new. In the
          // other order the new text would be wiped.
          if (other != this && other->RadioItem()) other->SetChecked(false);
        }
      }
    } else if (FLink) {
      // Unchecking a branch clears the choices made below it.
      for (TKvzSpeedButton* below : FLink->Buttons) {
        // Each key cleared here can have a sub-page of its own, so the clearing goes down the
        // whole branch. Keys that are not radio items keep their check.
        if (below->RadioItem()) below->SetChecked(false);
      }
    }
  }
  Changed();
}

void TKvzSpeedButton::SetSelected(bool value) {
  // Scroll keys are made unselectable, so pressing one neither takes the selection from the
  // current key nor raises OnSelect.
  if (!FSelectable) return;
  // Raised before the no-change test, so selecting the already selected key again still scrolls it
  // into view and restores the focus. FSelected is not stored yet: a relayout started by the
  // handler still finds the previous selection.
  if (value && OnSelect) OnSelect(this);
  if (!StoreChanged(FSelected, value)) return;
  if (value) {
    if (TKvzButtonBar* page = Page()) {
      for (TKvzSpeedButton* other : page->Buttons) {
        // Passing false raises no OnSelect and does not touch the siblings, so this loop cannot
        // recurse further.
        if (other != this) other->SetSelected(false);
      }
    }
  }
  update();
}

void TKvzSpeedButton::SetSelectable(bool value) {
  if (!StoreChanged(FSelectable, value)) return;
  // A key that can no longer be selected must not stay selected, because SetSelected would from
  // now on refuse to clear it.
  if (!value) FSelected = false;
  update();
}

void TKvzSpeedButton::SetBreak(TBreakType value) {
  if (StoreChanged(FBreak, value)) update();
}
void TKvzSpeedButton::SetBreakHide(TBreakType value) {
  if (StoreChanged(FBreakHide, value)) update();
}
void TKvzSpeedButton::SetBreakColor(TColor value) {
  if (StoreChanged(FBreakColor, value)) update();
}
void TKvzSpeedButton::SetColor(TColor value) {
  if (StoreChanged(FColor, value)) update();
}
void TKvzSpeedButton::SetSelectColor(TColor value) {
  if (StoreChanged(FSelectColor, value)) update();
}
void TKvzSpeedButton::SetExportSubCaption(bool value) {
  if (StoreChanged(FExportSubCaption, value)) update();
}
void TKvzSpeedButton::SetGlyph(const TBitmap* value) {
  // Unlike the title key, the frame count is not derived from the picture, so a caller setting a
  // first picture also calls SetNumGlyphs, as the page does for its scroll keys.
  FGlyph = value ? *value : TBitmap();
  if (!value) FNumGlyphs = 0;
  update();
}
void TKvzSpeedButton::SetLink(TKvzButtonBar* value) {
  if (StoreChanged(FLink, value)) update();
}
void TKvzSpeedButton::SetMargin(int value) {
  if (StoreChanged(FMargin, value)) update();
}
void TKvzSpeedButton::SetNumGlyphs(int value) {
  if (StoreChanged(FNumGlyphs, value)) update();
}
void TKvzSpeedButton::SetRadioItem(bool value) {
  if (StoreChanged(FRadioItem, value)) update();
}
void TKvzSpeedButton::SetSpacing(int value) {
  if (StoreChanged(FSpacing, value)) update();
}
void TKvzSpeedButton::SetStyle(TKvzButtonStyle value) {
  if (StoreChanged(FStyle, value)) update();
}
void TKvzSpeedButton::SetWordWrap(bool value) {
  if (StoreChanged(FWordWrap, value)) update();
}
void TKvzSpeedButton::SetFont(const TFont& value) {
  if (StoreChanged(FFont, value)) update();
}

int TKvzSpeedButton::GetOrdinal() const {
  const TKvzButtonBar* page = Page();
  if (!page) return 0;
  const auto it = std::find(page->Buttons.begin(), page->Buttons.end(), this);
  return it == page->Buttons.end() ? 0 : static_cast<int>(it - page->Buttons.begin());
}

void TKvzSpeedButton::Click() {
  // There is no enabled test here: Qt delivers no mouse events to a disabled widget, and Execute
  // and TopButtonKeyDown test isEnabled themselves. A new caller has to do the same.
  if (OnClick) OnClick(this);
  if (FLink) FLink->SetTopmost(true);
}

void TKvzSpeedButton::Execute() {
  // The page comes first because FocusTitle does nothing on a page that is not topmost; the
  // selection that follows can then give it the keyboard.
  if (TKvzButtonBar* page = Page()) page->SetTopmost(true);
  SetSelected(true);
  if (isEnabled()) Click();
}

void TKvzSpeedButton::SetCaptionDisplay(std::function<std::string(const std::string&)> display) {
  FCaptionDisplay = std::move(display);
  update();
}

void TKvzSpeedButton::paintEvent(QPaintEvent*) {
  PaintOffscreen(this, [this](TCanvas& canvas) { PaintFace(canvas); });
}

void TKvzSpeedButton::PaintFace(TCanvas& canvas) {
  // Saved before the face is painted, so that the separators can start from the parent's
  // background whatever the painting leaves in the brush.
  const TColor background = canvas.Brush.Color;
  const TKvzFaceBand band = KvzFaceBand(FBreak, FBreakHide, height());
  canvas.SetOrigin(0, band.FaceTop);
  const TRect box = KvzPaintButton(canvas, width(), band.FaceHeight, FNumGlyphs, FGlyph, FPressed, isEnabled(), FWordWrap,
                                   FLink != nullptr, false, FStyle, FSelected ? FSelectColor : FColor, FFont,
                                   DisplayCaption(), FSubCaption, FMargin, FSpacing, FChecked, FRadioItem);
  // The face is painted with its origin at FaceTop, so the box is moved down by that amount to get
  // key coordinates. An empty box is stored as a zero rectangle rather than a shifted empty one.
  FSubCaptionRect = IsRectEmpty(box) ? TRect{} : OffsetRect(box, 0, band.FaceTop);
  // A separator is a thin face of its own, half of it showing at the key's edge.
  const auto strip = [&](int y) {
    canvas.SetOrigin(0, y);
    canvas.Brush.Style = TBrushStyle::Solid;
    canvas.Brush.Color = background;
    KvzPaintButton(canvas, width(), 2 * KvzSeparatorHeight, 0, TBitmap(), false, true, false, false, false, FStyle,
                   FBreakColor, FFont, {}, {}, FMargin, FSpacing, false, false);
  };
  // The strip is two separator heights tall and starts one above the key, so only its lower half
  // shows. With a separator height of 4 it would span -4 to 4 and show 0 to 4. At the bottom the
  // upper half shows instead.
  if (band.Top) strip(-KvzSeparatorHeight);
  if (band.Bottom) strip(height() - KvzSeparatorHeight);
}

void TKvzSpeedButton::mousePressEvent(QMouseEvent* e) {
  QWidget::mousePressEvent(e);
  if (e->button() != Qt::LeftButton) return;
  FPressed = true;
  // Selection happens on the press, the click only on the release, so dragging off the key still
  // leaves it selected.
  SetSelected(true);
  update();
}

void TKvzSpeedButton::mouseReleaseEvent(QMouseEvent* e) {
  QWidget::mouseReleaseEvent(e);
  if (e->button() != Qt::LeftButton) return;
  // Remembered because the flag is cleared before Click: handlers then see the key as released,
  // and a release without a left press on this key does nothing.
  const bool wasPressed = FPressed;
  FPressed = false;
  update();
  if (wasPressed && rect().contains(e->position().toPoint())) Click();
}

void TKvzSpeedButton::enterEvent(QEnterEvent* e) {
  QWidget::enterEvent(e);
  if (OnMouseEnter) OnMouseEnter(this);
  update();
}

void TKvzSpeedButton::leaveEvent(QEvent* e) {
  QWidget::leaveEvent(e);
  if (OnMouseExit) OnMouseExit(this);
  update();
}

// ---------------------------------------------------------------------------------------
// TKvzButtonBar

TKvzButtonBar::TKvzButtonBar(QWidget* parent)
    : QWidget(parent),
      TopButton(new TKvzButton(this)),
      UpButton(new TKvzSpeedButton(this)),
      DownButton(new TKvzSpeedButton(this)) {
  // The pages lie stacked on one panel: each paints its whole area, so no key of a page
  // underneath shows where the topmost page has none.
  setAutoFillBackground(true);
  // The title and scroll keys are created by the page itself, as its children. That is why
  // BuildButtonsArray has to leave the scroll keys out when it collects soft keys.
  TopButton->setObjectName(QStringLiteral("TopButton"));
  TopButton->resize(TopButton->width(), NavKeyHeight);
  TopButton->SetStyle(bsModern);
  TopButton->OnKeyDown = [this](QObject* s, int key, Qt::KeyboardModifiers shift) { TopButtonKeyDown(s, key, shift); };
  const auto nav = [](TKvzSpeedButton* key, TKeyPicture picture) {
    key->resize(key->width(), NavKeyHeight);
    key->SetColor(RGBColor(192, 212, 192));
    key->SetGlyph(&KeyPicture(picture));
    key->SetNumGlyphs(1);
    // Keeps a press on a scroll key from moving the selection; its OnClick does the scrolling.
    key->SetSelectable(false);
    key->SetStyle(bsModern);
    // Shown by the layout when the keys do not fit.
    key->hide();
  };
  nav(UpButton, TKeyPicture::UpTriangle);
  nav(DownButton, TKeyPicture::DownTriangle);
  UpButton->OnClick = [this](QObject* s) { UpNavigationClick(s); };
  DownButton->OnClick = [this](QObject* s) { DownNavigationClick(s); };
}

void TKvzButtonBar::Loaded() {
  // The list is built only while empty, so calling this again on a filled page just lays it out.
  if (Buttons.empty()) BuildButtonsArray();
  Relayout();
}

// Collects the direct children that are soft keys and takes over their OnChange and OnSelect,
// replacing handlers set earlier. Positions given to the keys before this call decide their order,
// since Relayout later places them by list index.
void TKvzButtonBar::BuildButtonsArray() {
  for (QObject* child : children()) {
    auto* key = dynamic_cast<TKvzSpeedButton*>(child);
    if (!key || key == UpButton || key == DownButton) continue;
    Buttons.push_back(key);
    key->OnChange = [this](QObject* s) { ButtonChange(s); };
    key->OnSelect = [this](QObject* s) { ButtonSelect(s); };
  }
  for (std::size_t i = 0; i < Buttons.size(); ++i) {
    // Sorts by top edge with exchanges: tops of 90, 40 and 60 become 40, 90, 60 in the first round
    // and 40, 60, 90 in the second.
    for (std::size_t j = i + 1; j < Buttons.size(); ++j) {
      if (Buttons[j]->y() < Buttons[i]->y()) std::swap(Buttons[i], Buttons[j]);
    }
  }
}

TPageMetrics TKvzButtonBar::Metrics() const {
  return {height(), TopButton->height(), UpButton->height(), DownButton->height()};
}

TPageWindow TKvzButtonBar::Window() const {
  // isHidden reads the scroll key's own flag, which Relayout sets. isVisible would answer false
  // for both keys whenever the page is not on screen.
  return {FirstIndex, VisibleCount, !UpButton->isHidden(), !DownButton->isHidden()};
}

// The steps depend on each other: the new window and the scroll keys' hidden flags must be stored
// before anything calls Window, and the soft keys placed before the Down key, which goes right
// under the last one. A page without keys only gets its title key stretched.
void TKvzButtonBar::Relayout() {
  TopButton->setGeometry(0, 0, width(), TopButton->height());
  if (Buttons.empty()) return;
  const TPageWindow w = LayoutPage(Metrics(), GetButtonCount(), FirstIndex);
  FirstIndex = w.FirstIndex;
  VisibleCount = w.VisibleCount;
  UpButton->setHidden(!w.UpShown);
  DownButton->setHidden(!w.DownShown);
  PlaceNavButton(TopButton->height(), UpButton);
  // Selecting a key raises OnSelect, so this can reach ScrollInView and from there Relayout again;
  // the stored window has to be consistent by now.
  AdjustSelection();
  const int y = PlaceButtons();
  PlaceNavButton(y, DownButton);
  HideBreakLines();
}

int TKvzButtonBar::PlaceNavButton(int Y, TKvzSpeedButton* button) {
  // A hidden scroll key takes no room, so the caller's position comes back unchanged.
  if (button->isHidden()) return Y;
  button->setGeometry(0, Y, width(), button->height());
  button->show();
  return Y + button->height();
}

// Stacks the keys of the current window and hides the rest, returning the lower edge of the last
// one. Starting at y 100 with keys 50 high, indexes 2 to 4 go to 100, 150 and 200, and 250 is
// returned for the Down key.
int TKvzButtonBar::PlaceButtons() {
  const int n = GetButtonCount();
  const int last = LastShownIndex(Window(), n);
  const int h = TopButton->height();
  int y = FirstKeyTop(Window(), Metrics());
  for (int i = 0; i < n; ++i) {
    TKvzSpeedButton* key = Buttons[static_cast<std::size_t>(i)];
    if (i < FirstIndex || i > last) {
      key->hide();
      continue;
    }
    key->setGeometry(0, y, width(), h);
    key->show();
    y += h;
  }
  return y;
}

void TKvzButtonBar::AdjustSelection() {
  const int selected = GetSelectedNumber();
  const int target = AdjustedSelection(Window(), selected);
  // Reselecting only on a real difference avoids raising OnSelect on every layout; the range test
  // covers a target that names no key.
  if (target != selected && target >= 0 && target < GetButtonCount())
    Buttons[static_cast<std::size_t>(target)]->SetSelected(true);
}

void TKvzButtonBar::HideBreakLines() {
  const TPageWindow w = Window();
  // Runs over all keys, not just the shown ones, because a key's place relative to the window
  // changes with each scroll.
  for (int i = 0; i < GetButtonCount(); ++i) Buttons[static_cast<std::size_t>(i)]->SetBreakHide(BreakHideFor(w, i));
}

TKvzButton* TKvzButtonBar::TitleOfShownPage() const {
  const TKvzButtonBar* shown = FTopmost ? this : TopmostSibling();
  return shown ? shown->TopButton : nullptr;
}

void TKvzButtonBar::FocusTitle() {
  // Past this test TitleOfShownPage gives this page's own title key.
  if (!FTopmost) return;
  if (TKvzButton* title = TitleOfShownPage(); title && !title->hasFocus()) title->setFocus(Qt::OtherFocusReason);
}

void TKvzButtonBar::CancelEdits() {
  // The keys' editors lie on the page: cancelled as every edit the program takes away.
  CancelEditsInside(this);
}

TKvzButtonBar* TKvzButtonBar::TopmostSibling() const {
  const QWidget* parent = parentWidget();
  if (!parent) return nullptr;
  // The parent's children include this page too, but TitleOfShownPage asks only when this one is
  // not topmost, so the answer is then another page or null.
  for (QObject* child : parent->children()) {
    auto* sibling = dynamic_cast<TKvzButtonBar*>(child);
    if (sibling && sibling->Topmost()) return sibling;
  }
  return nullptr;
}

void TKvzButtonBar::UpNavigationClick(QObject*) {
  // A step either scrolls, by a new FirstIndex, or moves the selection within the keys. FirstIndex
  // is stored before Relayout because the layout starts from it.
  const TScrollStep step = UpNavigation(Window(), GetButtonCount());
  if (step.Relayout) {
    FirstIndex = step.FirstIndex;
    Relayout();
  } else if (step.SelectIndex >= 0) {
    Buttons[static_cast<std::size_t>(step.SelectIndex)]->SetSelected(true);
  }
  FocusTitle();
}

void TKvzButtonBar::DownNavigationClick(QObject*) {
  const TScrollStep step = DownNavigation(Window(), GetButtonCount());
  if (step.Relayout) {
    FirstIndex = step.FirstIndex;
    Relayout();
  } else if (step.SelectIndex >= 0 && step.SelectIndex < GetButtonCount()) {
    Buttons[static_cast<std::size_t>(step.SelectIndex)]->SetSelected(true);
  }
  FocusTitle();
}

void TKvzButtonBar::ScrollInView(TKvzSpeedButton* button) {
  const auto it = std::find(Buttons.rbegin(), Buttons.rend(), button);
  if (it == Buttons.rend()) return;
  // The distance from a reverse iterator to rend is the index plus one: for the key at index 3 of
  // 5 it is 4, and 1 is taken off. Keys not in the list have already returned.
  const int index = static_cast<int>(Buttons.rend() - it) - 1;
  // The scope prefix is needed: inside the class the plain name finds this method, not the layout
  // function.
  const TScrollStep step = ::ScrollInView(Window(), GetButtonCount(), index);
  if (!step.Relayout) return;
  FirstIndex = step.FirstIndex;
  Relayout();
}

void TKvzButtonBar::SelectButton(TKvzSpeedButton* button) {
  if (button) button->SetSelected(true);
}

void TKvzButtonBar::SelectNextButton(int Delta) {
  // GetSelectedNumber gives -1 when nothing is selected, and a negative target means there is
  // nothing to select.
  const int target = NextSelection(GetSelectedNumber(), Delta, GetButtonCount());
  if (target >= 0) Buttons[static_cast<std::size_t>(target)]->SetSelected(true);
}

int TKvzButtonBar::GetSelectedNumber() const {
  for (int i = GetButtonCount() - 1; i >= 0; --i) {
    if (Buttons[static_cast<std::size_t>(i)]->Selected()) return i;
  }
  return -1;
}

void TKvzButtonBar::RemoveLastButton() {
  if (Buttons.empty()) return;
  // The key leaves the list but stays a child widget, so it must be hidden here; PlaceButtons no
  // longer reaches it. Qt still deletes it with the page.
  Buttons.back()->hide();
  Buttons.pop_back();
  Relayout();
}

TKvzSpeedButton* TKvzButtonBar::GetButton(int Index) const {
  if (Index < 0 || Index >= GetButtonCount()) return nullptr;
  return Buttons[static_cast<std::size_t>(Index)];
}

TKvzSpeedButton* TKvzButtonBar::GetButtonByTag(int Tag) const {
  for (auto it = Buttons.rbegin(); it != Buttons.rend(); ++it) {
    if ((*it)->Tag == Tag) return *it;
  }
  return nullptr;
}

TKvzSpeedButton* TKvzButtonBar::GetButtonAtPos(int Pos) const {
  const TPosTarget target = ButtonAtPos(Window(), GetButtonCount(), Pos);
  switch (target.Kind) {
    case TPosKind::Up:
      return UpButton;
    case TPosKind::Down:
      return DownButton;
    case TPosKind::Key:
      return Buttons[static_cast<std::size_t>(target.Index)];
    case TPosKind::None:
      break;
  }
  return nullptr;
}

void TKvzButtonBar::SetTopmost(bool value) {
  // Storing the flag first matters twice: FocusTitle works only on a topmost page, and a repeated
  // call ends here without raising OnShow or OnHide again.
  if (!StoreChanged(FTopmost, value)) return;
  if (value) {
    raise();
    FocusTitle();
    if (QWidget* parent = parentWidget()) {
      for (QObject* child : parent->children()) {
        auto* sibling = dynamic_cast<TKvzButtonBar*>(child);
        // Siblings that were topmost run their OnHide here, before this page's OnShow. With false
        // they do not touch their own siblings, so the calls do not bounce back.
        if (sibling && sibling != this) sibling->SetTopmost(false);
      }
    }
  }
  if (FTopmost) {
    if (OnShow) OnShow(this);
  } else if (OnHide) {
    OnHide(this);
  }
}

void TKvzButtonBar::Return() {
  if (TKvzButtonBar* parent = TopButton->Link()) parent->SetTopmost(true);
}

void TKvzButtonBar::GoHome() {
  // Follows the title keys' links up to a page that has none. The links must end at such a page,
  // as a ring of them would keep the loop running.
  TKvzButtonBar* page = this;
  while (TKvzButtonBar* parent = page->TopButton->Link()) page = parent;
  page->SetTopmost(true);
}

void TKvzButtonBar::TopButtonKeyDown(QObject*, int Key, Qt::KeyboardModifiers) {
  // A page the operator does not see acts on no key: the press is dropped and the keyboard
  // goes to the page on screen, so the next press acts where the operator looks.
  if (!Shown()) {
    TKvzButton* title = TitleOfShownPage();
    if (title && title->isVisible()) title->setFocus(Qt::OtherFocusReason);
    return;
  }
  // Only a key shown on the page acts; its window keeps the selected one in view.
  const auto selected = [this]() {
    // GetSelectedNumber may be -1, for which GetButton returns null. isVisibleTo leaves out a
    // selected key that the layout has hidden.
    TKvzSpeedButton* key = GetButton(GetSelectedNumber());
    return key && key->isVisibleTo(this) ? key : nullptr;
  };
  switch (Key) {
    case Qt::Key_Up:
      SelectNextButton(-1);
      break;
    case Qt::Key_Down:
      SelectNextButton(+1);
      break;
    case Qt::Key_PageUp:
      // A page step is as long as the number of keys now shown: with VisibleCount 6 it asks for a
      // move of 6.
      SelectNextButton(-VisibleCount);
      break;
    case Qt::Key_PageDown:
      SelectNextButton(+VisibleCount);
      break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Home:
      GoHome();
      break;
    case Qt::Key_Escape:
    case Qt::Key_Left:
      Return();
      break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Click runs OnClick and then opens a linked page, whereas the Right key below opens the
      // linked page without running OnClick.
      if (TKvzSpeedButton* key = selected(); key && key->isEnabled()) key->Click();
      break;
    case Qt::Key_Right:
      if (TKvzSpeedButton* key = selected(); key && key->isEnabled() && key->Link()) key->Link()->SetTopmost(true);
      break;
    default:
      break;
  }
}

void TKvzButtonBar::ButtonChange(QObject* Sender) {
  auto* key = dynamic_cast<TKvzSpeedButton*>(Sender);
  if (!key || !key->RadioItem()) return;
  // Stays empty for an unchecked key, which clears the text shown for it. For a checked key with
  // caption "A" and sub-caption "B" it is "A B", or just "S" if the short sub-caption is "S".
  // Without a sub-caption it is "A", even if a short one is set.
  std::string value;
  if (key->Checked()) {
    if (!key->SubCaption().empty() && !key->ShortSubCaption().empty())
      value = key->ShortSubCaption();
    else if (!key->SubCaption().empty())
      value = key->Caption() + " " + key->SubCaption();
    else
      value = key->Caption();
  }
  if (key->ExportSubCaption()) TopButton->SetSubCaption(value);
  TKvzButtonBar* parent = TopButton->Link();
  if (!parent) return;
  for (TKvzSpeedButton* linking : parent->Buttons) {
    if (linking->Link() != this) continue;
    if (key->ExportSubCaption()) {
      // These setters raise the linking key's own OnChange. If that key is a radio item, its page
      // composes a new value in turn, and so the text climbs level by level.
      linking->SetSubCaption(value);
      linking->SetShortSubCaption(key->ShortSubCaption());
    }
    // Done after the texts, so the parent page builds its value from the new sub-caption. Only
    // checking climbs; unchecking a key leaves the linking key checked.
    if (key->Checked() && linking->RadioItem()) linking->SetChecked(true);
  }
}

void TKvzButtonBar::ButtonSelect(QObject* Sender) {
  // Runs from OnSelect, before the key counts as selected, so the key is passed on directly
  // instead of being looked up by GetSelectedNumber.
  if (auto* key = dynamic_cast<TKvzSpeedButton*>(Sender)) ScrollInView(key);
  FocusTitle();
}

bool TKvzButtonBar::event(QEvent* e) {
  // Tab and Backtab that the title key passed on go on to the main window, not to focus
  // navigation inside the column.
  if (e->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(e);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      key->ignore();
      return false;
    }
  }
  return QWidget::event(e);
}

void TKvzButtonBar::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // A new height can change how many keys fit and a new width stretches every row, so the whole
  // page is laid out again.
  Relayout();
}

void TKvzButtonBar::mousePressEvent(QMouseEvent* e) {
  QWidget::mousePressEvent(e);
  // A click on a bare part of the page also brings the keyboard back to the title key, provided
  // the page is topmost.
  FocusTitle();
}
