#pragma once
// Keys as the X window system delivers them through the toolkit: events of the window
// system (spontaneous) to the window, stamped on the server's clock, named by the scan
// code that a press and its release share.

#include <QCoreApplication>
#include <QKeyEvent>
#include <QString>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include <cstdint>
#include <cstring>

// The X keycode of a key on a US keyboard, for the keys the tests press.
inline std::uint32_t XKeyCode(int key) {
  if (key >= Qt::Key_1 && key <= Qt::Key_9) return static_cast<std::uint32_t>(10 + key - Qt::Key_1);
  if (key >= Qt::Key_A && key <= Qt::Key_Z) {
    // The letters by their rows.
    constexpr const char* Rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    constexpr std::uint32_t Starts[] = {24, 38, 52};
    for (int row = 0; row < 3; ++row)
      if (const char* at = std::strchr(Rows[row], key)) return Starts[row] + static_cast<std::uint32_t>(at - Rows[row]);
  }
  switch (key) {
    case Qt::Key_0: return 19;
    case Qt::Key_Minus: return 20;
    case Qt::Key_Period: return 60;
    case Qt::Key_Comma: return 59;
    case Qt::Key_Escape: return 9;
    case Qt::Key_Tab: return 23;
    case Qt::Key_Return: return 36;
    case Qt::Key_Enter: return 104;
    case Qt::Key_Home: return 110;
    case Qt::Key_Up: return 111;
    case Qt::Key_Left: return 113;
    case Qt::Key_Right: return 114;
    case Qt::Key_Down: return 116;
    case Qt::Key_F12: return 96;
    default: return 0;
  }
}

// One key event of the window system's to `window`, stamped `stamp`; `flaggedRepeat`: the
// toolkit flagged it as a repeat of a key kept down.
inline void SendWindowSystemKey(QWindow* window, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
                                const QString& text, std::uint64_t stamp, bool flaggedRepeat = false) {
  QKeyEvent e(type, key, modifiers, XKeyCode(key), 0, 0, text, flaggedRepeat);
  e.setTimestamp(stamp);
  QSpontaneKeyEvent::setSpontaneous(&e);
  QCoreApplication::instance()->notify(window, &e);
}
