#pragma once
// The main window's keyboard before everything else: an application-wide event filter
// that gives every key press aimed at a widget of the main window (not at a dialog or a
// menu of its own) to the shortcut decision, ahead of the focused widget and of the
// shortcuts and mnemonics of the menu bar. A swallowed key goes no further; the keys that
// act bring a page to the front or press a soft key.
//
// It also keeps the mouse's presses, clicks and wheel steps from the main window's disabled
// widgets (the left frame in the remote states): Qt gives them to no disabled widget, but
// the event filters of the channel windows' footers, titles and graphs would still see
// them and open their editors.

#include <QObject>

#include "ui/model/softkeys/Shortcuts.h"

class QKeyEvent;
class QWidget;
class ISoftKeys;
class TMain;

class TShortcutFilter : public QObject {
 public:
  TShortcutFilter(QWidget& window, TMain& model, ISoftKeys& keys);

  // The modifiers as the decision takes them (the keypad flag dropped).
  static TShortcutModifiers ModifiersOf(const QKeyEvent& event);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Act(const TShortcutDecision& decision);
  QWidget& Window;
  TMain& Model;
  ISoftKeys& Keys;
};
