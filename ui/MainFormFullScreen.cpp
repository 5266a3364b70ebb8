#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWindow>

#include "controls/Inplaced.h"
#include "ui/FrameFit.h"
#include "ui/MainForm.h"
#include "ui/model/keys/DisplayKeys.h"

void TMainForm::ApplyFullScreen(bool on) {
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  const bool wasVisible = isVisible();
  const bool wasActive = isActiveWindow();
  const bool wasFrameless = windowFlags().testFlag(Qt::FramelessWindowHint);
  if (on && !wasFrameless) {
    WindowedGeometry = geometry();
    WindowFrame = wasVisible ? std::optional<QMargins>(FrameOf(*this)) : std::nullopt;
  }
  // Every change of the display properties comes here. Only a change of the frame hides a
  // shown window; then it is shown again below, and the keyboard is on the page on screen
  // when the window manager activates it again. Any other change leaves the window shown,
  // active and its keyboard where it is: an open editor keeps it and its text.
  if (wasVisible && wasFrameless != on) CancelEditsInside(this);
  setWindowFlag(Qt::FramelessWindowHint, on);
  const bool hidden = wasVisible && !isVisible();
  if (!screen) {
    if (hidden) ShowAgain(wasActive);
    return;
  }
  if (on) {
    PlaceWindow(ToQRect(*FullScreenPlacement(true, ToRect(frameGeometry()), ToRect(screen->geometry()),
                                             ToRect(screen->availableGeometry()))));
  } else {
    // The frame of a window that has just lost its frameless flag may not be there yet:
    // the one it had before full screen counts, else the one the platform gives now, else
    // room for a title bar.
    QRect earlier = geometry();
    QMargins frame = FrameOf(*this);
    if (wasFrameless) {
      if (WindowedGeometry.isValid()) earlier = WindowedGeometry;
      if (WindowFrame) {
        frame = *WindowFrame;
      } else if (frame.isNull()) {
        frame = QMargins(0, style()->pixelMetric(QStyle::PM_TitleBarHeight), 0, 0);
      }
    }
    const TRect work = ToRect(screen->availableGeometry());
    const QRect placed = ToQRect(WindowedPlacement(ToRect(earlier), ToFrame(frame), work));
    if (placed != geometry()) PlaceWindow(placed);
    if (!hidden) return;
    ShowAgain(wasActive);
    // The frame it really has comes at once from a platform that frames the window as it
    // is shown, or from a window manager once it has framed the window.
    FitWhenFramed = !WindowFrame;
    if (FitWhenFramed) FitFramedWindow();
    return;
  }
  if (!hidden) return;
  FitWhenFramed = false;
  ShowAgain(wasActive);
}

void TMainForm::ShowAgain(bool wasActive) {
  show();
  // Hidden, the window stopped being the application's active window, while the window
  // system still holds it as its focus window: when it gives the focus back after the
  // re-show it tells of no change, and the window would stay inactive, its title key
  // unlit. So it is made the active window again as long as the window system keeps it.
  if (wasActive && !isActiveWindow() && QGuiApplication::focusWindow() == windowHandle())
    QApplication::setActiveWindow(this);
  KeepKeyboardOnShownPage();
}

void TMainForm::FitFramedWindow() {
  const QMargins frame = FrameOf(*this);
  const QScreen* screen = this->screen();
  if (frame.isNull() || !screen || windowFlags().testFlag(Qt::FramelessWindowHint)) return;
  FitWhenFramed = false;
  const QRect placed =
      ToQRect(WindowedPlacement(ToRect(geometry()), ToFrame(frame), ToRect(screen->availableGeometry())));
  if (placed != geometry()) PlaceWindow(placed);
}

void TMainForm::PlaceWindow(const QRect& placed) {
  // A new size lays out everything in the window. This placement is the program's own:
  // the operator's resizes are the window manager's, and the Full Screen key's, whose
  // press has ended the open edit before it acts.
  if (placed.size() != size()) CancelEditsInside(this);
  setGeometry(placed);
}

bool TMainForm::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  if (FitWhenFramed && (event->type() == QEvent::UpdateRequest || event->type() == QEvent::Move ||
                        event->type() == QEvent::WindowActivate))
    FitFramedWindow();
  return handled;
}
