/*
 * Works as an application-wide event filter with two separate tasks: it settles mouse events by
 * the state of the widget they are aimed at, and passes key events of the main window to
 * DecideShortcut along with the model's remote state. Qt offers one key stroke first as
 * ShortcutOverride and then as KeyPress. Both get a decision, but only the KeyPress reaches Act,
 * so a page is raised or a soft key pressed once per stroke.
 */
#include "ui/ShortcutFilter.h"

#include <QKeyEvent>
#include <QWindow>
#include <QWidget>

#include "ui/model/Main.h"
#include "ui/model/softkeys/SoftKeys.h"

TShortcutFilter::TShortcutFilter(QWidget& window, TMain& model, ISoftKeys& keys)
    : Window(window), Model(model), Keys(keys) {}

TShortcutModifiers TShortcutFilter::ModifiersOf(const QKeyEvent& event) {
  const Qt::KeyboardModifiers held = event.modifiers();
  TShortcutModifiers modifiers;
  modifiers.Shift = held.testFlag(Qt::ShiftModifier);
  modifiers.Ctrl = held.testFlag(Qt::ControlModifier);
  modifiers.Alt = held.testFlag(Qt::AltModifier);
  modifiers.Meta = held.testFlag(Qt::MetaModifier);
  return modifiers;
}

namespace {

bool IsMouseAction(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool TShortcutFilter::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (IsMouseAction(type)) {
    if (!watched->isWidgetType()) return false;
    const auto* widget = static_cast<QWidget*>(watched);
    // Returning true ends the event here. isEnabled() is also false for a child of a disabled
    // parent, so disabling a frame covers everything inside it. Disabled widgets of other windows
    // are left alone.
    return !widget->isEnabled() && widget->window() == &Window;
  }
  if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return false;
  if (watched->isWidgetType()) {
    // A dialog is its own window(), so keys typed in it fail this test and are delivered as usual.
    if (static_cast<QWidget*>(watched)->window() != &Window) return false;
  } else if (type != QEvent::ShortcutOverride || watched != Window.windowHandle()) {
    // A window without a focused widget is asked about shortcuts itself; its key press
    // then reaches the window widget, which is judged there.
    return false;
  }
  const auto& key = static_cast<const QKeyEvent&>(*event);
  const TShortcutDecision decision = DecideShortcut(Model.RemoteState, key.key(), ModifiersOf(key));
  // A key that is not swallowed continues untouched to the focused widget and the menu shortcuts.
  if (!decision.Swallowed) return false;
  // Accepted here, the press is no shortcut of anybody's and comes back as a key press.
  event->accept();
  if (type == QEvent::KeyPress) Act(decision);
  return true;
}

void TShortcutFilter::Act(const TShortcutDecision& decision) {
  switch (decision.Action) {
    case TShortcutAction::ShowPage:
      Keys.SetTopmost(decision.Page, true);
      break;
    case TShortcutAction::PressSoftKeyAt:
      Model.PressSoftKeyAt(decision.Position);
      break;
    case TShortcutAction::None:
      break;
  }
}
