/*
 * Places a top-level window so that there is room for its frame. Showing the window runs the
 * placement callback with an estimated frame; later events on the window are then watched until a
 * non-empty frame can be measured, and the callback runs again if that differs from the one last
 * used. Hiding ends the wait.
 */
#include "ui/FrameFit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>

// QRect::right() is left + width - 1, so the edges are built from the size: 100 wide at 10 gives
// Right 110, not 109.
TRect ToRect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

QRect ToQRect(const TRect& r) { return {r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top}; }

TFrameMargins ToFrame(const QMargins& m) { return {m.left(), m.top(), m.right(), m.bottom()}; }

QMargins FrameOf(const QWidget& window) {
  if (const QWindow* handle = window.windowHandle()) return handle->frameMargins();
  const QRect frame = window.frameGeometry();
  const QRect client = window.geometry();
  // Both rectangles have inclusive right and bottom edges, so the one-pixel offset cancels in the
  // differences.
  return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
          frame.bottom() - client.bottom()};
}

QMargins FrameEstimate(const QWidget& window, const QWidget* reference) {
  QMargins frame = FrameOf(window);
  if (frame.isNull() && reference && !reference->windowFlags().testFlag(Qt::FramelessWindowHint))
    frame = FrameOf(*reference);
  if (frame.isNull()) frame = QMargins(0, window.style()->pixelMetric(QStyle::PM_TitleBarHeight), 0, 0);
  return frame;
}

TFrameFit::TFrameFit(QWidget& window, TPlace place, const QWidget* reference)
    : QObject(&window), Window(window), PlaceFor(std::move(place)), Reference(reference) {
  window.installEventFilter(this);
}

void TFrameFit::Place() { PlaceWith(FrameEstimate(Window, Reference.data())); }

void TFrameFit::PlaceWith(const QMargins& frame) {
  const QScreen* screen = Window.screen() ? Window.screen() : QGuiApplication::primaryScreen();
  if (!screen || !PlaceFor) return;
  Used = frame;
  const QRect placed = PlaceFor(frame, screen->availableGeometry());
  if (placed.isValid() && placed != Window.geometry()) Window.setGeometry(placed);
}

bool TFrameFit::eventFilter(QObject* watched, QEvent* event) {
  if (watched != &Window) return false;
  switch (event->type()) {
    case QEvent::Show:
      Place();
      // Set after placing, so a Move that the placement itself sends is not taken for the frame's
      // arrival.
      WaitingForFrame = true;
      break;
    case QEvent::Hide:
      WaitingForFrame = false;
      break;
    case QEvent::UpdateRequest:
    case QEvent::Move:
    case QEvent::WindowActivate: {
      if (!WaitingForFrame) break;
      const QMargins frame = FrameOf(Window);
      // Without a window manager there is no frame to wait for.
      if (frame.isNull()) break;
      // Cleared before placing again, since setGeometry can send a Move that comes back into this
      // filter.
      WaitingForFrame = false;
      if (frame != Used) PlaceWith(frame);
      break;
    }
    default:
      break;
  }
  return false;
}
